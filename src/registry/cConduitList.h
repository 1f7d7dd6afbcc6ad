// cConduitList: the conduits registered in Brisvel.ini, read once when the list is made; each
// conduit is created once to ask it about itself. Other keys are read from the file on every
// request.
#pragma once

#include <cstdint>
#include <string>

#include "brisvel/OneBasedList.h"

namespace brisvel {

struct ConduitRecord {
    std::string AppId;
    std::string Author;
    std::string ApplicationName;
    std::string ClassId;
    std::string CreatorId;
    std::string Icon;
    std::string AppPath;
    std::string Version;
};

class cConduitList {
  public:
    // Loads <Brisvel home>/Brisvel.ini.
    cConduitList();

    const std::string& FileName() const { return fileName_; }
    int16_t FindAppId(const std::string& sAppId) const;
    int16_t FindAppIdFromCreatorId(const std::string& sCreatorId) const;
    int16_t Count() const { return static_cast<int16_t>(conduits_.Count()); }
    // Index 0 is the empty entry; an index outside 0..Count raises error 9.
    std::string AppId(int16_t Index) const { return Record(Index).AppId; }
    std::string ApplicationName(int16_t Index) const { return Record(Index).ApplicationName; }
    std::string Author(int16_t Index) const { return Record(Index).Author; }
    std::string ClassId(int16_t Index) const { return Record(Index).ClassId; }
    std::string CreatorId(int16_t Index) const { return Record(Index).CreatorId; }
    std::string Icon(int16_t Index) const { return Record(Index).Icon; }
    std::string PPCInstall(int16_t Index) const;
    std::string PalmInstall(int16_t Index) const;
    std::string CePath(int16_t Index) const;
    std::string PCPath(int16_t Index) const;
    std::string Version(int16_t Index) const { return Record(Index).Version; }
    bool ShowLogMsg(int16_t Index) const;
    std::string GetSettings(const std::string& Key, const std::string& Default) const;
    void SaveSettings(const std::string& Key, const std::string& Value);

  private:
    void LoadConduits();
    void ReadSectionNames();
    void AskConduit(ConduitRecord& record);
    const ConduitRecord& Record(int16_t Index) const { return conduits_.Item(Index); }
    std::string ReadKey(int16_t Index, const std::string& key, const std::string& fallback) const;

    std::string fileName_;
    OneBasedList<ConduitRecord> conduits_;
};

}  // namespace brisvel
