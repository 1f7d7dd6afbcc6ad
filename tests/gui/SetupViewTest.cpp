// The setup window's view: the grid and the menu bar follow the form, the user's mouse, keys and
// menu choices reach the form's events, and the pop-up menu opens where the click (or the current
// cell) is. Screenshots of the window and of its pop-up menu land in the build folder.
#include <sys/stat.h>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "QtTestApp.h"
#include "brisvel/Error.h"
#include "brisvel/ISyncNotify.h"
#include "gui/FormView.h"
#include "gui/GridTable.h"
#include "gui/MenuMirror.h"
#include "platform/com/CreateObject.h"
#include "platform/registry/RegistryStore.h"
#include "registry/cConduitList.h"
#include "setup/frmAbout.h"
#include "setup/frmSetup.h"
#include "support/PeIconFile.h"
#include "support/TempDir.h"
#include "sync/RunState.h"

namespace brisvel::test {
namespace {

// What the conduits were asked to configure, and whether a pop-up menu was still open then.
struct Configured {
    std::string AppId;
    bool MenuOpen = false;
};
std::vector<Configured>& ConfigureCalls() {
    static std::vector<Configured> calls;
    return calls;
}

class SampleConduit : public ISyncNotify {
  public:
    explicit SampleConduit(std::map<eConduitType, std::string> answers)
        : answers_(std::move(answers)) {}
    void BeginSynchronize(const std::shared_ptr<oSyncInfo>&) override {}
    std::string GetConduitInfo(eConduitType infoType) override { return answers_[infoType]; }
    void ConfigureConduit() override {
        ConfigureCalls().push_back(
            {answers_[ctApplicationName], QApplication::activePopupWidget() != nullptr});
    }
    void SynchronizeClose() override {}

  private:
    std::map<eConduitType, std::string> answers_;
};

// A small icon file: a rounded square in the colour with a white letter on it.
void WriteIcon(const std::string& path, QColor colour, QChar letter) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    QFont font = painter.font();
    font.setPixelSize(11);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString(letter));
    painter.end();
    ASSERT_TRUE(image.save(QString::fromStdString(path)));
}

struct Sample {
    const char* AppId;
    const char* ClassName;
    const char* Author;
    const char* Name;
    const char* Version;
    QColor Colour;
    bool InLibrary = false;  // the first icon of a library ("res:"), else an icon file
};
const Sample kSamples[] = {
    {"MemoPad", "Test.Setup.Memo", "Brisvel Samples", "Memo Pad notes", "1.0",
     QColor(40, 110, 190)},
    {"Expenses", "Test.Setup.Expense", "Northwind Tools", "Travel expenses", "2.3.1",
     QColor(30, 150, 70)},
    {"Contacts", "Test.Setup.Contacts", "Ada Field", "Address book", "0.9", QColor(200, 80, 40),
     true},
};

class SetupViewTest : public QtTest {
  protected:
    SetupViewTest() {
        services_->ShowMenusWithoutDisplay(true);
        std::string ini;
        for (const Sample& s : kSamples) {
            std::string icon = dir_ / (std::string(s.AppId) + ".png");
            if (s.InLibrary) {
                const std::string library = dir_ / (std::string(s.AppId) + ".dll");
                WritePeWithIcons(library,
                                 {ui::RGB(s.Colour.red(), s.Colour.green(), s.Colour.blue())});
                icon = "res:" + library;
            } else {
                WriteIcon(icon, s.Colour, QChar(s.AppId[0]));
            }
            std::map<eConduitType, std::string> answers{{ctAuthor, s.Author},
                                                        {ctApplicationName, s.Name},
                                                        {ctVersion, s.Version},
                                                        {ctIcon, icon},
                                                        {ctCreatorID, "TEST"}};
            platform::RegisterBuiltInClass(
                s.ClassName, [answers] { return std::make_shared<SampleConduit>(answers); });
            ini += "[" + std::string(s.AppId) + "]\r\nClassID=" + s.ClassName + "\r\n";
        }
        TempDir::WriteFile(dir_ / "Brisvel.ini", ini);
        gConduitList() = std::make_shared<cConduitList>();
        ConfigureCalls().clear();
    }
    ~SetupViewTest() override {
        form_.reset();
        gConduitList().reset();
        for (const Sample& s : kSamples) platform::RegisterBuiltInClass(s.ClassName, nullptr);
        Pump();
    }

