// The conduit registrations in the registry store, and the notification of their changes.
#include "pdsync/PDConduitManager.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "brisvel/Error.h"

namespace brisvel::pdsync {

using namespace platform;

namespace {
// Looks up, adds, removes and lists conduit registrations in the registry store, and counts their
// changes. Except for Conduits, each operation first requires the installation mark. PDConduitInfo
// reads and writes a single registration, while the calls here check the input and turn a missing
// key into kErrNoSuchConduit. Registering or removing does not raise the "Changes" count; that
// takes a separate call of PDHotSyncNotify::Notify.
constexpr const char* kSource = "PDConduitManager";

std::string CreatorText(int32_t creator) {
    return "'" + PDUtility::CodeToText(creator) + "'";
}
}  // namespace

int32_t PDConduitManager::GetCreatorIDFromString(const std::string& creator) const {
    registry_.RequireInstalled(kSource);
    if (creator.size() != 4) return 0;
    // A byte above 0x7F fails whether char is signed or not: negative, it is below 0x20; unsigned,
    // it is above 0x7E.
    for (char c : creator)
        if (c < 0x20 || c > 0x7E) return 0;
    return PDUtility::TextToCode(creator);
}

std::shared_ptr<PDConduitInfo> PDConduitManager::GetConduitInfo(int32_t creator) const {
    registry_.RequireInstalled(kSource);
    auto info = std::make_shared<PDConduitInfo>();
    const int32_t st = info->Load(registry_.Store(), creator);
    if (st == ERROR_FILE_NOT_FOUND)
        Raise(kErrNoSuchConduit, kSource, "no conduit is registered for " + CreatorText(creator));
    HotSyncRegistry::Check(st, kSource, "read the registration for " + CreatorText(creator));
    return info;
}

void PDConduitManager::UnregisterConduit(int32_t creator) const {
    registry_.RequireInstalled(kSource);
    const int32_t st =
        registry_.Store().DeleteKey(kHotSyncRoot, HotSyncRegistry::ConduitKey(creator));
    if (st == ERROR_FILE_NOT_FOUND)
        Raise(kErrNoSuchConduit, kSource, "no conduit is registered for " + CreatorText(creator));
    HotSyncRegistry::Check(st, kSource, "remove the registration for " + CreatorText(creator));
}

void PDConduitManager::RegisterConduit(const PDConduitInfo& info) const {
    registry_.RequireInstalled(kSource);
    // 0 is what GetCreatorIDFromString gives for a text it does not accept, so such a result
    // cannot be registered.
    if (info.CreatorID() == 0) Raise(errInvalidCall, kSource, "a registration needs a creator id");
    info.Save(registry_.Store());
}

std::vector<PDConduitInfo> PDConduitManager::Conduits() const {
    std::vector<std::string> keys;
    const int32_t st = registry_.Store().SubKeys(kHotSyncRoot, kConduitsKey, keys);
    // No Conduits key means no registrations, which is the state Uninstall leaves.
    if (st == ERROR_FILE_NOT_FOUND) return {};
    HotSyncRegistry::Check(st, kSource, "list the registrations");
    std::vector<PDConduitInfo> conduits;
    for (const std::string& key : keys) {
        size_t used = 0;
        uint32_t creator = 0;
        try {
            // stoul throws invalid_argument or out_of_range, both logic_errors, and stops at the
            // first character that is not a hex digit: "12zz" gives 0x12 with used at 2, which the
            // length test below drops.
            creator = static_cast<uint32_t>(std::stoul(key, &used, 16));
        } catch (const std::logic_error&) {
            continue;  // a key of another program's making, not a registration
        }
        PDConduitInfo info;
        if (used == key.size() &&
            info.Load(registry_.Store(), static_cast<int32_t>(creator)) == ERROR_SUCCESS)
            conduits.push_back(info);
    }
    // Creator ids compare unsigned, so 0x80000000 comes after 0x7FFFFFFF and not before it as a
    // negative number.
    std::stable_sort(conduits.begin(), conduits.end(), [](const auto& a, const auto& b) {
        return a.Priority() != b.Priority()
                   ? a.Priority() < b.Priority()
                   : static_cast<uint32_t>(a.CreatorID()) < static_cast<uint32_t>(b.CreatorID());
    });
    return conduits;
}

void PDHotSyncNotify::Notify() const {
    registry_.RequireInstalled("PDHotSyncNotify");
    const RegistryStore& store = registry_.Store();
    RegValue value;
    uint32_t changes = 0;
    if (store.QueryValue(kHotSyncRoot, kHotSyncKey, "Changes", value) == ERROR_SUCCESS)
        RegDataDword(value.Data, changes);
    // With no value stored yet, changes is still 0 and the first call writes 1.
    HotSyncRegistry::Check(store.SetDword(kHotSyncRoot, kHotSyncKey, "Changes", changes + 1),
                           "PDHotSyncNotify", "record the change");
}

}  // namespace brisvel::pdsync
