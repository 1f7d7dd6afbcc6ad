// Qt menus built from a form's menu items: a menu bar from its top-level menus, or a pop-up
// menu from one of them. The Qt actions follow the items' captions and flags; choosing one hands
// the item to the caller, which decides when its Click runs.
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/Menu.h"

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace brisvel::gui {

class MenuMirror {
  public:
    using Chosen = std::function<void(ui::Menu& item)>;

    // The menus in the bar, with their items.
    MenuMirror(QMenuBar& bar, const std::vector<ui::Menu*>& menus, Chosen chosen);
    // The items of `popup` in the menu.
    MenuMirror(QMenu& menu, ui::Menu& popup, Chosen chosen);

    // Brings the actions' texts and flags in step with the items.
    void Follow();

  private:
    // Items that share a menu: their access keys are chosen together.
    using Group = std::vector<std::pair<ui::Menu*, QAction*>>;

    void AddItems(QMenu& menu, const std::vector<ui::Menu*>& items);
    QAction* AddSubmenu(QWidget& parent, ui::Menu& item, Group& group);

    std::vector<Group> groups_;
    Chosen chosen_;
};

// Menu texts in which every item has an access key: an item whose caption marks none ("&")
// gets the first letter, preferring the first letters of words, that no other item of the menu
// uses. A separator ("-") stays as it is.
std::vector<QString> WithAccessKeys(const std::vector<std::string>& captions);

}  // namespace brisvel::gui
