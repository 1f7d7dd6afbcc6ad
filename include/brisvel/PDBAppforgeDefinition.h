// PDBAppforgeDefinition: the description of an AppForge table (category block, field names and
// types, table name, sort fields) as kept in a PDB database's AppInfo and SortInfo blocks.
//
// AppInfo block (16-bit numbers most significant byte first, n = number of fields, positions
// counted from offset 276, texts one Windows-1252 byte per character):
//
//   offset        size  content
//   0             2     category rename flags
//   2 + 16*i      16    category name i (i = 0..15), 0-padded
//   258 + i       1     category id i
//   274           1     last unique id
//   275           1     0
//   276           8     "APPFORG2"
//   284           4     0
//   288           2     block length - 277
//   290           2     position of the table name: 24 + 6*n
//   292           2     n
//   294           2     minimum record size (sum over the fields' types)
//   296           4     0
//   300 + 6*i     2     position of field i's name
//   302 + 6*i     2     type code of field i
//   304 + 6*i     2     0
//   300 + 6*n           table name, 0, then each field name, 0, packed without gaps
//
// SortInfo block, k = number of sort fields (20 + 4*k bytes; none at all when k = 0):
//
//   0 "SORT" (4) | 4 zeros (12) | 16 k (2) | 18 + 4*j field number j (2), 0 (2) | 18 + 4*k 0 (2)
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "brisvel/Export.h"
#include "brisvel/PDBAppforgeFieldTypes.h"
#include "brisvel/PDBByteStream.h"
#include "brisvel/Variant.h"

namespace brisvel {

class BRISVEL_EXPORT PDBAppforgeDefinition : public Object {
  public:
    static constexpr int kCategoryCount = 16;

    // A new stream holding the AppInfo block of the current contents. Without fields raises
    // error 9; a 16-bit quantity of the layout above 32767 (or a type code outside 0..65535)
    // raises error 6.
    std::shared_ptr<PDBByteStream> AppInfoBlock() const;
    // A new stream holding the SORT block of the sort list; empty when there are no sort fields.
    std::shared_ptr<PDBByteStream> SortInfoBlock() const;
    // Reads a SORT block into the sort list. A stream without bytes or without the "SORT" mark
    // changes nothing; a count of 0 or a block too short for its count raises error 9, a number
    // above 32767 error 6, and the sort list is then left as it was.
    void SortInfoBlock(const PDBByteStream& oByteStream);

    // Parses an AppInfo block into the definition: the category part whenever the block holds
    // it, then, when the block carries the AppForge header, the table name and the field list.
    // False for a block that is not an AppForge table or does not parse (too short, a position
    // outside the block, no fields); what was read before the failure stays stored, and the field
    // list changes only when every field was read.
    bool IsAppforgeData(const PDBByteStream& oByteStream);

    int16_t FieldCount() const;
    // Appends a field; more than 32767 fields raise error 6.
    void AddFieldName(const std::string& sFieldName, eFieldTypes iFieldType);
    void ClearFieldName();
    // Field numbers run from 1 to FieldCount; others raise error 9.
    std::string FieldName(int16_t Index) const;
    void FieldName(int16_t Index, const std::string& value);
    eFieldTypes FieldType(int16_t Index) const;
    void FieldType(int16_t Index, eFieldTypes value);

    int16_t SortFieldCount() const;
    // Sort-field numbers run from 1 to SortFieldCount; others raise error 9.
    int16_t SortFieldIndex(int16_t Index) const;

    // The parts that only IsAppforgeData sets and every AppInfo block carries back. Category
    // numbers run from 0 to 15; others raise error 9.
    int32_t CategoryRenameFlags() const { return renameFlags_; }
    std::string CategoryName(int Index) const;
    uint8_t CategoryID(int Index) const;
    uint8_t LastUniqueID() const { return lastUniqueId_; }
    const std::string& TableName() const { return tableName_; }

  private:
    struct Field {
        std::string name;
        eFieldTypes type = eInvalidField;
    };

    size_t FieldSlot(int16_t Index) const;

    int32_t renameFlags_ = 0;
    std::array<std::string, kCategoryCount> categoryNames_{};
    std::array<uint8_t, kCategoryCount> categoryIds_{};
    uint8_t lastUniqueId_ = 0;
    std::string tableName_;
    std::vector<Field> fields_;
    std::vector<int16_t> sortFields_;
};

}  // namespace brisvel