    void InstallActiveSync(bool guestOnly) {
        platform::RegistryStore store(dir_ / "registry");
        ASSERT_EQ(store.SetText(platform::HKEY_LOCAL_MACHINE, cActiveSync::kAppManagerKey, "",
                                "/usr/bin/ceappmgr"),
                  0);
        ASSERT_EQ(store.SetDword(platform::HKEY_LOCAL_MACHINE, cActiveSync::kServicesKey,
                                 "GuestOnly", guestOnly ? 1 : 0),
                  0);
    }

    // Shows the window; false (with a failure) when it has no view.
    bool Open() {
        form_ = std::make_unique<frmSetup>();
        form_->Show(false);
        Pump();
        view_ = services_->ViewOf(*form_);
        if (view_ == nullptr) ADD_FAILURE() << "frmSetup has no view";
        return view_ != nullptr;
    }
    gui::GridTable* Grid() { return view_->findChild<gui::GridTable*>("grdConduit"); }
    QAction* Action(const char* name) { return view_->findChild<QAction*>(name); }

    TempDir dir_;
    ScopedEnv home_{"BRISVEL_HOME", dir_.Path()};
    std::unique_ptr<frmSetup> form_;
    gui::FormView* view_ = nullptr;
};

// Runs `open`, which is to open a pop-up menu, and `onMenu` on that menu while it is open; the
// menus still open afterwards are closed. False when no menu opened.
bool WithPopup(const std::function<void()>& open, const std::function<void(QMenu&)>& onMenu) {
    QObject scope;  // cancels the check when no menu ever opens
    bool opened = false;
    QTimer::singleShot(0, &scope, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) return;
        opened = true;
        onMenu(*menu);
        while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    });
    open();
    QCoreApplication::processEvents();
    return opened;
}

// The window and the open menus in one picture, each where it shows on the screen.
QImage Composed(QWidget& window, const std::vector<QWidget*>& menus) {
    QRect area(window.mapToGlobal(QPoint(0, 0)), window.size());
    for (QWidget* menu : menus) area |= menu->geometry();
    QImage image(area.size(), QImage::Format_ARGB32);
    image.fill(QColor(90, 90, 90));
    QPainter painter(&image);
    painter.drawPixmap(window.mapToGlobal(QPoint(0, 0)) - area.topLeft(), window.grab());
    for (QWidget* menu : menus) painter.drawPixmap(menu->pos() - area.topLeft(), menu->grab());
    return image;
}

TEST_F(SetupViewTest, GridShowsTheConduitsWithTheirIconsUnderTheHeader) {
    ASSERT_TRUE(Open());
    EXPECT_EQ(view_->windowTitle(), "Brisvel Setup");
    gui::GridTable* grid = Grid();
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->columnCount(), 5);
    ASSERT_EQ(grid->rowCount(), 3);
    const char* headers[] = {"", "AppId", "Author", "Description", "Version"};
    for (int col = 0; col < 5; ++col)
        EXPECT_EQ(grid->horizontalHeaderItem(col)->text(), headers[col]) << col;
    for (int row = 0; row < 3; ++row) {
        const Sample& s = kSamples[row];
        EXPECT_EQ(grid->item(row, 1)->text(), s.AppId);
        EXPECT_EQ(grid->item(row, 2)->text(), s.Author);
        EXPECT_EQ(grid->item(row, 3)->text(), s.Name);
        EXPECT_EQ(grid->item(row, 4)->text(), s.Version);
        QImage icon = grid->item(row, 0)->icon().pixmap(16, 16).toImage();
        ASSERT_FALSE(icon.isNull()) << row;
        EXPECT_EQ(icon.pixelColor(2, 8).rgb(), s.Colour.rgb()) << row;
    }
    // The form's widths, and every column inside the table: nothing is cut off at the right.
    EXPECT_EQ(grid->columnWidth(1), 1000 / ui::kTwipsPerPixel);
    EXPECT_EQ(grid->columnWidth(2), 2000 / ui::kTwipsPerPixel);
    EXPECT_EQ(grid->columnWidth(4), 1000 / ui::kTwipsPerPixel);
    EXPECT_LE(grid->horizontalHeader()->length(), grid->viewport()->width());
    EXPECT_GE(grid->columnWidth(0), 16);
    EXPECT_GE(grid->rowHeight(0), grid->fontMetrics().height());
    // The icon canvas is never shown.
    auto* canvas = view_->findChild<QLabel*>("Picture1");
    ASSERT_NE(canvas, nullptr);
    EXPECT_FALSE(canvas->isVisible());
    EXPECT_TRUE(view_->grab().save(BRISVEL_SCREENSHOT_DIR "/setup-window.png"));
}

