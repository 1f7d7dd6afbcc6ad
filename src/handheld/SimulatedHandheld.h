// SimulatedHandheld: a handheld that answers DLP itself, over a folder that stands for its
// memory. Its databases are the PDB and PRC files of the folder; its user, clock and versions are
// in handheld.ini (HandheldSettings); the HotSync log it would show is appended to SyncLog.txt.
// A database opened or created is held in memory and reaches its file, whole and crash-safe,
// when it is closed (CloseDB, EndOfSync, or the handheld's destruction). A file that cannot be
// read is never replaced: opening it answers "can't open". Every request gets an answer, never
// a raise: one that does not parse gets "illegal request" (or "argument missing").
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "dlp/Dlp.h"
#include "dlp/DlpFunctions.h"
#include "handheld/HandheldDatabase.h"
#include "handheld/HandheldFolder.h"
#include "handheld/HandheldSettings.h"

namespace brisvel::handheld {

inline constexpr const char* kSyncLogFileName = "SyncLog.txt";

class SimulatedHandheld : public dlp::Peer {
  public:
    static constexpr size_t kMaxOpenDatabases = 12;
    // ReadDBList entries in one answer when the desktop asks for several.
    static constexpr size_t kListPage = 16;
    // The longest user name (bytes in the handheld's code page).
    static constexpr size_t kMaxUserName = 40;

    // Raises when the folder does not exist or its handheld.ini cannot be read.
    explicit SimulatedHandheld(std::string folder);
    // Closes every open database, saving its changes; a failure is passed over.
    ~SimulatedHandheld() override;
    SimulatedHandheld(const SimulatedHandheld&) = delete;
    SimulatedHandheld& operator=(const SimulatedHandheld&) = delete;

    dlp::Bytes Exchange(dlp::ByteView request) override;
    // The same without the byte form.
    dlp::Response Answer(const dlp::Request& request);

    // Makes the folder (and its parents) when missing and gives its handheld that user; other
    // settings are kept when the folder already holds a handheld.
    static void Prepare(const std::string& folder, const std::string& userName, uint32_t userId);

    const HandheldSettings& Settings() const { return settings_; }
    const std::string& Folder() const { return folder_.Path(); }
    // Why the last request failed with "can't open" or "system", for a person to read; empty
    // after one that did not.
    const std::string& LastError() const { return lastError_; }

  private:
    struct OpenDatabase {
        std::string name;                // the header's (UTF-8)
        std::string path, originalPath;  // originalPath: the file to remove after a rename
        HandheldDatabase db;
        uint8_t mode = 0;
        bool changed = false, isNew = false, modifiedDateSet = false;
        size_t cursor = 0;  // the next record the "next" reads look at
    };
    struct Listed {  // an entry of the handheld's database list
        std::string name, path;
        pdbformat::Header header;
        uint8_t handle = 0;  // when open
    };

    dlp::Response Dispatch(const dlp::Request& m);
    dlp::Response Failed(const dlp::Request& m, uint16_t code, const std::string& why);

    // System, user and sync calls (SimulatedHandheldSystem.cpp).
    dlp::Response ReadUserInfo(const dlp::Request& m);
    dlp::Response WriteUserInfo(const dlp::Request& m);
    dlp::Response ReadSysInfo(const dlp::Request& m);
    dlp::Response GetSysDateTime(const dlp::Request& m);
    dlp::Response SetSysDateTime(const dlp::Request& m);
    dlp::Response AddSyncLogEntry(const dlp::Request& m);
    dlp::Response OpenConduit(const dlp::Request& m);
    dlp::Response EndOfSync(const dlp::Request& m);
    dlp::Response ReadNetSyncInfo(const dlp::Request& m);
    dlp::Response WriteNetSyncInfo(const dlp::Request& m);
    dlp::DlpDate DeviceNow() const;
    uint32_t DeviceNowPalm() const;
    void SaveSettings();

    // Databases (SimulatedHandheldDatabases.cpp).
    dlp::Response ReadDBList(const dlp::Request& m);
    dlp::Response OpenDB(const dlp::Request& m);
    dlp::Response CreateDB(const dlp::Request& m);
    dlp::Response CloseDB(const dlp::Request& m);
    dlp::Response DeleteDB(const dlp::Request& m);
    dlp::Response FindDB(const dlp::Request& m);
    dlp::Response SetDBInfo(const dlp::Request& m);
    dlp::Response ReadOpenDBInfo(const dlp::Request& m);
    dlp::Response ReadBlock(const dlp::Request& m);
    dlp::Response WriteBlock(const dlp::Request& m);
    dlp::Response CleanUpDatabase(const dlp::Request& m);
    dlp::Response ResetSyncFlags(const dlp::Request& m);
    dlp::Response ResetRecordIndex(const dlp::Request& m);
    std::vector<Listed> Catalogue() const;
    dlp::DbInfo InfoOf(const Listed& entry, uint16_t index) const;
    dlp::FindDBAnswer FindAnswer(const Listed& entry, uint16_t index, uint8_t options);
    OpenDatabase& Handle(uint8_t handle);
    OpenDatabase& Writable(uint8_t handle);
    bool IsOpen(const std::string& name) const;
    bool Exists(const std::string& name) const;
    uint8_t NewHandle();
    // Saves a changed database to its file; raises (the database stays open) on failure.
    void Flush(OpenDatabase& open);
    // Closes every database; the first failure is raised after all were tried.
    void CloseAll();

    // Records and resources (SimulatedHandheldRecords.cpp).
    dlp::Response ReadRecord(const dlp::Request& m);
    dlp::Response WriteRecord(const dlp::Request& m);
    dlp::Response DeleteRecord(const dlp::Request& m);
    dlp::Response ReadNextModifiedRec(const dlp::Request& m);
    dlp::Response ReadNextInCategory(const dlp::Request& m);
    dlp::Response ReadRecordIDList(const dlp::Request& m);
    dlp::Response ReadResource(const dlp::Request& m);
    dlp::Response WriteResource(const dlp::Request& m);
    dlp::Response DeleteResource(const dlp::Request& m);
    dlp::Response RecordReply(uint8_t function, const HandheldRecord& r, size_t index,
                              uint16_t offset, uint16_t maxLength);
    OpenDatabase& RecordDb(uint8_t handle, bool write);
    OpenDatabase& ResourceDb(uint8_t handle, bool write);
    // The next record from the cursor that is modified (when asked) and in the category (when
    // one is given); "not found" after the last.
    dlp::Response NextRecord(uint8_t function, uint8_t handle, bool modifiedOnly, int category);

    HandheldFolder folder_;
    HandheldSettings settings_;
    std::map<uint8_t, OpenDatabase> open_;
    uint8_t lastHandle_ = 0;
    size_t findCursor_ = 0;       // FindDB by type and creator: where the next search goes on
    bool wroteSyncDate_ = false;  // WriteUserInfo set the last sync date in this session
    std::string lastError_;
    // During Exchange: where a record read puts its answer's byte form, made in one step.
    dlp::Bytes* answerBytes_ = nullptr;
};

}  // namespace brisvel::handheld
