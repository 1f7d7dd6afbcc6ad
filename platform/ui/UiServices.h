// The desktop services the windows of the program use: processing pending window events, modal
// message boxes, timers, picture files, the mouse pointer, showing and unloading windows, and
// off-screen drawing surfaces. The program installs the Qt implementation; tests install the
// scripted one; without either, a headless implementation answers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "common/ProgramExport.h"

namespace brisvel::ui {

class Form;
class Menu;

// Buttons and icon of a message box, and the button pressed, numbered as the system numbers them.
enum MsgBoxButtons : int32_t {
    vbOKOnly = 0,
    vbOKCancel = 1,
    vbAbortRetryIgnore = 2,
    vbYesNoCancel = 3,
    vbYesNo = 4,
    vbRetryCancel = 5,
};
enum MsgBoxIcon : int32_t {
    vbNoIcon = 0,
    vbCritical = 16,
    vbQuestion = 32,
    vbExclamation = 48,
    vbInformation = 64,
};
enum MsgBoxResult : int32_t {
    vbOK = 1,
    vbCancel = 2,
    vbAbort = 3,
    vbRetry = 4,
    vbIgnore = 5,
    vbYes = 6,
    vbNo = 7,
};
// The button a message box answers with when nobody can press one: its first button.
BRISVEL_PROGRAM_EXPORT MsgBoxResult DefaultAnswer(MsgBoxButtons Buttons);
// The captions of the buttons of a message box, in order ("OK", "Cancel", ...).
BRISVEL_PROGRAM_EXPORT std::vector<std::string> ButtonCaptions(MsgBoxButtons Buttons);
// "OK", "Cancel", "Abort", "Retry", "Ignore", "Yes", "No".
BRISVEL_PROGRAM_EXPORT std::string ResultCaption(MsgBoxResult result);

enum MousePointerConstants : int32_t {
    vbDefault = 0,
    vbArrow = 1,
    vbHourglass = 11,
    vbArrowHourglass = 13,
};

// A colour as the system stores it: 0x00BBGGRR (red in the lowest byte).
using Color = uint32_t;
constexpr Color RGB(uint32_t red, uint32_t green, uint32_t blue) {
    return (red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16);
}

struct Font {
    std::string Name = "MS Sans Serif";
    double Size = 8;  // points
    bool Bold = false;
};

// An image in memory: Width x Height pixels, row by row from the top, each 0x00BBGGRR; Alpha,
// when not empty, holds each pixel's opacity (0 transparent, 255 opaque).
struct Picture {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<Color> Pixels;
    std::vector<uint8_t> Alpha;

    Color At(int32_t x, int32_t y) const { return Pixels[static_cast<size_t>(y) * Width + x]; }
};

// An off-screen image of a fixed pixel size; (0, 0) is the top-left corner, y grows downwards.
// Drawing outside the image is clipped.
class DrawingSurface {
  public:
    virtual ~DrawingSurface() = default;

    virtual int32_t Width() const = 0;
    virtual int32_t Height() const = 0;
    virtual void Fill(Color color) = 0;
    // A straight line from (x1, y1) towards (x2, y2); the end point itself is not drawn.
    virtual void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Color color) = 0;
    virtual void PSet(int32_t x, int32_t y, Color color) = 0;
    virtual Color Point(int32_t x, int32_t y) const = 0;
    // One line of text with its top-left corner at (x, y).
    virtual void Print(int32_t x, int32_t y, const std::string& text, const Font& font,
                       Color color) = 0;
    // Writes the whole image as a Windows bitmap file; raises error 75 when it cannot.
    virtual void SaveBMP(const std::string& path) const = 0;
    virtual Picture ToPicture() const = 0;
};

class BRISVEL_PROGRAM_EXPORT UiServices {
  public:
    using TimerId = int64_t;

    virtual ~UiServices() = default;

    // Processes the window events that are pending, then returns.
    virtual void DoEvents() = 0;
    // As DoEvents, but when nothing is pending waits up to maxWaitMs for something to happen
    // (a timer, a click); for loops that wait for the user without spinning.
    virtual void WaitEvents(int32_t maxWaitMs) = 0;
    // A modal message box; returns the button pressed.
    virtual MsgBoxResult MsgBox(const std::string& Prompt, MsgBoxButtons Buttons = vbOKOnly,
                                MsgBoxIcon Icon = vbNoIcon, const std::string& Title = "") = 0;
    // Calls onTick every intervalMs while the program processes window events.
    virtual TimerId StartTimer(int32_t intervalMs, std::function<void()> onTick) = 0;
    // Stops a timer; an unknown id is ignored.
    virtual void StopTimer(TimerId id) = 0;
    // The image of a picture file; nullptr when the file cannot be read as a picture.
    virtual std::shared_ptr<const Picture> LoadPicture(const std::string& path) = 0;
    // The image of the bytes of a picture file (a picture stored inside another file); nullptr
    // when they are no picture these services read. These read Windows bitmaps only; the Qt
    // services read every format Qt reads (PNG among them).
    virtual std::shared_ptr<const Picture> DecodePicture(const std::vector<uint8_t>& bytes);
    virtual MousePointerConstants MousePointer() const = 0;
    virtual void MousePointer(MousePointerConstants pointer) = 0;
    // A form asks to be shown (modal: returns once it is hidden or unloaded), hidden, unloaded
    // (its view goes away; the form object stays) or repainted now.
    virtual void ShowForm(Form& form, bool modal) = 0;
    virtual void HideForm(Form& form) = 0;
    virtual void UnloadForm(Form& form) = 0;
    virtual void RefreshForm(Form& form) = 0;
    // Shows the pop-up menu of a form at the mouse position and returns once the user chose an
    // item (whose Click has run by then) or dismissed the menu.
    virtual void PopupMenu(Form& form, Menu& menu) = 0;
    // A new surface filled with white.
    virtual std::unique_ptr<DrawingSurface> CreateSurface(int32_t width, int32_t height) = 0;
};

// The services of the process: the installed ones, else the headless default.
UiServices& Ui();
// Installs services (the caller keeps them alive); nullptr returns to the headless default.
BRISVEL_PROGRAM_EXPORT void SetUiServices(UiServices* services);
BRISVEL_PROGRAM_EXPORT UiServices* InstalledUiServices();

// Installs services for a scope and puts the previous ones back at its end.
class ScopedUiServices {
  public:
    explicit ScopedUiServices(UiServices& services) : previous_(InstalledUiServices()) {
        SetUiServices(&services);
    }
    ~ScopedUiServices() { SetUiServices(previous_); }
    ScopedUiServices(const ScopedUiServices&) = delete;
    ScopedUiServices& operator=(const ScopedUiServices&) = delete;

  private:
    UiServices* previous_;
};

}  // namespace brisvel::ui
