// The UI services the windows stand on: controls' value rules, the scripted services' clock and
// message boxes, the headless message box, and the pixel surface with its BMP files.
#include <gtest/gtest.h>

#include <sstream>

#include "brisvel/Error.h"
#include "platform/ui/Form.h"
#include "platform/ui/HeadlessUi.h"
#include "platform/ui/PixelSurface.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"

namespace brisvel::test {
namespace {

// Exercises the UI layer without a display: a small form with a progress bar, a list box and a
// timer is driven directly and through ScriptedUi, whose clock stands still until a test advances
// it or waits. Tests that load or show the form first install the scripted services with
// ScopedUiServices, declared before the form so that they outlive it. A call expected to fail goes
// as a lambda to ErrorOf, which turns a thrown Error into its number. The remaining tests check
// message box text, pixels and BMP bytes directly.
class PlainForm : public ui::Form {
  public:
    PlainForm() : ui::Form("frmPlain", "Plain", 3000, 2000) {}
    // The body runs before the members are destroyed, so the view is released while the controls
    // and the timer still exist.
    ~PlainForm() override { ReleaseView(); }
    ui::ProgressBar bar{*this, "bar", {0, 0, 100, 20}};
    ui::ListBox list{*this, "list", {0, 0, 100, 100}};
    int32_t ticks = 0;
    // ticks is declared before the timer, so the counter is initialised before the callback that
    // uses it can run.
    ui::Timer timer{*this, "timer", 250, [this] { ++ticks; }};
};

// Returns the number of the Error the step throws, or 0 when it returns normally; an exception of
// another type passes through and fails the test.
int32_t ErrorOf(const std::function<void()>& step) {
    try {
        step();
    } catch (const Error& e) {
        return e.Number();
    }
    return 0;
}

TEST(ControlsTest, ProgressBarRejectsValuesOutsideItsRange) {
    PlainForm form;
    EXPECT_EQ(ErrorOf([&] { form.bar.Value(101); }), 380);
    EXPECT_EQ(ErrorOf([&] { form.bar.Max(-1); }), 380);
    form.bar.Value(80);
    form.bar.Max(50);  // the position follows a lower maximum
    EXPECT_EQ(form.bar.Value(), 50);
    form.bar.Min(50);  // a range of one position is allowed
    // 51 would lie above the maximum of 50; the refused call leaves the old minimum in place.
    EXPECT_EQ(ErrorOf([&] { form.bar.Min(51); }), 380);
    EXPECT_EQ(form.bar.Min(), 50);
}

TEST(ControlsTest, ChangesBumpTheRevisionAndReachObservers) {
    PlainForm form;
    int32_t told = 0;
    auto id = form.Observe([&] { ++told; });
    // AddItem and the first Value(3) each add one to the revision, the repeated Value(3) adds
    // none: hence plus 2.
    uint64_t revision = form.Revision();
    form.list.AddItem("a");
    form.bar.Value(3);
    form.bar.Value(3);  // no change, no news
    EXPECT_EQ(told, 2);
    EXPECT_EQ(form.Revision(), revision + 2);
    form.Unobserve(id);
    form.list.Clear();
    EXPECT_EQ(told, 2);
    EXPECT_EQ(form.FindControl("list"), &form.list);
    EXPECT_EQ(ErrorOf([&] { form.list.RemoveItem(0); }), 5);
}

TEST(ScriptedUiTest, TimersTickOnTheVirtualClockUntilTheFormUnloads) {
    ui::ScriptedUi ui;
    ui::ScopedUiServices scoped(ui);
    PlainForm form;
    form.Load();
    form.timer.Enabled(true);
    ui.DoEvents();  // the clock stands still
    EXPECT_EQ(form.ticks, 0);
    // At 250 ms a tick, 1000 ms holds four; the next one is due at 1250.
    ui.Advance(1000);
    EXPECT_EQ(form.ticks, 4);
    ui.WaitEvents(100);  // nothing due within 100 ms
    EXPECT_EQ(ui.Clock(), 1100);
    ui.WaitEvents(5000);  // wakes at the next tick
    EXPECT_EQ(ui.Clock(), 1250);
    EXPECT_EQ(form.ticks, 5);
    form.Unload();
    ui.Advance(1000);
    EXPECT_EQ(form.ticks, 5);
}

TEST(ScriptedUiTest, MessageBoxesAreRecordedAndAnsweredInAdvance) {
    ui::ScriptedUi ui;
    // The queued answer serves one box only; the second box finds none waiting and gets vbYes.
    ui.AnswerNext(ui::vbNo);
    EXPECT_EQ(ui.MsgBox("Replace?", ui::vbYesNo, ui::vbQuestion, "Brisvel"), ui::vbNo);
    EXPECT_EQ(ui.MsgBox("Again?", ui::vbYesNoCancel, ui::vbQuestion, "Brisvel"), ui::vbYes);
    ASSERT_EQ(ui.MessageBoxes().size(), 2u);
    EXPECT_EQ(ui.MessageBoxes()[0].Prompt, "Replace?");
    EXPECT_EQ(ui.MessageBoxes()[1].Answer, ui::vbYes);
}

TEST(ScriptedUiTest, ModalFormThatNothingCanCloseRaisesInsteadOfHanging) {
    ui::ScriptedUi ui;
    ui::ScopedUiServices scoped(ui);
    PlainForm form;
    // No step is planned that could hide the form, so a modal wait would never end.
    EXPECT_EQ(ErrorOf([&] { form.Show(true); }), errApplication);
    form.Hide();
    ui.At(2, [&] { form.Hide(); });
    form.Show(true);
    EXPECT_EQ(ui.DoEventsCount(), 2);
}

TEST(HeadlessUiTest, MessageBoxGoesToTheTerminalAndTakesTheFirstButton) {
    std::ostringstream out;
    ui::WriteMessageBox(out, "Line one\r\nLine two", "Brisvel", ui::vbOK);
    EXPECT_EQ(out.str(), "Brisvel: Line one\nLine two\n[OK]\n");
    EXPECT_EQ(ui::DefaultAnswer(ui::vbRetryCancel), ui::vbRetry);
    EXPECT_EQ(ui::DefaultAnswer(ui::vbYesNo), ui::vbYes);
}

TEST(PixelSurfaceTest, LinesStopBeforeTheirEndPointAndDrawingClips) {
    ui::PixelSurface surface(30, 20);
    const ui::Color black = ui::RGB(0, 0, 0), white = ui::RGB(255, 255, 255);
    surface.Line(10, 10, 20, 10, black);
    EXPECT_EQ(surface.Point(10, 10), black);
    EXPECT_EQ(surface.Point(19, 10), black);
    EXPECT_EQ(surface.Point(20, 10), white);
    surface.Line(-100, 5, 100, 5, black);  // crosses the whole surface
    EXPECT_EQ(surface.Point(0, 5), black);
    EXPECT_EQ(surface.Point(29, 5), black);
    surface.PSet(30, 0, black);  // outside: nothing
    surface.Print(0, 0, "Hi", ui::Font{}, ui::RGB(255, 0, 0));
    EXPECT_EQ(surface.Point(0, 0), ui::RGB(255, 0, 0));  // the H's left stroke
}

TEST(PixelSurfaceTest, BmpFilesRoundTripAndShortFilesAreRefused) {
    TempDir dir;
    ui::PixelSurface surface(3, 2);  // rows of 9 bytes padded to 12
    surface.PSet(0, 0, ui::RGB(1, 2, 3));
    surface.PSet(2, 1, ui::RGB(200, 100, 50));
    surface.SaveBMP(dir / "s.bmp");
    std::string bytes = TempDir::ReadFile(dir / "s.bmp");
    ASSERT_EQ(bytes.size(), 54u + 2 * 12);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    // The bottom row comes first, blue green red.
    EXPECT_EQ(static_cast<uint8_t>(bytes[54 + 6]), 50);
    // The pixel at x 2 starts at 54 + 2 * 3 = 60, so its blue is byte 60 and its red byte 62.
    EXPECT_EQ(static_cast<uint8_t>(bytes[54 + 8]), 200);

    auto picture = ui::LoadBMPFile(dir / "s.bmp");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Pixels, surface.ToPicture().Pixels);

    // The byte cut off is only padding of the top row, yet the decoder still wants the row whole.
    std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 1);
    ui::Picture out;
    EXPECT_FALSE(ui::DecodeBMP(cut, out));
    EXPECT_EQ(ui::LoadBMPFile(dir / "missing.bmp"), nullptr);
    EXPECT_EQ(ErrorOf([&] { surface.SaveBMP(dir / "no/such/folder/s.bmp"); }), 75);
}

}  // namespace
}  // namespace brisvel::test
