// The run log: its file, its line format and the log window's list.
#include "sync/CLog.h"

#include "brisvel/Date.h"
#include "common/IgnoreErrors.h"
#include "files/cFileIO.h"
#include "platform/paths/Paths.h"
#include "sync/frmLog.h"

namespace brisvel {

CLog::CLog() : file_(std::make_unique<cFileIO>()), window_(std::make_unique<frmLog>()) {}

CLog::~CLog() {
    IgnoreErrors([&] { file_->CloseFile(); });
    IgnoreErrors([&] { window_->Unload(); });
}

void CLog::AppId(const std::string& value) {
    IgnoreErrors([&] {
        if (file_->IsOpen()) file_->CloseFile();
    });
    appId_ = value;
    // Both names come from outside (the command line, the device): each stays one folder level.
    // An empty device name joins to nothing, as the joined path would have it.
    std::string folder = platform::BrisvelHome() + "/" + platform::CleanPathComponent(appId_);
    if (!deviceName_.empty()) folder += "/" + platform::CleanPathComponent(deviceName_);
    logFileName_ = folder + "/" + platform::CleanPathComponent(appId_) + ".log";
}

void CLog::ShowLog(bool value) {
    showLog_ = value;
    IgnoreErrors([&] {
        if (value)
            window_->Show(false);
        else
            window_->Unload();
    });
}

void CLog::Clear() {
    IgnoreErrors([&] {
        if (file_->IsOpen()) file_->CloseFile();
        if (logFileName_.empty()) return;
        file_->FullFileName(logFileName_);
        file_->DeleteFile();
    });
}

void CLog::UpdateLog(const std::string& Value, bool bTimeStamp) {
    IgnoreErrors([&] {
        if (!file_->IsOpen()) {
            // The log's folder (the application's, then the device's) is made on the first line,
            // so that the first run with a device has its log too.
            if (logFileName_.empty()) return;
            platform::MakeFolders(logFileName_.substr(0, logFileName_.rfind('/')));
            // A fresh file each run: the last run's lines must not show after this run's first
            // line when this run ends before writing as much.
            file_->FullFileName(logFileName_);
            file_->DeleteFile();
            if (!file_->OpenFile(logFileName_, "RW")) return;
        }
        std::string line = bTimeStamp ? Date::Now().ToText() + "\t" + Value : Value;
        file_->PrintLine(line);
        if (!showLog_) return;
        ui::ListBox& list = window_->lstLog;
        list.AddItem(line);
        list.ListIndex(list.NewIndex());
        if (list.ListCount() == kWindowLines + 1) list.RemoveItem(0);
        list.Refresh();
    });
}

}  // namespace brisvel
