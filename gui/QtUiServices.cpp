// The Qt UI services.
#include "gui/QtUiServices.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <exception>
#include <iostream>
#include <limits>

#include "brisvel/Error.h"
#include "gui/AboutView.h"
#include "gui/FormView.h"
#include "gui/LogView.h"
#include "gui/MenuMirror.h"
#include "gui/MsgView.h"
#include "gui/ProgramIcon.h"
#include "gui/QtSurface.h"
#include "gui/SetupView.h"
#include "gui/StatusView.h"
#include "platform/ui/Form.h"
#include "platform/ui/HeadlessUi.h"
#include "platform/ui/Menu.h"
#include "setup/frmAbout.h"
#include "setup/frmSetup.h"
#include "sync/frmLog.h"
#include "sync/frmMsg.h"
#include "sync/frmStatus.h"

namespace brisvel::gui {

namespace {

// Kept apart from the ids of the other services, so a stale id stops nothing here.
constexpr ui::UiServices::TimerId kFirstTimerId = ui::UiServices::TimerId{1} << 40;

// Turns each "\r\n" into one "\n" for Qt's labels, so "a\r\nb" becomes three characters; a lone
// "\r" or "\n" stays.
QString FromText(const std::string& text) {
    QString out = QString::fromStdString(text);
    out.replace("\r\n", "\n");
    return out;
}

QMessageBox::Icon ToQIcon(ui::MsgBoxIcon icon) {
    switch (icon) {
        case ui::vbCritical:
            return QMessageBox::Critical;
        case ui::vbQuestion:
            return QMessageBox::Question;
        case ui::vbExclamation:
            return QMessageBox::Warning;
        case ui::vbInformation:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

// Finds the result by comparing the caption with each result's own ResultCaption, so both must
// come from the same wording. A caption that matches none counts as Cancel.
ui::MsgBoxResult ResultOfCaption(const std::string& caption) {
    for (ui::MsgBoxResult r :
         {ui::vbOK, ui::vbCancel, ui::vbAbort, ui::vbRetry, ui::vbIgnore, ui::vbYes, ui::vbNo})
        if (ui::ResultCaption(r) == caption) return r;
    return ui::vbCancel;
}

template <class View, class FormType>
QtUiServices::ViewFactory FactoryOf() {
    // The cast checks the form's real class, not just the name it was registered under. A form of
    // another class gives nullptr, which ShowForm treats like a form without a view.
    return [](ui::Form& form) -> FormView* {
        auto* typed = dynamic_cast<FormType*>(&form);
        return typed != nullptr ? new View(*typed) : nullptr;
    };
}

}  // namespace

QtUiServices::QtUiServices() : nextTimer_(kFirstTimerId) {
    // The cast also yields null when there is no application object at all. A plain
    // QCoreApplication is not enough, because the views are widgets.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        Raise(errApplication, "QtUiServices", "the Qt services need a QApplication");
    const QString platform = QGuiApplication::platformName();
    // Decided once, from the platform plugin's name; message boxes, menus, raising and refreshing
    // all depend on it.
    headless_ = platform == "offscreen" || platform == "minimal";
    LoadProgramIconResources();  // the about box shows the icon as a picture file
    RegisterView("frmStatus", FactoryOf<StatusView, frmStatus>());
    RegisterView("frmLog", FactoryOf<LogView, frmLog>());
    RegisterView("frmMsg", FactoryOf<MsgView, frmMsg>());
    RegisterView("frmSetup", FactoryOf<SetupView, frmSetup>());
    RegisterView("frmAbout", FactoryOf<AboutView, frmAbout>());
}

QtUiServices::~QtUiServices() {
    // Uninstalled first, so that nothing reaches this object through the installed pointer while
    // its timers and views go.
    if (ui::InstalledUiServices() == this) ui::SetUiServices(nullptr);
    for (auto& [id, timer] : timers_) delete timer.data();
    for (auto& [form, view] : views_) {
        if (view.isNull()) continue;
        // Detached before deletion, as in UnloadForm; views that Qt has already deleted read as
        // null and are skipped.
        view->Detach();
        delete view.data();
    }
    // MousePointer keeps at most one override cursor on Qt's stack, so one restore is enough.
    if (pointer_ != ui::vbDefault) QGuiApplication::restoreOverrideCursor();
}

// A second registration under the same name replaces the first; views already made stay as they
// are.
void QtUiServices::RegisterView(const std::string& formName, ViewFactory factory) {
    factories_[formName] = std::move(factory);
}

// Null both for a form that has no view and for one whose view was deleted elsewhere, since the
// stored pointer clears itself. ShowForm then makes a new view.
FormView* QtUiServices::ViewOf(const ui::Form& form) const {
    auto it = views_.find(&form);
    return it == views_.end() ? nullptr : it->second.data();
}

bool QtUiServices::Headless() const {
    return headless_;
}

void QtUiServices::DoEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtUiServices::WaitEvents(int32_t maxWaitMs) {
    // The single-shot timer bounds the wait when nothing else happens.
    QTimer wake;
    wake.setSingleShot(true);
    // A negative wait counts as 0.
    wake.start(std::max<int32_t>(maxWaitMs, 0));
    // The first call sleeps until something happens, the second takes what else is pending without
    // sleeping. Any event ends the wait, so it may return long before maxWaitMs and the caller has
    // to check its own condition again.
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

ui::MsgBoxResult QtUiServices::MsgBox(const std::string& Prompt, ui::MsgBoxButtons Buttons,
                                      ui::MsgBoxIcon Icon, const std::string& Title) {
    std::string title = Title.empty() ? QCoreApplication::applicationName().toStdString() : Title;
    // What the windows show is painted before the box asks.
    for (auto& [form, view] : views_)
        if (!view.isNull()) view->ReleasePaints();
    if (Headless()) {
        // With nobody to click, the default answer is taken at once and written with the prompt to
        // the error stream, so the caller never blocks.
        ui::MsgBoxResult answer = ui::DefaultAnswer(Buttons);
        ui::WriteMessageBox(std::cerr, Prompt, title, answer);
        return answer;
    }
    QMessageBox box(ToQIcon(Icon), FromText(title), FromText(Prompt));
    std::map<QAbstractButton*, ui::MsgBoxResult> results;
    for (const std::string& caption : ui::ButtonCaptions(Buttons)) {
        ui::MsgBoxResult result = ResultOfCaption(caption);
        // In a box with Yes and No but no Cancel, No is the only button with the reject role, and
        // Qt lets Escape press it.
        QMessageBox::ButtonRole role = result == ui::vbCancel || result == ui::vbNo
                                           ? QMessageBox::RejectRole
                                           : QMessageBox::AcceptRole;
        QPushButton* button = box.addButton(QString::fromStdString(caption), role);
        // The map is still empty for the first button, which makes that one the default.
        if (results.empty()) box.setDefaultButton(button);
        if (result == ui::vbCancel) box.setEscapeButton(button);
        results[button] = result;
    }
    box.exec();
    auto it = results.find(box.clickedButton());
    // No known button was clicked if the box closed in another way; the default answer stands in.
    return it != results.end() ? it->second : ui::DefaultAnswer(Buttons);
}

ui::UiServices::TimerId QtUiServices::StartTimer(int32_t intervalMs, std::function<void()> onTick) {
    TimerId id = nextTimer_++;
    auto* timer = new QTimer;
    // At least 1 ms: an interval of 0 would fire on every pass of the event loop and keep it busy.
    timer->setInterval(std::max<int32_t>(intervalMs, 1));
    QObject::connect(timer, &QTimer::timeout, [onTick = std::move(onTick)] {
        // Exceptions must not travel through Qt's event loop, so a failing tick is reported here
        // and the timer goes on ticking.
        try {
            onTick();
        } catch (const Error& e) {
            std::cerr << "timer: error " << Describe(e) << "\n";
        } catch (const std::exception& e) {
            std::cerr << "timer: " << e.what() << "\n";
        }
    });
    timer->start();
    // Ticks come only from the event loop, so the id is stored before the first one can run. The
    // timer has no parent: StopTimer or the destructor deletes it.
    timers_[id] = timer;
    return id;
}

void QtUiServices::StopTimer(TimerId id) {
    auto it = timers_.find(id);
    // An unknown or already stopped id is ignored, so stopping twice does no harm.
    if (it == timers_.end()) return;
    if (QTimer* timer = it->second.data()) {
        // The tick that stops its own timer is still running inside it.
        timer->stop();
        // Deleting it right here would destroy the callback while it runs; deleteLater waits for
        // the event loop.
        timer->deleteLater();
    }
    // The id is dead from here on, even while the QTimer itself still waits for deletion.
    timers_.erase(it);
}

std::shared_ptr<const ui::Picture> QtUiServices::LoadPicture(const std::string& path) {
    QImage image(QString::fromStdString(path));
    if (image.isNull()) return nullptr;
    return std::make_shared<ui::Picture>(FromQImage(image));
}

std::shared_ptr<const ui::Picture> QtUiServices::DecodePicture(const std::vector<uint8_t>& bytes) {
    // The length is passed to Qt as an int; a larger size would not survive the cast, so it counts
    // as undecodable.
    if (bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return nullptr;
    QImage image = QImage::fromData(bytes.data(), static_cast<int>(bytes.size()));
    if (image.isNull()) return nullptr;
    return std::make_shared<ui::Picture>(FromQImage(image));
}

void QtUiServices::MousePointer(ui::MousePointerConstants pointer) {
    if (pointer == pointer_) return;
    // The old override is taken off before a new one goes on. Going from hourglass to arrow thus
    // leaves one cursor on the stack, and going to the default leaves none.
    if (pointer_ != ui::vbDefault) QGuiApplication::restoreOverrideCursor();
    pointer_ = pointer;
    switch (pointer) {
        case ui::vbDefault:
            break;
        case ui::vbArrow:
            QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
            break;
        case ui::vbHourglass:
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            break;
        case ui::vbArrowHourglass:
            QGuiApplication::setOverrideCursor(Qt::BusyCursor);
            break;
    }
}

void QtUiServices::ShowForm(ui::Form& form, bool modal) {
    FormView* view = ViewOf(form);
    if (view == nullptr) {
        auto factory = factories_.find(form.Name());
        if (factory == factories_.end()) return;  // a form without a view runs unseen
        view = factory->second(form);
        if (view == nullptr) return;
        views_[&form] = view;
        // Filled before it is shown, so the window does not first appear empty. Later calls find
        // the same view in views_ and skip this.
        view->Update();
    }
    // Set before show, because Qt applies a changed modality only when a window is next shown.
    view->setWindowModality(modal ? Qt::ApplicationModal : Qt::NonModal);
    view->show();
    if (!Headless()) view->raise();
    if (!modal) return;
    QEventLoop loop;
    // A modal form blocks the caller in a nested event loop that ends once the form is no longer
    // visible. The observer refers to the local loop, so it has to be removed before returning,
    // and the form must outlive the loop.
    ui::Form::ObserverId watch = form.Observe([&] {
        if (!form.Visible()) loop.quit();
    });
    // If the form was hidden again before this point, no further change might come to end the
    // loop, so it is not entered.
    if (form.Visible()) loop.exec();
    form.Unobserve(watch);
}

void QtUiServices::HideForm(ui::Form& form) {
    // The view stays in views_, and the next ShowForm shows it again.
    if (FormView* view = ViewOf(form)) view->hide();
}

void QtUiServices::UnloadForm(ui::Form& form) {
    auto it = views_.find(&form);
    if (it == views_.end()) return;
    QPointer<FormView> view = it->second;
    // The entry goes at once, so showing the form again makes a fresh view while the old one
    // awaits deletion. The pointer was copied first because erasing destroys the stored one.
    views_.erase(it);
    if (view.isNull()) return;
    // The view may be inside one of its own handlers (the close box): it goes once that returns.
    view->Detach();
    view->hide();
    view->deleteLater();
}

// On a platform without a display a refresh only marks the view; either way the view paints at
// most once a frame.
void QtUiServices::RefreshForm(ui::Form& form) {
    FormView* view = ViewOf(form);
    if (view != nullptr && view->isVisible()) view->Refresh(!headless_);
}

// The chosen item is remembered, not run, so that its Click runs once the Qt menu has closed.
void QtUiServices::PopupMenu(ui::Form& form, ui::Menu& menu) {
    // Without a display nobody could choose or dismiss the menu, and exec would wait for that.
    if (headless_ && !menusWithoutDisplay_) return;
    FormView* view = ViewOf(form);
    QMenu qmenu(view);
    ui::Menu* chosen = nullptr;
    MenuMirror items(qmenu, menu, [&chosen](ui::Menu& item) { chosen = &item; });
    qmenu.exec(view != nullptr ? view->PopupPosition() : QCursor::pos());
    // Null when the menu was dismissed without a choice.
    if (chosen != nullptr) chosen->Click();
}

std::unique_ptr<ui::DrawingSurface> QtUiServices::CreateSurface(int32_t width, int32_t height) {
    return std::make_unique<QtSurface>(width, height);
}

}  // namespace brisvel::gui
