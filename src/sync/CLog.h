// CLog: the log of a sync run. Lines go to a log file per application and device (a fresh file
// each run) and, while ShowLog is set, to the log window, which keeps the newest 99 lines.
// The log never reports an error: a line it cannot write is dropped.
#pragma once

#include <memory>
#include <string>

namespace brisvel {

class cFileIO;
class frmLog;

class CLog {
  public:
    // The most lines the window holds before the oldest goes.
    static constexpr int32_t kWindowLines = 99;

    CLog();
    // Closes the log file and unloads the log window.
    ~CLog();
    CLog(const CLog&) = delete;
    CLog& operator=(const CLog&) = delete;

    const std::string& DeviceName() const { return deviceName_; }
    void DeviceName(const std::string& value) { deviceName_ = value; }
    const std::string& AppId() const { return appId_; }
    // Closes the log file if open and makes the file <home>/<AppId>/<DeviceName>/<AppId>.log,
    // from the device name set before.
    void AppId(const std::string& value);
    bool ShowLog() const { return showLog_; }
    // True shows the log window (not modal); false unloads it.
    void ShowLog(bool value);
    // Closes the log file and deletes it.
    void Clear();
    // Writes Value as one line (with bTimeStamp: the present date and time, a TAB, Value). The
    // file is opened by the first line, at its start, so each run replaces the last run's log.
    void UpdateLog(const std::string& Value, bool bTimeStamp = false);

    // The log file's path; empty until AppId is set.
    const std::string& LogFileName() const { return logFileName_; }
    frmLog& LogWindow() { return *window_; }

  private:
    std::string deviceName_;
    std::string appId_;
    std::string logFileName_;
    bool showLog_ = false;
    std::unique_ptr<cFileIO> file_;
    std::unique_ptr<frmLog> window_;
};

}  // namespace brisvel
