// cIconExtract over small libraries written by the tests' PE writer: counting, drawing at both
// sizes, the image depths, the choice of image, and damaged files.
#include "setup/cIconExtract.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "brisvel/Error.h"
#include "support/PeIconFile.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"

namespace brisvel {
namespace {

using test::PeIconLayout;
using Bytes = std::vector<uint8_t>;

// Builds small PE files in memory, writes them to a temporary folder and checks what cIconExtract
// draws from them into a picture box. A test usually goes from Write to Extract, then HasIcon,
// then GetIconLarge or GetIconSmall, and looks at the result through Shown and AlphaAt. HasIcon
// has to come first, since drawing before it raises error 9. The images carry marks: their
// top-left pixel is white at 32 x 32 and black at 16 x 16, and their bottom-right pixel is masked.
constexpr ui::Color kRed = ui::RGB(255, 0, 0);
constexpr ui::Color kGreen = ui::RGB(0, 255, 0);
constexpr ui::Color kBlue = ui::RGB(0, 0, 255);
constexpr ui::Color kWhite = ui::RGB(255, 255, 255);
constexpr ui::Color kBlack = ui::RGB(0, 0, 0);

class BoxForm : public ui::Form {
  public:
    BoxForm() : Form("frmIcons", "Icons", 3000, 3000) {}
    // Called here because the picture box, a member, still exists while the destructor's body
    // runs.
    ~BoxForm() override { ReleaseView(); }
    // 600 units at 15 to the pixel give 40, more than the 32 of a large icon, so the area beside
    // the icon can be checked.
    ui::PictureBox picBox{*this, "picBox", {0, 0, 600, 600}};  // 40 x 40 pixels
};

class IconExtractTest : public ::testing::Test {
  protected:
    // The string is built from a range and not from a C string, so zero bytes in the library are
    // kept. Writing a name again replaces the earlier file.
    std::string Write(const std::string& name, const Bytes& bytes) {
        std::string path = dir_ / name;
        test::TempDir::WriteFile(path, std::string(bytes.begin(), bytes.end()));
        return path;
    }
    // Only the file name is set; the caller still has to call HasIcon before drawing.
    cIconExtract Extract(const std::string& path) {
        cIconExtract icons;
        icons.ExeName(path);
        return icons;
    }
    // Keeps the error's text in lastError_ for a later check. A call that succeeds leaves the old
    // text there, so the returned number has to be checked first.
    int32_t ErrorOf(const std::function<void()>& call) {
        try {
            call();
        } catch (const Error& e) {
            lastError_ = e.Description();
            return e.Number();
        }
        return 0;
    }
    // The box must hold a picture: after an index that names no icon it holds none, and this would
    // dereference null.
    const ui::Picture& Shown() { return *form_.picBox.Picture(); }
    // Alpha is stored row by row: in a picture 40 wide, (31, 31) is entry 31 * 40 + 31 = 1271.
    // Pictures the tests put in the box themselves have no alpha entries and must not be asked.
    uint8_t AlphaAt(int32_t x, int32_t y) { return Shown().Alpha[y * Shown().Width + x]; }

