// A table that mirrors a grid control: the grid's row 0 is the table's header, its rows 1 and on
// the table's rows, with their texts, pictures (as icons), widths and heights and the current
// cell. The user's actions come out as the grid's events, in its coordinates.
#pragma once

#include <QPoint>
#include <QTableWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/Grid.h"

namespace brisvel::gui {

class GridTable : public QTableWidget {
  public:
    struct Events {
        // The user made a cell current (grid row and column).
        std::function<void(int32_t row, int32_t col)> CellChosen;
        std::function<void()> DblClick;
        // A mouse button was released over the grid: the system's button code (1 left, 2 right,
        // 4 middle) and shift state (1 Shift, 2 Ctrl, 4 Alt), the place in twips inside the
        // grid, and the same place on the screen.
        std::function<void(int16_t button, int16_t shift, float x, float y, QPoint screen)> MouseUp;
        // Enter or Return was pressed.
        std::function<void()> Enter;
    };

    // The size of the cells' pictures, in pixels.
    static constexpr int kIconSize = 16;

    GridTable(QWidget* parent, Events events);

    // Copies the grid's cells, sizes and current cell into the table.
    void Mirror(const ui::Grid& grid);
    // The current cell's bottom-left corner in the table (its header row's when no data row is
    // current): where a menu that the keyboard opens for it shows.
    QPoint CurrentCellCorner() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void MirrorSizes(const ui::Grid& grid);
    void MirrorCell(const ui::Grid& grid, int32_t row, int32_t col);
    void MirrorCurrent(const ui::Grid& grid);

    Events events_;
    bool mirroring_ = false;
    // The pictures the cells show, to convert each one once; [grid row][column].
    std::vector<std::vector<std::shared_ptr<const ui::Picture>>> shown_;
};

}  // namespace brisvel::gui
