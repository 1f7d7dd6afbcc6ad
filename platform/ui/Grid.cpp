// The grid control's cells, sizes and current cell.
#include "platform/ui/Grid.h"

#include <algorithm>

#include "brisvel/Error.h"
#include "common/Text.h"

namespace brisvel::ui {

namespace {
// Stores a grid as a vector of rows, each a vector of cells, beside one list of column widths and
// one of row heights. The methods keep these in step: each row has cols_ cells, each row and
// column has a size, there is at least one of both, and the current cell lies inside. Setters
// validate first, then write and call Changed, so a rejected call alters nothing.
constexpr int32_t kInvalidPropertyValue = 380;
constexpr int32_t kInvalidPropertyArrayIndex = 381;
}  // namespace

// A new grid is 2 by 2, which has to agree with the initial value of cols_ in the class.
Grid::Grid(Form& owner, std::string name, Bounds bounds)
    : Control(owner, std::move(name), bounds),
      cells_(2, std::vector<Cell>(2)),
      colWidths_(2, kDefaultColWidth),
      rowHeights_(2, kDefaultRowHeight) {}

// Callers that have only a row or only a column pass 0 for the other, which is valid because the
// grid never shrinks below one row and one column. The name in what becomes part of the error's
// source.
void Grid::CheckCell(int32_t row, int32_t col, const char* what) const {
    if (row < 0 || row >= Rows() || col < 0 || col >= cols_)
        Raise(kInvalidPropertyArrayIndex, Name() + "." + what, "Invalid property array index");
}

void Grid::Rows(int32_t count) {
    if (count < 1) Raise(kInvalidPropertyValue, Name() + ".Rows", "Invalid property value");
    // Added rows get the current column count; rows that remain keep their contents and heights.
    cells_.resize(static_cast<size_t>(count), std::vector<Cell>(static_cast<size_t>(cols_)));
    rowHeights_.resize(static_cast<size_t>(count), kDefaultRowHeight);
    // Cutting 5 rows to 3 while row 4 is current makes row 2 current.
    row_ = std::min(row_, count - 1);
    Changed();
}

void Grid::Cols(int32_t count) {
    if (count < 1) Raise(kInvalidPropertyValue, Name() + ".Cols", "Invalid property value");
    cols_ = count;
    // Every row is resized along with cols_, because CheckCell tests columns against cols_ and not
    // against the row's own length.
    for (auto& row : cells_) row.resize(static_cast<size_t>(count));
    colWidths_.resize(static_cast<size_t>(count), kDefaultColWidth);
    col_ = std::min(col_, count - 1);
    Changed();
}

void Grid::Row(int32_t row) {
    CheckCell(row, 0, "Row");
    row_ = row;
    Changed();
}

void Grid::Col(int32_t col) {
    CheckCell(0, col, "Col");
    col_ = col;
    Changed();
}

const std::string& Grid::TextMatrix(int32_t row, int32_t col) const {
    CheckCell(row, col, "TextMatrix");
    return cells_[static_cast<size_t>(row)][static_cast<size_t>(col)].Text;
}

void Grid::TextMatrix(int32_t row, int32_t col, const std::string& text) {
    CheckCell(row, col, "TextMatrix");
    cells_[static_cast<size_t>(row)][static_cast<size_t>(col)].Text = text;
    Changed();
}

int32_t Grid::ColWidth(int32_t col) const {
    CheckCell(0, col, "ColWidth");
    return colWidths_[static_cast<size_t>(col)];
}

void Grid::ColWidth(int32_t col, int32_t twips) {
    CheckCell(0, col, "ColWidth");
    if (twips < 0) Raise(kInvalidPropertyValue, Name() + ".ColWidth", "Invalid property value");
    colWidths_[static_cast<size_t>(col)] = twips;
    Changed();
}

int32_t Grid::RowHeight(int32_t row) const {
    CheckCell(row, 0, "RowHeight");
    return rowHeights_[static_cast<size_t>(row)];
}

void Grid::RowHeight(int32_t row, int32_t twips) {
    CheckCell(row, 0, "RowHeight");
    if (twips < 0) Raise(kInvalidPropertyValue, Name() + ".RowHeight", "Invalid property value");
    rowHeights_[static_cast<size_t>(row)] = twips;
    Changed();
}

const std::shared_ptr<const Picture>& Grid::CellPicture() const {
    return CellPictureAt(row_, col_);
}

void Grid::CellPicture(std::shared_ptr<const Picture> picture) {
    // No check is needed here: the methods that shrink the grid pull row_ and col_ back inside it.
    cells_[static_cast<size_t>(row_)][static_cast<size_t>(col_)].Image = std::move(picture);
    Changed();
}

const std::shared_ptr<const Picture>& Grid::CellPictureAt(int32_t row, int32_t col) const {
    CheckCell(row, col, "CellPicture");
    return cells_[static_cast<size_t>(row)][static_cast<size_t>(col)].Image;
}

void Grid::AddItem(const std::string& text) {
    std::vector<Cell> row(static_cast<size_t>(cols_));
    std::vector<std::string> parts = Split(text, "\t");
    // Stops at the shorter of the two: with 3 columns, two parts leave the last cell empty, and a
    // fourth part is ignored.
    for (size_t i = 0; i < parts.size() && i < row.size(); ++i) row[i].Text = parts[i];
    cells_.push_back(std::move(row));
    rowHeights_.push_back(kDefaultRowHeight);
    Changed();
}

void Grid::RemoveItem(int32_t row) {
    CheckCell(row, 0, "RemoveItem");
    // Tested after the range check, so a bad index in a one-row grid reports error 381 and not
    // error 5.
    if (Rows() == 1) Raise(errInvalidCall, Name() + ".RemoveItem");
    cells_.erase(cells_.begin() + row);
    rowHeights_.erase(rowHeights_.begin() + row);
    // The current row keeps its number, not its contents: removing row 1 while row 2 is current
    // makes the former row 3 current. Only when the number falls off the end does it step back to
    // the last row.
    if (row_ >= Rows()) row_ = Rows() - 1;
    Changed();
}

}  // namespace brisvel::ui
