// The about box on Qt: its widgets and the program's icon, the keys and buttons that close it,
// a screenshot; and PNG icon images inside a library, which the Qt services read.
#include <QBuffer>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <functional>

#include "QtTestApp.h"
#include "gui/FormView.h"
#include "gui/ProgramIcon.h"
#include "setup/cIconExtract.h"
#include "setup/frmAbout.h"
#include "support/PeIconFile.h"
#include "support/TempDir.h"

namespace brisvel::test {
namespace {

// Drives a real about box through the Qt services and compares the widgets with the form behind
// them. The fixture shows the form before each test body and unloads it afterwards; the tests
// reach a widget through the form's view, by its control's name. The icon test at the end uses no
// about box: it builds a library around a PNG image and draws that into a small form of its own.
class AboutViewTest : public QtTest {
  protected:
    AboutViewTest() { about_.Show(); }
    ~AboutViewTest() override {
        // Unloading and pumping happen in the destructor's body, while about_ still exists;
        // members are destroyed only after it.
        about_.Unload();
        Pump();
    }
    // Looked up on each call and not kept, because a test may close the form and show it again.
    QWidget* View() { return services_->ViewOf(about_); }

    frmAbout about_;
};

TEST_F(AboutViewTest, ShowsTheFormsControlsAndTheProgramsIcon) {
    ASSERT_NE(View(), nullptr);
    EXPECT_EQ(View()->windowTitle(), "About Brisvel");
    for (const ui::Control* control : about_.Controls())
        EXPECT_NE(View()->findChild<QWidget*>(QString::fromStdString(control->Name())), nullptr)
            << control->Name();
    auto* version = View()->findChild<QLabel*>("lblVersion");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text().toStdString(), about_.lblVersion.Caption());
    EXPECT_FALSE(View()->findChild<QLabel*>("lblDisclaimer")->text().contains('\r'));
    // The icon is the program's own, from its resources.
    ASSERT_NE(about_.picIcon.Picture(), nullptr);
    EXPECT_EQ(about_.picIcon.Picture()->Width, 48);
    // A resource missing from the build shows up here as an icon without sizes or a null image.
    EXPECT_FALSE(gui::ProgramIcon().availableSizes().isEmpty());
    EXPECT_FALSE(QImage(":/icons/brisvel-256.png").isNull());
}

TEST_F(AboutViewTest, EscapeEnterAndOKCloseIt) {
    struct Case {
        const char* name;
        std::function<void()> act;
    } cases[] = {
        {"OK", [&] { View()->findChild<QPushButton*>("cmdOK")->click(); }},
        {"Escape",
         [&] {
             // sendEvent delivers before it returns and does not take ownership, so the key can
             // live on the stack and Loaded can be checked straight after.
             QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QCoreApplication::sendEvent(View(), &key);
         }},
        {"Enter",
         [&] {
             QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
             QCoreApplication::sendEvent(View(), &key);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        about_.Show();
        ASSERT_NE(View(), nullptr);
        c.act();
        EXPECT_FALSE(about_.Loaded());
        Pump();
    }
}

TEST_F(AboutViewTest, SystemInfoButtonAsksTheForm) {
    TempDir home;
    ScopedEnv env("BRISVEL_HOME", home.Path());  // a registry store without the tool
    // Capturing starts before the click, since the message is written while click() runs.
    testing::internal::CaptureStderr();
    View()->findChild<QPushButton*>("cmdSysInfo")->click();
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "System Information Is Unavailable At This Time"),
              std::string::npos);
    EXPECT_TRUE(about_.Loaded());
}

TEST_F(AboutViewTest, Screenshot) {
    QImage shot = View()->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(BRISVEL_SCREENSHOT_DIR "/about-box.png"));
}

class BoxForm : public ui::Form {
  public:
    BoxForm() : Form("frmIcons", "Icons", 600, 600) {}
    // The view is released here because picBox is destroyed right after this body, before the base
    // class's destructor runs.
    ~BoxForm() override { ReleaseView(); }
    ui::PictureBox picBox{*this, "picBox", {0, 0, 480, 480}};
};

using QtIconTest = QtTest;

TEST_F(QtIconTest, PngImagesOfALibraryAreDrawn) {
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(QColor(0, 128, 255));
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    TempDir dir;
    const std::string path = dir / "png.dll";
    const std::vector<uint8_t> bytes(png.begin(), png.end());
    const std::vector<uint8_t> pe = PeWithIconGroups({{{bytes, 48, 32}}});
    // Built from iterators, so zero bytes in the library do not cut the content short.
    TempDir::WriteFile(path, std::string(pe.begin(), pe.end()));
    cIconExtract icons;
    icons.ExeName(path);
    ASSERT_TRUE(icons.HasIcon());
    BoxForm form;
    icons.GetIconLarge(0, form.picBox);
    ASSERT_NE(form.picBox.Picture(), nullptr);
    EXPECT_EQ(form.picBox.Picture()->Width, 32);
    // The 48 pixel image was drawn 32 wide; as it is one solid colour, scaling leaves this pixel's
    // colour unchanged.
    EXPECT_EQ(form.picBox.Picture()->At(10, 10), ui::RGB(0, 128, 255));
}

}  // namespace
}  // namespace brisvel::test
