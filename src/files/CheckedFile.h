// CheckedFile: what the engine learns of its file beyond IPCFile, whose members keep returning
// as they always did. A file object that implements it tells why its last operation failed,
// whether a failed open found no file at all (the only case that counts as "missing"), and
// replaces its whole content atomically. cFileIO implements it; the engine asks CheckedView.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "brisvel/Date.h"
#include "brisvel/IPCFile.h"

namespace brisvel {

class CheckedFile {
  public:
    virtual ~CheckedFile() = default;

    // The errno of the last OpenFile, CloseFile (cut and flush), ReadByteArray or WriteByteArray
    // when it failed; 0 when it succeeded. A lock held elsewhere is EWOULDBLOCK, a folder in the
    // file's place EISDIR.
    virtual int LastErrno() const = 0;
    // What failed, naming the file ("cannot read /x/MemoDB.pdb at 4096: Input/output error");
    // empty when the last operation succeeded.
    virtual std::string LastFailure() const = 0;
    // True only when the last OpenFile failed because the file does not exist.
    virtual bool LastOpenFoundNoFile() const = 0;
    // Replaces the file's whole content at once (a new file beside it, flushed with its folder,
    // renamed over it; a link is followed, a read-only file is refused). The file must be
    // closed. The new file gets the two times. Raises brisvel::Error naming the file and the
    // reason; the old content is then left as it was.
    virtual void ReplaceContent(const std::vector<uint8_t>& bytes, Date created, Date modified) = 0;
    // Reads up to `size` bytes at `offset` into `to`, as ReadByteArray does but into the caller's
    // storage; returns how many came (fewer at the end of the file or on a failure, which
    // LastErrno then tells). The cursor does not move.
    virtual size_t ReadAt(uint8_t* to, uint32_t offset, uint32_t size) = 0;
};

// The checked view of a file object, or nullptr when it offers none.
inline CheckedFile* CheckedView(IPCFile& file) {
    return dynamic_cast<CheckedFile*>(&file);
}

}  // namespace brisvel
