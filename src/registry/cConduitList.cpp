// Loading Brisvel.ini into the conduit list, the conduits' own answers asked on first need, and
// the lookups over them.
#include "registry/cConduitList.h"

#include <optional>

#include "brisvel/Enums.h"
#include "brisvel/ISyncNotify.h"
#include "common/IgnoreErrors.h"
#include "common/Text.h"
#include "files/IniFile.h"
#include "platform/com/ComponentCall.h"
#include "platform/com/CreateObject.h"
#include "platform/paths/Paths.h"
#include "registry/SettingsStore.h"

namespace brisvel {
namespace {

constexpr const char* kProgramSection = "Brisvel";
constexpr int32_t kMostConduits = INT16_MAX;  // indexes are signed 16-bit numbers

// Asks one thing of a conduit; a failing query, whatever it throws, leaves its field empty.
std::string Ask(ISyncNotify& conduit, const std::string& classId, eConduitType what) {
    std::string answer;
    IgnoreErrors([&] {
        answer = platform::CallComponent([&] { return conduit.GetConduitInfo(what); }, classId,
                                         platform::kConduitNotAnError);
    });
    return answer;
}

// The conduit of the class; nullptr when it cannot be created or is not a conduit.
std::shared_ptr<ISyncNotify> Create(const std::string& classId) {
    std::shared_ptr<ISyncNotify> conduit;
    IgnoreErrors(
        [&] { conduit = std::dynamic_pointer_cast<ISyncNotify>(platform::CreateObject(classId)); });
    return conduit;
}

bool HasSeparator(const std::string& text) {
    return text.find('\\') != std::string::npos || text.find('/') != std::string::npos;
}

}  // namespace

cConduitList::cConduitList() {
    LoadConduits();
}

// One reading of the file: the section names in order, and each one's ClassID from the same
// text. No conduit is created here.
void cConduitList::LoadConduits() {
    fileName_ = platform::BrisvelHome() + "/Brisvel.ini";
    conduits_.Clear();
    loadError_.clear();
    try {
        std::optional<IniFile::Document> ini = IniFile::Read(fileName_);
        if (!ini) return;
        for (size_t i = 0; i < ini->LineCount() && conduits_.Count() < kMostConduits; ++i) {
            const std::string& line = ini->LineText(i);
            if (line.empty() || line[0] != '[') continue;
            size_t close = line.find(']', 1);
            if (close == std::string::npos) continue;
            std::string name = line.substr(1, close - 1);
            if (EqualsNoCase(name, "general") || EqualsNoCase(name, kProgramSection)) continue;
            Entry entry;
            entry.record.AppId = name;
            entry.record.ClassId = IniFile::ProfileValue(*ini, name, "ClassID", "");
            conduits_.Add(std::move(entry));
        }
    } catch (const std::exception& e) {
        // The loader raises nothing; what was read so far stays, and why it stopped is kept so
        // that a run can tell an unreadable file from a conduit that is not in it.
        loadError_ = e.what();
    }
}

const ConduitRecord& cConduitList::Asked(int16_t Index) const {
    Entry& entry = conduits_.Item(Index);
    if (!entry.asked && Index > 0) {
        entry.asked = true;
        AskConduit(entry.record);
    }
    return entry.record;
}

void cConduitList::AskConduit(ConduitRecord& record) const {
    if (record.ClassId.empty()) return;
    std::shared_ptr<ISyncNotify> conduit = Create(record.ClassId);
    if (!conduit) {
        record.ApplicationName = "No Longer Compatible";
        return;
    }
    record.Author = Ask(*conduit, record.ClassId, ctAuthor);
    record.ApplicationName = Ask(*conduit, record.ClassId, ctApplicationName);
    record.CreatorId = Ask(*conduit, record.ClassId, ctCreatorID);
    record.AppPath = Ask(*conduit, record.ClassId, ctAppPath);
    record.Version = Ask(*conduit, record.ClassId, ctVersion);
    std::string icon = Ask(*conduit, record.ClassId, ctIcon);
    // A bare file name is an icon in the conduit's own folder.
    if (!icon.empty() && !HasSeparator(icon))
        icon = platform::BrisvelHome() + "/" + record.AppId + "/" + icon;
    record.Icon = icon;
}  // the conduit is released here, without SynchronizeClose

int16_t cConduitList::FindAppId(const std::string& sAppId) const {
    for (int32_t i = 1; i <= Count(); ++i)
        if (EqualsNoCase(Record(static_cast<int16_t>(i)).AppId, sAppId))
            return static_cast<int16_t>(i);
    return 0;
}

// Asks the conduits in order, only as far as the first that answers with the creator id.
int16_t cConduitList::FindAppIdFromCreatorId(const std::string& sCreatorId) const {
    for (int32_t i = 1; i <= Count(); ++i)
        if (EqualsNoCase(Asked(static_cast<int16_t>(i)).CreatorId, sCreatorId))
            return static_cast<int16_t>(i);
    return 0;
}

std::string cConduitList::ReadKey(int16_t Index, const std::string& key,
                                  const std::string& fallback) const {
    return SettingsStore::Read(fileName_, Record(Index).AppId, key, fallback);
}

std::string cConduitList::PPCInstall(int16_t Index) const {
    return ReadKey(Index, "PPCInstall", "");
}

std::string cConduitList::PalmInstall(int16_t Index) const {
    return ReadKey(Index, "PalmInstall", "");
}

std::string cConduitList::CePath(int16_t Index) const {
    return ReadKey(Index, "CePath", "");
}

std::string cConduitList::PCPath(int16_t Index) const {
    const std::string& appPath = Asked(Index).AppPath;
    return appPath.empty() ? ReadKey(Index, "PCPath", "") : appPath;
}

bool cConduitList::ShowLogMsg(int16_t Index) const {
    return ReadKey(Index, "ShowLog", "0") == "1";
}

std::string cConduitList::GetSettings(const std::string& Key, const std::string& Default) const {
    return SettingsStore::Read(fileName_, kProgramSection, Key, Default);
}

void cConduitList::SaveSettings(const std::string& Key, const std::string& Value) {
    SettingsStore::Write(fileName_, kProgramSection, Key, Value);
}

}  // namespace brisvel
