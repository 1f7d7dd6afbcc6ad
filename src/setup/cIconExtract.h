// cIconExtract: the icons stored in a Windows executable or library (its icon resources), drawn
// into a picture box at 16 x 16 or 32 x 32 pixels. The file is read as data; nothing in it runs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/ProgramExport.h"
#include "platform/ui/Form.h"

namespace brisvel {

class BRISVEL_PROGRAM_EXPORT cIconExtract {
  public:
    const std::string& ExeName() const { return exeName_; }
    void ExeName(const std::string& value) { exeName_ = value; }

    // Counts the file's icons and sizes the tables for indexes 0 to that count; true when there
    // is at least one. A missing file, or one that is no executable with icons, gives false.
    bool HasIcon();
    // Draws icon Index of the file into the box at 16 x 16 (32 x 32), replacing its picture: the
    // box gets a picture of its own size (at least the icon's), transparent but for the icon at
    // its top-left corner. Error 9 for an index outside the tables (or before HasIcon); the index
    // one past the last icon clears the box. Error 53 when the file went, 481 "Invalid picture"
    // (naming the file, the icon and the field) when the icon cannot be read; the box is then
    // left as it was.
    void GetIconSmall(int32_t Index, ui::PictureBox& oPictureBox);
    void GetIconLarge(int32_t Index, ui::PictureBox& oPictureBox);

  private:
    void Draw(int32_t Index, ui::PictureBox& box, int32_t side,
              std::vector<std::shared_ptr<const ui::Picture>>& table);

    std::string exeName_;
    int32_t iconCount_ = 0;
    std::vector<std::shared_ptr<const ui::Picture>> largeIcons_;
    std::vector<std::shared_ptr<const ui::Picture>> smallIcons_;
};

}  // namespace brisvel
