// INI files parsed once into classified lines; a change edits those lines and writes them back
// whole through AtomicFile, so that the byte order mark and every untouched line, comment, blank
// line and line ending stay byte for byte, and changed lines take the file's encoding. Reads hold a
// shared FileLock, changes an exclusive one.
#include "files/IniFile.h"

#include <unistd.h>

#include <fcntl.h>
#include <cerrno>
#include <cstring>

#include "brisvel/AtomicFile.h"
#include "brisvel/Error.h"
#include "brisvel/FileLock.h"
#include "common/Text.h"

namespace brisvel::IniFile {
namespace {

constexpr size_t npos = std::string::npos;

std::string Fold(std::string_view name) {
    return UpperCase(name);
}

bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != npos;
}

bool HasZero(std::string_view text) {
    return text.find('\0') != npos;
}

void CheckNames(std::string_view section, std::string_view key, const std::string* value) {
    bool bad = HasLineBreak(section) || section.find(']') != npos || HasZero(section) ||
               (value != nullptr && (HasLineBreak(*value) || HasZero(*value)));
    std::string k = Trim(key);
    if (value != nullptr || !key.empty())
        bad = bad || k.empty() || HasLineBreak(k) || k.find('=') != npos || HasZero(k) ||
              k[0] == '[' || k[0] == ';';
    if (bad) Raise(errInvalidCall, "IniFile");
}

// A value in quotes is given without them, as the profile functions do.
std::string Unquote(const std::string& value) {
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        return value.substr(1, value.size() - 2);
    return value;
}

std::string ReadDescriptor(int fd, const std::string& path) {
    std::string out;
    if (int err = AtomicFile::ReadAll(fd, out)) RaiseErrno("IniFile", "cannot read", path, err);
    return out;
}

// Reads the file under an exclusive lock held until the new text is in place, lets `change`
// edit it and writes the result when it changed anything. Another writer's replace of the file
// while this one waited is seen by FileLock, which then locks and reads the new file.
template <class Change>
bool Update(const std::string& path, bool createMissing, const Change& change) {
    const std::string target = AtomicFile::ResolveTarget(path);
    FileLock lock = FileLock::Open(target, FileLock::kExclusive, createMissing);
    if (!lock.Held()) return false;  // nothing to remove from a file that does not exist
    Document document(ReadDescriptor(lock.Descriptor(), target));
    if (!change(document)) return false;
    AtomicFile::RemoveLeftovers(target);
    AtomicFile::Write(target, document.Bytes());
    return true;
}

}  // namespace

// ---- Document --------------------------------------------------------------------------------

Document::Document(std::string_view bytes) {
    IniText::Parsed parsed = IniText::Parse(bytes);
    form_ = parsed.form;
    tail_ = std::move(parsed.tail);
    lines_.reserve(parsed.lines.size());
    for (IniText::Line& read : parsed.lines) {
        lines_.push_back(Classify(std::move(read.text), std::move(read.ending)));
        lines_.back().bytes = std::move(read.bytes);
    }
    Reindex();
}

Document::Line Document::Classify(std::string text, std::string ending) {
    Line line;
    line.text = std::move(text);
    line.ending = std::move(ending);
    std::string trimmed = Trim(line.text);
    if (trimmed.empty()) return line;
    if (trimmed[0] == ';') {
        line.kind = Kind::Comment;
        return line;
    }
    size_t close = trimmed.find(']');
    if (trimmed[0] == '[' && close != npos) {
        line.kind = Kind::Header;
        line.name = Trim(std::string_view(trimmed).substr(1, close - 1));
        return line;
    }
    line.kind = Kind::Entry;
    size_t eq = trimmed.find('=');
    line.hasEquals = eq != npos;
    line.name = Trim(std::string_view(trimmed).substr(0, eq));
    if (line.hasEquals) line.value = Trim(std::string_view(trimmed).substr(eq + 1));
    return line;
}

void Document::Reindex() {
    folded_.assign(lines_.size(), std::string());
    sectionEnd_.assign(lines_.size(), lines_.size());
    firstHeader_.clear();
    size_t end = lines_.size();
    for (size_t i = lines_.size(); i-- > 0;) {
        const Line& line = lines_[i];
        if (line.kind == Kind::Entry || line.kind == Kind::Header) folded_[i] = Fold(line.name);
        if (line.kind != Kind::Header) continue;
        sectionEnd_[i] = end;
        end = i;
        firstHeader_[folded_[i]] = i;  // walking backwards: the first header is set last
    }
}

size_t Document::FindSection(std::string_view section) const {
    auto it = firstHeader_.find(Fold(Trim(section)));
    return it == firstHeader_.end() ? npos : it->second;
}

bool Document::IsKey(size_t line, const std::string& folded) const {
    return lines_[line].kind == Kind::Entry && lines_[line].hasEquals && folded_[line] == folded;
}

// The line ending new lines get: the file's first one, CR LF for a file without any.
std::string Document::EndingOfNewLines() const {
    for (const Line& line : lines_)
        if (!line.ending.empty()) return line.ending;
    return "\r\n";
}