// "Edit Brisvel.ini" with an editor that writes a shorter list: the table follows the refill,
// and a row that now has no icon shows none.
TEST_F(SetupViewTest, TableFollowsTheRefillAfterTheIniWasEdited) {
    platform::RegisterBuiltInClass("Test.Setup.NoIcon", [] {
        return std::make_shared<SampleConduit>(std::map<eConduitType, std::string>{
            {ctAuthor, "Nobody"}, {ctApplicationName, "Plain list"}, {ctVersion, "1"}});
    });
    TempDir::WriteFile(dir_ / "next.ini",
                       "[Contacts]\r\nClassID=Test.Setup.Contacts\r\n"
                       "[Plain]\r\nClassID=Test.Setup.NoIcon\r\n");
    const std::string editor = dir_ / "editor.sh";
    TempDir::WriteFile(editor, "#!/bin/sh\ncp '" + (dir_ / "next.ini") + "' \"$1\"\n");
    ASSERT_EQ(chmod(editor.c_str(), 0755), 0);
    ScopedEnv visual("VISUAL", editor);
    ASSERT_TRUE(Open());

    Action("mnuToolsEditIni")->trigger();
    gui::GridTable* grid = Grid();
    ASSERT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(grid->item(0, 1)->text(), "Contacts");
    EXPECT_EQ(grid->item(1, 1)->text(), "Plain");
    EXPECT_EQ(grid->item(1, 3)->text(), "Plain list");
    QImage icon = grid->item(0, 0)->icon().pixmap(16, 16).toImage();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.pixelColor(2, 8).rgb(), kSamples[2].Colour.rgb());
    EXPECT_TRUE(grid->item(1, 0)->icon().isNull());
    platform::RegisterBuiltInClass("Test.Setup.NoIcon", nullptr);
}

TEST_F(SetupViewTest, CurrentRowFollowsTheFormTheMouseAndTheArrowKeys) {
    ASSERT_TRUE(Open());
    gui::GridTable* grid = Grid();
    EXPECT_EQ(QApplication::focusWidget(), grid);                // the arrow keys work at once
    EXPECT_EQ(grid->currentRow(), form_->grdConduit.Row() - 1);  // the last row with an icon
    form_->grdConduit.Row(1);
    EXPECT_EQ(grid->currentRow(), 0);
    form_->grdConduit.Row(0);  // the header row: no table row is current
    EXPECT_EQ(grid->currentRow(), -1);

    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualItemRect(grid->item(1, 2)).center());
    EXPECT_EQ(form_->grdConduit.Row(), 2);
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(form_->grdConduit.Row(), 3);
    QTest::keyClick(grid, Qt::Key_Up);
    QTest::keyClick(grid, Qt::Key_Up);
    EXPECT_EQ(form_->grdConduit.Row(), 1);
    EXPECT_EQ(grid->currentRow(), 0);
}

TEST_F(SetupViewTest, DoubleClickAndEnterConfigureTheCurrentConduit) {
    ASSERT_TRUE(Open());
    gui::GridTable* grid = Grid();
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {},
                       grid->visualItemRect(grid->item(1, 3)).center());
    Pump();
    QTest::keyClick(grid, Qt::Key_Up);
    QTest::keyClick(grid, Qt::Key_Return);
    ASSERT_EQ(ConfigureCalls().size(), 2u);
    EXPECT_EQ(ConfigureCalls()[0].AppId, "Travel expenses");
    EXPECT_EQ(ConfigureCalls()[1].AppId, "Memo Pad notes");
}

