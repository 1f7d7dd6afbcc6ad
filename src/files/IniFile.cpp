// INI files parsed line by line; a change edits the list of lines and writes it back whole
// through a new file beside the old one, so that every untouched line, comment, blank line and
// line ending stays byte for byte.
#include "files/IniFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <system_error>
#include <thread>

#include "brisvel/Error.h"
#include "common/Text.h"
#include "encoding/AnsiCodePage.h"

namespace brisvel::IniFile {
namespace {

constexpr size_t npos = std::string::npos;

struct Line {
    std::string text;    // without its ending
    std::string ending;  // "\r\n", "\n", "\r", or "" for a last line without one
};
using Lines = std::vector<Line>;

enum class Kind { Blank, Comment, Header, Entry };

struct Parsed {
    Kind kind = Kind::Blank;
    std::string name;   // section name or key, trimmed
    std::string value;  // trimmed; empty for a line without "="
    bool hasEquals = false;
};

Lines SplitLines(const std::string& bytes) {
    Lines lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find_first_of("\r\n", start);
        if (end == npos) {
            lines.push_back({bytes.substr(start), ""});
            break;
        }
        size_t length =
            bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n' ? 2 : 1;
        lines.push_back({bytes.substr(start, end - start), bytes.substr(end, length)});
        start = end + length;
    }
    return lines;
}

std::string JoinLines(const Lines& lines) {
    std::string out;
    for (const Line& line : lines) out += line.text + line.ending;
    return out;
}

// The line ending new lines get: the file's first one, CR LF for a file without any.
std::string EndingOf(const Lines& lines) {
    for (const Line& line : lines)
        if (!line.ending.empty()) return line.ending;
    return "\r\n";
}

Parsed Classify(const std::string& text) {
    Parsed p;
    std::string trimmed = Trim(text);
    if (trimmed.empty()) return p;
    if (trimmed[0] == ';') {
        p.kind = Kind::Comment;
        return p;
    }
    size_t close = trimmed.find(']');
    if (trimmed[0] == '[' && close != npos) {
        p.kind = Kind::Header;
        p.name = Trim(trimmed.substr(1, close - 1));
        return p;
    }
    p.kind = Kind::Entry;
    size_t eq = trimmed.find('=');
    p.hasEquals = eq != npos;
    p.name = Trim(trimmed.substr(0, eq));
    if (p.hasEquals) p.value = Trim(trimmed.substr(eq + 1));
    return p;
}

bool SameName(const std::string& a, const std::string& b) {
    return EqualsNoCase(AnsiCodePage::Decode(a), AnsiCodePage::Decode(b));
}

bool IsHeader(const Line& line, const std::string& section) {
    Parsed p = Classify(line.text);
    return p.kind == Kind::Header && SameName(p.name, section);
}

size_t FindSection(const Lines& lines, const std::string& section, size_t from = 0) {
    for (size_t i = from; i < lines.size(); ++i)
        if (IsHeader(lines[i], section)) return i;
    return npos;
}

// The line after the last line of the section headed at `header`.
size_t SectionEnd(const Lines& lines, size_t header) {
    for (size_t i = header + 1; i < lines.size(); ++i)
        if (Classify(lines[i].text).kind == Kind::Header) return i;
    return lines.size();
}

bool IsKey(const Line& line, const std::string& key) {
    Parsed p = Classify(line.text);
    return p.kind == Kind::Entry && p.hasEquals && SameName(p.name, key);
}

bool ReadWhole(int fd, std::string& out) {
    out.clear();
    char buffer[8192];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        out.append(buffer, static_cast<size_t>(n));
    }
}

bool ReadFile(const std::string& path, std::string& out) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ReadWhole(fd, out);
    ::close(fd);
    return ok;
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Writes the new content beside the file and renames it over; the old file stays whole until
// the rename. A replaced file keeps its permissions.
bool Replace(const std::string& path, const std::string& content, const struct stat* old) {
    std::mt19937 random(std::random_device{}());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = path + ".new" + std::to_string(random() % 1000000);
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        bool ok = WriteAll(fd, content) &&
                  (old == nullptr || ::fchmod(fd, old->st_mode & 07777) == 0) && ::fsync(fd) == 0;
        ok = ::close(fd) == 0 && ok;
        if (ok && ::rename(temp.c_str(), path.c_str()) == 0) return true;
        ::unlink(temp.c_str());
        return false;
    }
    return false;
}

// Reads the file under an exclusive lock (waiting a little for another writer), lets `change`
// edit its lines and writes the result when it changed anything.
bool Update(std::string path, const std::function<bool(Lines&)>& change) {
    std::error_code ec;
    if (std::filesystem::is_symlink(path, ec)) {
        auto target = std::filesystem::canonical(path, ec);
        if (ec) return false;
        path = target.string();
    }
    for (int attempt = 0; attempt < 50; ++attempt) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            if (errno != ENOENT) return false;
            Lines lines;
            return !change(lines) || Replace(path, JoinLines(lines), nullptr);
        }
        struct stat held {
        }, current{};
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            if (errno != EWOULDBLOCK) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        if (::fstat(fd, &held) != 0 || ::stat(path.c_str(), &current) != 0 ||
            held.st_ino != current.st_ino || held.st_dev != current.st_dev) {
            ::close(fd);  // replaced by another writer meanwhile: read the new one
            continue;
        }
        std::string bytes;
        bool ok = S_ISREG(held.st_mode) && ReadWhole(fd, bytes);
        if (ok) {
            Lines lines = SplitLines(bytes);
            ok = !change(lines) || Replace(path, JoinLines(lines), &held);
        }
        ::close(fd);
        return ok;
    }
    return false;
}

