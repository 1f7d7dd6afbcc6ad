// The sync library a Palm conduit uses during a HotSync: the sync context and its information,
// the database query that opens, creates and deletes the handheld's databases, and the record
// adapter of an open database. In a conduit's process these objects turn each operation into a
// DLP request to the HotSync manager (PDLibraryPipe); tests install objects of their own.
//
// Failing operations raise brisvel::Error: the number is kErrBase + the DLP error code (or one
// of the numbers below) and the description names the operation and the reason.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "brisvel/Date.h"

namespace brisvel::pdsync {

using Bytes = std::vector<uint8_t>;

inline constexpr int32_t kErrBase = static_cast<int32_t>(0x80042000u);
inline constexpr int32_t kErrNoSuchConduit = static_cast<int32_t>(0x8004201Fu);
inline constexpr int32_t kErrNoLink = static_cast<int32_t>(0x80042100u);  // no HotSync running
inline constexpr int32_t kErrClosed =
    static_cast<int32_t>(0x80042101u);  // adapter's database closed

inline constexpr const char* kRecordAdapterClass = "PDDirect.PDRecordAdapter";

// The open database's information.
class PDDatabaseInfo {
  public:
    virtual ~PDDatabaseInfo() = default;
    virtual Date CreationDate() const = 0;
    virtual Date ModificationDate() const = 0;
    // The database's size value: the largest record the adapter expects to transfer.
    virtual int32_t Size() const = 0;
};

// One open database. Reads take the iteration position by reference (the adapter moves it) and
// give the record's id, category and attribute byte; once a read finds no record the end-of-file
// flag is set and the outputs are left alone (a read that finds one, and setting the iteration
// index, clear it). After a read, position points past the record read: it is the record's
// number from 1. Releasing the adapter closes the database.
class PDRecordAdapter {
  public:
    virtual ~PDRecordAdapter() = default;
    // The record at position (from 0); position then points past it.
    virtual Bytes ReadByIndex(int32_t& position, int32_t& id, int32_t& category,
                              int32_t& attributes) = 0;
    // The record with that id; position is set past it (its place from 0, plus one).
    virtual Bytes ReadById(int32_t& position, int32_t id, int32_t& category,
                           int32_t& attributes) = 0;
    // The record at the iteration index, which then moves on.
    virtual Bytes ReadNext(int32_t& position, int32_t& id, int32_t& category,
                           int32_t& attributes) = 0;
    // The next record marked dirty or deleted.
    virtual Bytes ReadNextModified(int32_t& position, int32_t& id, int32_t& category,
                                   int32_t& attributes) = 0;
    virtual bool EOF_() const = 0;
    // Writes a record; id 0 makes a new one, whose id comes back in id.
    virtual void Write(int32_t& id, int32_t category, int32_t attributes, const Bytes& data) = 0;
    virtual void Remove(int32_t id) = 0;
    // kind 0: every record; 1: those marked deleted. category 255: of every category.
    virtual void RemoveSet(int32_t kind, int32_t category) = 0;
    virtual Bytes ReadAppInfo() = 0;  // raises when the database has none
    virtual void WriteAppInfo(const Bytes& data) = 0;
    virtual Bytes ReadSortInfo() = 0;
    virtual void WriteSortInfo(const Bytes& data) = 0;
    virtual void ResetModifyFlags() = 0;
    virtual int32_t RecordCount() = 0;
    virtual int32_t IterationIndex() const = 0;
    virtual void IterationIndex(int32_t value) = 0;
    virtual int32_t InputBufferSize() const = 0;
    virtual void InputBufferSize(int32_t value) = 0;
    virtual std::shared_ptr<PDDatabaseInfo> DatabaseInfo() = 0;
};
using PDRecordAdapterPtr = std::shared_ptr<PDRecordAdapter>;

class PDDatabaseQuery {
  public:
    virtual ~PDDatabaseQuery() = default;
    virtual PDRecordAdapterPtr OpenRecordDatabase(const std::string& name,
                                                  const std::string& adapterClass,
                                                  int32_t mode) = 0;
    virtual PDRecordAdapterPtr CreateRecordDatabase(
        const std::string& name, const std::string& adapterClass, const std::string& creator,
        const std::string& type, int32_t mode, int32_t flags, int32_t card, int32_t version) = 0;
    virtual void RemoveDatabase(const std::string& name) = 0;
};

class PDSyncInfo {
  public:
    virtual ~PDSyncInfo() = default;
    virtual std::string UserName() const = 0;
    virtual int32_t CreatorId() const = 0;
    // The second code, passed on as the type of a database the conduit creates.
    virtual int32_t SecondCode() const = 0;
};

class PDSyncContext {
  public:
    virtual ~PDSyncContext() = default;
    // activity: -1 a text line, 20 conduit finished, 21 conduit failed.
    virtual void LogEntry(const std::string& text, int32_t activity, int32_t a, int32_t b) = 0;
    virtual std::shared_ptr<PDSyncInfo> SyncInformation() = 0;
    virtual Date DeviceDateTime() = 0;
};

// Makes the objects above. The conduit's process installs the one that talks to the HotSync
// manager; with none installed, every call raises kErrNoLink.
class PDLibrary {
  public:
    virtual ~PDLibrary() = default;
    virtual std::shared_ptr<PDSyncContext> NewSyncContext() = 0;
    virtual std::shared_ptr<PDDatabaseQuery> NewDatabaseQuery() = 0;

    static PDLibrary& Current();
    // Makes library (not owned) the current one; nullptr removes it.
    static void Install(PDLibrary* library);
};

// The utility object: a 32-bit code as four characters ("memo" for 0x6D656D6F).
class PDUtility {
  public:
    static std::string CodeToText(int32_t code, int32_t unused = -1);
    static int32_t TextToCode(const std::string& text);  // the first four bytes, 0-padded
};

}  // namespace brisvel::pdsync
