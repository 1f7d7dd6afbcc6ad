// A menu item: a caption, the enabled, visible and checked flags, and its own items when it is a
// submenu. An item whose caption is "-" is a separator. A top-level menu hangs in the window's
// menu bar unless it is a pop-up menu (not visible), which the form shows with PopupMenu.
// Choosing an item calls the form's handler given at construction.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/Form.h"

namespace brisvel::ui {

class BRISVEL_PROGRAM_EXPORT Menu : public Control {
  public:
    // parent nullptr: a top-level menu of the form. onClick may be empty (a submenu).
    Menu(Form& owner, std::string name, std::string caption, Menu* parent = nullptr,
         std::function<void()> onClick = {});

    const std::string& Caption() const { return caption_; }
    void Caption(const std::string& value);
    bool Checked() const { return checked_; }
    void Checked(bool value);
    bool Separator() const { return caption_ == "-"; }
    Menu* ParentMenu() const { return parent_; }
    // Its items, in the order they were declared.
    const std::vector<Menu*>& Items() const { return items_; }
    // The user chose the item: runs the handler. A disabled item, a separator or a submenu does
    // nothing.
    void Click();

  private:
    std::string caption_;
    Menu* parent_;
    std::function<void()> onClick_;
    std::vector<Menu*> items_;
    bool checked_ = false;
};

// The form's top-level menus, in declaration order.
BRISVEL_PROGRAM_EXPORT std::vector<Menu*> TopMenus(const Form& form);

}  // namespace brisvel::ui
