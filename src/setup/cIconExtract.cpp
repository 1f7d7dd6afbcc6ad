// The icons of an executable or library: counted from its group icons, each drawn from the image
// of the group that suits the size best, scaled to it, at the top-left corner of the box.
#include "setup/cIconExtract.h"

#include <sys/stat.h>
#include <cerrno>

#include "brisvel/Error.h"
#include "setup/IconPicture.h"
#include "setup/PeIcons.h"

namespace brisvel {

namespace {

constexpr char kSource[] = "cIconExtract";
constexpr int32_t errInvalidPicture = 481;  // "Invalid picture"
constexpr int32_t kLargeSide = 32;
constexpr int32_t kSmallSide = 16;

int32_t CountIcons(const std::string& path) {
    peicons::FileSource file;
    peicons::PeResources resources;
    std::string message;
    if (!file.Open(path, message) || !resources.Open(file, message)) return 0;
    return resources.GroupCount();
}

[[noreturn]] void RaiseBadIcon(const std::string& path, int32_t index, const std::string& why) {
    Raise(errInvalidPicture, kSource,
          "Invalid picture: " + path + ": icon " + std::to_string(index) + ": " + why);
}

// The picture of one image of the group: a bitmap of ours, or a PNG file the UI services read.
ui::Picture DecodeImage(const std::string& path, int32_t index, const std::vector<uint8_t>& bytes) {
    ui::Picture picture;
    std::string message;
    if (iconpicture::IsPng(bytes)) {
        // The header's size is checked first: a small file may stand for a vast image.
        int32_t width = 0, height = 0;
        if (!iconpicture::PngSize(bytes, width, height))
            RaiseBadIcon(path, index, "its PNG image has no header");
        if (width < 1 || height < 1 || width > iconpicture::kMaxSide ||
            height > iconpicture::kMaxSide)
            RaiseBadIcon(path, index,
                         "its PNG image is " + std::to_string(width) + " x " +
                             std::to_string(height) + " pixels");
        auto decoded = ui::Ui().DecodePicture(bytes);
        if (decoded == nullptr) RaiseBadIcon(path, index, "its PNG image cannot be read here");
        picture = *decoded;
    } else if (!iconpicture::DecodeIconBitmap(bytes, picture, message)) {
        RaiseBadIcon(path, index, message);
    }
    if (picture.Width < 1 || picture.Height < 1 || picture.Width > iconpicture::kMaxSide ||
        picture.Height > iconpicture::kMaxSide)
        RaiseBadIcon(path, index,
                     "its image is " + std::to_string(picture.Width) + " x " +
                         std::to_string(picture.Height) + " pixels");
    return picture;
}

// Icon index of the file at side x side pixels.
std::shared_ptr<const ui::Picture> ReadIcon(const std::string& path, int32_t index, int32_t side) {
    peicons::FileSource file;
    peicons::PeResources resources;
    std::string message;
    if (!file.Open(path, message)) {
        const int err = errno;
        Raise(err == ENOENT ? errFileNotFound : errPathAccess, kSource, message);
    }
    std::vector<peicons::IconImageEntry> entries;
    std::vector<uint8_t> bytes;
    if (!resources.Open(file, message) || !resources.GroupEntries(index, entries, message))
        RaiseBadIcon(path, index, message);
    const peicons::IconImageEntry& entry = entries[iconpicture::BestEntry(entries, side)];
    if (!resources.IconImage(entry.Id, bytes, message)) RaiseBadIcon(path, index, message);
    ui::Picture picture = DecodeImage(path, index, bytes);
    return std::make_shared<ui::Picture>(iconpicture::Scale(picture, side, side));
}

}  // namespace

bool cIconExtract::HasIcon() {
    iconCount_ = CountIcons(exeName_);
    largeIcons_.assign(static_cast<size_t>(iconCount_) + 1, nullptr);
    smallIcons_.assign(static_cast<size_t>(iconCount_) + 1, nullptr);
    return iconCount_ >= 1;
}

void cIconExtract::GetIconSmall(int32_t Index, ui::PictureBox& oPictureBox) {
    Draw(Index, oPictureBox, kSmallSide, smallIcons_);
}

void cIconExtract::GetIconLarge(int32_t Index, ui::PictureBox& oPictureBox) {
    Draw(Index, oPictureBox, kLargeSide, largeIcons_);
}

// The tables reach one index past the last icon, as the count sized them: drawing that index
// clears the box and draws nothing, for the file has no such icon.
void cIconExtract::Draw(int32_t Index, ui::PictureBox& box, int32_t side,
                        std::vector<std::shared_ptr<const ui::Picture>>& table) {
    if (Index < 0 || static_cast<size_t>(Index) >= table.size())
        Raise(errSubscript, kSource,
              "Subscript out of range: icon " + std::to_string(Index) +
                  (table.empty()
                       ? " before HasIcon"
                       : " of " + exeName_ + " (icons 0 to " + std::to_string(iconCount_) + ")"));
    std::shared_ptr<const ui::Picture> icon;
    if (Index < iconCount_) icon = ReadIcon(exeName_, Index, side);
    table[static_cast<size_t>(Index)] = icon;
    box.Cls();
    if (icon != nullptr)
        box.Picture(std::make_shared<ui::Picture>(iconpicture::OnCanvas(
            *icon, box.Width() / ui::kTwipsPerPixel, box.Height() / ui::kTwipsPerPixel)));
    box.Refresh();
}

}  // namespace brisvel
