// HandheldWire: what the simulated handheld's answers share: a request's typed arguments, texts
// in the handheld's code page, Palm dates (seconds since 1904, local) as DLP dates, and the part
// of a record or block a read asks for.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "dlp/Dlp.h"
#include "dlp/DlpFunctions.h"

namespace brisvel::handheld {

// A request the handheld turns down: its answer carries the DLP error code.
struct Refusal {
    uint16_t code;
};
[[noreturn]] inline void Refuse(uint16_t code) {
    throw Refusal{code};
}

// The request's arguments in their typed form; raises kErrMalformed when they do not fit.
template <typename T>
T Args(const dlp::Request& m) {
    T r;
    dlp::FromRequest(m, r);
    return r;
}

// A text as it travels (the handheld's code page) and as the headers and settings keep it (UTF-8).
std::string FromWire(const std::string& bytes);
std::string ToWire(const std::string& utf8);

// Palm seconds 0 is "none". A date that names no moment (month 13) raises error 5.
dlp::DlpDate PalmToDlp(uint32_t seconds);
uint32_t DlpToPalm(const dlp::DlpDate& date);
// Seconds from one date to another, whole.
int64_t SecondsBetween(const Date& from, const Date& to);

// Bytes [offset, offset + maxLength) of data, cut at its end; false when offset lies past it.
bool Slice(const std::vector<uint8_t>& data, uint16_t offset, uint16_t maxLength,
           std::vector<uint8_t>& out);

}  // namespace brisvel::handheld
