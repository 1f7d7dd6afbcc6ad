// The setup window: its controls and menus, the conduit grid with its icons, the menu states
// and the grid's events. The commands are in frmSetup_Commands.cpp.
#include "setup/frmSetup.h"

#include "brisvel/Enums.h"
#include "brisvel/ISyncNotify.h"
#include "brisvel/Utf8Text.h"
#include "common/IgnoreErrors.h"
#include "platform/com/ComponentCall.h"
#include "platform/com/CreateObject.h"
#include "registry/cConduitList.h"
#include "setup/IconPicture.h"
#include "setup/frmAbout.h"
#include "sync/RunState.h"

namespace brisvel {
namespace {

constexpr int32_t kFormWidth = 9600;
constexpr int32_t kFormHeight = 4800;
// RowIcon compares and cuts exactly four characters, so a prefix of another length needs both of
// its substr calls changed.
constexpr const char* kResourcePrefix = "RES:";

// The picture scaled to a square of side pixels; nullptr for none, or for one whose pixels do
// not fill its size.
std::shared_ptr<const ui::Picture> Scaled(const std::shared_ptr<const ui::Picture>& picture,
                                          int32_t side) {
    if (!picture || picture->Width <= 0 || picture->Height <= 0 || side <= 0) return nullptr;
    // The width is widened before the multiplication, so the product is formed in size_t and not
    // in 32-bit int.
    const size_t count = static_cast<size_t>(picture->Width) * picture->Height;
    // Alpha may be empty, but when present it needs one value for each pixel, as Pixels does; a 16
    // x 16 picture needs 256 of each. Scaling thus never starts from arrays shorter than the size
    // claims.
    if (picture->Pixels.size() != count ||
        (!picture->Alpha.empty() && picture->Alpha.size() != count))
        return nullptr;
    // A picture of the right size is handed back as the same shared object, without a copy.
    if (picture->Width == side && picture->Height == side) return picture;
    return std::make_shared<ui::Picture>(iconpicture::Scale(*picture, side, side));
}

}  // namespace

// Each submenu item gets the address of its parent menu, and the click handlers capture this, so
// both hold only as long as the form stays at its address. Items without a handler are submenu
// heads or the separator.
frmSetup::frmSetup()
    : ui::Form("frmSetup", "Brisvel Setup", kFormWidth, kFormHeight),
      Picture1(*this, "Picture1", {0, 0, ui::Grid::kDefaultRowHeight, ui::Grid::kDefaultRowHeight}),
      grdConduit(*this, "grdConduit", {0, 0, kFormWidth, kFormHeight}),
      mnuFile(*this, "mnuFile", "File"),
      mnuFileExit(*this, "mnuFileExit", "E&xit", &mnuFile, [this] { mnuFileExit_Click(); }),
      mnuTools(*this, "mnuTools", "Tools"),
      mnuToolsPPCGuest(*this, "mnuToolsPPCGuest", "ActiveSync Guest Mode Only", &mnuTools,
                       [this] { mnuToolsPPCGuest_Click(); }),
      mnuToolsEditIni(*this, "mnuToolsEditIni", "Edit Brisvel.ini", &mnuTools,
                      [this] { mnuToolsEditIni_Click(); }),
      mnuHelp(*this, "mnuHelp", "Help"),
      mnuHelpAbout(*this, "mnuHelpAbout", "About Brisvel", &mnuHelp,
                   [this] { mnuHelpAbout_Click(); }),
      mnuRightClick(*this, "mnuRightClick", "RightClick"),
      mnuRightClickProperties(*this, "mnuRightClickProperties", "Properties", &mnuRightClick,
                              [this] { mnuRightClickProperties_Click(); }),
      mnuRightClickConduit(*this, "mnuRightClickConduit", "Conduit Install/Uninstall",
                           &mnuRightClick),
      mnuRightClickConduitInstallAll(*this, "mnuRightClickConduitInstallAll", "Install All",
                                     &mnuRightClickConduit,
                                     [this] { mnuRightClickConduitInstallAll_Click(); }),
      mnuRightClickConduitInstallPPC(*this, "mnuRightClickConduitInstallPPC", "Install ActiveSync",
                                     &mnuRightClickConduit,
                                     [this] { mnuRightClickConduitInstallPPC_Click(); }),
      mnuRightClickConduitInstallPalm(*this, "mnuRightClickConduitInstallPalm", "Install HotSync",
                                      &mnuRightClickConduit,
                                      [this] { mnuRightClickConduitInstallPalm_Click(); }),
      mnuRightClickConduitSep1(*this, "mnuRightClickConduitSep1", "-", &mnuRightClickConduit),
      mnuRightClickConduitUnInstallAll(*this, "mnuRightClickConduitUnInstallAll", "Uninstall All",
                                       &mnuRightClickConduit,
                                       [this] { mnuRightClickConduitUnInstallAll_Click(); }),
      mnuRightClickConduitUninstallPPC(*this, "mnuRightClickConduitUninstallPPC",
                                       "Uninstall ActiveSync", &mnuRightClickConduit,
                                       [this] { mnuRightClickConduitUninstallPPC_Click(); }),
      mnuRightClickConduitUninstallPalm(*this, "mnuRightClickConduitUninstallPalm",
                                        "Uninstall HotSync", &mnuRightClickConduit,
                                        [this] { mnuRightClickConduitUninstallPalm_Click(); }),
      mnuRightClickApplicaiton(*this, "mnuRightClickApplicaiton", "Application Install",
                               &mnuRightClick),
      mnuRightClickApplicaitonPPC(*this, "mnuRightClickApplicaitonPPC", "Pocket PC Install",
                                  &mnuRightClickApplicaiton,
                                  [this] { mnuRightClickApplicaitonPPC_Click(); }),
      mnuRightClickApplicaitonPalm(*this, "mnuRightClickApplicaitonPalm", "Palm Install",
                                   &mnuRightClickApplicaiton,
                                   [this] { mnuRightClickApplicaitonPalm_Click(); }),
      mnuRightClickSync(*this, "mnuRightClickSync", "Sync", &mnuRightClick),
      mnuRightClickSyncPPC(*this, "mnuRightClickSyncPPC", "Pocket PC", &mnuRightClickSync,
                           [this] { mnuRightClickSyncPPC_Click(); }),
      mnuRightClickSyncPC(*this, "mnuRightClickSyncPC", "PC", &mnuRightClickSync,
                          [this] { mnuRightClickSyncPC_Click(); }),
      tmrIniWatch(*this, "tmrIniWatch", 1000, [this] { tmrIniWatch_Timer(); }) {
    // Picture1 is only a drawing canvas: RowIcon sizes it, draws into it and hands its picture to
    // a grid cell, so the user has no need to see it.
    Picture1.Visible(false);
    // This menu is opened by grdConduit_MouseUp through PopupMenu and is hidden otherwise.
    mnuRightClick.Visible(false);
}

frmSetup::~frmSetup() {
    // Done while the controls and menus still exist, since members are destroyed after the
    // destructor body.
    ReleaseView();
}

// Created on first use and then kept, so the menu setup and the grid's events work with the same
// object.
cActiveSync& frmSetup::ActiveSync() {
    if (!activeSync_) activeSync_ = std::make_unique<cActiveSync>();
    return *activeSync_;
}

// Keeping one object matters here: AskConduitForHotSync stores the conduit's name and creator in
// it, and later calls on HotSync() find them there.
cHotSync& frmSetup::HotSync() {
    if (!hotSync_) hotSync_ = std::make_unique<cHotSync>();
    return *hotSync_;
}

// Column 1 holds the AppId; column 0 is kept for the icon. The result follows the grid's current
// row, which RowIcon also moves.
std::string frmSetup::CurrentAppId() const {
    return grdConduit.TextMatrix(grdConduit.Row(), 1);
}

void frmSetup::Form_Load() {
    // The commands read the list the grid shows; a window loaded before Main made it reads it.
    if (!gConduitList()) gConduitList() = std::make_shared<cConduitList>();
    const char* headers[] = {"", "AppId", "Author", "Description", "Version"};
    // The first column is as wide as the heading row is high, which makes a square cell for the
    // icon. The description takes what the other text columns (1000 + 2000 + 1000) and a margin of
    // 100 leave: 5500 for a grid 9600 wide.
    const int32_t widths[] = {grdConduit.RowHeight(0), 1000, 2000, grdConduit.Width() - 4000 - 100,
                              1000};
    grdConduit.Cols(5);
    for (int32_t col = 0; col < 5; ++col) {
        grdConduit.TextMatrix(0, col, headers[col]);
        grdConduit.ColWidth(col, widths[col]);
    }
    // Leaves just the heading row, with the current row on it, before the conduits are added
    // below.
    grdConduit.Rows(1);
    grdConduit.Row(0);
    FillConduitGrid();
    SetActiveSyncMenus();
    SetHotSyncMenus();
}

// Rebuilds the rows below the heading from the conduit list. Each step has its own IgnoreErrors,
// so a conduit with a bad field or icon does not keep the following ones from being listed.
void frmSetup::FillConduitGrid() {
    // Goes from the last row upwards, because removing a row shifts those below it. It stops at
    // row 2; setting Rows to 1 afterwards takes away the last conduit row.
    for (int32_t row = grdConduit.Rows() - 1; row >= 2; --row)
        IgnoreErrors([&] { grdConduit.RemoveItem(row); });
    IgnoreErrors([&] { grdConduit.Rows(1); });
    // This local shared pointer keeps the list alive through the loop, even if gConduitList() is
    // given another one meanwhile.
    const std::shared_ptr<cConduitList> list = gConduitList();
    if (!list) return;
    // One extractor serves all rows: RowIcon gives it a new file name and calls HasIcon, which
    // sizes its tables afresh.
    cIconExtract extract;
    // The list counts from 1 and the heading takes row 0, so conduit 1 belongs in row 1 and i
    // serves both as list index and as the row given to RowIcon.
    for (int16_t i = 1; i <= list->Count(); ++i) {
        // The text starts with a tab to leave the first cell empty for the icon; the four fields
        // follow in the order of the headings.
        IgnoreErrors([&] {
            grdConduit.AddItem("\t" + list->AppId(i) + "\t" + list->Author(i) + "\t" +
                               list->ApplicationName(i) + "\t" + list->Version(i));
        });
        std::string icon;
        // Read apart from the row's text, so an error here leaves icon empty and the row is simply
        // shown without a picture.
        IgnoreErrors([&] { icon = list->Icon(i); });
        if (!icon.empty()) IgnoreErrors([&] { RowIcon(i, icon, extract); });
    }
}

// The row's icon: the first icon of a library for "RES:<path>", else a picture file, drawn on
// the canvas at the row's height and set as the picture of the row's first cell.
void frmSetup::RowIcon(int32_t row, const std::string& icon, cIconExtract& extract) {
    const int32_t side = grdConduit.RowHeight(row);
    // The canvas is made a square of the row's height because GetIconSmall produces a picture as
    // large as its box, and that picture goes into the cell.
    Picture1.Move({Picture1.Left(), Picture1.Top(), side, side});
    // A text shorter than four characters is no problem for substr(0, 4), which returns what there
    // is. Once the prefix matches, substr(4) is in range: "RES:tool.dll" gives "tool.dll", and
    // "RES:" alone gives an empty name.
    if (EqualsNoCase(icon.substr(0, 4), kResourcePrefix)) {
        extract.ExeName(icon.substr(4));
        // HasIcon has to come before GetIconSmall: it sizes the table that the index is checked
        // against, and without it index 0 raises a subscript error.
        if (!extract.HasIcon()) return;
        extract.GetIconSmall(0, Picture1);
    } else {
        // Row heights are in twips and pictures in pixels, hence the division. Scaled also gives
        // nullptr for a picture that could not be loaded, and the cell then stays without one.
        auto picture = Scaled(ui::Ui().LoadPicture(icon), side / ui::kTwipsPerPixel);
        if (!picture) return;
        Picture1.Picture(picture);
    }
    // CellPicture applies to the current cell, so row and column are selected first. The selection
    // is not put back: after a fill, the current row is the last one that got an icon.
    grdConduit.Row(row);
    grdConduit.Col(0);
    grdConduit.CellPicture(Picture1.Picture());
}

// Fits the ActiveSync items to whether ActiveSync is installed. Called when the form loads; which
// of the shown conduit items are enabled is decided later, for the clicked conduit, in
// grdConduit_MouseUp.
void frmSetup::SetActiveSyncMenus() {
    if (ActiveSync().IsInstalled()) {
        for (ui::Menu* item : {&mnuRightClickConduitInstallPPC, &mnuRightClickConduitUninstallPPC,
                               &mnuRightClickApplicaitonPPC, &mnuRightClickSyncPPC})
            item->Visible(true);
        mnuToolsPPCGuest.Enabled(true);
        // The check mark is taken from the guest mode ActiveSync() reports, and only when it is
        // installed.
        mnuToolsPPCGuest.Checked(ActiveSync().GuestMode());
        return;
    }
    // Hiding is not enough for these two: grdConduit_MouseUp derives Install All from the Enabled
    // state of the install item, so a hidden but enabled one would turn Install All on.
    for (ui::Menu* item : {&mnuRightClickConduitInstallPPC, &mnuRightClickConduitUninstallPPC}) {
        item->Visible(false);
        item->Enabled(false);
    }
    mnuRightClickApplicaitonPPC.Visible(false);
    mnuToolsPPCGuest.Enabled(false);
    mnuRightClickSyncPPC.Visible(false);
}

// Sets visibility only; with HotSync installed, grdConduit_MouseUp sets the enabled states once
// the conduit has answered.
void frmSetup::SetHotSyncMenus() {
    const bool installed = HotSync().IsInstalled();
    for (ui::Menu* item : {&mnuRightClickConduitInstallPalm, &mnuRightClickConduitUninstallPalm,
                           &mnuRightClickApplicaitonPalm})
        item->Visible(installed);
}

// Creates the current row's conduit, asks it for its application name and creator, and stores both
// in HotSync(). Call it before HotSync().IsConduitInstalled, as grdConduit_MouseUp does. False
// means that the conduit could not be created or did not answer, and HotSync() then keeps its
// earlier values.
bool frmSetup::AskConduitForHotSync() {
    // Outside IgnoreErrors, unlike the creation below, so an error from this lookup goes on to the
    // caller.
    const std::string classId = gConduitList()->ClassId(CurrentIndex());
    std::shared_ptr<ISyncNotify> conduit;
    IgnoreErrors(
        [&] { conduit = std::dynamic_pointer_cast<ISyncNotify>(platform::CreateObject(classId)); });
    // Covers two cases: the creation failed, or the object was created but does not implement
    // ISyncNotify, for which the cast gives nullptr.
    if (!conduit) return false;
    std::string name, creator;
    const bool answered = IgnoreErrors([&] {
        platform::CallComponent(
            [&] {
                // Both answers go into locals first. If the second call fails, the first is
                // dropped too, and HotSync() never holds the name of one conduit with the creator
                // of another.
                name = conduit->GetConduitInfo(ctApplicationName);
                creator = conduit->GetConduitInfo(ctCreatorID);
            },
            classId, platform::kConduitNotAnError);
    });
    if (!answered) return false;
    HotSync().ApplicationName(name);
    HotSync().CreatorId(creator);
    return true;
}  // the conduit is released here, without SynchronizeClose

void frmSetup::grdConduit_MouseUp(int16_t Button, int16_t, float, float) {
    if (Button != 2) return;
    // The item states are worked out for the current row before the menu opens, since they depend
    // on which conduit it shows.
    Command([this] {
        const std::string sAppId = CurrentAppId();
        // These two flags gate the application installs further down: each needs its flag and a
        // non-empty install entry in the list.
        bool activeSync = false, hotSync = false;
        if (ActiveSync().IsInstalled()) {
            const bool registered = ActiveSync().IsConduitInstalled(sAppId);
            // Install and Uninstall are opposites: a registered conduit can only be uninstalled,
            // an unregistered one only installed.
            mnuRightClickConduitInstallPPC.Enabled(!registered);
            mnuRightClickConduitUninstallPPC.Enabled(registered);
            activeSync = true;
        }
        if (HotSync().IsInstalled()) {
            if (AskConduitForHotSync()) {
                const bool registered = HotSync().IsConduitInstalled(sAppId);
                mnuRightClickConduitInstallPalm.Enabled(!registered);
                mnuRightClickConduitUninstallPalm.Enabled(registered);
                hotSync = true;
            } else {
                // A conduit that cannot be asked switches off the Pocket PC application install as
                // well, even though ActiveSync was found above.
                activeSync = false;
            }
        }
        const int16_t index = gConduitList()->FindAppId(sAppId);
        // The list is asked for the install entry only when the flag is set, because && stops at a
        // false left side.
        mnuRightClickApplicaitonPPC.Enabled(activeSync &&
                                            !gConduitList()->PPCInstall(index).empty());
        mnuRightClickApplicaitonPalm.Enabled(hotSync &&
                                             !gConduitList()->PalmInstall(index).empty());
        // Must follow the blocks above, as it reads the states they set. One possible install is
        // enough: with ActiveSync registered and HotSync not, Install All is enabled.
        mnuRightClickConduitInstallAll.Enabled(mnuRightClickConduitInstallPPC.Enabled() ||
                                               mnuRightClickConduitInstallPalm.Enabled());
    });
    PopupMenu(mnuRightClick);
}

void frmSetup::grdConduit_DblClick() {
    // Declared outside the lambda so that the message below can name the class; it stays empty
    // when the lookup itself failed.
    std::string classId;
    std::shared_ptr<ISyncNotify> conduit;
    // A failed lookup, a failed creation and an object without ISyncNotify all leave conduit null
    // and end in the same message.
    IgnoreErrors([&] {
        classId = gConduitList()->ClassId(CurrentIndex());
        conduit = std::dynamic_pointer_cast<ISyncNotify>(platform::CreateObject(classId));
    });
    if (!conduit) {
        ui::Ui().MsgBox("Unable to start the ActiveX Component " + classId +
                            ".  Make sure your DLL is registered correctly.",
                        ui::vbOKOnly, ui::vbNoIcon, "Brisvel");
        return;
    }
    // From here on the component exists, so an error while it configures itself is ignored and
    // does not bring up the message about registration.
    IgnoreErrors([&] {
        platform::CallComponent([&] { conduit->ConfigureConduit(); }, classId,
                                platform::kConduitNotAnError);
    });
}

void frmSetup::mnuRightClickProperties_Click() {
    // Properties acts on the grid's current row exactly as a double click does, so a change to
    // that handler changes both.
    grdConduit_DblClick();
}

void frmSetup::mnuFileExit_Click() {
    Unload();
}

void frmSetup::mnuHelpAbout_Click() {
    // The about box is made at the first use and kept, so choosing the item again shows the same
    // window and not a second one.
    if (!about_) about_ = std::make_shared<frmAbout>();
    about_->Show(false);
}

}  // namespace brisvel
