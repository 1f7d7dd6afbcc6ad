// Mirroring a grid control into a QTableWidget, and the user's mouse and keys back as its events.
#include "gui/GridTable.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QTimer>
#include <algorithm>

#include "gui/FormView.h"

namespace brisvel::gui {

namespace {

int Pixels(int32_t twips) {
    return twips / ui::kTwipsPerPixel;
}

int16_t ButtonCode(Qt::MouseButton button) {
    switch (button) {
        case Qt::LeftButton:
            return 1;
        case Qt::RightButton:
            return 2;
        case Qt::MiddleButton:
            return 4;
        default:
            return 0;
    }
}

int16_t ShiftCode(Qt::KeyboardModifiers modifiers) {
    return static_cast<int16_t>((modifiers & Qt::ShiftModifier ? 1 : 0) |
                                (modifiers & Qt::ControlModifier ? 2 : 0) |
                                (modifiers & Qt::AltModifier ? 4 : 0));
}

bool IsContextKey(const QKeyEvent& key) {
    return key.key() == Qt::Key_Menu ||
           (key.key() == Qt::Key_F10 && key.modifiers() == Qt::ShiftModifier);
}

QIcon IconOf(const ui::Picture& picture) {
    QPixmap pixmap = QPixmap::fromImage(ToQImage(picture));
    if (pixmap.width() != GridTable::kIconSize || pixmap.height() != GridTable::kIconSize)
        pixmap = pixmap.scaled(GridTable::kIconSize, GridTable::kIconSize, Qt::KeepAspectRatio,
                               Qt::SmoothTransformation);
    // A selected row shows the picture as it is, not tinted with the selection's colour.
    QIcon icon(pixmap);
    icon.addPixmap(pixmap, QIcon::Selected);
    return icon;
}

}  // namespace

GridTable::GridTable(QWidget* parent, Events events)
    : QTableWidget(parent), events_(std::move(events)) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setIconSize(QSize(kIconSize, kIconSize));
    setWordWrap(false);
    verticalHeader()->hide();
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    // Right-button presses reach the event filter, not a context menu of Qt's own.
    setContextMenuPolicy(Qt::PreventContextMenu);
    viewport()->setContextMenuPolicy(Qt::PreventContextMenu);
    viewport()->installEventFilter(this);
    QObject::connect(this, &QTableWidget::currentCellChanged, [this](int row, int col, int, int) {
        if (!mirroring_ && row >= 0 && events_.CellChosen) events_.CellChosen(row + 1, col);
    });
}

void GridTable::Mirror(const ui::Grid& grid) {
    // The table's own signals while it follows the grid are no choices of the user.
    struct Mirroring {
        bool& flag;
        ~Mirroring() { flag = false; }
    } mirroring{mirroring_ = true};
    if (columnCount() != grid.Cols()) setColumnCount(grid.Cols());
    if (rowCount() != grid.Rows() - 1) setRowCount(grid.Rows() - 1);
    shown_.resize(static_cast<size_t>(grid.Rows()));
    for (int32_t row = 0; row < grid.Rows(); ++row) {
        shown_[static_cast<size_t>(row)].resize(static_cast<size_t>(grid.Cols()));
        for (int32_t col = 0; col < grid.Cols(); ++col) MirrorCell(grid, row, col);
    }
    MirrorSizes(grid);
    MirrorCurrent(grid);
}

// Row 0 goes to the header items, the other rows to the table's rows one up.
void GridTable::MirrorCell(const ui::Grid& grid, int32_t row, int32_t col) {
    QTableWidgetItem* item = row == 0 ? horizontalHeaderItem(col) : this->item(row - 1, col);
    auto& shown = shown_[static_cast<size_t>(row)][static_cast<size_t>(col)];
    if (item == nullptr) {
        item = new QTableWidgetItem;
        shown.reset();
        if (row == 0)
            setHorizontalHeaderItem(col, item);
        else
            setItem(row - 1, col, item);
    }
    QString text = QString::fromStdString(grid.TextMatrix(row, col));
    if (item->text() != text) item->setText(text);
    const auto& picture = grid.CellPictureAt(row, col);
    if (picture == shown) return;
    shown = picture;
    item->setIcon(picture != nullptr ? IconOf(*picture) : QIcon());
}

