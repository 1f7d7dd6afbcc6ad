// Scripted UI services: user actions by count or virtual time, a virtual clock for timers.
#include "support/ScriptedUi.h"

#include <algorithm>

#include "brisvel/Error.h"
#include "platform/ui/Form.h"
#include "platform/ui/HeadlessUi.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PixelSurface.h"

namespace brisvel::ui {

void ScriptedUi::At(int32_t n, std::function<void()> action) {
    byCount_.emplace(n, std::move(action));
}

void ScriptedUi::AtTime(int64_t ms, std::function<void()> action) {
    byTime_.emplace(ms, std::move(action));
}

int32_t ScriptedUi::CountOf(const std::string& entry) const {
    return static_cast<int32_t>(std::count(windowLog_.begin(), windowLog_.end(), entry));
}

void ScriptedUi::PictureFile(const std::string& path, Picture picture) {
    pictures_[path] = std::make_shared<Picture>(std::move(picture));
}

void ScriptedUi::Advance(int64_t ms) {
    int64_t target = now_ + std::max<int64_t>(ms, 0);
    // Step from due time to due time so that each timer ticks as often as it would.
    while (true) {
        auto due = timers_.NextDue();
        if (!due || *due > target) break;
        now_ = std::max(now_, *due);
        timers_.FireDue(now_);
    }
    now_ = target;
}

// One processing of window events: the actions of this count; when there were none, the timers
// due up to the new time and then the actions whose time has come.
void ScriptedUi::Process(int64_t newNow) {
    ++count_;
    auto [first, last] = byCount_.equal_range(count_);
    std::vector<std::function<void()>> actions;
    for (auto it = first; it != last; ++it) actions.push_back(std::move(it->second));
    byCount_.erase(first, last);
    for (auto& action : actions) action();
    // A wait ends with the user's action: the clock moves on only when nothing happened.
    if (actions.empty()) Advance(newNow - now_);
    while (!byTime_.empty() && byTime_.begin()->first <= now_) {
        auto action = std::move(byTime_.begin()->second);
        byTime_.erase(byTime_.begin());
        action();
    }
}

void ScriptedUi::DoEvents() {
    Process(now_ + step_);
}

void ScriptedUi::WaitEvents(int32_t maxWaitMs) {
    int64_t until = now_ + std::max<int32_t>(maxWaitMs, 0);
    if (auto due = timers_.NextDue(); due && *due < until) until = std::max(*due, now_);
    if (!byTime_.empty() && byTime_.begin()->first < until)
        until = std::max(byTime_.begin()->first, now_);
    Process(until);
}

MsgBoxResult ScriptedUi::MsgBox(const std::string& Prompt, MsgBoxButtons Buttons, MsgBoxIcon Icon,
                                const std::string& Title) {
    MsgBoxResult answer = DefaultAnswer(Buttons);
    if (!answers_.empty()) {
        answer = answers_.front();
        answers_.pop_front();
    }
    boxes_.push_back({Prompt, Buttons, Icon, Title, answer});
    return answer;
}

UiServices::TimerId ScriptedUi::StartTimer(int32_t intervalMs, std::function<void()> onTick) {
    return timers_.Start(now_, intervalMs, std::move(onTick));
}

std::shared_ptr<const Picture> ScriptedUi::LoadPicture(const std::string& path) {
    if (auto it = pictures_.find(path); it != pictures_.end()) return it->second;
    return LoadBMPFile(path);
}

void ScriptedUi::ShowForm(Form& form, bool modal) {
    windowLog_.push_back((modal ? "show modal " : "show ") + form.Name());
    while (modal && form.Visible()) {
        if (!ActionsPending() && timers_.Empty())
            Raise(errApplication, "ScriptedUi",
                  "modal window " + form.Name() + " waits for a user the script does not give");
        WaitEvents(1000);
    }
}

void ScriptedUi::HideForm(Form& form) {
    windowLog_.push_back("hide " + form.Name());
}

void ScriptedUi::UnloadForm(Form& form) {
    windowLog_.push_back("unload " + form.Name());
}

void ScriptedUi::RefreshForm(Form& form) {
    windowLog_.push_back("refresh " + form.Name());
}

namespace {
Menu* FindItem(Menu& menu, const std::string& name) {
    for (Menu* item : menu.Items()) {
        if (item->Name() == name) return item;
        if (Menu* inner = FindItem(*item, name)) return inner;
    }
    return nullptr;
}
}  // namespace

void ScriptedUi::PopupMenu(Form& form, Menu& menu) {
    windowLog_.push_back("popup " + form.Name() + " " + menu.Name());
    if (choices_.empty()) return;
    std::string name = choices_.front();
    choices_.pop_front();
    Menu* item = FindItem(menu, name);
    if (item == nullptr) Raise(errInvalidCall, "ScriptedUi", menu.Name() + " has no item " + name);
    // A user can only choose what is shown and enabled, inside shown submenus.
    for (Menu* m = item; m != &menu; m = m->ParentMenu())
        if (!m->Visible() || !m->Enabled()) return;
    item->Click();
}

std::unique_ptr<DrawingSurface> ScriptedUi::CreateSurface(int32_t width, int32_t height) {
    return std::make_unique<PixelSurface>(width, height);
}

}  // namespace brisvel::ui
