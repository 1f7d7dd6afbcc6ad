// Checks a Palm file and copies it into a HotSync user's install queue, all or nothing.
#include "pdsync/PDInstall.h"

#include <dirent.h>

#include <algorithm>

#include "brisvel/AtomicFile.h"
#include "brisvel/Error.h"
#include "brisvel/Utf8Text.h"
#include "common/Text.h"
#include "pdb/PdbImage.h"
#include "pdsync/PDUserData.h"

namespace brisvel::pdsync {

namespace {

// Queues a Palm file for a user after a chain of checks: the user id is resolved to a name, the
// path is normalised and its last part taken as the file name, the extension is tested, and the
// content is loaded as a database image. A failed check raises before the write, so the queue
// stays as it was. The queue is just a folder with no separate list, and QueuedFiles reads its
// state from there.
constexpr const char* kSource = "PDInstall";

[[noreturn]] void Refuse(const std::string& path, const std::string& why) {
    Raise(kErrInstallRefused, kSource, "cannot install " + path + ": " + why);
}

// The path with "\" read as a separator; refuses a ".." part and a path with no file name.
std::string CheckedPath(const std::string& given, std::string& fileName) {
    // "C:\palm\Memo.PDB" becomes "C:/palm/Memo.PDB" with the file name "Memo.PDB"; refusals quote
    // the path as given.
    std::string path = given;
    std::replace(path.begin(), path.end(), '\\', '/');
    const std::vector<std::string> parts = Split(path, "/");
    for (const std::string& part : parts)
        if (part == "..") Refuse(given, "a path with a \"..\" part is not accepted");
    fileName = parts.back();
    if (fileName.empty() || fileName == ".") Refuse(given, "the path names no file");
    // QueuedFiles passes over names with a leading dot, so a file queued under one would never be
    // listed.
    if (fileName.front() == '.')
        Refuse(given, "a file name that starts with \".\" is not accepted");
    return path;
}

bool PalmExtension(const std::string& fileName) {
    // The last dot counts: "a.prc.txt" has the extension ".txt" and is refused.
    const size_t dot = fileName.rfind('.');
    if (dot == std::string::npos) return false;
    const std::string ext = LowerCase(fileName.substr(dot));
    return ext == ".pdb" || ext == ".prc" || ext == ".pqa";
}

}  // namespace

void PDInstall::Install(int32_t userId, const std::string& path) const {
    const std::string userName = PDUserData(registry_).GetUserName(userId);
    std::string fileName;
    const std::string local = CheckedPath(path, fileName);
    if (!PalmExtension(fileName))
        Refuse(path, "not a Palm database or application (.pdb, .prc or .pqa)");
    pdbtool::PdbImage image;
    std::string error;
    // The bytes loaded for this check are the ones written below, so a source file that changes in
    // between does not alter the copy.
    if (!pdbtool::LoadPdbImage(local, image, error)) Refuse(path, error);
    AtomicWriteOptions options;
    options.MakeFolders = true;
    AtomicFile::Write(QueuedPath(userName, fileName), image.bytes, options);
}

void PDInstall::InstallFile(int32_t userId, const std::string& path) const {
    Install(userId, path);
}

std::vector<std::string> PDInstall::QueuedFiles(const std::string& userName) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(HotSyncRegistry::InstallFolder(userName).c_str());
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // Names with a leading dot are never queued: ".", "..", and the temporary files of a copy
        // in progress.
        if (!name.empty() && name.front() != '.') names.push_back(name);
    }
    ::closedir(dir);
    // readdir promises no order; this one goes by bytes, upper case before lower case.
    std::sort(names.begin(), names.end());
    return names;
}

std::string PDInstall::QueuedPath(const std::string& userName, const std::string& fileName) {
    return HotSyncRegistry::InstallFolder(userName) + "/" + fileName;
}

}  // namespace brisvel::pdsync
