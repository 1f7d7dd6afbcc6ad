// Form objects: a window and its controls held as plain state (captions, texts, flags, bar
// positions, list items, sizes in twips), free of any toolkit. A form has one method per event;
// a view mirrors the state and forwards the user's actions to those methods. Every change bumps
// the form's revision and tells its observers, so a view knows when to follow.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/ProgramExport.h"
#include "platform/ui/UiServices.h"

namespace brisvel::ui {

// Why a form is being unloaded, numbered as the system numbers them.
enum QueryUnloadConstants : int32_t {
    vbFormControlMenu = 0,  // the user closed it (close box, window menu)
    vbFormCode = 1,         // the program unloads it
    vbAppWindows = 2,
    vbAppTaskManager = 3,
    vbFormMDIForm = 4,
    vbFormOwner = 5,
};

// Twips per pixel at the usual 96 dots per inch.
constexpr int32_t kTwipsPerPixel = 15;

class Form;
class Menu;

// What every control has: a name (the view's object name), a place in its window in twips
// (inside a frame: relative to the frame), and the enabled and visible flags.
class Control {
  public:
    struct Bounds {
        int32_t Left = 0, Top = 0, Width = 0, Height = 0;
    };

    Control(Form& owner, std::string name, Bounds bounds);
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    const std::string& Name() const { return name_; }
    Form& Parent() const { return owner_; }
    bool Enabled() const { return enabled_; }
    void Enabled(bool value);
    bool Visible() const { return visible_; }
    void Visible(bool value);
    int32_t Left() const { return bounds_.Left; }
    int32_t Top() const { return bounds_.Top; }
    int32_t Width() const { return bounds_.Width; }
    int32_t Height() const { return bounds_.Height; }
    void Move(Bounds bounds);
    // Repaints the control now (the whole window repaints).
    void Refresh();

  protected:
    void Changed();

  private:
    Form& owner_;
    std::string name_;
    Bounds bounds_;
    bool enabled_ = true;
    bool visible_ = true;
};

class Label : public Control {
  public:
    using Control::Control;
    const std::string& Caption() const { return caption_; }
    void Caption(const std::string& value);

  private:
    std::string caption_;
};

class CommandButton : public Label {
  public:
    using Label::Label;
};

class Frame : public Label {
  public:
    using Label::Label;
};

class TextBox : public Control {
  public:
    using Control::Control;
    const std::string& Text() const { return text_; }
    void Text(const std::string& value);

  private:
    std::string text_;
};

// A progress bar keeps Min <= Value <= Max: a setting that would break Min <= Max, or a position
// outside the range, is rejected with error 380 "Invalid property value" and changes nothing;
// lowering Max (or raising Min) past the position moves the position along.
class ProgressBar : public Control {
  public:
    using Control::Control;
    int32_t Min() const { return min_; }
    void Min(int32_t value);
    int32_t Max() const { return max_; }
    void Max(int32_t value);
    int32_t Value() const { return value_; }
    void Value(int32_t value);

  private:
    int32_t min_ = 0;
    int32_t max_ = 100;
    int32_t value_ = 0;
};

// A list of text items numbered from 0; ListIndex is the selected item, -1 for none.
class ListBox : public Control {
  public:
    using Control::Control;
    void AddItem(const std::string& item);
    // Raises error 5 for an index outside the list.
    void RemoveItem(int32_t index);
    void Clear();
    int32_t ListCount() const { return static_cast<int32_t>(items_.size()); }
    // Raises error 381 for an index outside the list.
    const std::string& List(int32_t index) const;
    const std::vector<std::string>& Items() const { return items_; }
    int32_t ListIndex() const { return listIndex_; }
    // -1 clears the selection; raises error 380 for other values outside the list.
    void ListIndex(int32_t index);
    // The index of the item added last.
    int32_t NewIndex() const { return newIndex_; }

  private:
    std::vector<std::string> items_;
    int32_t listIndex_ = -1;
    int32_t newIndex_ = -1;
};

// A box that shows a picture; empty when it holds none.
class PictureBox : public Control {
  public:
    using Control::Control;
    const std::shared_ptr<const ui::Picture>& Picture() const { return picture_; }
    void Picture(std::shared_ptr<const ui::Picture> value);
    void Cls() { Picture(nullptr); }

  private:
    std::shared_ptr<const ui::Picture> picture_;
};

// Ticks every Interval milliseconds while enabled and while the program processes window
// events; the tick calls the form's handler given at construction.
class Timer : public Control {
  public:
    Timer(Form& owner, std::string name, int32_t intervalMs, std::function<void()> onTimer);
    ~Timer() override;
    int32_t Interval() const { return interval_; }
    void Interval(int32_t ms);
    bool Enabled() const { return running_; }
    void Enabled(bool value);

  private:
    void Restart();

    int32_t interval_;
    std::function<void()> onTimer_;
    bool running_ = false;
    UiServices::TimerId id_ = 0;
};

class BRISVEL_PROGRAM_EXPORT Form {
  public:
    Form(std::string name, std::string caption, int32_t width, int32_t height);
    virtual ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    const std::string& Name() const { return name_; }
    const std::string& Caption() const { return caption_; }
    void Caption(const std::string& value);
    // The size of the window's client area, in twips.
    int32_t Width() const { return width_; }
    void Width(int32_t value);
    int32_t Height() const { return height_; }
    void Height(int32_t value);
    bool Loaded() const { return loaded_; }
    bool Visible() const { return visible_; }

    // Loads the form (its Form_Load runs) unless it is loaded.
    void Load();
    // Loads when needed and shows; a modal show returns when the form is hidden or unloaded.
    void Show(bool modal = false);
    void Hide();
    // Asks Form_QueryUnload and Form_Unload; when neither cancels, the form is hidden, its
    // timers stop and its view goes. Returns true when the form is unloaded afterwards.
    bool Unload(int32_t UnloadMode = vbFormCode);
    // The user closed the window with its close box.
    void CloseBox() { Unload(vbFormControlMenu); }
    // Repaints the window now.
    void Refresh();
    // Shows one of the form's menus as a pop-up menu at the mouse position (UiServices).
    void PopupMenu(Menu& menu);

    // Bumped by every change of the form or its controls.
    uint64_t Revision() const { return revision_; }
    using ObserverId = int32_t;
    ObserverId Observe(std::function<void()> onChange);
    void Unobserve(ObserverId id);
    const std::vector<Control*>& Controls() const { return controls_; }
    // The control of that name; nullptr when none.
    Control* FindControl(const std::string& name) const;

    // Events.
    virtual void Form_Load() {}
    virtual void Form_QueryUnload(int32_t& Cancel, int32_t UnloadMode) {
        (void)Cancel;
        (void)UnloadMode;
    }
    virtual void Form_Unload(int32_t& Cancel) { (void)Cancel; }

  protected:
    void Changed();
    // Tells the services that the view of this form must go; a derived form calls it first in
    // its destructor, before its controls are destroyed.
    void ReleaseView();

  private:
    friend class Control;
    friend class Timer;

    std::string name_;
    std::string caption_;
    int32_t width_;
    int32_t height_;
    bool loaded_ = false;
    bool visible_ = false;
    uint64_t revision_ = 0;
    std::vector<Control*> controls_;
    std::vector<Timer*> timers_;
    std::vector<std::pair<ObserverId, std::function<void()>>> observers_;
    ObserverId nextObserver_ = 1;
};

}  // namespace brisvel::ui
