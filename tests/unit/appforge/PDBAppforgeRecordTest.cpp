// AppForge record values: exact record bytes, dates at the ends of the 1904 count, the typed and
// generic properties with their empty-field and conversion rules, short and failing records.
#include "brisvel/PDBAppforgeRecord.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "brisvel/Error.h"

namespace brisvel {
namespace {

using Bytes = std::vector<uint8_t>;

// Names count from 0 but field numbers from 1, so field 1 is called "f0". The table is returned as
// a shared pointer, and a record keeps using that same object.
std::shared_ptr<PDBAppforgeDefinition> Table(std::initializer_list<eFieldTypes> types) {
    auto d = std::make_shared<PDBAppforgeDefinition>();
    int i = 0;
    for (eFieldTypes t : types) d->AddFieldName("f" + std::to_string(i++), t);
    return d;
}

PDBAppforgeRecord RecordOf(std::initializer_list<eFieldTypes> types) {
    PDBAppforgeRecord r;
    r.AppforgeDefinition(Table(types));
    return r;
}

std::shared_ptr<PDBByteStream> StreamOf(const Bytes& bytes, bool globalSwap = false) {
    auto s = std::make_shared<PDBByteStream>();
    s->GlobalByteSwap(globalSwap);
    s->ByteArray(bytes);
    return s;
}

// The record's bytes as written: the stream may hold one spare element beyond them.
Bytes Encoded(PDBAppforgeRecord& r) {
    Bytes b = r.ByteStream()->Bytes();
    b.resize(static_cast<size_t>(r.DataLength()));
    return b;
}

// A number of 0 means the call raised nothing. The description is kept too, because it has to tell
// which field failed.
struct Failure {
    int32_t number = 0;
    std::string description;
};

Failure FailureOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& e) {
        return {e.Number(), e.Description()};
    }
    return {};
}

// The bytes are 07 for the byte, "ab" with its 0, FF for true and FFFE for -2, or 1 + 3 + 1 + 2 =
// 7. Nothing in the record marks where a field starts, so reading it back needs a table with the
// same types in the same order.
TEST(PDBAppforgeRecord, MixedRecordEncodesToItsSevenBytes) {
    PDBAppforgeRecord r = RecordOf({eByteField, eStringField, eBooleanField, eIntegerField});
    r.Value(1, 7);
    r.Value(2, "ab");
    r.Value(3, true);
    r.Value(4, -2);
    EXPECT_EQ(r.DataLength(), 7);
    const Bytes expected = {0x07, 0x61, 0x62, 0x00, 0xFF, 0xFF, 0xFE};
    EXPECT_EQ(Encoded(r), expected);

    PDBAppforgeRecord back = RecordOf({eByteField, eStringField, eBooleanField, eIntegerField});
    back.ByteStream(StreamOf(expected));
    EXPECT_EQ(back.StringValue(1), "7");
    EXPECT_EQ(back.StringValue(2), "ab");
    EXPECT_EQ(back.StringValue(3), "1");
    EXPECT_EQ(back.StringValue(4), "-2");
}