std::optional<std::string> Document::Value(std::string_view section, std::string_view key) const {
    size_t header = FindSection(section);
    if (header == npos) return std::nullopt;
    const std::string wanted = Fold(Trim(key));
    for (size_t i = header + 1, end = SectionEnd(header); i < end; ++i)
        if (IsKey(i, wanted)) return Unquote(lines_[i].value);
    return std::nullopt;
}

std::vector<std::string> Document::Section(std::string_view section) const {
    std::vector<std::string> entries;
    size_t header = FindSection(section);
    if (header == npos) return entries;
    for (size_t i = header + 1, end = SectionEnd(header); i < end; ++i) {
        const Line& line = lines_[i];
        if (line.kind == Kind::Entry)
            entries.push_back(line.hasEquals ? line.name + "=" + line.value : line.name);
    }
    return entries;
}

std::string Document::Bytes() const {
    std::string out(IniText::Mark(form_));
    for (const Line& line : lines_) {
        out += line.bytes ? *line.bytes : IniText::Encode(line.text, form_);
        out += IniText::Encode(line.ending, form_);
    }
    return out + tail_;
}

bool Document::Set(std::string_view section, std::string_view key,
                   const std::optional<std::string>& value) {
    CheckNames(section, key, value ? &*value : nullptr);
    const std::string name = Trim(section), wanted = Trim(key), folded = Fold(wanted);
    const std::string eol = EndingOfNewLines();
    const size_t header = FindSection(name);
    if (header == npos) {
        if (!value) return false;
        if (!lines_.empty() && lines_.back().ending.empty()) lines_.back().ending = eol;
        lines_.push_back(Classify("[" + name + "]", eol));
        lines_.push_back(Classify(wanted + "=" + *value, eol));
        Reindex();
        return true;
    }
    const size_t end = SectionEnd(header);
    if (!value) {
        bool removed = false;
        for (size_t i = end; i-- > header + 1;)
            if (IsKey(i, folded)) {
                lines_.erase(lines_.begin() + static_cast<long>(i));
                removed = true;
            }
        if (removed) Reindex();
        return removed;
    }
    size_t lastEntry = header;
    for (size_t i = header + 1; i < end; ++i) {
        if (IsKey(i, folded)) {
            // Keep the key as written and the blanks after "="; only the value changes.
            const std::string& text = lines_[i].text;
            size_t valueAt = text.find_first_not_of(" \t", text.find('=') + 1);
            std::string updated = text.substr(0, valueAt == npos ? text.size() : valueAt) + *value;
            if (updated == text) return false;
            lines_[i] = Classify(std::move(updated), lines_[i].ending);
            Reindex();
            return true;
        }
        if (lines_[i].kind == Kind::Entry) lastEntry = i;
    }
    Line added = Classify(wanted + "=" + *value, eol);
    if (lines_[lastEntry].ending.empty()) {
        lines_[lastEntry].ending = eol;  // a last line without ending stays the last one
        added.ending.clear();
    }
    lines_.insert(lines_.begin() + static_cast<long>(lastEntry + 1), std::move(added));
    Reindex();
    return true;
}

bool Document::RemoveSection(std::string_view section) {
    CheckNames(section, "", nullptr);
    const std::string folded = Fold(Trim(section));
    std::vector<Line> kept;
    bool removed = false, dropping = false;
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind == Kind::Header) dropping = folded_[i] == folded;
        removed = removed || dropping;
        if (!dropping) kept.push_back(std::move(lines_[i]));
    }
    lines_ = std::move(kept);
    Reindex();
    return removed;
}

// ---- files -----------------------------------------------------------------------------------

std::optional<Document> Read(const std::string& path, bool createMissing) {
    FileLock lock = FileLock::Open(path, FileLock::kShared, false);
    if (lock.Held()) return Document(ReadDescriptor(lock.Descriptor(), path));
    if (createMissing) {
        // Made empty for the caller's later writes; a folder that is missing or closed to us
        // leaves the file missing, which is all a read needs to know.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) ::close(fd);
    }
    return std::nullopt;
}

std::string ProfileValue(const Document& document, const std::string& section,
                         const std::string& key, const std::string& fallback) {
    std::optional<std::string> found = document.Value(section, key);
    std::string value = found ? *found : TrimRight(fallback);
    if (CharCount(value) > kProfileValueLimit) value = CharLeft(value, kProfileValueLimit);
    return Trim(value);
}

std::optional<std::string> ReadValue(const std::string& path, const std::string& section,
                                     const std::string& key) {
    std::optional<Document> document = Read(path);
    return document ? document->Value(section, key) : std::nullopt;
}

std::vector<std::string> ReadSection(const std::string& path, const std::string& section) {
    std::optional<Document> document = Read(path);
    return document ? document->Section(section) : std::vector<std::string>();
}

bool WriteValue(const std::string& path, const std::string& section, const std::string& key,
                const std::optional<std::string>& value) {
    CheckNames(section, key, value ? &*value : nullptr);
    return Update(path, value.has_value(),
                  [&](Document& document) { return document.Set(section, key, value); });
}

bool DeleteSection(const std::string& path, const std::string& section) {
    CheckNames(section, "", nullptr);
    return Update(path, false, [&](Document& document) { return document.RemoveSection(section); });
}

}  // namespace brisvel::IniFile
