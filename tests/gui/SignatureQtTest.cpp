// A signature bitmap drawn through the Qt services: the strokes land on the same pixels as on
// every surface, and the stamp is printed near the top-left in a font that exists here.
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>

#include "QtTestApp.h"
#include "brisvel/AppforgeSignature.h"
#include "common/Text.h"
#include "gui/QtSurface.h"
#include "support/TempDir.h"

namespace brisvel::test {
namespace {

using SignatureQtTest = QtTest;

TEST_F(SignatureQtTest, ExampleStrokeAndStampThroughQt) {
    TempDir dir;
    AppforgeSignature signature;
    signature.Signature(EncodeUtf8(std::u32string{10, 10, 20, 10, 0xFFFF}));
    const std::string path = dir / "sig/qt.bmp";
    signature.CreateBMP(path);
    QImage image(QString::fromStdString(path), "BMP");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 289);
    EXPECT_EQ(image.height(), 121);
    for (int x = 10; x <= 20; ++x) EXPECT_EQ(image.pixel(x, 10) & 0xFFFFFF, 0u) << x;
    EXPECT_EQ(image.pixel(21, 10) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(image.pixel(9, 10) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(image.pixel(20, 11) & 0xFFFFFF, 0xFFFFFFu);

    // The stamp goes over the strokes.
    signature.Stamp("Signed");
    signature.CreateBMP(path, ui::RGB(255, 0, 0));
    ASSERT_TRUE(image.load(QString::fromStdString(path), "BMP"));
    // The stamp's ink (reds, smoothed towards white at its edges) sits in the top-left corner.
    int inked = 0, far = 0, strongRed = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            const bool ink = qRed(p) > 200 && qGreen(p) < 230 && qGreen(p) == qBlue(p);
            if (!ink) continue;
            ++inked;
            if (x >= 80 || y >= 25) ++far;
            if (qGreen(p) < 80) ++strongRed;
        }
    EXPECT_GT(inked, 10);
    EXPECT_GT(strongRed, 0);
    EXPECT_EQ(far, 0);

    // The stamp's typeface resolves to a family that is installed.
    const QFontInfo info(gui::ToQFont(ui::Font{"MS Sans Serif", 8, false}));
    EXPECT_FALSE(info.family().isEmpty());
    EXPECT_TRUE(QFontDatabase::families().contains(info.family())) << info.family().toStdString();
    image.save(QString(BRISVEL_SCREENSHOT_DIR) + "/signature.png", "PNG");
}

}  // namespace
}  // namespace brisvel::test
