// The save of a PDBDatabasePC: the file is composed whole in memory (layout, unique ids, header),
// written to a new file beside the old one, flushed to the disk with its folder and renamed over
// the old one, so that a failure or a crash at any moment leaves either the old file or the new
// one. A file that exists but could not be read is never replaced.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "brisvel/Error.h"
#include "brisvel/PDBUtils.h"
#include "files/CheckedFile.h"
#include "files/cFilePPC.h"
#include "pdb/PDBDatabasePC.h"

namespace brisvel {

namespace {

constexpr const char* kSource = "PDBDatabasePC.CloseDatabase";
constexpr const char* kSavingSuffix = ".saving";

std::string SystemPath(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// Makes a rename inside the folder durable; a folder that cannot be opened is passed over.
void SyncFolder(const std::string& filePath) {
    const size_t cut = filePath.find_last_of('/');
    const std::string folder = cut == std::string::npos ? "." : filePath.substr(0, cut + 1);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

// Before a changed database is written, every record and block still in the file is brought
// into memory with one read of the whole file.
void PDBDatabasePC::LoadIntoMemory() {
    bool needed = appInfoOffset_ > 0 || sortInfoOffset_ > 0;
    for (int32_t i = 1; i <= slotCount_ && !needed; ++i) {
        const RecordSlot& s = slots_[static_cast<size_t>(i)];
        needed = !s.emptied && s.size != 0 && s.offset != 0;
    }
    if (!needed) return;

    IPCFile& file = File();
    if (!file.IsOpen() && !file.OpenFile(FileNameOfDatabase(), "R")) {
        const CheckedFile* checked = CheckedView(file);
        Raise(errFileNotFound, kSource,
              "the records of " + file.FullFileName() + " cannot be read back for the save" +
                  (checked && checked->LastErrno() != 0 ? ": " + checked->LastFailure() : ""));
    }
    if (file.FileSize() != fileSize_)
        Raise(errApplication, kSource, file.FullFileName() + " changed size since it was opened");
    std::vector<uint8_t> whole;
    if (fileSize_ > 0) file.ReadByteArray(whole, 0, static_cast<int32_t>(fileSize_));
    if (static_cast<int64_t>(whole.size()) != fileSize_)
        Raise(errDeviceIo, kSource,
              file.FullFileName() + " could not be read whole for the save: " +
                  ReadFailure(whole.size(), static_cast<uint32_t>(fileSize_)));

    auto slice = [&whole](uint32_t offset, uint32_t size) {
        return std::vector<uint8_t>(whole.begin() + offset, whole.begin() + offset + size);
    };
    for (int32_t i = 1; i <= slotCount_; ++i) {
        RecordSlot& s = slots_[static_cast<size_t>(i)];
        if (s.emptied || s.size == 0 || s.offset == 0) continue;
        held_.Put(i,
                  std::span<const uint8_t>(whole).subspan(s.offset, static_cast<uint32_t>(s.size)));
        s.offset = 0;
    }
    if (appInfoOffset_ > 0) {
        appInfo_ = slice(appInfoOffset_, appInfoSize_);
        appInfoOffset_ = 0;
    }
    if (sortInfoOffset_ > 0) {
        sortInfo_ = slice(sortInfoOffset_, sortInfoSize_);
        sortInfoOffset_ = 0;
    }
}

// The file as the save lays it out; raises error 6 before anything is written for what a file
// cannot hold. The unique ids and the seed it computes are committed after the write.
PDBDatabasePC::Composed PDBDatabasePC::ComposeFile() {
    using namespace pdbformat;
    std::vector<int32_t> live;
    for (int32_t i = 1; i <= slotCount_; ++i)
        if (!slots_[static_cast<size_t>(i)].emptied) live.push_back(i);
    if (static_cast<int64_t>(live.size()) > kMaxSavedRecords)
        RaiseRecordLimit(kSource, static_cast<int64_t>(live.size()));

    // Unique ids: none for a Palm during a HotSync (the device gives them); otherwise the ids
    // the records have, and new ones numbered upward from the highest present.
    int64_t seed = 0, next = 0;
    if (databaseFor_ != dftPalmHotSync) {
        for (int32_t i : live) {
            const int64_t id = slots_[static_cast<size_t>(i)].uniqueId;
            if (id != 0 && id > seed) {
                seed = id;
                next = seed + 1;
            }
        }
    }
    if (next == 0) next = 1;
    std::vector<int64_t> ids(live.size());
    for (size_t k = 0; k < live.size(); ++k) {
        const RecordSlot& s = slots_[static_cast<size_t>(live[k])];
        int64_t id = s.uniqueId;
        if (databaseFor_ == dftPalmHotSync) {
            id = 0;
        } else if (id == 0) {
            id = next;
            ++seed;
            next = seed + 1;
        }
        if (id < 0 || id > kMaxUniqueId)
            Raise(errOverflow, kSource,
                  "record " + std::to_string(live[k]) + ": unique id " + std::to_string(id) +
                      " does not fit 24 bits");
        if (s.attributes < 0 || s.attributes > kMaxAttributes)
            Raise(errOverflow, kSource,
                  "record " + std::to_string(live[k]) + ": attributes " +
                      std::to_string(s.attributes) + " do not fit one byte");
        ids[k] = id;
    }

    // Layout: header, the list with room for every slot, the filler, the blocks, the records.
    const bool palm = databaseFor_ == dftPalmHotSync || databaseFor_ == dftPalmVFS;
    auto place = [palm](uint32_t size) -> int64_t {
        if (size == 0) return 0;
        return palm ? std::max<int64_t>(kPalmBlockPlace, size) : size;
    };
    const int64_t listSpaceEnd = kHeaderSize + int64_t{kEntrySize} * slotCount_;
    const int64_t blocksAt = listSpaceEnd + kFillerSize;
    const int64_t appAt = appInfoSize_ > 0 ? blocksAt : 0;
    const int64_t sortAt = sortInfoSize_ > 0 ? blocksAt + place(appInfoSize_) : 0;
    int64_t at = blocksAt + place(appInfoSize_) + place(sortInfoSize_);
    std::vector<int64_t> offsets(live.size());
    for (size_t k = 0; k < live.size(); ++k) {
        offsets[k] = at;
        at += slots_[static_cast<size_t>(live[k])].size;
    }
    // The file ends with the last byte written: the last record, else the last block. An empty
    // database is the header and the filler, as a handheld writes it.
    int64_t end = kHeaderSize + kFillerSize;
    if (!live.empty())
        end = at;
    else if (sortAt)
        end = sortAt + sortInfoSize_;
    else if (appAt)
        end = appAt + appInfoSize_;
    if (end > INT32_MAX)
        Raise(errOverflow, kSource, "the file would reach " + std::to_string(end) + " bytes");

    pdbformat::Header header = header_;
    header.name = databaseName_;
    header.modificationDate = static_cast<uint32_t>(PDBUtils::DateToPalmLong(Date::Now()));
    header.appInfoOffset = static_cast<uint32_t>(appAt);
    header.sortInfoOffset = static_cast<uint32_t>(sortAt);
    header.uniqueIdSeed = static_cast<uint32_t>(seed);
    header.nextRecordListId = 0;  // no file of records carries another list
    header.recordCount = static_cast<uint16_t>(live.size());

    // The file is put together front to back, each byte written once: the header and the record
    // list, then each block and record at its offset, zeros only in the gaps between them.
    Composed out;
    std::vector<uint8_t>& bytes = out.bytes;
    bytes.reserve(static_cast<size_t>(end));
    bytes.resize(kHeaderSize + kEntrySize * live.size());
    header.EncodeTo(bytes.data());
    for (size_t k = 0; k < live.size(); ++k) {
        const RecordSlot& s = slots_[static_cast<size_t>(live[k])];
        Entry{static_cast<uint32_t>(offsets[k]), static_cast<uint8_t>(s.attributes),
              static_cast<uint32_t>(ids[k])}
            .EncodeTo(bytes.data() + kHeaderSize + kEntrySize * k);
    }
    auto putAt = [&bytes](int64_t offset, std::span<const uint8_t> data) {
        bytes.resize(static_cast<size_t>(offset));  // the gap before it, as zeros
        bytes.insert(bytes.end(), data.begin(), data.end());
    };
    if (appAt) putAt(appAt, appInfo_);
    if (sortAt) putAt(sortAt, sortInfo_);
    for (size_t k = 0; k < live.size(); ++k) putAt(offsets[k], held_.Of(live[k]));
    bytes.resize(static_cast<size_t>(end));

    out.header = header;
    out.live = std::move(live);
    out.ids.assign(ids.begin(), ids.end());
    return out;
}

// Through the checked view, the file object replaces its content at once (AtomicFile). A file
// object without one writes the new file under a name of its own and is renamed over the old.
void PDBDatabasePC::WriteFileReplacing(const std::vector<uint8_t>& bytes) {
    IPCFile& file = File();
    const std::string finalName = FileNameOfDatabase();
    const Date created =
        new_ || file.CreateDateTime().Value() == 0 ? Date::Now() : file.CreateDateTime();
    if (CheckedFile* checked = CheckedView(file)) {
        file.FullFileName(finalName);
        // What an earlier form of the save left behind under its fixed name, beside a PC file;
        // a device file's name is a device path, which names nothing on the PC.
        if (!dynamic_cast<cFilePPC*>(&file))
            std::remove(SystemPath(file.FullFileName() + kSavingSuffix).c_str());
        checked->ReplaceContent(bytes, created, Date::Now());
        return;
    }
    WriteThroughTemporary(bytes, created);
}

void PDBDatabasePC::WriteThroughTemporary(const std::vector<uint8_t>& bytes, Date created) {
    IPCFile& file = File();
    const std::string finalName = FileNameOfDatabase();
    const std::string tempName = finalName + kSavingSuffix;

    // The file object names the new file while it is written, and its own file again after.
    struct Rename {
        IPCFile& file;
        std::string name;
        ~Rename() {
            try {
                if (file.IsOpen()) file.CloseFile();
                file.FullFileName(name);
            } catch (...) {
                // A destructor cannot report; the save has already succeeded or raised.
            }
        }
    } restore{file, finalName};

    file.FullFileName(tempName);
    const std::string tempPath = SystemPath(file.FullFileName());
    file.DeleteFile();  // what a save cut short left behind
    if (!file.OpenFile(tempName, "W"))
        Raise(errApplication, kSource, "cannot create " + file.FullFileName());
    file.WriteByteArray(bytes, 0);
    if (file.CurrentPos() != static_cast<int32_t>(bytes.size())) {
        file.DeleteFile();
        Raise(errApplication, kSource,
              "only " + std::to_string(file.CurrentPos()) + " of " + std::to_string(bytes.size()) +
                  " bytes could be written to " + tempPath);
    }
    file.CreateDateTime(created);
    file.ModifyDateTime(Date::Now());
    file.CloseFile();  // cuts at the end written and flushes to the disk

    file.FullFileName(finalName);
    const std::string finalPath = SystemPath(file.FullFileName());
    if (std::rename(tempPath.c_str(), finalPath.c_str()) != 0) {
        const int err = errno;
        std::remove(tempPath.c_str());
        Raise(errApplication, kSource, "cannot replace " + finalPath + ": " + std::strerror(err));
    }
    SyncFolder(finalPath);
}

// The sync index is held back from the start of a save until the save has succeeded, and stays
// held back when it fails: it must never be written for records that the file does not hold.
void PDBDatabasePC::Save() {
    if (syncIndex_) syncIndex_->HoldBack(true);
    SaveFile();
    if (syncIndex_) syncIndex_->HoldBack(false);
}

void PDBDatabasePC::SaveFile() {
    if (!unreadablePath_.empty() && unreadablePath_ == File().FullFileName()) {
        // Replace it only on an explicit request: RemoveDatabase, or moving it aside.
        Raise(errPermission, kSource,
              unreadablePath_ + " exists but could not be read (" + lastOpenError_ +
                  "); it is left as it is and nothing was saved");
    }
    if (!new_) LoadIntoMemory();
    if (file_ && file_->IsOpen()) file_->CloseFile();
    DropReadWindow();
    Composed composed = ComposeFile();
    WriteFileReplacing(composed.bytes);

    // Memory now matches the file: the live records, in file order, with the ids written; their
    // bytes stay in memory. Emptied slots are gone.
    std::vector<RecordSlot> kept(composed.live.size() + 1);
    for (size_t k = 0; k < composed.live.size(); ++k) {
        const auto from = static_cast<size_t>(composed.live[k]);
        kept[k + 1] = slots_[from];
        kept[k + 1].uniqueId = composed.ids[k];
    }
    slots_ = std::move(kept);
    held_.Keep(composed.live);
    slotCount_ = capacity_ = static_cast<int32_t>(composed.live.size());
    highestId_ = 0;
    for (int32_t id : composed.ids) highestId_ = std::max<int64_t>(highestId_, id);
    header_ = composed.header;
    seed_ = header_.uniqueIdSeed;
    new_ = modified_ = hasRemoved_ = false;
}

}  // namespace brisvel
