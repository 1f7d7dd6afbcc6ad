// What the typed DLP functions share: building their messages, finding and reading their
// arguments with a context that names the function and the argument, and the database entry.
#pragma once

#include <initializer_list>
#include <string>

#include "dlp/DlpFunctions.h"

namespace brisvel::dlp::layout {

Request MakeRequest(uint8_t function, std::vector<Argument> args);
Response MakeResponse(uint8_t function, std::vector<Argument> args);
// A message of one argument, its bytes moved in.
Request MakeRequest(uint8_t function, uint8_t id, Bytes data);
Response MakeResponse(uint8_t function, uint8_t id, Bytes data);

// Raises unless m is a request of function.
void ExpectFunction(const Request& m, uint8_t function);
// Raises unless the message carries exactly the arguments ids, each once, none required to be
// present beyond `required` (the first ids given).
void ExpectArgs(const Request& m, std::initializer_list<uint8_t> ids, size_t required);
void ExpectArgs(const Response& m, std::initializer_list<uint8_t> ids, size_t required);
// Raises when the answer is an error (its arguments are then absent).
void ExpectSuccess(const Response& m);

// A reader of argument id ("ReadRecord answer: argument 0x20"); raises when it is absent.
ArgReader Read(const Request& m, uint8_t id);
ArgReader Read(const Response& m, uint8_t id);

// A text of a counted field: up to its first 0 byte, or all of it when it has none.
std::string CountedText(ByteView bytes);

// A database entry (ReadDBList, FindDB): its size first, padded to an even size.
void WriteDbInfo(ArgWriter& out, const DbInfo& info);
DbInfo ReadDbInfo(ArgReader& in);

}  // namespace brisvel::dlp::layout
