// The process-wide UI services and the message-box helpers every implementation shares.
#include "platform/ui/UiServices.h"

#include "platform/ui/HeadlessUi.h"
#include "platform/ui/PixelSurface.h"

namespace brisvel::ui {

namespace {
UiServices* installed = nullptr;

// Never destroyed: forms held by process-wide objects may still ask for it at exit.
UiServices& Headless() {
    static UiServices* headless = new HeadlessUi;
    return *headless;
}
}  // namespace

std::shared_ptr<const Picture> UiServices::DecodePicture(const std::vector<uint8_t>& bytes) {
    auto picture = std::make_shared<Picture>();
    if (!DecodeBMP(bytes, *picture)) return nullptr;
    return picture;
}

UiServices& Ui() {
    return installed != nullptr ? *installed : Headless();
}

void SetUiServices(UiServices* services) {
    installed = services;
}

UiServices* InstalledUiServices() {
    return installed;
}

MsgBoxResult DefaultAnswer(MsgBoxButtons Buttons) {
    switch (Buttons) {
        case vbAbortRetryIgnore:
            return vbAbort;
        case vbYesNoCancel:
        case vbYesNo:
            return vbYes;
        case vbRetryCancel:
            return vbRetry;
        case vbOKOnly:
        case vbOKCancel:
        default:
            return vbOK;
    }
}

std::vector<std::string> ButtonCaptions(MsgBoxButtons Buttons) {
    switch (Buttons) {
        case vbOKCancel:
            return {"OK", "Cancel"};
        case vbAbortRetryIgnore:
            return {"Abort", "Retry", "Ignore"};
        case vbYesNoCancel:
            return {"Yes", "No", "Cancel"};
        case vbYesNo:
            return {"Yes", "No"};
        case vbRetryCancel:
            return {"Retry", "Cancel"};
        case vbOKOnly:
        default:
            return {"OK"};
    }
}

std::string ResultCaption(MsgBoxResult result) {
    switch (result) {
        case vbOK:
            return "OK";
        case vbCancel:
            return "Cancel";
        case vbAbort:
            return "Abort";
        case vbRetry:
            return "Retry";
        case vbIgnore:
            return "Ignore";
        case vbYes:
            return "Yes";
        case vbNo:
            return "No";
    }
    return "";
}

}  // namespace brisvel::ui