    test::TempDir dir_;
    ui::ScriptedUi ui_;
    // Follows ui_, which it installs, and precedes form_, so the form is destroyed while the
    // services are still in place.
    ui::ScopedUiServices scoped_{ui_};
    BoxForm form_;
    std::string lastError_;
};

TEST_F(IconExtractTest, ThreeIconsAreCountedAndTheTablesReachTheCount) {
    auto icons = Extract(Write("three.dll", test::PeWithIcons({kRed, kGreen, kBlue})));
    EXPECT_EQ(ErrorOf([&] { icons.GetIconLarge(0, form_.picBox); }), 9);  // before HasIcon
    ASSERT_TRUE(icons.HasIcon());
    // Index 3 is in the tables but names no icon: the box is cleared.
    form_.picBox.Picture(std::make_shared<ui::Picture>(ui::Picture{1, 1, {kRed}, {}}));
    EXPECT_EQ(ErrorOf([&] { icons.GetIconLarge(3, form_.picBox); }), 0);
    EXPECT_EQ(form_.picBox.Picture(), nullptr);
    // Three icons make 0 to 3 acceptable, so 4 and -1 are the first indexes refused on either
    // side.
    for (int32_t bad : {4, -1}) {
        EXPECT_EQ(ErrorOf([&] { icons.GetIconSmall(bad, form_.picBox); }), 9) << bad;
        EXPECT_NE(lastError_.find("three.dll"), std::string::npos) << lastError_;
    }
}

TEST_F(IconExtractTest, FilesWithoutIconsHaveNone) {
    const std::string text = dir_ / "notes.txt";
    // The text has the two letters a library begins with, so checking those alone would let it
    // through.
    test::TempDir::WriteFile(text, "MZ is how this text starts, and it is no library.\n");
    const std::string pipe = dir_ / "pipe.dll";  // opened, it would wait for a writer
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& path :
         {text, Write("empty.dll", {}), dir_ / "missing.dll",
          Write("no-groups.dll", test::PeWithIconGroups({})), dir_.Path(), pipe}) {
        auto icons = Extract(path);
        EXPECT_FALSE(icons.HasIcon()) << path;
    }
}

TEST_F(IconExtractTest, LargeIconReplacesThePictureAtTheTopLeft) {
    auto icons = Extract(Write("three.dll", test::PeWithIcons({kRed, kGreen, kBlue})));
    ASSERT_TRUE(icons.HasIcon());
    form_.picBox.Picture(std::make_shared<ui::Picture>(ui::Picture{1, 1, {kGreen}, {}}));
    // Counted as a difference because setting the picture above may already have caused refreshes.
    const int32_t before = ui_.CountOf("refresh frmIcons");
    icons.GetIconLarge(0, form_.picBox);
    ASSERT_EQ(Shown().Width, 40);  // the box's size; the icon takes its top-left 32 x 32
    EXPECT_EQ(Shown().Height, 40);
    EXPECT_EQ(Shown().At(5, 5), kRed);
    EXPECT_EQ(Shown().At(0, 0), kWhite);  // the 32 x 32 image was drawn, not the 16 x 16 one
    EXPECT_EQ(AlphaAt(31, 31), 0);        // its masked pixel
    EXPECT_EQ(AlphaAt(30, 31), 255);
    EXPECT_EQ(AlphaAt(32, 0), 0);  // beside the icon
    EXPECT_EQ(AlphaAt(0, 32), 0);
    EXPECT_EQ(ui_.CountOf("refresh frmIcons"), before + 1);
    icons.GetIconLarge(1, form_.picBox);
    EXPECT_EQ(Shown().At(5, 5), kGreen);
}

TEST_F(IconExtractTest, SmallIconIsTheSixteenPixelImage) {
    auto icons = Extract(Write("three.dll", test::PeWithIcons({kRed, kGreen, kBlue})));
    ASSERT_TRUE(icons.HasIcon());
    form_.picBox.Move({0, 0, 0, 0});  // a box of no size gets a picture of the icon's
    icons.GetIconSmall(2, form_.picBox);
    ASSERT_EQ(Shown().Width, 16);
    EXPECT_EQ(Shown().At(0, 0), kBlack);  // the 16 x 16 image's own mark
    EXPECT_EQ(Shown().At(7, 7), kBlue);
    EXPECT_EQ(AlphaAt(15, 15), 0);
}

TEST_F(IconExtractTest, SixtyFourBitLibrariesHaveTheirIconsToo) {
    // Both groups hold the same single image; asking for index 1 also shows that the second group
    // is found. The 64-bit optional header is longer, so its data directories start at byte 112
    // instead of 96.
    const test::PeIconGroup group = {{test::IconBitmap(32, kGreen, 24), 32, 24}};
    auto icons = Extract(Write("wide.dll", test::PeWithIconGroups({group, group}, true)));
    ASSERT_TRUE(icons.HasIcon());
    icons.GetIconLarge(1, form_.picBox);
    EXPECT_EQ(Shown().At(9, 9), kGreen);
}

TEST_F(IconExtractTest, EveryBitmapDepthIsDrawn) {
    // Depths 1, 4 and 8 go through a colour table, while 16, 24 and 32 hold the colour in the
    // pixel itself; all must give the same picture and mask.
    for (int32_t bits : {1, 4, 8, 16, 24, 32}) {
        SCOPED_TRACE(bits);
        auto icons = Extract(
            Write("depth.dll",
                  test::PeWithIconGroups({{{test::IconBitmap(32, kBlue, bits), 32, bits}}})));
        ASSERT_TRUE(icons.HasIcon());
        icons.GetIconLarge(0, form_.picBox);
        EXPECT_EQ(Shown().At(9, 20), kBlue);
        EXPECT_EQ(Shown().At(0, 0), kWhite);
        EXPECT_EQ(AlphaAt(31, 31), 0);
        EXPECT_EQ(AlphaAt(31, 30), 255);
    }
}

// Exact size first, else the smallest larger image (scaled down), else the largest (scaled up).
TEST_F(IconExtractTest, TheImageThatSuitsTheSizeIsChosen) {
    const test::PeIconGroup mixed = {{test::IconBitmap(24, kRed, 8), 24, 8},
                                     {test::IconBitmap(48, kGreen, 32), 48, 32},
                                     {test::IconBitmap(16, kBlue, 24), 16, 24},
                                     {test::IconBitmap(16, kWhite, 4), 16, 4}};
    const test::PeIconGroup onlySmall = {{test::IconBitmap(16, kRed, 24), 16, 24}};
    auto icons = Extract(Write("mixed.dll", test::PeWithIconGroups({mixed, onlySmall})));
    ASSERT_TRUE(icons.HasIcon());
    // No image is 32 wide; 24 is too small, so 48 is the smallest larger one and green is
    // expected.
    icons.GetIconLarge(0, form_.picBox);
    EXPECT_EQ(Shown().At(16, 16), kGreen);
    // Column 31 starts at 31 * 48 / 32 = 46.5 and so touches source pixels 46 and 47, as does the
    // row. Three of these four are opaque: 765 / 4 = 191 in whole numbers.
    EXPECT_EQ(AlphaAt(31, 31), 255 * 3 / 4);  // the 2 x 2 corner of the 48 x 48 image, one clear
    icons.GetIconSmall(0, form_.picBox);
    EXPECT_EQ(Shown().At(8, 8), kBlue);  // the one with more colours
    icons.GetIconLarge(1, form_.picBox);
    EXPECT_EQ(Shown().At(20, 20), kRed);
    EXPECT_EQ(AlphaAt(31, 31), 0);  // the masked pixel, repeated 2 x 2
    // Scaled up by two, 31 comes from source pixel 15, the masked one, and 29 from pixel 14, which
    // is opaque.
    EXPECT_EQ(AlphaAt(29, 29), 255);
}

// The header's size is checked before the services decode anything.
TEST_F(IconExtractTest, PngImagesNeedServicesThatReadThemAndAnIconsSize) {
    // Makes just the start of a PNG: the signature, the header chunk's length of 13, its name and
    // its fields. Width and height are big-endian and equal, with high and low as their last two
    // bytes: 0x13, 0x88 gives 5000.
    auto png = [](uint8_t high, uint8_t low, const char* chunk) {
        Bytes b = {0x89, 'P', 'N', 'G',  '\r', '\n', 0x1A, '\n', 0,   0, 0, 13, 0, 0, 0,
                   0,    0,   0,   high, low,  0,    0,    high, low, 8, 6, 0,  0, 0};
        // The chunk's name follows the 8 signature bytes and the 4 length bytes, at offset 12.
        std::copy(chunk, chunk + 4, b.begin() + 12);
        return b;
    };
    const struct {
        Bytes image;
        const char* why;
    } cases[] = {{png(0, 32, "IHDR"), "cannot be read here"},
                 {png(0x13, 0x88, "IHDR"), "5000 x 5000"},
                 {png(0, 32, "IDAT"), "no header"}};
    for (const auto& c : cases) {
        auto icons = Extract(Write("png.dll", test::PeWithIconGroups({{{c.image, 32, 32}}})));
        // Counting does not look inside the images, so even these files have an icon; the failure
        // comes only when one is drawn.
        ASSERT_TRUE(icons.HasIcon());
        // A green 1 x 1 picture serves as a marker: if it is still there after the error, the box
        // was not touched.
        form_.picBox.Picture(std::make_shared<ui::Picture>(ui::Picture{1, 1, {kGreen}, {}}));
        EXPECT_EQ(ErrorOf([&] { icons.GetIconLarge(0, form_.picBox); }), 481);
        EXPECT_NE(lastError_.find(c.why), std::string::npos) << lastError_;
        EXPECT_EQ(Shown().At(0, 0), kGreen);  // left as it was
    }
}

// Damage that the count sees gives no icons; damage below the count makes drawing fail with the
// field named, the box untouched.
TEST_F(IconExtractTest, DamagedLibrariesGiveNoIconsOrAClearError) {
    const Bytes good = test::PeWithIcons({kRed, kGreen, kBlue});
    // Writes the value with its lowest byte first, as PE fields are stored: 0x9000 becomes 00 90
    // 00 00.
    auto put32 = [](Bytes& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    const size_t tree = PeIconLayout::kResources;
    // In a 32-bit optional header the data directories start at byte 96 and take 8 bytes each;
    // resources are the third, hence 2 * 8 = 16 more.
    const size_t resourceDir = PeIconLayout::kOptionalHeader + 96 + 16;
    // The first image's data entry: the tree's directories come first (2 types, 6 images,
    // 3 groups, one language each).
    const size_t firstData = tree + 16 + 16 + 16 + 6 * 8 + 16 + 3 * 8 + 9 * 24;
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        // True when the damage lies below what HasIcon examines; the case then goes on to drawing,
        // and field is text the error must contain. When false, field is not used.
        bool counted;
        const char* field;
    };
    const std::vector<Case> cases = {
        {"no MZ", [](Bytes& b) { b[0] = 'X'; }, false, ""},
        {"PE header beyond the end", [&](Bytes& b) { put32(b, 0x3C, 0x7FFFFFF0); }, false, ""},
        {"no PE signature", [](Bytes& b) { b[PeIconLayout::kPeHeader + 1] = 'X'; }, false, ""},
        {"optional header magic", [](Bytes& b) { b[PeIconLayout::kOptionalHeader] = 7; }, false,
         ""},
        {"optional header too large", [](Bytes& b) { b[PeIconLayout::kPeHeader + 21] = 0xFF; },
         false, ""},
        {"sections past the end", [](Bytes& b) { b[PeIconLayout::kPeHeader + 7] = 0xFF; }, false,
         ""},
        {"resources outside every section", [&](Bytes& b) { put32(b, resourceDir, 0x9000); }, false,
         ""},
        {"section data past the end",
         [&](Bytes& b) { put32(b, PeIconLayout::kSectionTable + 20, 0x7FFFF000); }, false, ""},
        {"root with 65535 entries", [&](Bytes& b) { b[tree + 14] = b[tree + 15] = 0xFF; }, false,
         ""},
        {"type entry no directory", [&](Bytes& b) { b[tree + 16 + 8 + 7] = 0; }, false, ""},
        {"no resources", [&](Bytes& b) { put32(b, resourceDir + 4, 0); }, false, ""},
        {"group data outside the file", [&](Bytes& b) { put32(b, firstData + 16 * 6, 0xFFFFFF00); },
         true, "group icon 0"},
        {"image too large", [&](Bytes& b) { put32(b, firstData + 4 + 16, 0x7FFFFFFF); }, true,
         "icon image 2"},
        {"group names a missing image",
         [&](Bytes& b) {
             // The group directory's second entry names image 99.
             const size_t group =
                 tree + (b[firstData + 16 * 6] | (b[firstData + 16 * 6 + 1] << 8)) - 0x1000;
             // A group has a 6-byte header and 14-byte entries with the image's number at offset
             // 12, so the second entry's number is at 6 + 14 + 12 = 32.
             b[group + 6 + 14 + 12] = 99;
         },
         true, "icon image 99"},
        {"bitmap with 7 bits",
         [&](Bytes& b) {
             // The data entry holds an address in the loaded library, not a file offset. Taking
             // off the section's start, 0x1000, gives the distance from the tree; the two low
             // bytes are enough for so small a file.
             const size_t image =
                 tree + (b[firstData + 16] | (b[firstData + 16 + 1] << 8)) - 0x1000;
             // The bit count is at offset 14 of the bitmap header. The second image is damaged
             // because it is the one GetIconLarge picks.
             b[image + 14] = 7;
         },
         true, "7 bits"},
        {"bitmap cut short", [&](Bytes& b) { put32(b, firstData + 16 + 4, 200); }, true, "needs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages a fresh copy, so no damage carries over to the next.
        Bytes bytes = good;
        c.damage(bytes);
        auto icons = Extract(Write("damaged.dll", bytes));
        ASSERT_EQ(icons.HasIcon(), c.counted);
        if (!c.counted) continue;
        form_.picBox.Picture(std::make_shared<ui::Picture>(ui::Picture{1, 1, {kGreen}, {}}));
        EXPECT_EQ(ErrorOf([&] { icons.GetIconLarge(0, form_.picBox); }), 481);
        EXPECT_NE(lastError_.find(c.field), std::string::npos) << lastError_;
        EXPECT_EQ(Shown().Width, 1);
    }
}

// Every cut of the file and every byte of its headers and tree changed: no crash, no read
// outside the file (the sanitizer builds watch), and either no icons or an error.
TEST_F(IconExtractTest, CutAndFlippedLibrariesNeverCrash) {
    const Bytes good = test::PeWithIcons({kRed, kGreen});
    // The error numbers are ignored, as either outcome is allowed, but an exception other than
    // Error still escapes ErrorOf and fails the test.
    auto tryOne = [&](const Bytes& bytes) {
        auto icons = Extract(Write("bad.dll", bytes));
        if (!icons.HasIcon()) return;
        ErrorOf([&] { icons.GetIconLarge(0, form_.picBox); });
        ErrorOf([&] { icons.GetIconSmall(0, form_.picBox); });
    };
    // The cuts fall at 0, 13, 26 and so on, so an empty file is tried too.
    for (size_t size = 0; size < good.size(); size += 13)
        tryOne(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size)));
    for (size_t at = 0; at < PeIconLayout::kResources + 0x200; ++at) {
        Bytes bytes = good;
        // Exclusive or with a value other than 0 changes the byte whatever it was: the leading
        // 0x4D becomes 0xE8.
        bytes[at] ^= 0xA5;
        tryOne(bytes);
    }
}

TEST_F(IconExtractTest, AFileThatWentIsFileNotFound) {
    const std::string path = Write("gone.dll", test::PeWithIcons({kRed}));
    auto icons = Extract(path);
    ASSERT_TRUE(icons.HasIcon());
    std::remove(path.c_str());
    // The count is still known, so this is not error 9: drawing goes back to the file and finds it
    // gone.
    EXPECT_EQ(ErrorOf([&] { icons.GetIconLarge(0, form_.picBox); }), 53);
    EXPECT_NE(lastError_.find("gone.dll"), std::string::npos) << lastError_;
}

}  // namespace
}  // namespace brisvel