TEST_F(SetupViewTest, MenuBarFollowsTheMenusWithAccessKeys) {
    ASSERT_TRUE(Open());
    auto* bar = view_->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    QStringList titles;
    for (QAction* action : bar->actions()) titles << action->text();
    // The pop-up menu is no menu of the bar.
    EXPECT_EQ(titles, QStringList({"&File", "&Tools", "&Help"}));
    EXPECT_EQ(Action("mnuFileExit")->text(), "E&xit");
    EXPECT_EQ(Action("mnuToolsEditIni")->text(), "&Edit Brisvel.ini");
    // ActiveSync is not installed: its guest mode cannot be turned over.
    EXPECT_FALSE(Action("mnuToolsPPCGuest")->isEnabled());
    EXPECT_TRUE(Action("mnuToolsEditIni")->isEnabled());

    // Alt and a menu's key open that menu.
    QString opened;
    EXPECT_TRUE(WithPopup([&] { QTest::keyClick(view_, Qt::Key_T, Qt::AltModifier); },
                          [&](QMenu& menu) { opened = menu.objectName(); }));
    EXPECT_EQ(opened, "mnuTools");

    // A submenu whose items are all hidden does not open empty.
    form_->mnuHelpAbout.Visible(false);
    EXPECT_FALSE(Action("mnuHelp")->isEnabled());
    form_->mnuHelpAbout.Visible(true);
    EXPECT_TRUE(Action("mnuHelp")->isEnabled());

    form_->mnuToolsEditIni.Enabled(false);
    form_->mnuHelpAbout.Visible(false);
    form_->mnuHelpAbout.Caption("About &Brisvel");
    EXPECT_FALSE(Action("mnuToolsEditIni")->isEnabled());
    EXPECT_FALSE(Action("mnuHelpAbout")->isVisible());
    EXPECT_EQ(Action("mnuHelpAbout")->text(), "About &Brisvel");
}

TEST_F(SetupViewTest, MenuChoicesReachTheFormGuestModeShowsItsCheckMark) {
    InstallActiveSync(true);
    ASSERT_TRUE(Open());
    QAction* guest = Action("mnuToolsPPCGuest");
    ASSERT_TRUE(guest->isEnabled());
    EXPECT_TRUE(guest->isChecked());
    guest->trigger();  // the setter turns the mode over
    EXPECT_FALSE(form_->mnuToolsPPCGuest.Checked());
    EXPECT_FALSE(guest->isChecked());
    guest->trigger();
    EXPECT_TRUE(form_->mnuToolsPPCGuest.Checked());
    EXPECT_TRUE(guest->isChecked());

    Action("mnuHelpAbout")->trigger();
    ASSERT_NE(form_->About(), nullptr);
    QWidget* about = services_->ViewOf(*form_->About());
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    EXPECT_TRUE(view_->isVisible());  // the about box is not modal

    Action("mnuFileExit")->trigger();
    EXPECT_FALSE(form_->Loaded());
    EXPECT_EQ(services_->ViewOf(*form_), nullptr);
}

TEST_F(SetupViewTest, ContextKeyOpensThePopupAtTheCurrentCellAndItsChoiceRunsAfterItClosed) {
    ASSERT_TRUE(Open());
    gui::GridTable* grid = Grid();
    form_->grdConduit.Row(2);
    QPoint expected = grid->mapToGlobal(grid->CurrentCellCorner());
    QPoint shownAt;
    std::map<std::string, bool> visible;
    bool opened = WithPopup(
        [&] { QTest::keyClick(grid, Qt::Key_Menu); },
        [&](QMenu& menu) {
            EXPECT_EQ(menu.objectName(), "mnuRightClick");
            shownAt = menu.pos();
            for (const char* name : {"mnuRightClickConduitInstallPPC", "mnuRightClickSyncPPC",
                                     "mnuRightClickApplicaitonPPC", "mnuRightClickSyncPC"})
                visible[name] = menu.findChild<QAction*>(name)->isVisible();
            QTest::keyClick(&menu, Qt::Key_P);  // &Properties
        });
    ASSERT_TRUE(opened);
    EXPECT_EQ(shownAt, expected);
    // ActiveSync is not installed: its items are hidden.
    EXPECT_FALSE(visible["mnuRightClickConduitInstallPPC"]);
    EXPECT_FALSE(visible["mnuRightClickSyncPPC"]);
    EXPECT_FALSE(visible["mnuRightClickApplicaitonPPC"]);
    EXPECT_TRUE(visible["mnuRightClickSyncPC"]);
    ASSERT_EQ(ConfigureCalls().size(), 1u);
    EXPECT_EQ(ConfigureCalls()[0].AppId, "Travel expenses");
    EXPECT_FALSE(ConfigureCalls()[0].MenuOpen);

    // Shift+F10 does the same.
    EXPECT_TRUE(
        WithPopup([&] { QTest::keyClick(grid, Qt::Key_F10, Qt::ShiftModifier); }, [](QMenu&) {}));
}

