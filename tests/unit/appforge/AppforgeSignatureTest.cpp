// Signature bitmaps: the written BMP file is read back and its pixels checked, for the strokes of
// point texts, the image size, the stamp, the file's folders and the failures; and the signature
// value of a record.
#include "brisvel/AppforgeSignature.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "brisvel/Error.h"
#include "brisvel/PDBAppforgeRecord.h"
#include "common/Text.h"
#include "platform/ui/PixelSurface.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"

namespace brisvel {
namespace {

using test::TempDir;
using Pixel = std::pair<int32_t, int32_t>;

// Turns lists of coordinates into point texts, lets AppforgeSignature draw them into a BMP file,
// decodes that file and compares the inked pixels with the expected set. A point text is a flat
// run of x and y codes, in which this code ends a stroke when it stands where an x is due. Drawing
// goes through a window, so the scripted UI services have to be in place first. The last test
// needs no drawing: it stores a signature in a record field and reads it back.
constexpr char32_t kPenUp = 0xFFFF;
// The background CreateBMP uses by default; the strokes are then black, 0.
constexpr uint32_t kWhite = 0xFFFFFF;

// A point text of the given 16-bit codes (each a character).
std::string Points(std::initializer_list<uint16_t> codes) {
    // The text is UTF-8, so a code may take up to three bytes: 0x8000 becomes E8 80 80. Codes from
    // 0xD800 to 0xDFFF must not be passed, since they are surrogates and no characters of their
    // own.
    std::u32string text;
    for (uint16_t c : codes) text.push_back(c);
    return EncodeUtf8(text);
}

// Both ends belong to the row: Row(10, 20, 10) has 11 pixels. If x2 is less than x1, the set is
// empty.
std::set<Pixel> Row(int32_t x1, int32_t x2, int32_t y) {
    std::set<Pixel> out;
    for (int32_t x = x1; x <= x2; ++x) out.insert({x, y});
    return out;
}

// Every pixel that differs from the background counts, whatever its colour, so tests that care
// about the colour check it separately.
std::set<Pixel> Inked(const ui::Picture& picture, uint32_t back = kWhite) {
    std::set<Pixel> out;
    for (int32_t y = 0; y < picture.Height; ++y)
        for (int32_t x = 0; x < picture.Width; ++x)
            if (picture.At(x, y) != back) out.insert({x, y});
    return out;
}

class AppforgeSignatureTest : public ::testing::Test {
  protected:
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failed
    // decoding the test goes on with whatever picture holds.
    ui::Picture ReadBMP(const std::string& path) {
        ui::Picture picture;
        EXPECT_TRUE(ui::DecodeBMP(ToBytes(TempDir::ReadFile(path)), picture)) << path;
        return picture;
    }
    // Renders with the default arguments into a file of the temporary folder and reads it back.
    ui::Picture Render(const std::string& pointText) {
        AppforgeSignature signature;
        signature.Signature(pointText);
        signature.CreateBMP(dir_ / "sig.bmp");
        return ReadBMP(dir_ / "sig.bmp");
    }
    static std::vector<uint8_t> ToBytes(const std::string& s) { return {s.begin(), s.end()}; }

