// HandheldFolder: the folder scanned for PDB and PRC files and their headers read.
#include "handheld/HandheldFolder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace brisvel::handheld {
namespace fs = std::filesystem;
namespace {

// The extension is lowered before the comparison, so "MEMO.PDB" counts like "memo.pdb". The lambda
// takes an unsigned char because tolower has no defined result for a negative char.
bool IsDatabaseFile(const fs::path& path) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".pdb" || ext == ".prc";
}

// The name starts as the file's stem and gives way to the header's only once the header has
// decoded. A file that is too short or does not decode is therefore still listed, with headerRead
// false.
FolderEntry ReadEntry(const fs::path& path) {
    FolderEntry entry;
    entry.path = path.string();
    entry.name = path.stem().string();
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(pdbformat::kHeaderSize);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), pdbformat::kHeaderSize)) return entry;
    std::span<const uint8_t> view(bytes);
    std::string error;
    entry.headerRead = entry.header.DecodeFrom(view, error);
    if (entry.headerRead) entry.name = entry.header.name;
    return entry;
}

// Bytes from 0x80 up pass, which keeps UTF-8 sequences whole. The percent sign is not in the set,
// so NewPath escapes it too and "50%" becomes "50%25".
bool Plain(unsigned char c) {
    return c >= 0x80 || std::isalnum(c) ||
           std::string_view(" -_.+,()[]#&'").find(char(c)) != std::string_view::npos;
}

}  // namespace

std::vector<FolderEntry> HandheldFolder::Scan() const {
    std::vector<FolderEntry> entries;
    std::error_code ec;
    // With the error code given, a folder that cannot be opened yields an empty list instead of an
    // exception.
    for (const fs::directory_entry& e : fs::directory_iterator(folder_, ec)) {
        if (!e.is_regular_file(ec) || !IsDatabaseFile(e.path())) continue;
        entries.push_back(ReadEntry(e.path()));
    }
    // The path breaks ties between files whose headers hold the same name, so Find, which takes
    // the first match, does not depend on directory order.
    std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) {
        return a.name != b.name ? a.name < b.name : a.path < b.path;
    });
    return entries;
}

std::optional<FolderEntry> HandheldFolder::Find(const std::string& name) const {
    for (FolderEntry& e : Scan())
        if (e.name == name) return std::move(e);
    return std::nullopt;
}

bool HandheldFolder::IsWritable(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return true;  // nothing there yet
    // The mode bits are tested apart from access(), which grants root write access even to a file
    // of mode 0444.
    return (st.st_mode & 0222) != 0 && ::access(path.c_str(), W_OK) == 0;
}

std::string HandheldFolder::NewPath(const std::string& name, bool resource) const {
    std::string stem;
    for (size_t k = 0; k < name.size(); ++k) {
        const auto c = static_cast<unsigned char>(name[k]);
        // A leading dot is escaped, as it would make the file hidden on Unix: ".x" becomes "%2Ex".
        if (Plain(c) && !(k == 0 && c == '.')) {
            stem += static_cast<char>(c);
        } else {
            static const char* kDigits = "0123456789ABCDEF";
            stem += {'%', kDigits[c >> 4], kDigits[c & 15]};
        }
    }
    const std::string ext = resource ? ".prc" : ".pdb";
    std::string path = folder_ + "/" + stem + ext;
    std::error_code ec;
    // Numbering starts at 2: when Memo.pdb is taken, Memo-2.pdb is tried, then Memo-3.pdb. The
    // file is not created here.
    for (int n = 2; fs::exists(path, ec); ++n)
        path = folder_ + "/" + stem + "-" + std::to_string(n) + ext;
    return path;
}

}  // namespace brisvel::handheld