bool HasLineBreak(const std::string& text) {
    return text.find_first_of("\r\n", 0) != npos;
}

void CheckNames(const std::string& section, const std::string& key, const std::string* value) {
    bool bad = HasLineBreak(section) || section.find(']') != npos || section.find('\0') != npos ||
               (value != nullptr && (HasLineBreak(*value) || value->find('\0') != npos));
    std::string k = Trim(key);
    if (value != nullptr || !key.empty())
        bad = bad || k.empty() || HasLineBreak(k) || k.find('=') != npos || k.find('\0') != npos ||
              k[0] == '[' || k[0] == ';';
    if (bad) Raise(errInvalidCall, "IniFile");
}

// A value in quotes is given without them, as the profile functions do.
std::string Unquote(const std::string& value) {
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        return value.substr(1, value.size() - 2);
    return value;
}

}  // namespace

std::optional<std::string> ReadValue(const std::string& path, const std::string& section,
                                     const std::string& key) {
    std::string bytes;
    if (!ReadFile(path, bytes)) return std::nullopt;
    Lines lines = SplitLines(bytes);
    size_t header = FindSection(lines, Trim(section));
    if (header == npos) return std::nullopt;
    std::string wanted = Trim(key);
    for (size_t i = header + 1, end = SectionEnd(lines, header); i < end; ++i)
        if (IsKey(lines[i], wanted)) return Unquote(Classify(lines[i].text).value);
    return std::nullopt;
}

std::vector<std::string> ReadSection(const std::string& path, const std::string& section) {
    std::vector<std::string> entries;
    std::string bytes;
    if (!ReadFile(path, bytes)) return entries;
    Lines lines = SplitLines(bytes);
    size_t header = FindSection(lines, Trim(section));
    if (header == npos) return entries;
    for (size_t i = header + 1, end = SectionEnd(lines, header); i < end; ++i) {
        Parsed p = Classify(lines[i].text);
        if (p.kind == Kind::Entry) entries.push_back(p.hasEquals ? p.name + "=" + p.value : p.name);
    }
    return entries;
}

bool WriteValue(const std::string& path, const std::string& section, const std::string& key,
                const std::optional<std::string>& value) {
    CheckNames(section, key, value ? &*value : nullptr);
    const std::string name = Trim(section), wanted = Trim(key);
    return Update(path, [&](Lines& lines) {
        const std::string eol = EndingOf(lines);
        size_t header = FindSection(lines, name);
        if (header == npos) {
            if (!value) return false;
            if (!lines.empty() && lines.back().ending.empty()) lines.back().ending = eol;
            lines.push_back({"[" + name + "]", eol});
            lines.push_back({wanted + "=" + *value, eol});
            return true;
        }
        size_t end = SectionEnd(lines, header);
        if (!value) {
            bool removed = false;
            for (size_t i = end; i-- > header + 1;)
                if (IsKey(lines[i], wanted)) {
                    lines.erase(lines.begin() + static_cast<long>(i));
                    removed = true;
                }
            return removed;
        }
        size_t lastEntry = header;
        for (size_t i = header + 1; i < end; ++i) {
            if (IsKey(lines[i], wanted)) {
                // Keep the key as written and the blanks after "="; only the value changes.
                std::string& text = lines[i].text;
                size_t eq = text.find('=');
                size_t valueAt = text.find_first_not_of(" \t", eq + 1);
                std::string updated =
                    text.substr(0, valueAt == npos ? text.size() : valueAt) + *value;
                if (updated == text) return false;
                text = updated;
                return true;
            }
            if (Classify(lines[i].text).kind == Kind::Entry) lastEntry = i;
        }
        Line added{wanted + "=" + *value, eol};
        if (lines[lastEntry].ending.empty()) {
            lines[lastEntry].ending = eol;  // a last line without ending stays the last one
            added.ending.clear();
        }
        lines.insert(lines.begin() + static_cast<long>(lastEntry + 1), added);
        return true;
    });
}

bool DeleteSection(const std::string& path, const std::string& section) {
    CheckNames(section, "", nullptr);
    const std::string name = Trim(section);
    return Update(path, [&](Lines& lines) {
        bool removed = false;
        for (size_t header = FindSection(lines, name); header != npos;
             header = FindSection(lines, name, header)) {
            lines.erase(lines.begin() + static_cast<long>(header),
                        lines.begin() + static_cast<long>(SectionEnd(lines, header)));
            removed = true;
        }
        return removed;
    });
}

}  // namespace brisvel::IniFile
