// cConduitList: the conduits registered in Brisvel.ini, read once (one parse of the file, under a
// shared lock) when the list is made. A conduit is created to ask it about itself only when a
// caller first wants one of the fields it answers (author, name, creator id, folder, version,
// icon), and then once; so a module that misbehaves harms only the runs that ask it. Other keys
// are read from the file on every request.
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
    // Why the last load stopped before the end of Brisvel.ini (it exists but could not be read);
    // empty after a whole load or when the file does not exist.
    const std::string& LoadError() const { return loadError_; }
    int16_t FindAppId(const std::string& sAppId) const;
    int16_t FindAppIdFromCreatorId(const std::string& sCreatorId) const;
    int16_t Count() const { return static_cast<int16_t>(conduits_.Count()); }
    // Index 0 is the empty entry; an index outside 0..Count raises error 9.
    std::string AppId(int16_t Index) const { return Record(Index).AppId; }
    std::string ApplicationName(int16_t Index) const { return Asked(Index).ApplicationName; }
    std::string Author(int16_t Index) const { return Asked(Index).Author; }
    std::string ClassId(int16_t Index) const { return Record(Index).ClassId; }
    std::string CreatorId(int16_t Index) const { return Asked(Index).CreatorId; }
    std::string Icon(int16_t Index) const { return Asked(Index).Icon; }
    std::string PPCInstall(int16_t Index) const;
    std::string PalmInstall(int16_t Index) const;
    std::string CePath(int16_t Index) const;
    std::string PCPath(int16_t Index) const;
    std::string Version(int16_t Index) const { return Asked(Index).Version; }
    bool ShowLogMsg(int16_t Index) const;
    std::string GetSettings(const std::string& Key, const std::string& Default) const;
    void SaveSettings(const std::string& Key, const std::string& Value);

  private:
    struct Entry {
        ConduitRecord record;
        bool asked = false;  // the conduit was asked (or could not be created)
    };

    void LoadConduits();
    void AskConduit(ConduitRecord& record) const;
    const ConduitRecord& Record(int16_t Index) const { return conduits_.Item(Index).record; }
    // The record with the conduit's own answers, asking it on the first call.
    const ConduitRecord& Asked(int16_t Index) const;
    std::string ReadKey(int16_t Index, const std::string& key, const std::string& fallback) const;

    std::string fileName_;
    std::string loadError_;
    mutable OneBasedList<Entry> conduits_;
};

}  // namespace brisvel