    // scoped_ refers to ui_, so ui_ is declared first and destroyed after it.
    ui::ScriptedUi ui_;
    ui::ScopedUiServices scoped_{ui_};
    TempDir dir_;
};

TEST_F(AppforgeSignatureTest, EmptySignatureIsAllBackColorAtTheDesignedSize) {
    const ui::Picture plain = Render("");
    EXPECT_EQ(plain.Width, 289);
    EXPECT_EQ(plain.Height, 121);
    EXPECT_TRUE(Inked(plain).empty());

    AppforgeSignature signature;
    const uint32_t back = ui::RGB(10, 200, 30);
    // The red is the stamp's colour. Without a stamp it must not appear, which the check against
    // the green background covers.
    signature.CreateBMP(dir_ / "green.bmp", ui::RGB(255, 0, 0), 8, "MS Sans Serif", back);
    const ui::Picture green = ReadBMP(dir_ / "green.bmp");
    // Stops the test if the pixel count is wrong, before Inked goes through the whole picture.
    ASSERT_EQ(green.Pixels.size(), 289u * 121u);
    EXPECT_TRUE(Inked(green, back).empty());
    // The window was loaded for the rendering only, never shown.
    EXPECT_EQ(ui_.CountOf("show frmSignature"), 0);
}

TEST_F(AppforgeSignatureTest, StrokesDrawExactlyTheirPixels) {
    struct Case {
        const char* name;
        std::string points;
        std::set<Pixel> inked;
    };
    std::set<Pixel> twoStrokes = Row(10, 20, 10);
    twoStrokes.merge(Row(30, 40, 30));
    // The expected pixels of a line from (5, -1) to (5, 3): row -1 lies above the image, which
    // leaves rows 0 to 3.
    std::set<Pixel> upright = {{5, 0}, {5, 1}, {5, 2}, {5, 3}};
    // A line leaves out its last pixel and the pen-up mark adds it: 10 to 20 inks 10 to 19 when
    // left open, and 20 as well with the mark. Codes are signed, so 0xFFF6 is x = -10 and that
    // line shows from 0 to 5. On the right, 288 is the last column of the 289.
    const Case cases[] = {
        {"the example line and its end pixel", Points({10, 10, 20, 10, kPenUp}), Row(10, 20, 10)},
        {"an open stroke gets no end pixel", Points({10, 10, 20, 10}), Row(10, 19, 10)},
        {"two strokes are not joined", Points({10, 10, 20, 10, kPenUp, 30, 30, 40, 30, kPenUp}),
         twoStrokes},
        {"a lone point with the mark", Points({5, 7, kPenUp}), {{5, 7}}},
        {"a lone point without the mark", Points({5, 7}), {}},
        {"marks without a stroke draw nothing",
         Points({kPenUp, kPenUp, 5, 7, kPenUp, kPenUp}),
         {{5, 7}}},
        {"negative coordinates fall outside", Points({0x8000, 0x8000, 0xFFF0, 0xFFF0, kPenUp}), {}},
        {"a line from outside is clipped", Points({0xFFF6, 10, 5, 10, kPenUp}), Row(0, 5, 10)},
        {"beyond the right edge", Points({280, 50, 300, 50, kPenUp}), Row(280, 288, 50)},
        {"U+FFFF as a y is the coordinate -1", Points({5, kPenUp, 5, 3, kPenUp}), upright},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ui::Picture picture = Render(c.points);
        // Comparing whole sets catches surplus pixels as well as missing ones.
        EXPECT_EQ(Inked(picture), c.inked);
        // Inked says only that a pixel is not white; this checks that it is black.
        for (const Pixel& p : c.inked) EXPECT_EQ(picture.At(p.first, p.second), 0u);
    }
}

TEST_F(AppforgeSignatureTest, ColoursOfStrokesAndBackground) {
    AppforgeSignature signature;
    signature.Signature(Points({10, 10, 20, 10, kPenUp}));
    const uint32_t back = ui::RGB(0, 0, 128), ink = ui::RGB(255, 255, 0);
    // The highest byte of a colour does not reach the image.
    signature.CreateBMP(dir_ / "sig.bmp", 0, 8, "MS Sans Serif", 0xFF000000u | back, ink);
    const ui::Picture picture = ReadBMP(dir_ / "sig.bmp");
    // Compared with the colour without its highest byte. Had that byte reached the image, every
    // background pixel would count as ink.
    EXPECT_EQ(Inked(picture, back), Row(10, 20, 10));
    // The end pixel is the one drawn for the pen-up mark, so it must take the ink colour just as
    // the line does.
    EXPECT_EQ(picture.At(20, 10), ink);
}

// Codes of 0x8000 and above read as the code less 65536, so 0xFFFE is -2. The four bytes in the
// second check are U+10000, whose UTF-16 pair 0xD800 and 0xDC00 gives -10240 and -9216.
TEST_F(AppforgeSignatureTest, PointCodesAreSigned16BitCodes) {
    EXPECT_EQ(AppforgeSignature::PointCodes(Points({0, 0x7FFF, 0x8000, 0xFFFE, 0xFFFF})),
              (std::vector<int16_t>{0, 32767, -32768, -2, -1}));
    // A character above U+FFFF is its two UTF-16 codes; a malformed byte is U+FFFD.
    EXPECT_EQ(AppforgeSignature::PointCodes("\xF0\x90\x80\x80"),
              (std::vector<int16_t>{-10240, -9216}));
    // U+FFFD is 65533, and less 65536 that is -3.
    EXPECT_EQ(AppforgeSignature::PointCodes("\xFF"), (std::vector<int16_t>{-3}));
}

TEST_F(AppforgeSignatureTest, ImageSizeInTwipsChangesOnlyWhatIsPositive) {
    struct Case {
        float width, height;
        int32_t pixelsWide, pixelsHigh;
    };
    // One pixel is 15 twips: 3000 gives 200 pixels and 900 gives 60. Width and height are judged
    // separately, and zero, negative or NaN leaves the designed 289 or 121.
    const Case cases[] = {
        {0, 0, 289, 121},  {-1, -100, 289, 121}, {3000, 0, 200, 121},
        {0, 900, 289, 60}, {3000, -5, 200, 121}, {NAN, NAN, 289, 121},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        AppforgeSignature signature;
        // The stroke runs past the right edge of a 200-pixel image, so it also shows that a
        // smaller size cuts the drawing off and does not scale it.
        signature.Signature(Points({150, 5, 250, 5, kPenUp}));
        signature.CreateBMP(dir_ / "sized.bmp", 0, 8, "MS Sans Serif", kWhite, 0, c.width,
                            c.height);
        const ui::Picture picture = ReadBMP(dir_ / "sized.bmp");
        EXPECT_EQ(picture.Width, c.pixelsWide);
        EXPECT_EQ(picture.Height, c.pixelsHigh);
        // At a width of 200 the row ends at 199, otherwise at the stroke's own end, 250.
        EXPECT_EQ(Inked(picture), Row(150, std::min(250, c.pixelsWide - 1), 5));
    }
}

TEST_F(AppforgeSignatureTest, FailuresRaiseAndWriteNoFile) {
    struct Case {
        const char* name;
        std::string points;
        std::string stamp;
        int32_t fontSize;
        float width;
        int32_t number;
    };
    // Each case breaks one thing and keeps the rest valid: a width of 0 means the designed size,
    // and a font size of 8 is usable. An x without its y is an invalid call, while sizes that
    // cannot be used raise 380.
    const Case cases[] = {
        {"the last pair lacks its y", Points({10, 10, 20}), "", 8, 0, errInvalidCall},
        {"a lone x after a mark", Points({10, 10, kPenUp, 20}), "", 8, 0, errInvalidCall},
        {"a lone x", Points({10}), "", 8, 0, errInvalidCall},
        {"an image too wide", "", "", 8, 1e9f, 380},
        {"an infinite width", "", "", 8, INFINITY, 380},
        {"a stamp font of 0 points", "", "Signed", 0, 0, 380},
        {"a stamp font too large", "", "Signed", 5000, 0, 380},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppforgeSignature signature;
        signature.Signature(c.points);
        signature.Stamp(c.stamp);
        // The folder "out" does not exist beforehand, and the same path serves all cases, so a
        // file left by one of them would fail the later ones too.
        const std::string path = dir_ / "out/sig.bmp";
        try {
            signature.CreateBMP(path, 0, c.fontSize, "MS Sans Serif", kWhite, 0, c.width);
            // Reached only if CreateBMP returns, which would otherwise pass unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.Number(), c.number) << e.Description();
        }
        EXPECT_FALSE(std::filesystem::exists(path));
        // A failed rendering leaves the signature's point text as it was.
        EXPECT_EQ(signature.Signature(), c.points);
    }
    // A font size outside the range does not matter without a stamp.
    AppforgeSignature unstamped;
    EXPECT_NO_THROW(unstamped.CreateBMP(dir_ / "plain.bmp", 0, 0));
}

TEST_F(AppforgeSignatureTest, MissingFoldersAreCreated) {
    AppforgeSignature signature;
    signature.Signature(Points({1, 1, kPenUp}));
    // None of the three folders exists yet, so the whole chain has to be made and not just the
    // last one.
    signature.CreateBMP(dir_ / "a/b/c/sig.bmp");
    EXPECT_EQ(Inked(ReadBMP(dir_ / "a/b/c/sig.bmp")), (std::set<Pixel>{{1, 1}}));
    // A PC path's backslashes separate its folders too.
    signature.CreateBMP(dir_ / "d\\e\\sig.bmp");
    EXPECT_TRUE(std::filesystem::exists(dir_ / "d/e/sig.bmp"));
}

TEST_F(AppforgeSignatureTest, AFolderThatCannotBeMadeFailsTheSave) {
    // A plain file stands where a folder is needed. This fails for root as well, which a folder
    // without write permission would not.
    TempDir::WriteFile(dir_ / "file", "x");
    AppforgeSignature signature;
    try {
        signature.CreateBMP(dir_ / "file/sub/sig.bmp");
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.Number(), 75);
    }
}

TEST_F(AppforgeSignatureTest, StampIsPrintedOverTheStrokesAtTheTopLeft) {
    AppforgeSignature signature;
    // A stroke along the top row, under the stamp's first glyph.
    signature.Signature(Points({0, 0, 60, 0, kPenUp}));
    signature.Stamp("XY");
    const uint32_t stamp = ui::RGB(255, 0, 0);
    signature.CreateBMP(dir_ / "sig.bmp", stamp, 8);
    const ui::Picture picture = ReadBMP(dir_ / "sig.bmp");

    // The bounds start inside out, so the first stamp pixel sets all four. If none is found, maxX
    // stays at -1 and the assertion below reports it.
    int32_t minX = picture.Width, minY = picture.Height, maxX = -1, maxY = -1;
    for (int32_t y = 0; y < picture.Height; ++y)
        for (int32_t x = 0; x < picture.Width; ++x)
            if (picture.At(x, y) == stamp) {
                minX = std::min(minX, x), minY = std::min(minY, y);
                maxX = std::max(maxX, x), maxY = std::max(maxY, y);
            }
    ASSERT_GE(maxX, 0) << "no pixel in the stamp colour";
    EXPECT_LE(minX, 1);
    EXPECT_LE(minY, 1);
    EXPECT_LT(maxX, 30);  // two glyphs of an 8-point font
    EXPECT_LT(maxY, 15);
    // The stroke inks this pixel too, so finding the stamp's colour here shows that the stamp is
    // printed last.
    EXPECT_EQ(picture.At(0, 0), stamp);  // "X" covers the stroke's first pixel
    EXPECT_EQ(picture.At(60, 0), 0u);    // the stroke goes on beside the stamp
    EXPECT_EQ(signature.Stamp(), "XY");
}

TEST(AppforgeSignatureValue, RecordFieldHoldsThePointText) {
    auto definition = std::make_shared<PDBAppforgeDefinition>();
    definition->AddFieldName("Name", eStringField);
    definition->AddFieldName("Sign", eSignatureField);
    PDBAppforgeRecord record;
    record.AppforgeDefinition(definition);

    // A field that was never set gives an empty signature object, not a null pointer, so callers
    // can use the result directly.
    auto empty = record.SignatureValue(2);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->Signature(), "");
    EXPECT_EQ(empty->Stamp(), "");

