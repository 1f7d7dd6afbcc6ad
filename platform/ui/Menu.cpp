// Menu items: their flags, their submenus, and choosing one.
#include "platform/ui/Menu.h"

namespace brisvel::ui {

Menu::Menu(Form& owner, std::string name, std::string caption, Menu* parent,
           std::function<void()> onClick)
    : Control(owner, std::move(name), {}),
      caption_(std::move(caption)),
      parent_(parent),
      onClick_(std::move(onClick)) {
    if (parent_ != nullptr) parent_->items_.push_back(this);
}

void Menu::Caption(const std::string& value) {
    if (caption_ == value) return;
    caption_ = value;
    Changed();
}

void Menu::Checked(bool value) {
    if (checked_ == value) return;
    checked_ = value;
    Changed();
}

void Menu::Click() {
    if (!Enabled() || Separator() || !items_.empty() || !onClick_) return;
    onClick_();
}

std::vector<Menu*> TopMenus(const Form& form) {
    std::vector<Menu*> menus;
    for (Control* control : form.Controls())
        if (auto* menu = dynamic_cast<Menu*>(control); menu != nullptr && !menu->ParentMenu())
            menus.push_back(menu);
    return menus;
}

}  // namespace brisvel::ui
