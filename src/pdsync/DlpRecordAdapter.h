// A record adapter over DLP: one database open on the handheld under a handle. Its iteration
// index is kept here (the number of the record read last, which it follows when a record is added
// or removed before it); the device keeps the cursor of the "next modified" reads. Releasing the
// adapter closes the database on the handheld.
#pragma once

#include <cstdint>
#include <string>

#include "dlp/Dlp.h"
#include "dlp/DlpFunctions.h"
#include "pdsync/PDDirect.h"

namespace brisvel::pdsync {

class DlpRecordAdapter final : public PDRecordAdapter {
  public:
    DlpRecordAdapter(dlp::Peer& peer, uint8_t handle, std::string name);
    ~DlpRecordAdapter() override;
    DlpRecordAdapter(const DlpRecordAdapter&) = delete;
    DlpRecordAdapter& operator=(const DlpRecordAdapter&) = delete;

    Bytes ReadByIndex(int32_t& position, int32_t& id, int32_t& category,
                      int32_t& attributes) override;
    Bytes ReadById(int32_t& position, int32_t id, int32_t& category, int32_t& attributes) override;
    Bytes ReadNext(int32_t& position, int32_t& id, int32_t& category, int32_t& attributes) override;
    Bytes ReadNextModified(int32_t& position, int32_t& id, int32_t& category,
                           int32_t& attributes) override;
    bool EOF_() const override { return eof_; }
    void Write(int32_t& id, int32_t category, int32_t attributes, const Bytes& data) override;
    void Remove(int32_t id) override;
    void RemoveSet(int32_t kind, int32_t category) override;
    Bytes ReadAppInfo() override;
    void WriteAppInfo(const Bytes& data) override;
    Bytes ReadSortInfo() override;
    void WriteSortInfo(const Bytes& data) override;
    void ResetModifyFlags() override;
    int32_t RecordCount() override;
    int32_t IterationIndex() const override { return iteration_; }
    void IterationIndex(int32_t value) override;
    int32_t InputBufferSize() const override { return inputBufferSize_; }
    void InputBufferSize(int32_t value) override { inputBufferSize_ = value; }
    std::shared_ptr<PDDatabaseInfo> DatabaseInfo() override;

  private:
    // Sends a record read; false (and the end-of-file flag) when the handheld has no such record.
    bool ReadRecord(const dlp::Request& request, dlp::Record& record, const char* what);
    Bytes Deliver(dlp::Record& record, int32_t& position, int32_t& id, int32_t& category,
                  int32_t& attributes);
    // The place (from 0) of the record with that id; -1 when the handheld has none. Writes and
    // removals use it to keep the iteration index on the record read last.
    int32_t PlaceOf(uint32_t id);
    Bytes ReadBlock(uint8_t function);
    void WriteBlock(uint8_t function, const Bytes& data);
    void OnHandle(uint8_t function);
    std::string Subject() const { return "'" + name_ + "'"; }

    dlp::Peer& peer_;
    uint8_t handle_;
    std::string name_;
    bool eof_ = false;
    int32_t iteration_ = 0;
    int32_t inputBufferSize_ = 0;
};

}  // namespace brisvel::pdsync
