// The forms an INI file's text takes on disk, as editors write it: the system's code page, UTF-8
// after its byte order mark, or UTF-16 after its mark in either byte order; lines ended by CR LF,
// LF or CR, mixed as they come. Texts given and taken here are UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brisvel::IniText {

enum class Form { Ansi, Utf8, Utf16LE, Utf16BE };

// One line as it stands in the file.
struct Line {
    std::string text;    // UTF-8, without its ending
    std::string ending;  // "\r\n", "\n", "\r", or "" for a last line without one
    std::string bytes;   // the text (not its ending) as the file holds it
};

struct Parsed {
    Form form = Form::Ansi;
    std::vector<Line> lines;
    std::string tail;  // the last byte of a UTF-16 file of odd length, kept as it was
};

// The lines of a file's bytes, in the form its byte order mark names (the system's code page
// without one). A UTF-16 unit that does not make a character reads as U+FFFD.
Parsed Parse(std::string_view bytes);
// The byte order mark a form starts with; empty for the code page.
std::string_view Mark(Form form);
// A UTF-8 text in the form; for the code page, a character it lacks becomes "?".
std::string Encode(std::string_view utf8, Form form);

}  // namespace brisvel::IniText
