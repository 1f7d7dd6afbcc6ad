// What brisvel-pdb prints about a database file: the header and the record or resource list as
// text or JSON, and every record or resource with its bytes in hex.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "pdb/PdbImage.h"

namespace brisvel::pdbtool {

// "2024-05-01 13:45:10", "never" for 0.
std::string PalmTime(uint32_t seconds);
// The header's attribute bits by name ("resource database, backup"); "none" for 0; a bit that has
// no name is shown in hex.
std::string HeaderFlagNames(uint16_t attributes);
// The flag bits of a record's attribute byte ("deleted, dirty"), "none" when there are none. A
// deleted record's bit 0x08 is its archive flag; otherwise the low four bits are the category.
std::string RecordFlagNames(uint8_t attributes);
// The category of a record's attribute byte as text, "-" for a deleted record.
std::string RecordCategory(uint8_t attributes);

void Info(const PdbImage& image, const std::string& shownPath, std::ostream& out);
void InfoJson(const PdbImage& image, std::ostream& out);
void Dump(const PdbImage& image, std::ostream& out);

}  // namespace brisvel::pdbtool
