// Converts a memo's text between note files and records, and builds the memo AppInfo block.
#include "MemoText.h"

namespace memo {
namespace {

constexpr const char* kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

std::string MemoTextOfNote(const std::string& file, NoteForm* form) {
    NoteForm seen;
    size_t start = 0;
    if (file.compare(0, 3, kByteOrderMark) == 0) {
        seen.ByteOrderMark = true;
        start = 3;
    }
    std::string text;
    text.reserve(file.size() - start);
    bool firstLineEnd = true;
    for (size_t i = start; i < file.size(); ++i) {
        const bool crLf = file[i] == '\r' && i + 1 < file.size() && file[i + 1] == '\n';
        if (firstLineEnd && (crLf || file[i] == '\n')) {
            seen.CrLf = crLf;
            firstLineEnd = false;
        }
        if (!crLf) text.push_back(file[i]);
    }
    if (form != nullptr) *form = seen;
    return text;
}

std::string NoteFileOfMemo(const std::string& text, NoteForm form) {
    std::string file = form.ByteOrderMark ? kByteOrderMark : "";
    for (char c : text) {
        // A record may already hold CR LF (earlier versions stored the note's line ends).
        if (c == '\n' && form.CrLf && (file.empty() || file.back() != '\r')) file.push_back('\r');
        file.push_back(c);
    }
    return file;
}

brisvel::PDBByteStream RecordBytes(const std::string& text) {
    brisvel::PDBByteStream bytes;
    bytes.UTF8Strings(false);
    int32_t offset = 0;
    bytes.StringToByte(text, offset);
    return bytes;
}

std::string RecordText(const brisvel::PDBByteStream& bytes) {
    brisvel::PDBByteStream copy;
    copy.ByteArray(bytes.ByteArray());
    copy.UTF8Strings(false);
    std::string text;
    int32_t offset = 0;
    copy.ByteToString(text, offset);
    return text;
}

std::string StoredText(const std::string& text) {
    return RecordText(RecordBytes(text));
}

brisvel::PDBByteStream AppInfoBlock() {
    brisvel::PDBByteStream block;
    block.Clear();
    int32_t offset = 0;
    block.IntegerToByte(0, offset, true);  // no category renamed
    for (int i = 0; i < 16; ++i) block.FixStringToByte(i == 0 ? "Unfiled" : "", offset, 16);
    for (int i = 0; i < 16; ++i) block.SetByte(static_cast<uint8_t>(i), offset);
    block.SetByte(15, offset);                               // the last unique category id
    while (offset < kAppInfoSize) block.SetByte(0, offset);  // padding, reserved, sort order
    return block;
}

}  // namespace memo
