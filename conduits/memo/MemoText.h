// A memo's text on its two sides, and the memo database's AppInfo block. A record holds
// Windows-1252 text with LF line ends and a closing zero byte; a note is a UTF-8 file that may
// open with a byte order mark and may end its lines with CR LF.
#pragma once

#include <string>

#include "brisvel/PDBByteStream.h"

namespace memo {

// How a note file spells what a memo does not hold.
struct NoteForm {
    bool ByteOrderMark = false;
    bool CrLf = false;  // its first line end is CR LF
};

// The memo text of a note file: without the byte order mark, each CR LF made LF. `form`, when
// given, receives how the file spelled it.
std::string MemoTextOfNote(const std::string& file, NoteForm* form = nullptr);
// The content of a note file holding a memo text, spelled as `form` says.
std::string NoteFileOfMemo(const std::string& text, NoteForm form);

// The record bytes of a memo text, and back.
brisvel::PDBByteStream RecordBytes(const std::string& text);
std::string RecordText(const brisvel::PDBByteStream& bytes);
// The text as a record keeps it: equal to `text` when the code page holds all of it.
std::string StoredText(const std::string& text);

// The AppInfo block of a new memo database, as the handheld's memo application lays it out:
//   offset size  field
//        0    2  renamed categories, a bit per category (none)
//        2  256  16 category names of 16 bytes, zero padded ("Unfiled", then empty)
//      258   16  the categories' unique ids (0..15)
//      274    1  the last unique id given (15)
//      275    1  padding
//      276    4  reserved, 0
//      280    1  sort order: 0 the user's own order
//      281    1  padding
constexpr int32_t kCategoryBlockSize = 276;
constexpr int32_t kAppInfoSize = 282;
brisvel::PDBByteStream AppInfoBlock();

}  // namespace memo
