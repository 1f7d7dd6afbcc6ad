// A grid control: rows and columns of text cells, each cell with an optional picture; row 0 is
// the header row. Row and Col name the current cell, which CellPicture reads and writes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Form.h"

namespace brisvel::ui {

class BRISVEL_PROGRAM_EXPORT Grid : public Control {
  public:
    // A row's height when nothing set it, in twips.
    static constexpr int32_t kDefaultRowHeight = 240;
    // A column's width when nothing set it, in twips.
    static constexpr int32_t kDefaultColWidth = 960;

    Grid(Form& owner, std::string name, Bounds bounds);

    int32_t Rows() const { return static_cast<int32_t>(cells_.size()); }
    // Rows added at the end are empty; rows removed go from the end. At least 1; the current
    // row moves up when its row goes. Error 380 for a count below 1.
    void Rows(int32_t count);
    int32_t Cols() const { return cols_; }
    // At least 1; error 380 below. Columns added are empty, columns removed go from the right.
    void Cols(int32_t count);
    // The current cell. Error 381 for a row or column outside the grid.
    int32_t Row() const { return row_; }
    void Row(int32_t row);
    int32_t Col() const { return col_; }
    void Col(int32_t col);

    // Error 381 for a cell outside the grid.
    const std::string& TextMatrix(int32_t row, int32_t col) const;
    void TextMatrix(int32_t row, int32_t col, const std::string& text);
    int32_t ColWidth(int32_t col) const;
    void ColWidth(int32_t col, int32_t twips);
    int32_t RowHeight(int32_t row) const;
    void RowHeight(int32_t row, int32_t twips);

    // The picture of the current cell (nullptr: none).
    const std::shared_ptr<const Picture>& CellPicture() const;
    void CellPicture(std::shared_ptr<const Picture> picture);
    // The picture of any cell; error 381 outside the grid.
    const std::shared_ptr<const Picture>& CellPictureAt(int32_t row, int32_t col) const;

    // A new last row whose cells are the TAB-separated parts of text, from column 0; parts past
    // the last column are dropped.
    void AddItem(const std::string& text);
    // Removes one row; error 381 outside the grid, error 5 when it is the only row.
    void RemoveItem(int32_t row);

  private:
    struct Cell {
        std::string Text;
        std::shared_ptr<const ui::Picture> Image;
    };
    void CheckCell(int32_t row, int32_t col, const char* what) const;

    std::vector<std::vector<Cell>> cells_;
    std::vector<int32_t> colWidths_;
    std::vector<int32_t> rowHeights_;
    int32_t cols_ = 2;
    int32_t row_ = 0;
    int32_t col_ = 0;
};

}  // namespace brisvel::ui
