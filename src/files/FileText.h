// FileText: what the file classes share of their text members and error records: bytes as ANSI
// text, lines read in chunks at the cursor, text turned into the bytes WriteData writes, and the
// record of an error caught by a member that records errors.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "brisvel/IPCFile.h"

namespace brisvel::filetext {

// The bytes as text in the ANSI code page, one character per byte.
std::string AnsiText(const std::vector<uint8_t>& bytes);

// Reads one line at the file's cursor into `line` (terminator and every CR and LF left out),
// in chunks of 100 characters of `width` bytes, and leaves the cursor after the terminator.
// `line` holds what was gathered when a read raises.
void ReadLine(IPCFile& file, int32_t width, std::vector<uint8_t>& line);

// The bytes WriteData writes for `text`: option "A" turns character 254 into CR LF, option "X"
// reads the text as hexadecimal byte pairs (error 13 from `source` when it is not).
std::vector<uint8_t> OutputBytes(const std::string& text, const std::string& WriteOption,
                                 const char* source);

// The error record of a caught failure: its number and the prefix followed by its description.
void RecordCaught(const std::string& prefix, const std::exception& e, int32_t& ErrorNo,
                  std::string& ErrorMsg);

// What ReadErrorHandler answers from an error record: false (and nothing) when none is recorded.
bool ReportRecorded(const std::string& recordedMsg, int32_t recordedNo, std::string& ErrorMsg,
                    int32_t& ErrorNo);

}  // namespace brisvel::filetext
