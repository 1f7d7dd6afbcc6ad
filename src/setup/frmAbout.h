// frmAbout: the about box. The program's name, version and legal texts, and a button that starts
// the system information tool registered for the desktop.
#pragma once

#include <cstdint>
#include <string>

#include "common/ProgramExport.h"
#include "platform/ui/Form.h"

namespace brisvel {

class BRISVEL_PROGRAM_EXPORT frmAbout : public ui::Form {
  public:
    frmAbout();
    ~frmAbout() override;

    void Form_Load() override;
    void cmdOK_Click();
    void cmdSysInfo_Click();

    // Starts the system information tool from its registry entries, or says it is unavailable.
    void StartSysInfo();
    // Reads the text value SubKeyRef of the key KeyName under the root KeyRoot (a registry root
    // handle) into KeyVal, without its terminating zero; false, with KeyVal empty, when the key
    // or the value cannot be read (or is longer than 1024 bytes). A 32-bit number is given as
    // its decimal digits; a value of another type reads as empty.
    bool GetKeyValue(int32_t KeyRoot, const std::string& KeyName, const std::string& SubKeyRef,
                     std::string& KeyVal);

    // The program's icon that picIcon shows: a picture of the program's resources, which the Qt
    // services read (other services show none).
    static constexpr const char* kIconPicture = ":/icons/brisvel-48.png";

    // Controls, in declaration order.
    ui::PictureBox picIcon;
    ui::CommandButton cmdOK;
    ui::CommandButton cmdSysInfo;
    ui::Label Line1;
    ui::Label lblDescription;
    ui::Label lblTitle;
    ui::Label lblVersion;
    ui::Label lblDisclaimer;
};

}  // namespace brisvel
