// The Qt views mirror their forms and hand the user's actions to the forms' events.
#include <QElapsedTimer>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <sstream>

#include "QtTestApp.h"
#include "gui/FormView.h"
#include "gui/StatusEcho.h"
#include "sync/CLog.h"
#include "sync/RunState.h"
#include "sync/frmLog.h"
#include "sync/frmMsg.h"
#include "sync/frmStatus.h"

namespace brisvel::test {
namespace {

// A missing child is recorded as a failure but still returned as null, because ASSERT_NE cannot be
// used in a function that returns a value. A test that must stop there checks the pointer itself.
template <class W>
W* Child(QWidget* view, const char* name) {
    W* widget = view->findChild<W*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// Holds one status form, shared between form_ and gStatusForm(). Loading it does not open a
// window; the tests dress it as a run first and then look at its view.
class StatusViewTest : public QtTest {
  protected:
    StatusViewTest() {
        form_ = std::make_shared<frmStatus>();
        gStatusForm() = form_;
        form_->Load();
    }
    ~StatusViewTest() override {
        // Both owners let go before Pump, so that deletes queued by the closing view run while the
        // base class still holds services_.
        gStatusForm().reset();
        form_.reset();
        Pump();
    }

    // A run in progress, dressed as the sync driver dresses the window.
    void DressAsARun() {
        form_->Caption("Memo Notes");
        form_->lblAuthor.Caption("Author: Brisvel Samples");
        form_->lblVersion.Caption("Ver. 1.2.0");
        ui::Picture icon{32, 32, std::vector<ui::Color>(32 * 32, ui::RGB(40, 110, 190)), {}};
        // Draws a yellow diagonal on the blue square: the pixels are stored row after row, so i =
        // 2 gives index 2 * 32 + 2 = 66, which is row 2, column 2.
        for (int i = 0; i < 32; ++i)
            icon.Pixels[static_cast<size_t>(i) * 32 + i] = ui::RGB(255, 200, 0);
        form_->imgIcon.Picture(std::make_shared<ui::Picture>(icon));
        form_->HideFileProgress();
        oSyncInfo& info = *form_->SyncInfo;
        // These reports go through SyncInfo, not straight to the controls, and they leave the bar
        // at 4 of 10.
        info.UpdateStatusMain("Synchronising notes");
        info.UpdateStatusDetail("shopping.txt");
        info.UpdateStatusMaxBar(10);
        info.UpdateStatusBarValue(4);
    }

    // Looks the view up afresh at each call, since it is null before the window is shown and again
    // after Unload.
    QWidget* View() { return services_->ViewOf(*form_); }

    std::shared_ptr<frmStatus> form_;
};

TEST_F(StatusViewTest, ShowsWhatItsFormHolds) {
    EXPECT_EQ(View(), nullptr);  // hidden until the run reports status
    DressAsARun();
    QWidget* view = View();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->objectName(), "frmStatus");
    EXPECT_EQ(view->windowTitle(), "Memo Notes");
    // The form measures in twips and the widget in pixels. The same check is repeated below, once
    // the transfer frame is showing.
    EXPECT_EQ(view->height(), form_->Height() / ui::kTwipsPerPixel);
    EXPECT_EQ(Child<QLabel>(view, "Label1")->text(), "Synchronising notes");
    EXPECT_EQ(Child<QLabel>(view, "Label2")->text(), "shopping.txt");
    EXPECT_EQ(Child<QLabel>(view, "lblAuthor")->text(), "Author: Brisvel Samples");
    EXPECT_EQ(Child<QLabel>(view, "lblVersion")->text(), "Ver. 1.2.0");
    auto* bar = Child<QProgressBar>(view, "ProgressBar1");
    EXPECT_EQ(bar->maximum(), 10);
    EXPECT_EQ(bar->value(), 4);
    EXPECT_FALSE(Child<QLabel>(view, "imgIcon")->pixmap().isNull());
    // Every control of the form has its widget, named as the control.
    for (const ui::Control* control : form_->Controls())
        EXPECT_NE(view->findChild<QWidget*>(QString::fromStdString(control->Name())), nullptr)
            << control->Name();

    // The last argument chooses the direction shown in the frame's title: true gives "HandHeld to
    // PC".
    form_->ShowFileProgress("MemoDB.pdb", 2048, true);
    form_->UpdateFileProgress(1024);
    EXPECT_EQ(Child<QGroupBox>(view, "fFileProgress")->title(), "HandHeld to PC");
    EXPECT_EQ(Child<QLabel>(view, "lblFileProgress")->text(), "MemoDB.pdb");
    EXPECT_EQ(Child<QProgressBar>(view, "pbFileProgress")->value(), 1024);
    EXPECT_EQ(view->height(), form_->Height() / ui::kTwipsPerPixel);
}

// Thousands of detail lines within moments become a few: each phase's first and last always.
TEST_F(StatusViewTest, EchoWritesEveryMainLineAndThrottlesTheDetails) {
    std::ostringstream out;
    // The echo reads its time from this variable, so the throttling depends on the steps below and
    // not on the speed of the machine.
    auto now = std::chrono::steady_clock::time_point{};
    {
        gui::StatusEcho echo(form_, out, [&] { return now; });
        oSyncInfo& info = *form_->SyncInfo;
        info.UpdateStatusMain("Reading notes");
        for (int i = 1; i <= 5000; ++i) {
            info.UpdateStatusDetail("note " + std::to_string(i));
            now += std::chrono::microseconds(50);  // 0.25 s in all
        }
        // A new main line first brings out the detail still held back, which is why note 5000 must
        // stand before it in the output.
        info.UpdateStatusMain("Writing notes");
        // The clock no longer moves from here on. This line is written at once because it is the
        // first of its phase; the next one is held.
        info.UpdateStatusDetail("note 1");
        info.UpdateStatusDetail("note 2");  // the last of its phase, written as the echo ends
    }
    const std::string text = out.str();
    EXPECT_EQ(text.find("status: Reading notes\nstatus:   note 1\n"), 0u) << text;
    EXPECT_NE(text.find("status:   note 5000\nstatus: Writing notes\nstatus:   note 1\n"
                        "status:   note 2\n"),
              std::string::npos)
        << text;
    const auto lines = std::count(text.begin(), text.end(), '\n');
    // Counted through: two main lines, note 1, one detail each near 0.1 s and 0.2 s, note 5000,
    // then notes 1 and 2. That makes eight, so ten leaves a little room.
    EXPECT_LE(lines, 10) << text;  // 2 main lines, and a detail line per 0.1 s at most
}

// Counts the paints a widget gets.
class PaintCounter : public QObject {
  public:
    int paints = 0;
    // Returning false passes the event on to the widget. Returning true would swallow the paint,
    // and the window would not be drawn.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// A status line per record, each refreshed and followed by DoEvents, paints the window once a
// frame at most, and what it shows last is painted when the frame ends.
TEST_F(StatusViewTest, RefreshesPaintAtMostOnceAFrame) {
    DressAsARun();
    QWidget* view = View();
    // Paints still queued from dressing the window run here, before the counter is attached, and
    // so are not counted.
    Pump();
    PaintCounter counter;
    view->installEventFilter(&counter);
    QElapsedTimer clock;
    clock.start();
    oSyncInfo& info = *form_->SyncInfo;
    for (int i = 1; i <= 3000; ++i) info.UpdateStatusDetail("note " + std::to_string(i));
    const qint64 elapsed = clock.elapsed();
    // The division drops the started frame: after two and a half frames it gives 2, so up to 4
    // paints are allowed. The extra 2 cover the paint at the start and the unfinished frame.
    EXPECT_LE(counter.paints, 2 + elapsed / gui::FormView::kFrameMs) << elapsed << " ms";
    EXPECT_EQ(Child<QLabel>(view, "Label2")->text(), "note 3000");  // the widgets follow at once

    // Taken after the burst, so that only a paint arriving during the wait below can raise the
    // count. The wait has to process events, or the held paint could not be delivered.
    const int before = counter.paints;
    QElapsedTimer wait;  // the frame ends: the held paint happens
    wait.start();
    while (wait.elapsed() < 3 * gui::FormView::kFrameMs) QCoreApplication::processEvents();
    EXPECT_GT(counter.paints, before);
    view->removeEventFilter(&counter);
}

TEST_F(StatusViewTest, CancelClickedInTheViewSetsTheFlag) {
    DressAsARun();
    auto* cancel = Child<QPushButton>(View(), "cmdCancel");
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(cancel->isEnabled());
    // click() runs the connected handlers before it returns, so the flag can be read without Pump.
    cancel->click();
    EXPECT_TRUE(form_->SyncInfo->CancelSync());
    EXPECT_FALSE(cancel->isEnabled());
}

TEST_F(StatusViewTest, CloseBoxCancelsAndTheWindowStays) {
    DressAsARun();
    QWidget* view = View();
    EXPECT_FALSE(view->close());  // refused by the form
    Pump();
    EXPECT_TRUE(form_->SyncInfo->CancelSync());
    EXPECT_TRUE(view->isVisible());
    // The same pointer shows that the window was kept, not destroyed and built again.
    EXPECT_EQ(View(), view);

    form_->Unload();  // the program unloads it: the view goes
    EXPECT_EQ(View(), nullptr);
}

TEST_F(StatusViewTest, Screenshot) {
    DressAsARun();
    QImage shot = View()->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(BRISVEL_SCREENSHOT_DIR "/frmStatus.png"));
    // The second picture shows the transfer frame three quarters full, 1536 of 2048.
    form_->ShowFileProgress("MemoDB.pdb", 2048, true);
    form_->UpdateFileProgress(1536);
    EXPECT_TRUE(View()->grab().toImage().save(BRISVEL_SCREENSHOT_DIR "/frmStatus_transfer.png"));
}

using LogViewTest = QtTest;

TEST_F(LogViewTest, ListFollowsTheLogsNewest99Lines) {
    frmLog form;
    form.Show();
    for (int i = 1; i <= 100; ++i) {
        form.lstLog.AddItem("line " + std::to_string(i));
        form.lstLog.ListIndex(form.lstLog.NewIndex());
        if (form.lstLog.ListCount() == 100) form.lstLog.RemoveItem(0);
    }
    QWidget* view = services_->ViewOf(form);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->windowTitle(), "Applicaiton Log");
    auto* list = Child<QListWidget>(view, "lstLog");
    ASSERT_EQ(list->count(), 99);
    EXPECT_EQ(list->item(0)->text(), "line 2");
    EXPECT_EQ(list->item(98)->text(), "line 100");
    EXPECT_EQ(list->currentRow(), 98);
}

using MsgViewTest = QtTest;

TEST_F(MsgViewTest, ButtonInTheViewClosesAtOnce) {
    frmMsg form;
    QString captionShown;
    // ShowMsg returns only when the wait is over, so the click has to be set up beforehand and
    // runs inside that wait. At 50 ms the countdown has not moved yet: the caption still says 5
    // seconds and Ticks() stays 0.
    QTimer::singleShot(50, [&] {
        QWidget* view = services_->ViewOf(form);
        if (view == nullptr) return;
        auto* button = view->findChild<QPushButton*>("OKButton");
        captionShown = button->text();
        button->click();
    });
    form.ShowMsg("Conduit Error: 5 (MyConduit) Bad data");
    EXPECT_TRUE(form.Closed());
    EXPECT_EQ(captionShown, "Close (5 Sec)");
    EXPECT_EQ(form.Ticks(), 0);
    form.Unload();
}

TEST_F(MsgViewTest, CloseBoxEndsTheWait) {
    frmMsg form;
    QTimer::singleShot(50, [&] {
        if (QWidget* view = services_->ViewOf(form)) view->close();
    });
    form.ShowMsg("Closing by hand");
    // Closing the window by hand ends the wait but does not unload the form. Its view stays until
    // Unload, as the last check shows.
    EXPECT_TRUE(form.Closed());
    EXPECT_TRUE(form.Loaded());
    EXPECT_NE(services_->ViewOf(form), nullptr);
    form.Unload();
    EXPECT_EQ(services_->ViewOf(form), nullptr);
}

}  // namespace
}  // namespace brisvel::test