TEST(PDBAppforgeRecord, NumbersAreMostSignificantFirstAndReversedByGlobalByteSwap) {
    struct Case {
        eFieldTypes type;
        std::string text;
        Bytes bytes;
    };
    // Currency is a 64-bit count of ten-thousandths: 1.2345 is 12345, or 0x3039, and -0.0001 is
    // -1, eight bytes of FF. The single nearest to 0.1 must read as "0.1", not with the extra
    // digits it would show as a double.
    const std::vector<Case> cases = {
        {eIntegerField, "4660", {0x12, 0x34}},
        {eLongField, "305419896", {0x12, 0x34, 0x56, 0x78}},
        {eLongField, "-1", {0xFF, 0xFF, 0xFF, 0xFF}},
        {eFloatField, "1.5", {0x3F, 0xC0, 0x00, 0x00}},
        {eFloatField, "0.1", {0x3D, 0xCC, 0xCC, 0xCD}},
        {eFloatField, "-3.4028235e+38", {0xFF, 0x7F, 0xFF, 0xFF}},  // the largest single
        {eFloatField, "inf", {0x7F, 0x80, 0x00, 0x00}},
        {eDoubleField, "1.5", {0x3F, 0xF8, 0, 0, 0, 0, 0, 0}},
        {eCurrencyField, "1.2345", {0, 0, 0, 0, 0, 0, 0x30, 0x39}},
        {eCurrencyField, "-0.0001", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {eDateField, "1972-01-01 00:00:00", {0x7F, 0xE8, 0x17, 0x80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        for (bool swap : {false, true}) {
            Bytes bytes = c.bytes;
            // Turning the whole array round is right only because the record has a single number.
            // With several fields the bytes would be reversed within each number, while the fields
            // kept their order.
            if (swap) std::reverse(bytes.begin(), bytes.end());
            PDBAppforgeRecord r = RecordOf({c.type});
            r.ByteStream(StreamOf(bytes, swap));
            EXPECT_EQ(r.StringValue(1), c.text);
            // The record writes with the setting of the stream it was given, so a swapped record
            // comes back swapped.
            EXPECT_EQ(Encoded(r), bytes);
        }
    }
}

TEST(PDBAppforgeRecord, DatesAtTheEndsOfTheUnsigned1904Count) {
    struct Case {
        const char* date;
        Bytes bytes;
        const char* readBack;
    };
    // From 1904 to 1972 there are 68 years with 17 leap days, or 24837 days; times 86400 that is
    // 2145916800 seconds, 0x7FE81780. The highest count, 2^32 - 1, is reached at 06:28:15 on 6
    // February 2040.
    const Case cases[] = {
        {"1904-01-01 00:00:00", {0, 0, 0, 0}, "1904-01-01 00:00:00"},
        {"1972-01-01 00:00:00", {0x7F, 0xE8, 0x17, 0x80}, "1972-01-01 00:00:00"},
        {"1972-01-01 00:00:01", {0x7F, 0xE8, 0x17, 0x81}, "1972-01-01 00:00:01"},
        {"2040-02-06 06:28:15", {0xFF, 0xFF, 0xFF, 0xFF}, "2040-02-06 06:28:15"},
        // Before 1904 the count is carried negative and reads back 2^32 seconds later.
        {"1903-12-31 23:59:59", {0xFF, 0xFF, 0xFF, 0xFF}, "2040-02-06 06:28:15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        // No stream is set here, so the record has to provide one itself when it is encoded.
        PDBAppforgeRecord r = RecordOf({eDateField});
        r.StringValue(1, c.date);
        const Bytes bytes = Encoded(r);
        EXPECT_EQ(bytes, c.bytes);
        PDBAppforgeRecord back = RecordOf({eDateField});
        back.ByteStream(StreamOf(bytes));
        EXPECT_EQ(back.StringValue(1), c.readBack);
    }
}

TEST(PDBAppforgeRecord, FailingEncodingNamesFieldAndValueAndWritesNothing) {
    struct Case {
        eFieldTypes type;
        std::string text;
        int32_t error;
    };
    // Most of the numbers lie just past a limit: 2040-02-06 06:28:16 would need the count 2^32,
    // 256 is one above a byte and 32768 one above a signed 16-bit number. A text that is no date
    // or number raises a type mismatch instead of an overflow.
    const std::vector<Case> cases = {
        {eDateField, "2040-02-06 06:28:16", errOverflow},
        {eDateField, "1800-01-01 00:00:00", errOverflow},
        {eDateField, "soon", errTypeMismatch},
        {eByteField, "256", errOverflow},
        {eByteField, "-1", errOverflow},
        {eIntegerField, "32768", errOverflow},
        {eLongField, "2147483648", errOverflow},
        {eFloatField, "1e39", errOverflow},
        {eCurrencyField, "1e300", errOverflow},
        {eDoubleField, "one", errTypeMismatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The long in front encodes without trouble, so the unchanged stream below shows that even
        // the bytes of fields before the failing one are held back.
        PDBAppforgeRecord r = RecordOf({eLongField, c.type});
        // The first read needs 4 bytes for the long and up to 8 for the second field, hence 12.
        // The nines would show any overwriting.
        const Bytes before = {0, 0, 0, 1, 9, 9, 9, 9, 9, 9, 9, 9};
        auto stream = StreamOf(before);
        r.ByteStream(stream);
        // Setting a text does not check it against the type of the field; the error comes only
        // when the record is encoded.
        r.StringValue(2, c.text);
        const Failure f = FailureOf([&] { r.ByteStream(); });
        EXPECT_EQ(f.number, c.error);
        EXPECT_NE(f.description.find("field 2"), std::string::npos) << f.description;
        EXPECT_NE(f.description.find(c.text), std::string::npos) << f.description;
        EXPECT_EQ(stream->Bytes(), before);
        // The rejected text stays in the field, so a caller can still look at it or replace it.
        EXPECT_EQ(r.StringValue(2), c.text);
    }
}

TEST(PDBAppforgeRecord, BooleanByteReadsAnyNonZeroAsTrue) {
    PDBAppforgeRecord r = RecordOf({eBooleanField, eBooleanField});
    // Reading reduces the byte to "1" or "0", and true is written as FF. A record with 02
    // therefore does not come back byte for byte.
    r.ByteStream(StreamOf({0x02, 0x00}));
    EXPECT_EQ(r.StringValue(1), "1");
    EXPECT_TRUE(r.BooleanValue(1));
    EXPECT_EQ(r.StringValue(2), "0");
    EXPECT_EQ(Encoded(r), (Bytes{0xFF, 0x00}));
}

TEST(PDBAppforgeRecord, EmptyFieldsEncodeAsZeroAndAreGivenZeroTexts) {
    // The last two types take no room in the record, and setting up the table with the unknown
    // code 42 raises nothing. An empty string still needs its terminator, which gives 1 + 2 + 4 +
    // 1 + 1 = 9 bytes.
    PDBAppforgeRecord r = RecordOf({eByteField, eIntegerField, eDateField, eStringField,
                                    eBooleanField, eInvalidField, static_cast<eFieldTypes>(42)});
    EXPECT_EQ(r.DataLength(), 1 + 2 + 4 + 1 + 1);
    EXPECT_EQ(Encoded(r), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Encoding has changed the record: number and date fields now have a text, while the string
    // and Boolean fields still count as empty.
    EXPECT_EQ(r.StringValue(1), "0");
    EXPECT_EQ(r.StringValue(2), "0");
    EXPECT_EQ(r.StringValue(3), "1904-01-01 00:00:00");
    EXPECT_FALSE(r.HasValue(4));
    EXPECT_FALSE(r.HasValue(5));
    // Encoding again gives the same bytes.
    EXPECT_EQ(Encoded(r), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(PDBAppforgeRecord, FieldsAddedToTheTableLaterEncodeAsEmptyFields) {
    PDBAppforgeRecord r = RecordOf({eByteField});
    r.ByteValue(1, 7);
    // The record shares its table and does not copy the field list, so fields can appear after its
    // values were set up. Encoding must cope with fields that have no stored value yet: 1 + 4 + 4
    // = 9 bytes.
    r.AppforgeDefinition()->AddFieldName("later", eLongField);
    r.AppforgeDefinition()->AddFieldName("date", eDateField);
    EXPECT_EQ(Encoded(r), (Bytes{7, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(r.StringValue(2), "0");
    EXPECT_EQ(r.StringValue(3), "1904-01-01 00:00:00");
}

TEST(PDBAppforgeRecord, ShortRecordRaisesSubscriptKeepingWhatWasRead) {
    PDBAppforgeRecord r = RecordOf({eIntegerField, eStringField, eLongField, eByteField});
    // The integer takes 2 bytes and "hi" with its terminator 3, which leaves 2 of the 4 that the
    // long needs. Reading stops there: fields 1 and 2 keep what was read, and fields 3 and 4 stay
    // empty.
    const Failure f = FailureOf([&] { r.ByteStream(StreamOf({0x00, 0x05, 'h', 'i', 0, 0, 1})); });
    EXPECT_EQ(f.number, errSubscript);
    EXPECT_NE(f.description.find("field 3"), std::string::npos) << f.description;
    EXPECT_EQ(r.IntegerValue(1), 5);
    EXPECT_EQ(r.StringValue(2), "hi");
    EXPECT_FALSE(r.HasValue(3));
    EXPECT_FALSE(r.HasValue(4));
    // A null stream raises a different error from a short one, so callers can tell the two apart.
    EXPECT_EQ(FailureOf([&] { r.ByteStream(nullptr); }).number, errObjectNotSet);
    // A stream that never had bytes is short from its first number on.
    EXPECT_EQ(FailureOf([&] { r.ByteStream(std::make_shared<PDBByteStream>()); }).number,
              errSubscript);
}

TEST(PDBAppforgeRecord, StringsFollowTheStreamsUtf8SettingAndCountUtf8InDataLength) {
    PDBAppforgeRecord r = RecordOf({eStringField, eSignatureField});
    r.StringValue(1, "\xC3\xA9\xC3\xBC");  // two letters outside ASCII
    r.StringValue(2, "1,2");
    // Both letters take two bytes in UTF-8, so the first string counts 4 + 1 and "1,2" counts 3 +
    // 1. The signature field is written as a terminated string just like the string field.
    EXPECT_EQ(r.DataLength(), 4 + 1 + 3 + 1);
    EXPECT_EQ(Encoded(r), (Bytes{0xC3, 0xA9, 0xC3, 0xBC, 0, '1', ',', '2', 0}));

    auto ansi = std::make_shared<PDBByteStream>();
    ansi->UTF8Strings(false);
    // E9 and FC are the same two letters as above with one byte each, so the stored text must come
    // out equal to the UTF-8 one.
    ansi->ByteArray(Bytes{0xE9, 0xFC, 0, 'x', 0});
    PDBAppforgeRecord back = RecordOf({eStringField, eSignatureField});
    back.ByteStream(ansi);
    EXPECT_EQ(back.StringValue(1), "\xC3\xA9\xC3\xBC");
    EXPECT_EQ(back.StringValue(2), "x");
    EXPECT_EQ(back.DataLength(), 4 + 1 + 1 + 1);  // whatever the stream's setting
    // Encoded() cannot be used here: it would take DataLength(), which is 7, while the strings
    // fill only 5 bytes in this stream. Hence the comparison of the first five.
    const Bytes out = back.ByteStream()->Bytes();
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 5), (Bytes{0xE9, 0xFC, 0, 'x', 0}));
}

TEST(PDBAppforgeRecord, SettingTheDefinitionAgainEmptiesTheValues) {
    PDBAppforgeRecord r = RecordOf({eStringField, eLongField});
    r.StringValue(1, "x");
    r.LongValue(2, 3);
    r.StringValue(0, "slot zero");
    // Even the same table object empties the values, slot 0 included. Code that sets the
    // definition after filling in a record loses what it has stored.
    r.AppforgeDefinition(r.AppforgeDefinition());
    EXPECT_FALSE(r.HasValue(0));
    EXPECT_FALSE(r.HasValue(1));
    EXPECT_FALSE(r.HasValue(2));
    r.StringValue(1, "y");
    r.Clear();
    EXPECT_FALSE(r.HasValue(1));
}

TEST(PDBAppforgeRecord, FieldNumbersOutsideTheTableRaiseSubscript) {
    PDBAppforgeRecord r = RecordOf({eStringField});
    r.StringValue(0, "zero");  // slot 0 is reachable but never encoded
    EXPECT_TRUE(r.HasValue(0));
    EXPECT_EQ(Encoded(r), (Bytes{0}));
    // Slot 0 is open to StringValue and HasValue, as shown above, but not to Value, which needs a
    // declared type. Beyond the last field and below 0 the calls raise alike.
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"Value(0)", [&] { r.Value(0); }},
        {"Value(0, x)", [&] { r.Value(0, "x"); }},
        {"Value(2)", [&] { r.Value(2); }},
        {"HasValue(2)", [&] { r.HasValue(2); }},
        {"HasValue(-1)", [&] { r.HasValue(-1); }},
        {"StringValue(2)", [&] { r.StringValue(2); }},
        {"IntegerValue(-1, 1)", [&] { r.IntegerValue(-1, 1); }},
        {"DateValue(2)", [&] { r.DateValue(2); }},
    };
    for (const auto& [what, call] : calls) EXPECT_EQ(FailureOf(call).number, errSubscript) << what;
    // Without a table there are no fields, so even field 1 is out of range, and encoding raises
    // too instead of giving an empty record.
    PDBAppforgeRecord none;
    EXPECT_EQ(FailureOf([&] { none.StringValue(1); }).number, errSubscript);
    EXPECT_EQ(FailureOf([&] { none.ByteStream(); }).number, errSubscript);
}

TEST(PDBAppforgeRecord, TypedPropertiesGetEmptyAndSetRules) {
    // Each row: an empty get (its text, or the error it raises), a set and the text it stores.
    struct Case {
        const char* name;
        std::function<std::string(PDBAppforgeRecord&)> get;
        std::function<void(PDBAppforgeRecord&)> set;
        std::string emptyGet;  // "13" for a type mismatch
        std::string stored;
    };
    // Going through a Variant gives the text of the type that the getter returned, which may
    // differ from the stored one: a Boolean getter on an empty field gives "False", whereas
    // setting true stores "1".
    auto text = [](auto v) { return Variant(v).ToText(); };
    // On an empty field Byte, Long and Date raise, while the others return zero, False or an empty
    // text. Callers of those three need HasValue first if the field may be empty.
    const std::vector<Case> cases = {
        {"Byte", [&](auto& r) { return text(r.ByteValue(1)); },
         [](auto& r) { r.ByteValue(1, 200); }, "13", "200"},
        {"Boolean", [&](auto& r) { return text(r.BooleanValue(1)); },
         [](auto& r) { r.BooleanValue(1, true); }, "False", "1"},
        {"Integer", [&](auto& r) { return text(r.IntegerValue(1)); },
         [](auto& r) { r.IntegerValue(1, -2); }, "0", "-2"},
        {"Long", [&](auto& r) { return text(r.LongValue(1)); },
         [](auto& r) { r.LongValue(1, -70000); }, "13", "-70000"},
        {"Double", [&](auto& r) { return text(r.DoubleValue(1)); },
         [](auto& r) { r.DoubleValue(1, 0.1); }, "0", "0.1"},
        {"Currency", [&](auto& r) { return text(r.CurrencyValue(1)); },
         [](auto& r) { r.CurrencyValue(1, Currency::FromRaw(12345)); }, "0", "1.2345"},
        {"Single", [&](auto& r) { return text(r.SingleValue(1)); },
         [](auto& r) { r.SingleValue(1, 0.1f); }, "0", "0.1"},
        {"Date", [&](auto& r) { return text(r.DateValue(1)); },
         [](auto& r) { r.DateValue(1, Date::FromParts(1972, 1, 1, 12, 30, 5)); }, "13",
         "1972-01-01 12:30:05"},
        {"String", [](auto& r) { return r.StringValue(1); },
         [](auto& r) { r.StringValue(1, " a b "); }, "", " a b "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDBAppforgeRecord r = RecordOf({eStringField});  // typed access ignores the type
        std::string got;
        const Failure f = FailureOf([&] { got = c.get(r); });
        // Folds both outcomes of the empty get into one text, so a row needs a single expected
        // value for the result or the error number.
        EXPECT_EQ(f.number != 0 ? std::to_string(f.number) : got, c.emptyGet);
        c.set(r);
        EXPECT_EQ(r.StringValue(1), c.stored);
        EXPECT_EQ(FailureOf([&] { c.get(r); }).number, 0);
    }
}

TEST(PDBAppforgeRecord, TextsThatDoNotConvertLeaveTheValueAlone) {
    PDBAppforgeRecord r = RecordOf({eStringField});
    // 13 is a type mismatch, 6 a number outside the target range and 0 success. "-40000" is below
    // the 16-bit limit of -32768 but fits a long; "1e40" is too large for a single and for
    // currency but fits a double. "1.5" is accepted as a date because a plain number converts to
    // one.
    const std::vector<std::pair<std::string, std::vector<std::pair<const char*, int32_t>>>> rows = {
        {"abc", {{"Byte", 13}, {"Integer", 13}, {"Long", 13}, {"Double", 13}, {"Date", 13}}},
        {"300", {{"Byte", 6}, {"Integer", 0}, {"Long", 0}}},
        {"-40000", {{"Byte", 6}, {"Integer", 6}, {"Long", 0}, {"Currency", 0}}},
        {"1e40", {{"Single", 6}, {"Double", 0}, {"Currency", 6}}},
        {"1.5", {{"Integer", 0}, {"Date", 0}}},
    };
    const std::map<std::string, std::function<void()>> gets = {
        {"Byte", [&] { r.ByteValue(1); }},     {"Integer", [&] { r.IntegerValue(1); }},
        {"Long", [&] { r.LongValue(1); }},     {"Double", [&] { r.DoubleValue(1); }},
        {"Single", [&] { r.SingleValue(1); }}, {"Currency", [&] { r.CurrencyValue(1); }},
        {"Date", [&] { r.DateValue(1); }},
    };
    for (const auto& [stored, expectations] : rows) {
        r.StringValue(1, stored);
        for (const auto& [property, error] : expectations) {
            // Using at() makes a property name missing from the map throw, where [] would quietly
            // add an empty function.
            const Failure f = FailureOf(gets.at(property));
            EXPECT_EQ(f.number, error) << property << " of " << stored;
            if (error != 0) {
                EXPECT_NE(f.description.find("field 1"), std::string::npos);
            }
            // A getter converts a copy for its caller; the stored text stays the same, whether the
            // conversion works or not.
            EXPECT_EQ(r.StringValue(1), stored);
        }
    }
    r.StringValue(1, "2.5");
    EXPECT_EQ(r.IntegerValue(1), 2);  // whole numbers round halves to even
}

TEST(PDBAppforgeRecord, ValueGetFollowsTheDeclaredType) {
    PDBAppforgeRecord r =
        RecordOf({eByteField, eIntegerField, eLongField, eFloatField, eDoubleField, eCurrencyField,
                  eStringField, eBooleanField, eDateField, eSignatureField, eInvalidField});
    // Empty fields.
    EXPECT_EQ(FailureOf([&] { r.Value(1); }).number, errTypeMismatch);
    EXPECT_EQ(r.Value(2), Variant(int16_t{0}));
    EXPECT_EQ(r.Value(3), Variant(int32_t{0}));  // while LongValue raises
    EXPECT_EQ(FailureOf([&] { r.LongValue(3); }).number, errTypeMismatch);
    EXPECT_EQ(r.Value(4), Variant(0.0f));
    EXPECT_EQ(r.Value(5), Variant(0.0));
    EXPECT_EQ(r.Value(6), Variant(Currency()));
    EXPECT_EQ(r.Value(7), Variant(""));
    // The reverse of the long field: Value raises for an empty Boolean, while BooleanValue returns
    // False.
    EXPECT_EQ(FailureOf([&] { r.Value(8); }).number, errTypeMismatch);
    EXPECT_EQ(r.Value(9), Variant(Date()));
    EXPECT_EQ(r.Value(10), Variant(""));
    EXPECT_TRUE(r.Value(11).IsEmpty());
    // Filled fields come back as their types.
    const std::vector<std::string> texts = {
        "7", "-2", "70000", "1.5", "0.1", "1.2345", "ab", "2", "1972-01-01 00:00:00", "1,2", "z"};
    // Field numbers start at 1 and the vector at 0, hence the - 1. StringValue stores the texts as
    // they are, so the conversions checked below happen in Value.
    for (int16_t i = 1; i <= 11; ++i) r.StringValue(i, texts[static_cast<size_t>(i) - 1]);
    EXPECT_EQ(r.Value(1), Variant(uint8_t{7}));
    EXPECT_EQ(r.Value(2), Variant(int16_t{-2}));
    EXPECT_EQ(r.Value(3), Variant(int32_t{70000}));
    EXPECT_EQ(r.Value(4), Variant(1.5f));
    EXPECT_EQ(r.Value(5), Variant(0.1));
    EXPECT_EQ(r.Value(6), Variant(Currency::FromRaw(12345)));
    EXPECT_EQ(r.Value(7), Variant("ab"));
    EXPECT_EQ(r.Value(8), Variant(true));  // "2" is not 0
    EXPECT_EQ(r.Value(9), Variant(Date::FromParts(1972, 1, 1)));
    EXPECT_EQ(r.Value(10), Variant("1,2"));
    // The field holds "z" now, yet Value still returns Empty: for this type the stored text is not
    // used.
    EXPECT_TRUE(r.Value(11).IsEmpty());
    r.StringValue(8, "0");
    EXPECT_EQ(r.Value(8), Variant(false));
}

TEST(PDBAppforgeRecord, ValueSetFollowsTheDeclaredType) {
    struct Case {
        eFieldTypes type;
        Variant value;
        // An error number as text cannot be mistaken for a stored value here, because no row
        // stores "13" or "6".
        std::string stored;  // "13"/"6" for an error, the text left as "old"
    };
    // True becomes "1" in a Boolean field, "-1" in an integer field and "True" in a string field.
    // A Boolean field takes "x" as true, since only what equals 0 is false. Empty, Null, byte
    // arrays and objects clear the field without an error, while a set on eInvalidField is
    // ignored.
    const std::vector<Case> cases = {
        {eByteField, 7.6, "8"},
        {eByteField, 300, "300"},  // rounded to 16 bits; the range is checked when encoded
        {eByteField, 40000, "6"},
        {eByteField, "x", "13"},
        {eBooleanField, 0, "0"},
        {eBooleanField, false, "0"},
        {eBooleanField, "0", "0"},
        {eBooleanField, 5, "1"},
        {eBooleanField, true, "1"},
        {eBooleanField, "x", "1"},
        {eIntegerField, true, "-1"},
        {eIntegerField, int16_t{-2}, "-2"},
        {eFloatField, 0.1f, "0.1"},
        {eStringField, true, "True"},
        {eStringField, 1.5, "1.5"},
        {eDateField, Date::FromParts(2001, 2, 3, 4, 5, 6), "2001-02-03 04:05:06"},
        {eCurrencyField, Currency::FromRaw(5), "0.0005"},
        {eInvalidField, 5, "old"},
        {eStringField, Variant(), ""},
        {eLongField, NullValue{}, ""},
        {eStringField, std::vector<uint8_t>{1}, ""},
        {eStringField, std::make_shared<PDBAppforgeDefinition>(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        PDBAppforgeRecord r = RecordOf({c.type});
        // The earlier text separates three outcomes: replaced by the new value, emptied, or left
        // alone. On a fresh record the last two would look the same.
        r.StringValue(1, "old");
        const Failure f = FailureOf([&] { r.Value(1, c.value); });
        if (f.number != 0) {
            EXPECT_EQ(std::to_string(f.number), c.stored);
            // The conversion has to succeed before anything is stored, so a failed set leaves the
            // earlier text in place.
            EXPECT_EQ(r.StringValue(1), "old");
        } else {
            EXPECT_EQ(r.StringValue(1), c.stored);
        }
    }
}

}  // namespace
}  // namespace brisvel
