// The setup window's widgets: the menu bar's items and the grid's mouse and keys go to the
// form's events; the right-click's pop-up menu shows where the click (or the current cell) is.
#include "gui/SetupView.h"

#include <QLabel>
#include <QMenuBar>

#include "gui/GridTable.h"
#include "gui/MenuMirror.h"
#include "setup/frmSetup.h"

namespace brisvel::gui {

namespace {
int Pixels(int32_t twips) {
    return twips / ui::kTwipsPerPixel;
}

// The menus of the bar: every top-level menu but the pop-up ones, which are not visible.
std::vector<ui::Menu*> BarMenus(const ui::Form& form) {
    std::vector<ui::Menu*> menus;
    for (ui::Menu* menu : ui::TopMenus(form))
        if (menu->Visible()) menus.push_back(menu);
    return menus;
}
}  // namespace

SetupView::SetupView(frmSetup& form)
    : FormView(form), setup_(form), menuBar_(new QMenuBar(this)), Picture1_(new QLabel(this)) {
    menuBar_->setObjectName("menuBar");
    menus_ = std::make_unique<MenuMirror>(*menuBar_, BarMenus(form), [this](ui::Menu& item) {
        Forward([&item] { item.Click(); });
        Update();  // a checkable action turned its own mark over
    });
    GridTable::Events events;
    events.CellChosen = [this](int32_t row, int32_t col) {
        Forward([this, row, col] {
            setup_.grdConduit.Row(row);
            setup_.grdConduit.Col(col);
        });
    };
    events.DblClick = [this] { Forward([this] { setup_.grdConduit_DblClick(); }); };
    events.MouseUp = [this](int16_t button, int16_t shift, float x, float y, QPoint screen) {
        ForwardWithPopupAt(screen, [&] { setup_.grdConduit_MouseUp(button, shift, x, y); });
    };
    events.Enter = [this] { Forward([this] { setup_.mnuRightClickProperties.Click(); }); };
    grdConduit_ = new GridTable(this, std::move(events));
    setFocusProxy(grdConduit_);
}

SetupView::~SetupView() = default;

QSize SetupView::WindowSize(QSize client) const {
    return client + QSize(0, menuBar_->sizeHint().height());
}

void SetupView::Mirror() {
    const int top = menuBar_->sizeHint().height();
    menuBar_->setGeometry(0, 0, width(), top);
    menus_->Follow();

    // The canvas on which the form draws icons is never shown.
    MirrorPicture(*Picture1_, setup_.Picture1);
    Picture1_->setVisible(false);

    const ui::Grid& grid = setup_.grdConduit;
    grdConduit_->setObjectName(QString::fromStdString(grid.Name()));
    grdConduit_->setEnabled(grid.Enabled());
    grdConduit_->setVisible(grid.Visible());
    // Placed as the form says below the menu bar; a grid without a size fills the window.
    QRect place(Pixels(grid.Left()), Pixels(grid.Top()), Pixels(grid.Width()),
                Pixels(grid.Height()));
    if (place.isEmpty()) place = QRect(0, 0, Pixels(setup_.Width()), Pixels(setup_.Height()));
    place.translate(0, top);
    if (grdConduit_->geometry() != place) grdConduit_->setGeometry(place);
    grdConduit_->Mirror(grid);
}

}  // namespace brisvel::gui