TEST_F(SetupViewTest, RightClickOpensThePopupAtThePointerWithoutMovingTheCurrentRow) {
    ASSERT_TRUE(Open());
    gui::GridTable* grid = Grid();
    form_->grdConduit.Row(1);
    QPoint click = grid->visualItemRect(grid->item(2, 2)).center();
    QPoint shownAt;
    ASSERT_TRUE(WithPopup([&] { QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, click); },
                          [&](QMenu& menu) { shownAt = menu.pos(); }));
    EXPECT_EQ(shownAt, grid->viewport()->mapToGlobal(click));
    EXPECT_EQ(form_->grdConduit.Row(), 1);
    EXPECT_EQ(grid->currentRow(), 0);
}

TEST_F(SetupViewTest, PopupScreenshotWithItsConduitSubmenu) {
    InstallActiveSync(false);
    ASSERT_TRUE(Open());
    gui::GridTable* grid = Grid();
    form_->grdConduit.Row(1);
    QImage shot;
    QStringList items;
    ASSERT_TRUE(WithPopup([&] { QTest::keyClick(grid, Qt::Key_Menu); },
                          [&](QMenu& menu) {
                              QTest::keyClick(&menu, Qt::Key_C);  // &Conduit Install/Uninstall
                              auto* sub = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                              ASSERT_NE(sub, nullptr);
                              ASSERT_NE(sub, &menu);
                              for (QAction* action : sub->actions())
                                  if (action->isVisible()) items << action->text();
                              shot = Composed(*view_, {&menu, sub});
                          }));
    // HotSync is not installed: its items are hidden.
    EXPECT_EQ(items.join("|").toStdString(),
              "&Install All|Install &ActiveSync||&Uninstall All|U&ninstall ActiveSync");
    EXPECT_TRUE(shot.save(BRISVEL_SCREENSHOT_DIR "/setup-popup.png"));
}

TEST(MenuAccessKeys, EveryItemGetsAKeyNoOtherItemOfItsMenuUses) {
    struct Case {
        std::vector<std::string> captions;
        QStringList texts;
    };
    const Case cases[] = {
        {{"File", "Tools", "Help"}, {"&File", "&Tools", "&Help"}},
        // A key the caption marks stays and is taken first, whatever the order.
        {
            {"Exit", "E&xit"},
            {"&Exit", "E&xit"},
        },
        {{"Edit", "E&xit", "Exit"}, {"&Edit", "E&xit", "Ex&it"}},
        // First letters of words come before the other letters.
        {{"Pocket PC", "PC"}, {"&Pocket PC", "P&C"}},
        {{"Install All", "Install ActiveSync"}, {"&Install All", "Install &ActiveSync"}},
        // "&&" is a plain ampersand, no key; a separator and a caption without letters stay.
        {{"R && D", "Run"}, {"&R && D", "R&un"}},
        {{"-", "...", "Sync"}, {"-", "...", "&Sync"}},
        // Letter case does not make another key.
        {{"a", "A"}, {"&a", "A"}},
    };
    for (const Case& c : cases) {
        std::vector<QString> texts = gui::WithAccessKeys(c.captions);
        EXPECT_EQ(QStringList(texts.begin(), texts.end()).join("|").toStdString(),
                  c.texts.join("|").toStdString());
    }
}

}  // namespace
}  // namespace brisvel::test
