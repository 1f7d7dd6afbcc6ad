// Loading Brisvel.ini into the conduit list, and the lookups over it.
#include "registry/cConduitList.h"

#include <exception>

#include "brisvel/Enums.h"
#include "brisvel/Error.h"
#include "brisvel/ISyncNotify.h"
#include "common/Text.h"
#include "files/cFileIO.h"
#include "platform/com/CreateObject.h"
#include "platform/paths/Paths.h"
#include "registry/SettingsStore.h"

namespace brisvel {
namespace {

constexpr const char* kProgramSection = "Brisvel";

// Asks one thing of a conduit; a failing query leaves its field empty.
std::string Ask(ISyncNotify& conduit, eConduitType what) {
    try {
        return conduit.GetConduitInfo(what);
    } catch (const std::exception&) {
        return {};
    }
}

bool HasSeparator(const std::string& text) {
    return text.find('\\') != std::string::npos || text.find('/') != std::string::npos;
}

}  // namespace

cConduitList::cConduitList() {
    LoadConduits();
}

void cConduitList::LoadConduits() {
    fileName_ = platform::BrisvelHome() + "/Brisvel.ini";
    conduits_.Clear();
    try {
        ReadSectionNames();
        for (ConduitRecord& record : conduits_) AskConduit(record);
    } catch (const std::exception&) {
        // The loader reports nothing; what was read so far stays.
    }
}

void cConduitList::ReadSectionNames() {
    cFileIO file;
    if (!file.OpenFile(fileName_, "R")) return;
    while (!file.IsEOF()) {
        std::string line;
        file.InputLine(line);
        if (line.empty() || line[0] != '[') continue;
        size_t close = line.find(']', 1);
        if (close == std::string::npos) continue;
        std::string name = line.substr(1, close - 1);
        if (EqualsNoCase(name, "general") || EqualsNoCase(name, kProgramSection)) continue;
        ConduitRecord record;
        record.AppId = name;
        conduits_.Add(record);
    }
    file.CloseFile();
}

void cConduitList::AskConduit(ConduitRecord& record) {
    std::string classId = SettingsStore::Read(fileName_, record.AppId, "ClassID", "");
    if (classId.empty()) return;
    std::shared_ptr<ISyncNotify> conduit;
    try {
        conduit = std::dynamic_pointer_cast<ISyncNotify>(platform::CreateObject(classId));
    } catch (const std::exception&) {
    }
    if (!conduit) {
        record.ApplicationName = "No Longer Compatible";
        record.ClassId = classId;
        return;
    }
    record.Author = Ask(*conduit, ctAuthor);
    record.ApplicationName = Ask(*conduit, ctApplicationName);
    record.ClassId = classId;
    record.CreatorId = Ask(*conduit, ctCreatorID);
    record.AppPath = Ask(*conduit, ctAppPath);
    record.Version = Ask(*conduit, ctVersion);
    std::string icon = Ask(*conduit, ctIcon);
    // A bare file name is an icon in the conduit's own folder.
    if (!icon.empty() && !HasSeparator(icon))
        icon = platform::BrisvelHome() + "/" + record.AppId + "/" + icon;
    record.Icon = icon;
}

int16_t cConduitList::FindAppId(const std::string& sAppId) const {
    for (int16_t i = 1; i <= Count(); ++i)
        if (EqualsNoCase(Record(i).AppId, sAppId)) return i;
    return 0;
}

int16_t cConduitList::FindAppIdFromCreatorId(const std::string& sCreatorId) const {
    for (int16_t i = 1; i <= Count(); ++i)
        if (EqualsNoCase(Record(i).CreatorId, sCreatorId)) return i;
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
    const std::string& appPath = Record(Index).AppPath;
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
