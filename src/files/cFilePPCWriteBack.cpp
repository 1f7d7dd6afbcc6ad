// The write-back of cFilePPC. It does not write over the device file in place, where a connection
// dropped or the program killed midway would leave it half-written: one whole copy of the file is
// on the device at every moment, the old one or the new one. The steps, for a device file X:
//   1. the working copy (for a whole-file save, the bytes in memory) is written to X.bvlpart
//      beside X, in blocks, with X's dates;
//   2. when all of it is there, X.bvlpart is renamed X.bvlnew: from now on the new copy is whole;
//   3. X is closed and deleted, and X.bvlnew is renamed X.
// Cut short in step 1, the device holds the old X and part of X.bvlpart, which is never used. Cut
// short after step 2, it holds X.bvlnew whole, beside the old X or (between the delete and the
// rename) alone. The next open of X, and the next write-back, finish the job first: X.bvlnew
// replaces X and X.bvlpart is deleted (FinishEarlierWriteBack).
#include <algorithm>
#include <cerrno>
#include <climits>

#include "brisvel/Error.h"
#include "common/IgnoreErrors.h"
#include "common/RunContext.h"
#include "files/cFilePPC.h"
#include "platform/rapi/Rapi.h"
#include "platform/rapi/Utf16Text.h"

namespace brisvel {
namespace {

constexpr const char* kSource = "cFilePPC";

std::string DeviceFailure(const cFileRAPI& file) {
    std::string message;
    int32_t number = 0;
    if (!file.ReadErrorHandler(message, number)) return "the device gave no reason";
    return message;
}

}  // namespace

// Failures are passed over: what cannot be finished now stays for the next open.
void cFilePPC::FinishEarlierWriteBack(const std::string& name) {
    if (name.empty() || name.back() == '\\' || name.back() == '/') return;
    const std::u16string target = rapi::ToUtf16(name);
    const std::u16string whole = rapi::ToUtf16(name + kWholeSuffix);
    // The rename fails with "not found" when no whole copy waits: then X is left alone.
    if (!rapi::CeMoveFile(whole, target) && rapi::CeGetLastError() == rapi::ERROR_ALREADY_EXISTS) {
        if (rapi::CeDeleteFile(target)) rapi::CeMoveFile(whole, target);
    }
    rapi::CeDeleteFile(rapi::ToUtf16(name + kPartSuffix));
}

void cFilePPC::WriteBack(int32_t n, const BlockSource& source, Date created, Date accessed,
                         Date modified) {
    const std::string name = device_.FullFileName();
    const std::string partName = name + kPartSuffix;
    RunContext& run = CurrentRun();
    run.ShowFileProgress(device_.FileName(), n, false);
    try {
        FinishEarlierWriteBack(name);
        cFileRAPI part;
        if (!part.OpenFile(partName, "W"))
            Raise(errPathAccess, kSource, "cannot create " + partName + ": " + DeviceFailure(part));
        CopyToPart(part, partName, n, source);
        part.FileTimes(created, accessed, modified);
        part.CloseFile();  // it ends where the copy ended: no cut, the dates stay
        if (!part.MoveFile("", name + kWholeSuffix)) {
            part.DeleteFile("");
            Raise(errPathAccess, kSource, "cannot rename " + partName + " on the device");
        }
        // The new copy is whole: from here a failure leaves it for the next open to finish.
        CloseDeviceUncut();
        device_.DeleteFile(name);  // fails for a file that was new: the rename below tells
        if (!device_.MoveFile(name + kWholeSuffix, name))
            Raise(errPathAccess, kSource,
                  "cannot replace " + name + " with the new copy " + name + kWholeSuffix);
    } catch (const std::exception&) {
        run.HideFileProgress();
        throw;
    }
    run.HideFileProgress();
}

// A short transfer (the device full or no longer answering) deletes the partial copy.
void cFilePPC::CopyToPart(cFileRAPI& part, const std::string& partName, int32_t n,
                          const BlockSource& source) {
    RunContext& run = CurrentRun();
    int32_t block = BlockSize(n);
    std::vector<uint8_t> bytes;
    int32_t p = 0;
    while (p < n) {
        block = std::min(block, n - p);
        bytes.clear();
        source(p, block, bytes);
        part.WriteByteArray(bytes, p);
        if (static_cast<int32_t>(bytes.size()) != block || part.CurrentPos() != p + block) {
            const int32_t reached = std::max(part.CurrentPos(), p);
            part.CloseFile();
            part.DeleteFile("");
            Raise(errDeviceIo, kSource,
                  "only " + std::to_string(reached) + " of " + std::to_string(n) +
                      " bytes reached " + partName + "; the device keeps its earlier copy");
        }
        p += block;
        run.UpdateFileProgress(p);
    }
}

// The bytes go to the device from memory: a working copy of them would only be written and read
// again on the way.
void cFilePPC::ReplaceContent(const std::vector<uint8_t>& bytes, Date created, Date modified) {
    ClearFailure();
    if (work_.IsOpen()) Raise(errApplication, kSource, FullFileName() + " is open; not replaced");
    try {
        if (bytes.size() > static_cast<size_t>(INT32_MAX))
            Raise(errApplication, kSource,
                  std::to_string(bytes.size()) + " bytes do not fit a device file");
        const BlockSource fromMemory = [&bytes](int32_t p, int32_t count,
                                                std::vector<uint8_t>& block) {
            block.assign(bytes.begin() + p, bytes.begin() + p + count);
        };
        WriteBack(static_cast<int32_t>(bytes.size()), fromMemory, created, Date(), modified);
    } catch (const Error& e) {
        Failed(e.Number() == errDiskFull ? ENOSPC : EIO,
               "cannot write " + FullFileName() + " to the device: " + e.Description());
        IgnoreErrors([&] { Discard(); });  // passed over: the failure above is the one to report
        Raise(e.Number(), kSource, failure_);
    }
    Discard();
    created_ = created;
}

}  // namespace brisvel