    // The second stroke has a negative x: 0x8000 is -32768, so the field must keep codes from the
    // upper half of the range as well.
    const std::string points = Points({10, 10, 20, 10, 0xFFFF, 0x8000, 300, 0xFFFF});
    auto signature = std::make_shared<AppforgeSignature>();
    signature->Signature(points);
    signature->Stamp("not stored");
    // Only the point text goes into the field. The stamp is lost, as the empty Stamp() of the next
    // get shows.
    record.SignatureValue(2, signature);
    EXPECT_EQ(record.StringValue(2), points);
    // Each get is a new object, so changing one does not reach the record.
    auto got = record.SignatureValue(2);
    // Compares the pointers: the record hands out another object than the one it was given.
    EXPECT_NE(got, signature);
    EXPECT_EQ(got->Signature(), points);
    EXPECT_EQ(got->Stamp(), "");
    got->Signature("");
    EXPECT_EQ(record.StringValue(2), points);

    // A record read from a device with UTF-8 strings: an empty name, then the point text.
    auto stream = std::make_shared<PDBByteStream>();
    // Tells the stream how its texts are encoded, and is set before the record gets the stream to
    // decode.
    stream->UTF8Strings(true);
    stream->ByteArray({0x00, 0x0A, 0x0A, 0x14, 0x0A, 0xEF, 0xBF, 0xBF, 0xE8, 0x80, 0x80, 0xC4, 0xAC,
                       0xEF, 0xBF, 0xBF, 0x00});
    PDBAppforgeRecord read;
    read.AppforgeDefinition(definition);
    read.ByteStream(stream);
    EXPECT_EQ(AppforgeSignature::PointCodes(read.SignatureValue(2)->Signature()),
              AppforgeSignature::PointCodes(points));

    // The definition has two fields counted from 1, so both indexes lie outside it and must raise
    // the subscript error.
    for (int16_t index : {-1, 3}) {
        try {
            record.SignatureValue(index);
            ADD_FAILURE() << index;
        } catch (const Error& e) {
            EXPECT_EQ(e.Number(), errSubscript);
        }
    }
    try {
        // A null pointer is an error and not a way to clear the field; the last check finds the
        // earlier points still there.
        record.SignatureValue(2, nullptr);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.Number(), errObjectNotSet);
    }
    EXPECT_EQ(record.StringValue(2), points);
}

}  // namespace
}  // namespace brisvel
