// SimulatedHandheld: the database list, opening, creating, closing and deleting databases, their
// information and their AppInfo and SortInfo blocks. Handles are handed out in turn (1, 2, 3 ...
// skipping those in use), as the handheld does; a database is open under one handle at a time.
#include <algorithm>
#include <filesystem>
#include <optional>

#include "brisvel/Error.h"
#include "handheld/HandheldWire.h"
#include "handheld/SimulatedHandheld.h"

namespace brisvel::handheld {
namespace {

constexpr uint16_t kDbOpen = 0x8000;  // in the attributes a listing shows of an open database
constexpr uint8_t kMiscRamBased = 0x40;

void CheckCard(uint8_t card) {
    if (card != 0) Refuse(dlp::kErrNotFound);  // the handheld has one card
}

void CheckName(const std::string& wireName) {
    if (wireName.empty() || wireName.size() > size_t(pdbformat::kMaxNameLength))
        Refuse(dlp::kErrParameter);
}

}  // namespace

SimulatedHandheld::OpenDatabase& SimulatedHandheld::Handle(uint8_t handle) {
    auto it = open_.find(handle);
    if (it == open_.end()) Refuse(dlp::kErrParameter);
    return it->second;
}

SimulatedHandheld::OpenDatabase& SimulatedHandheld::Writable(uint8_t handle) {
    OpenDatabase& o = Handle(handle);
    if (!(o.mode & dlp::kOpenWrite)) Refuse(dlp::kErrReadOnly);
    return o;
}

bool SimulatedHandheld::IsOpen(const std::string& name) const {
    return std::any_of(open_.begin(), open_.end(), [&](auto& o) { return o.second.name == name; });
}

// A file of the name counts even when it cannot be read (it is never replaced), unless it is
// the old file of an open database that was renamed.
bool SimulatedHandheld::Exists(const std::string& name) const {
    if (IsOpen(name)) return true;
    for (const FolderEntry& e : folder_.Scan()) {
        const bool renamed = std::any_of(open_.begin(), open_.end(),
                                         [&](auto& o) { return o.second.originalPath == e.path; });
        if (e.name == name && !renamed) return true;
    }
    return false;
}

uint8_t SimulatedHandheld::NewHandle() {
    for (int k = 0; k < 255; ++k) {
        lastHandle_ = static_cast<uint8_t>(lastHandle_ % 255 + 1);
        if (!open_.count(lastHandle_)) return lastHandle_;
    }
    Refuse(dlp::kErrTooManyOpen);
}

std::vector<SimulatedHandheld::Listed> SimulatedHandheld::Catalogue() const {
    std::vector<Listed> list;
    for (FolderEntry& e : folder_.Scan())
        if (e.headerRead) list.push_back({e.name, e.path, e.header, 0});
    for (const auto& [handle, open] : open_) {
        const OpenDatabase& o = open;
        const Listed entry{o.name, o.path, o.db.header, handle};
        auto it = std::find_if(list.begin(), list.end(), [&](const Listed& l) {
            return l.path == o.path || l.path == o.originalPath;
        });
        if (it != list.end())
            *it = entry;
        else
            list.push_back(entry);
    }
    std::stable_sort(list.begin(), list.end(),
                     [](const Listed& a, const Listed& b) { return a.name < b.name; });
    return list;
}

dlp::DbInfo SimulatedHandheld::InfoOf(const Listed& l, uint16_t index) const {
    const pdbformat::Header& h = l.header;
    dlp::DbInfo info;
    info.miscFlags = kMiscRamBased;
    info.attributes = static_cast<uint16_t>((h.attributes & ~kDbOpen) | (l.handle ? kDbOpen : 0));
    info.type = FourCharCode(h.type);
    info.creator = FourCharCode(h.creator);
    info.version = h.version;
    info.modNumber = h.modificationNumber;
    info.created = PalmToDlp(h.creationDate);
    info.modified = PalmToDlp(h.modificationDate);
    info.backedUp = PalmToDlp(h.backupDate);
    info.index = index;
    info.name = ToWire(l.name);
    return info;
}

dlp::Response SimulatedHandheld::ReadDBList(const dlp::Request& m) {
    const auto r = Args<dlp::ReadDBListRequest>(m);
    CheckCard(r.card);
    if (!(r.flags & dlp::kListRam)) Refuse(dlp::kErrNotFound);  // nothing is in ROM
    const std::vector<Listed> list = Catalogue();
    if (r.start >= list.size()) Refuse(dlp::kErrNotFound);
    const size_t page = (r.flags & dlp::kListMultiple) ? kListPage : 1;
    const size_t end = std::min(list.size(), size_t{r.start} + page);
    dlp::DbList a;
    for (size_t i = r.start; i < end; ++i)
        a.entries.push_back(InfoOf(list[i], static_cast<uint16_t>(i)));
    a.lastIndex = static_cast<uint16_t>(end - 1);
    a.flags = end < list.size() ? 0x80 : 0;
    return dlp::ToResponse(m.function, a);
}

dlp::Response SimulatedHandheld::OpenDB(const dlp::Request& m) {
    const auto r = Args<dlp::OpenDBRequest>(m);
    CheckCard(r.card);
    const std::string name = FromWire(r.name);
    if (IsOpen(name)) Refuse(dlp::kErrDatabaseOpen);
    const std::optional<FolderEntry> entry = folder_.Find(name);
    if (!entry) Refuse(dlp::kErrNotFound);
    if (open_.size() >= kMaxOpenDatabases) Refuse(dlp::kErrTooManyOpen);
    // Changes that could not be saved are not taken in the first place.
    if ((r.mode & dlp::kOpenWrite) && !HandheldFolder::IsWritable(entry->path))
        Refuse(dlp::kErrReadOnly);
    OpenDatabase o;
    o.name = name;
    o.path = o.originalPath = entry->path;
    o.mode = r.mode;
    std::string error = entry->path + ": shorter than a database header";
    if (!entry->headerRead || !LoadHandheldDatabase(entry->path, o.db, error)) {
        lastError_ = "OpenDB: " + error;
        Refuse(dlp::kErrCantOpen);
    }
    // Ids a handheld would never hold are mended for good, so that they stay what they are from
    // this sync to the next.
    if (o.db.RepairIds()) o.changed = true;
    const uint8_t handle = NewHandle();
    open_.emplace(handle, std::move(o));
    return dlp::ToResponse(m.function, dlp::HandleArg{handle});
}

// A new database is marked for backup, as the handheld marks every database it creates.
dlp::Response SimulatedHandheld::CreateDB(const dlp::Request& m) {
    const auto r = Args<dlp::CreateDBRequest>(m);
    CheckCard(r.card);
    CheckName(r.name);
    const std::string name = FromWire(r.name);
    if (Exists(name)) Refuse(dlp::kErrAlreadyExists);
    if (open_.size() >= kMaxOpenDatabases) Refuse(dlp::kErrTooManyOpen);
    OpenDatabase o;
    o.name = name;
    o.mode = dlp::kOpenRead | dlp::kOpenWrite;
    o.changed = o.isNew = true;
    pdbformat::Header& h = o.db.header;
    h.name = name;
    h.attributes = static_cast<uint16_t>((r.flags & ~kDbOpen) | dlp::kDbBackup);
    h.version = r.version;
    h.creationDate = h.modificationDate = DeviceNowPalm();
    h.type = FourCharText(r.type);
    h.creator = FourCharText(r.creator);
    o.path = folder_.NewPath(name, o.db.IsResource());
    const uint8_t handle = NewHandle();
    open_.emplace(handle, std::move(o));
    return dlp::ToResponse(m.function, dlp::HandleArg{handle});
}

void SimulatedHandheld::Flush(OpenDatabase& o) {
    if (!o.changed) return;
    HandheldDatabase& db = o.db;
    db.header.name = o.name;
    db.header.modificationNumber++;
    if (!o.modifiedDateSet) db.header.modificationDate = DeviceNowPalm();
    SaveHandheldDatabase(o.path, db);
    if (!o.originalPath.empty() && o.originalPath != o.path) {
        std::error_code ec;
        std::filesystem::remove(o.originalPath, ec);  // the renamed database's old file
    }
    o.originalPath = o.path;
    o.changed = o.isNew = o.modifiedDateSet = false;
}

void SimulatedHandheld::CloseAll() {
    std::optional<Error> failure;
    for (auto it = open_.begin(); it != open_.end();) {
        try {
            Flush(it->second);
            it = open_.erase(it);
        } catch (const Error& e) {  // the database stays open; the others are still closed
            if (!failure) failure = e;
            ++it;
        }
    }
    if (failure) throw *failure;
}

dlp::Response SimulatedHandheld::CloseDB(const dlp::Request& m) {
    const auto r = Args<dlp::CloseDBRequest>(m);
    if (r.all) {
        CloseAll();
    } else {
        Flush(Handle(r.handle));
        open_.erase(r.handle);
    }
    return dlp::EmptyResponse(m.function);
}

dlp::Response SimulatedHandheld::DeleteDB(const dlp::Request& m) {
    const auto r = Args<dlp::DeleteDBRequest>(m);
    CheckCard(r.card);
    const std::string name = FromWire(r.name);
    if (IsOpen(name)) Refuse(dlp::kErrDatabaseOpen);
    const std::optional<FolderEntry> entry = folder_.Find(name);
    if (!entry) Refuse(dlp::kErrNotFound);
    std::error_code ec;
    if (!std::filesystem::remove(entry->path, ec) && ec)
        RaiseErrno("SimulatedHandheld", "Cannot delete", entry->path, ec.value());
    return dlp::EmptyResponse(m.function);
}

}  // namespace brisvel::handheld
