// Building Qt menus from menu items and keeping them in step.
#include "gui/MenuMirror.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>
#include <set>

namespace brisvel::gui {

namespace {

// The position of the key letter a caption marks with "&" ("&&" is a plain "&"); -1 for none.
qsizetype MarkedKey(const QString& caption) {
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != '&') continue;
        if (caption[i + 1] != '&') return i + 1;
        ++i;
    }
    return -1;
}

// The letters of a caption in the order they are offered as its key: first letters of words,
// then the others.
std::vector<qsizetype> KeyCandidates(const QString& caption) {
    std::vector<qsizetype> initials, others;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (!caption[i].isLetterOrNumber()) continue;
        bool initial = i == 0 || !caption[i - 1].isLetterOrNumber();
        (initial ? initials : others).push_back(i);
    }
    initials.insert(initials.end(), others.begin(), others.end());
    return initials;
}

// A submenu whose items are all hidden would open empty: it is shown disabled.
bool AllHidden(const ui::Menu& menu) {
    const auto& items = menu.Items();
    return !items.empty() &&
           std::none_of(items.begin(), items.end(), [](ui::Menu* item) { return item->Visible(); });
}

}  // namespace

std::vector<QString> WithAccessKeys(const std::vector<std::string>& captions) {
    std::vector<QString> texts;
    std::set<QChar> used;
    for (const std::string& caption : captions) {
        texts.push_back(QString::fromStdString(caption));
        if (qsizetype key = MarkedKey(texts.back()); key >= 0)
            used.insert(texts.back()[key].toLower());
    }
    for (QString& text : texts) {
        if (text == "-" || MarkedKey(text) >= 0) continue;
        for (qsizetype i : KeyCandidates(text)) {
            if (!used.insert(text[i].toLower()).second) continue;
            text.insert(i, '&');
            break;
        }
    }
    return texts;
}

MenuMirror::MenuMirror(QMenuBar& bar, const std::vector<ui::Menu*>& menus, Chosen chosen)
    : chosen_(std::move(chosen)) {
    Group top;
    for (ui::Menu* menu : menus) {
        if (!menu->Items().empty())
            AddSubmenu(bar, *menu, top);
        else {
            QAction* action = bar.addAction(QString());
            action->setObjectName(QString::fromStdString(menu->Name()));
            QObject::connect(action, &QAction::triggered, [this, menu] { chosen_(*menu); });
            top.emplace_back(menu, action);
        }
    }
    groups_.push_back(std::move(top));
    Follow();
}

MenuMirror::MenuMirror(QMenu& menu, ui::Menu& popup, Chosen chosen) : chosen_(std::move(chosen)) {
    menu.setObjectName(QString::fromStdString(popup.Name()));
    AddItems(menu, popup.Items());
    Follow();
}

QAction* MenuMirror::AddSubmenu(QWidget& parent, ui::Menu& item, Group& group) {
    auto* submenu = new QMenu(&parent);
    submenu->setObjectName(QString::fromStdString(item.Name()));
    QAction* action = submenu->menuAction();
    action->setObjectName(submenu->objectName());
    if (auto* bar = qobject_cast<QMenuBar*>(&parent))
        bar->addMenu(submenu);
    else
        static_cast<QMenu&>(parent).addMenu(submenu);
    group.emplace_back(&item, action);
    AddItems(*submenu, item.Items());
    return action;
}

// Every item gets its action, the hidden ones too: Follow shows and hides them.
void MenuMirror::AddItems(QMenu& menu, const std::vector<ui::Menu*>& items) {
    Group group;
    for (ui::Menu* item : items) {
        if (!item->Items().empty()) {
            AddSubmenu(menu, *item, group);
            continue;
        }
        QAction* action = item->Separator() ? menu.addSeparator() : menu.addAction(QString());
        action->setObjectName(QString::fromStdString(item->Name()));
        QObject::connect(action, &QAction::triggered, [this, item] { chosen_(*item); });
        group.emplace_back(item, action);
    }
    groups_.push_back(std::move(group));
}

void MenuMirror::Follow() {
    for (const Group& group : groups_) {
        std::vector<std::string> captions;
        for (const auto& [item, action] : group) captions.push_back(item->Caption());
        std::vector<QString> texts = WithAccessKeys(captions);
        for (size_t i = 0; i < group.size(); ++i) {
            auto [item, action] = group[i];
            if (!item->Separator() && action->text() != texts[i]) action->setText(texts[i]);
            action->setEnabled(item->Enabled() && !AllHidden(*item));
            action->setVisible(item->Visible());
            // As the system draws menus: a check mark when checked, nothing when not.
            action->setCheckable(item->Checked());
            action->setChecked(item->Checked());
        }
    }
}

}  // namespace brisvel::gui
