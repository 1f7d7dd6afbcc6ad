// The Qt services apart from the views: timers, message boxes without a display, pictures and the
// QImage surface.
#include <QElapsedTimer>

#include "QtTestApp.h"
#include "brisvel/Error.h"
#include "gui/QtSurface.h"
#include "support/TempDir.h"

namespace brisvel::test {
namespace {

using QtServicesTest = QtTest;

TEST_F(QtServicesTest, TimerTicksWhileWaitingAndStopsFromItsOwnTick) {
    int ticks = 0;
    ui::UiServices::TimerId id = 0;
    // The callback takes id by reference because the lambda is built before StartTimer has
    // returned the number. A copy would still hold 0, and the third tick would stop the wrong
    // timer.
    id = ui::Ui().StartTimer(10, [&] {
        if (++ticks == 3) ui::Ui().StopTimer(id);
    });
    // The deadline of 5000 ms keeps a timer that never ticks from hanging the test; the count
    // below then fails instead.
    QElapsedTimer clock;
    clock.start();
    while (ticks < 3 && clock.elapsed() < 5000) ui::Ui().WaitEvents(100);
    EXPECT_EQ(ticks, 3);
    // Each wait is longer than the 10 ms interval, so a timer that was still running would get its
    // chance to push the count past 3.
    for (int i = 0; i < 5; ++i) ui::Ui().WaitEvents(15);
    EXPECT_EQ(ticks, 3);
}

TEST_F(QtServicesTest, MessageBoxWithoutADisplayGoesToStandardError) {
    ASSERT_TRUE(services_->Headless());
    testing::internal::CaptureStderr();
    ui::MsgBoxResult answer =
        ui::Ui().MsgBox("This Application 'X' is not registered with Brisvel.", ui::vbOKOnly,
                        ui::vbCritical, "Brisvel");
    std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, ui::vbOK);
    EXPECT_EQ(written, "Brisvel: This Application 'X' is not registered with Brisvel.\n[OK]\n");
}

TEST_F(QtServicesTest, SurfaceDrawsAsTheSystemDoesAndRoundTripsThroughBmp) {
    TempDir dir;
    auto surface = ui::Ui().CreateSurface(289, 121);
    ASSERT_NE(dynamic_cast<gui::QtSurface*>(surface.get()), nullptr);
    surface->Fill(ui::RGB(255, 255, 255));
    surface->Line(10, 10, 20, 10, ui::RGB(0, 0, 0));
    // Pixel 20 is coloured by its own call, and the checks then look at its neighbours: 19 must be
    // black and 21 still white.
    surface->PSet(20, 10, ui::RGB(0, 0, 0));
    EXPECT_EQ(surface->Point(19, 10), ui::RGB(0, 0, 0));
    EXPECT_EQ(surface->Point(21, 10), ui::RGB(255, 255, 255));
    surface->Print(0, 40, "Signed", ui::Font{"MS Sans Serif", 8, false}, ui::RGB(192, 192, 192));
    // Counts the pixels that are not white in a box of 60 by 20. The low limit of 10 lets the
    // glyphs differ between installed fonts.
    int inked = 0;
    for (int y = 40; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            inked += surface->Point(x, y) == ui::RGB(255, 255, 255) ? 0 : 1;
    EXPECT_GT(inked, 10);

    surface->SaveBMP(dir / "sig.bmp");
    EXPECT_EQ(TempDir::ReadFile(dir / "sig.bmp").substr(0, 2), "BM");
    auto picture = ui::Ui().LoadPicture(dir / "sig.bmp");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Width, 289);
    EXPECT_EQ(picture->Pixels, surface->ToPicture().Pixels);
    // A picture that cannot be loaded comes back as null, while a bitmap that cannot be written
    // throws.
    EXPECT_EQ(ui::Ui().LoadPicture(dir / "none.png"), nullptr);
    EXPECT_THROW(surface->SaveBMP(dir / "missing/sig.bmp"), Error);
}

}  // namespace
}  // namespace brisvel::test
