// The sync library over DLP: its sync context, sync information and database query.
#include "pdsync/DlpLibrary.h"

#include <utility>

#include "brisvel/Error.h"
#include "dlp/DlpFunctions.h"
#include "pdsync/DlpRecordAdapter.h"

namespace brisvel::pdsync {
namespace {

// Answers the sync context from a stored SyncStart and turns database opening, creation and
// removal into DLP requests. DlpLibrary hands each context copies of the start data and log sink,
// while each query shares its peer by reference. Opening or creating checks its arguments, sends
// one request through CallOrRaise, and wraps the handle from the answer in a DlpRecordAdapter,
// which does the record work from then on.
constexpr const char* kSource = "PDDirect";

class StartInfo final : public PDSyncInfo {
  public:
    explicit StartInfo(const SyncStart& start) : start_(start) {}
    std::string UserName() const override { return start_.userName; }
    int32_t CreatorId() const override { return start_.creatorId; }
    int32_t SecondCode() const override { return start_.secondCode; }

  private:
    SyncStart start_;
};

class StartContext final : public PDSyncContext {
  public:
    StartContext(const SyncStart& start, DlpLibrary::LogSink log)
        : start_(start), log_(std::move(log)) {}
    void LogEntry(const std::string& text, int32_t activity, int32_t a, int32_t b) override {
        // An empty sink drops the entry; calling an empty std::function would throw
        // std::bad_function_call.
        if (log_) log_(LogMessage{text, activity, a, b});
    }
    std::shared_ptr<PDSyncInfo> SyncInformation() override {
        // The new object holds its own copy of the start data, so it stays valid after this
        // context is gone.
        return std::make_shared<StartInfo>(start_);
    }
    Date DeviceDateTime() override { return start_.deviceTime; }

  private:
    SyncStart start_;
    DlpLibrary::LogSink log_;
};

// Runs before a request is built, so a wrong class name leaves no database opened or created on
// the handheld.
void CheckAdapterClass(const std::string& adapterClass) {
    if (adapterClass != kRecordAdapterClass)
        Raise(errCantCreate, kSource,
              "no adapter class '" + adapterClass + "': the library offers " + kRecordAdapterClass);
}

// The range is checked before the cast, which would otherwise wrap: 0x180 would silently become
// 0x80.
uint8_t OpenModeByte(int32_t mode) {
    if (mode < 0 || mode > 0xFF)
        Raise(errInvalidCall, kSource, "open mode " + std::to_string(mode) + " is not a byte");
    return static_cast<uint8_t>(mode);
}

class DlpDatabaseQuery final : public PDDatabaseQuery {
  public:
    explicit DlpDatabaseQuery(dlp::Peer& peer) : peer_(peer) {}

    PDRecordAdapterPtr OpenRecordDatabase(const std::string& name, const std::string& adapterClass,
                                          int32_t mode) override {
        CheckAdapterClass(adapterClass);
        dlp::OpenDBRequest open;
        open.mode = OpenModeByte(mode);
        open.name = name;
        return Adapter(CallOrRaise(peer_, dlp::ToRequest(open), "'" + name + "'"), name);
    }

    PDRecordAdapterPtr CreateRecordDatabase(const std::string& name,
                                            const std::string& adapterClass,
                                            const std::string& creator, const std::string& type,
                                            int32_t mode, int32_t flags, int32_t card,
                                            int32_t version) override {
        CheckAdapterClass(adapterClass);
        // Called for its check alone: a mode outside 0 to 255 raises before the database is
        // created, and the value does not go into the request.
        OpenModeByte(mode);
        dlp::CreateDBRequest create;
        create.creator = static_cast<uint32_t>(PDUtility::TextToCode(creator));
        create.type = static_cast<uint32_t>(PDUtility::TextToCode(type));
        // Cards are counted from 1 here and from 0 on the handheld.
        create.card = static_cast<uint8_t>(card > 0 ? card - 1 : 0);
        create.flags = static_cast<uint16_t>(flags);
        create.version = static_cast<uint16_t>(version);
        create.name = name;
        return Adapter(CallOrRaise(peer_, dlp::ToRequest(create), "'" + name + "'"), name);
    }

    void RemoveDatabase(const std::string& name) override {
        dlp::DeleteDBRequest remove;
        remove.name = name;
        CallOrRaise(peer_, dlp::ToRequest(remove), "'" + name + "'");
    }

  private:
    // Both opening and creating are answered with a handle. The adapter takes it over and closes
    // it in its destructor, so nothing here closes it.
    PDRecordAdapterPtr Adapter(const dlp::Response& answer, const std::string& name) {
        dlp::HandleArg handle;
        dlp::FromResponse(answer, handle);
        return std::make_shared<DlpRecordAdapter>(peer_, handle.handle, name);
    }

    dlp::Peer& peer_;
};

}  // namespace

DlpLibrary::DlpLibrary(dlp::Peer& peer, SyncStart start, LogSink log)
    : peer_(peer), start_(std::move(start)), log_(std::move(log)) {}

std::shared_ptr<PDSyncContext> DlpLibrary::NewSyncContext() {
    return std::make_shared<StartContext>(start_, log_);
}

std::shared_ptr<PDDatabaseQuery> DlpLibrary::NewDatabaseQuery() {
    return std::make_shared<DlpDatabaseQuery>(peer_);
}

// Returns the answer only when its error is kErrNone, so callers can decode it without checking.
// Callers for which an error is an expected outcome, such as the adapter's record reads reaching
// the end, use the peer or dlp::Call directly. For a subject 'Memo', the description reads:
// function name, 'Memo', then the handheld's error name.
dlp::Response CallOrRaise(dlp::Peer& peer, const dlp::Request& request,
                          const std::string& subject) {
    dlp::Response answer = dlp::Call(peer, request);
    if (answer.error != dlp::kErrNone)
        Raise(kErrBase + answer.error, kSource,
              dlp::FunctionName(request.function) + " " + subject + ": the handheld answered " +
                  dlp::ErrorName(answer.error));
    return answer;
}

}  // namespace brisvel::pdsync
