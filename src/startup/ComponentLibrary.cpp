// The component server's sync library. The sync context answers from the manager's sync context
// and sends each log entry to the manager; the database query is the DLP one.
#include "startup/ComponentLibrary.h"

#include "brisvel/Error.h"

namespace brisvel::startup {
namespace {

using pdsync::SyncStart;

class StartInfo final : public pdsync::PDSyncInfo {
  public:
    explicit StartInfo(const SyncStart& start) : start_(start) {}
    std::string UserName() const override { return start_.userName; }
    int32_t CreatorId() const override { return start_.creatorId; }
    int32_t SecondCode() const override { return start_.secondCode; }

  private:
    SyncStart start_;
};

class StartContext final : public pdsync::PDSyncContext {
  public:
    StartContext(const SyncStart& start, const LogSink& log) : start_(start), log_(log) {}
    void LogEntry(const std::string& text, int32_t activity, int32_t a, int32_t b) override {
        log_({text, activity, a, b});
    }
    std::shared_ptr<pdsync::PDSyncInfo> SyncInformation() override {
        return std::make_shared<StartInfo>(start_);
    }
    Date DeviceDateTime() override { return start_.deviceTime; }

  private:
    SyncStart start_;
    LogSink log_;
};

// The handheld's databases over DLP. This build has no DLP database query yet: the handheld's
// databases are refused with a clear error (the conduit's run then fails and says why).
std::shared_ptr<pdsync::PDDatabaseQuery> NewDlpDatabaseQuery(dlp::Peer&, const SyncStart&) {
    Raise(pdsync::kErrNoLink, "PDDirect",
          "the handheld's databases cannot be reached: this build has no DLP database query");
}

class ComponentLibrary final : public pdsync::PDLibrary {
  public:
    ComponentLibrary(dlp::Peer& peer, SyncStart start, LogSink log)
        : peer_(peer), start_(std::move(start)), log_(std::move(log)) {}
    std::shared_ptr<pdsync::PDSyncContext> NewSyncContext() override {
        return std::make_shared<StartContext>(start_, log_);
    }
    std::shared_ptr<pdsync::PDDatabaseQuery> NewDatabaseQuery() override {
        return NewDlpDatabaseQuery(peer_, start_);
    }

  private:
    dlp::Peer& peer_;
    SyncStart start_;
    LogSink log_;
};

}  // namespace

std::unique_ptr<pdsync::PDLibrary> MakeComponentLibrary(dlp::Peer& peer, SyncStart start,
                                                        LogSink log) {
    return std::make_unique<ComponentLibrary>(peer, std::move(start), std::move(log));
}

}  // namespace brisvel::startup