// Widths and heights as the grid has them, made large enough for the icons and the font; the
// widest column takes what the table's width leaves, so no column is cut off at the right.
void GridTable::MirrorSizes(const ui::Grid& grid) {
    const int iconRoom = kIconSize + 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 2);
    const int lineRoom = std::max(fontMetrics().height() + 4, kIconSize + 4);
    int32_t widest = 0;
    for (int32_t col = 0; col < grid.Cols(); ++col) {
        if (grid.ColWidth(col) > grid.ColWidth(widest)) widest = col;
        int width = Pixels(grid.ColWidth(col));
        for (int32_t row = 0; row < grid.Rows(); ++row)
            if (grid.CellPictureAt(row, col) != nullptr) width = std::max(width, iconRoom);
        if (columnWidth(col) != width) setColumnWidth(col, width);
    }
    for (int32_t col = 0; col < grid.Cols(); ++col) {
        const auto mode = col == widest ? QHeaderView::Stretch : QHeaderView::Interactive;
        if (horizontalHeader()->sectionResizeMode(col) != mode)
            horizontalHeader()->setSectionResizeMode(col, mode);
    }
    for (int32_t row = 1; row < grid.Rows(); ++row) {
        int height = std::max(Pixels(grid.RowHeight(row)), lineRoom);
        if (rowHeight(row - 1) != height) setRowHeight(row - 1, height);
    }
}

void GridTable::MirrorCurrent(const ui::Grid& grid) {
    if (grid.Row() == 0) {
        if (currentIndex().isValid()) setCurrentIndex(QModelIndex());
        clearSelection();
        return;
    }
    if (currentRow() == grid.Row() - 1 && currentColumn() == grid.Col()) return;
    setCurrentCell(grid.Row() - 1, grid.Col());
    scrollToItem(item(grid.Row() - 1, grid.Col()));
}

QPoint GridTable::CurrentCellCorner() const {
    QModelIndex current = currentIndex();
    QPoint corner = current.isValid() ? visualRect(current).bottomLeft() : QPoint(0, 0);
    return viewport()->mapTo(this, corner);
}

// Over the cells: a right-button press does not move the current cell (the grid's current row is
// chosen with the left button or the keys); every release is the grid's MouseUp; a double-click
// is its DblClick, once the table is done with the click.
bool GridTable::eventFilter(QObject* watched, QEvent* event) {
    if (watched != viewport()) return QTableWidget::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick)
        return QTableWidget::eventFilter(watched, event);
    auto* mouse = static_cast<QMouseEvent*>(event);
    const bool right = mouse->button() == Qt::RightButton;
    if (type == QEvent::MouseButtonRelease && events_.MouseUp) {
        QPoint at = viewport()->mapTo(this, mouse->position().toPoint());
        events_.MouseUp(ButtonCode(mouse->button()), ShiftCode(mouse->modifiers()),
                        static_cast<float>(at.x() * ui::kTwipsPerPixel),
                        static_cast<float>(at.y() * ui::kTwipsPerPixel),
                        mouse->globalPosition().toPoint());
    } else if (type == QEvent::MouseButtonDblClick && mouse->button() == Qt::LeftButton &&
               events_.DblClick) {
        QTimer::singleShot(0, this, [this] { events_.DblClick(); });
    }
    return right;
}

// The context-menu key (or Shift+F10) is a right-click at the current cell; Enter is reported.
void GridTable::keyPressEvent(QKeyEvent* event) {
    if (IsContextKey(*event) && events_.MouseUp) {
        event->accept();
        QPoint at = CurrentCellCorner();
        events_.MouseUp(2, 0, static_cast<float>(at.x() * ui::kTwipsPerPixel),
                        static_cast<float>(at.y() * ui::kTwipsPerPixel), mapToGlobal(at));
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && events_.Enter) {
        event->accept();
        events_.Enter();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

}  // namespace brisvel::gui
