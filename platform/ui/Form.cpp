// Form objects and their controls: plain state, change notification, load/show/unload.
#include "platform/ui/Form.h"

#include <algorithm>

#include "brisvel/Error.h"

namespace brisvel::ui {

namespace {
// Holds a form's state in plain members and reports each change to whoever watches. A setter
// checks its value, stores it and calls Changed, which climbs from the control to its form, raises
// the revision and runs the observers. Controls enter themselves in the form's lists when
// constructed, so the form must outlive them. Window work such as showing, unloading, repainting
// and ticking is handed to the services behind Ui(), mostly after the state is already updated, so
// a view that looks back at the form sees the new values.
constexpr int32_t kInvalidPropertyValue = 380;
constexpr int32_t kInvalidPropertyArrayIndex = 381;

[[noreturn]] void InvalidValue(const std::string& source) {
    Raise(kInvalidPropertyValue, source, "Invalid property value");
}
}  // namespace

// ---- Control ----

Control::Control(Form& owner, std::string name, Bounds bounds)
    : owner_(owner), name_(std::move(name)), bounds_(bounds) {
    // Controls are listed in construction order, which is also the order FindControl searches.
    owner_.controls_.push_back(this);
}

void Control::Enabled(bool value) {
    // Setting the value already held is silent, so a view that writes back what it just read does
    // not start another round of notifications.
    if (enabled_ == value) return;
    enabled_ = value;
    Changed();
}

void Control::Visible(bool value) {
    if (visible_ == value) return;
    visible_ = value;
    Changed();
}

void Control::Move(Bounds bounds) {
    bounds_ = bounds;
    Changed();
}

void Control::Refresh() {
    owner_.Refresh();
}

void Control::Changed() {
    owner_.Changed();
}

void Label::Caption(const std::string& value) {
    if (caption_ == value) return;
    caption_ = value;
    Changed();
}

void TextBox::Text(const std::string& value) {
    if (text_ == value) return;
    text_ = value;
    Changed();
}

// ---- ProgressBar ----

void ProgressBar::Min(int32_t value) {
    // Checked before anything is stored, so a rejected call leaves the range and the position as
    // they were.
    if (value > max_) InvalidValue(Name() + ".Min");
    min_ = value;
    // With a range of 0 to 100 and the position at 20, Min(30) moves the position to 30; a
    // position of 50 would stay.
    value_ = std::max(value_, min_);
    Changed();
}

void ProgressBar::Max(int32_t value) {
    if (value < min_) InvalidValue(Name() + ".Max");
    max_ = value;
    value_ = std::min(value_, max_);
    Changed();
}

void ProgressBar::Value(int32_t value) {
    if (value < min_ || value > max_) InvalidValue(Name() + ".Value");
    if (value_ == value) return;
    value_ = value;
    Changed();
}

// ---- ListBox ----

void ListBox::AddItem(const std::string& item) {
    items_.push_back(item);
    // Items are only appended, so the new one has the last index; the selection is not touched.
    newIndex_ = ListCount() - 1;
    Changed();
}

void ListBox::RemoveItem(int32_t index) {
    if (index < 0 || index >= ListCount()) Raise(errInvalidCall, Name() + ".RemoveItem");
    items_.erase(items_.begin() + index);
    // Both indexes must keep naming the same item after the erase. With item 3 selected, removing
    // item 1 makes the selection 2, removing item 3 makes it -1, and removing item 5 leaves it at
    // 3.
    if (listIndex_ == index)
        listIndex_ = -1;
    else if (listIndex_ > index)
        --listIndex_;
    if (newIndex_ == index)
        newIndex_ = -1;
    else if (newIndex_ > index)
        --newIndex_;
    Changed();
}

void ListBox::Clear() {
    items_.clear();
    listIndex_ = -1;
    newIndex_ = -1;
    Changed();
}

const std::string& ListBox::List(int32_t index) const {
    if (index < 0 || index >= ListCount())
        Raise(kInvalidPropertyArrayIndex, Name() + ".List", "Invalid property array index");
    return items_[static_cast<size_t>(index)];
}

void ListBox::ListIndex(int32_t index) {
    // -1 is let through because it means no selection, which is also the only value an empty list
    // accepts.
    if (index < -1 || index >= ListCount()) InvalidValue(Name() + ".ListIndex");
    if (listIndex_ == index) return;
    listIndex_ = index;
    Changed();
}

void PictureBox::Picture(std::shared_ptr<const ui::Picture> value) {
    picture_ = std::move(value);
    Changed();
}

// ---- Timer ----

Timer::Timer(Form& owner, std::string name, int32_t intervalMs, std::function<void()> onTimer)
    : Control(owner, std::move(name), {}), interval_(intervalMs), onTimer_(std::move(onTimer)) {
    // The base constructor has already put the timer among the controls. This second list keeps
    // the Timer type, because Enabled is not virtual and a call through Control would reach the
    // control's flag instead of the ticking. Nothing ticks until Enabled(true).
    owner.timers_.push_back(this);
}

Timer::~Timer() {
    // The tick callback captures this, so it has to be stopped before the object goes; leaving the
    // form's list keeps ReleaseView and Unload from touching a destroyed timer.
    if (id_ != 0) Ui().StopTimer(id_);
    std::erase(Parent().timers_, this);
}

void Timer::Interval(int32_t ms) {
    if (ms < 0) InvalidValue(Name() + ".Interval");
    interval_ = ms;
    Restart();
}

void Timer::Enabled(bool value) {
    running_ = value;
    Restart();
}

// The one place that starts or stops ticking. The old timer is stopped first, so at most one is
// running and a new interval counts from now. An interval of 0 pauses without clearing running_:
// Interval(0) followed by Interval(500) ticks again with no further Enabled call.
void Timer::Restart() {
    if (id_ != 0) Ui().StopTimer(id_);
    id_ = 0;
    if (running_ && interval_ > 0) id_ = Ui().StartTimer(interval_, [this] { onTimer_(); });
    Changed();
}

// ---- Form ----

Form::Form(std::string name, std::string caption, int32_t width, int32_t height)
    : name_(std::move(name)), caption_(std::move(caption)), width_(width), height_(height) {}

Form::~Form() {
    ReleaseView();
}

void Form::ReleaseView() {
    // Nobody hears about a form that is going away; its view must not outlive the state it
    // mirrors, and its timers must not tick into it.
    observers_.clear();
    for (Timer* timer : timers_) timer->Enabled(false);
    // A derived destructor may have been here already before ~Form calls again; the flag keeps the
    // services from being told twice.
    if (loaded_) {
        loaded_ = false;
        visible_ = false;
        Ui().UnloadForm(*this);
    }
}

void Form::Caption(const std::string& value) {
    if (caption_ == value) return;
    caption_ = value;
    Changed();
}

void Form::Width(int32_t value) {
    if (value < 0) InvalidValue(name_ + ".Width");
    width_ = value;
    Changed();
}

void Form::Height(int32_t value) {
    if (value < 0) InvalidValue(name_ + ".Height");
    height_ = value;
    Changed();
}

void Form::Load() {
    if (loaded_) return;
    // Set before the event runs, so a Form_Load that calls Show or Load on its own form does not
    // enter itself again.
    loaded_ = true;
    Form_Load();
    Changed();
}

void Form::Show(bool modal) {
    // Form_Load finishes before the form becomes visible, so what it fills in is there at the
    // first showing.
    Load();
    if (!visible_) {
        visible_ = true;
        Changed();
    }
    // Reached for a form that is already visible too. The visible flag has to be set by now, since
    // a modal wait may end as soon as it reads false.
    Ui().ShowForm(*this, modal);
}

void Form::Hide() {
    // Hiding keeps the form loaded and its timers running; only unloading stops them.
    if (!visible_) return;
    visible_ = false;
    Changed();
    Ui().HideForm(*this);
}

bool Form::Unload(int32_t UnloadMode) {
    if (!loaded_) return true;
    int32_t cancel = 0;
    // The form still counts as loaded while both events run, and either one can keep it so by
    // setting cancel to a nonzero value. Form_Unload is not asked once Form_QueryUnload has
    // refused.
    Form_QueryUnload(cancel, UnloadMode);
    if (cancel != 0) return false;
    Form_Unload(cancel);
    if (cancel != 0) return false;
    // Timers stay off after this: loading the form again does not restart them unless its code
    // enables them.
    for (Timer* timer : timers_) timer->Enabled(false);
    visible_ = false;
    loaded_ = false;
    Changed();
    Ui().UnloadForm(*this);
    return true;
}

void Form::Refresh() {
    Ui().RefreshForm(*this);
}

void Form::PopupMenu(Menu& menu) {
    Ui().PopupMenu(*this, menu);
}

Form::ObserverId Form::Observe(std::function<void()> onChange) {
    // Ids count up from 1 and are not handed out again after Unobserve.
    ObserverId id = nextObserver_++;
    observers_.emplace_back(id, std::move(onChange));
    return id;
}

void Form::Unobserve(ObserverId id) {
    std::erase_if(observers_, [id](const auto& entry) { return entry.first == id; });
}

Control* Form::FindControl(const std::string& name) const {
    for (Control* control : controls_)
        if (control->Name() == name) return control;
    return nullptr;
}

void Form::Changed() {
    // Raised before the observers run, so each of them reads the new number.
    ++revision_;
    // An observer may unsubscribe (a view going away) while being told.
    auto observers = observers_;
    // The loop walks the copy: an observer removed during the round is still called in it, and one
    // added during the round waits for the next change.
    for (auto& [id, onChange] : observers) onChange();
}

}  // namespace brisvel::ui
