// PDBByteStream: layouts, byte orders, the length model, the text rules and the errors, each
// failure leaving the caller's offset and the array as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "brisvel/Error.h"
#include "brisvel/PDBByteStream.h"
#include "encoding/AnsiCodePage.h"

namespace brisvel {
namespace {

using Bytes = std::vector<uint8_t>;
using Op = std::function<void(PDBByteStream&, int32_t&)>;

const std::string kEAcute = "\xC3\xA9";    // é, ANSI E9
const std::string kSCaron = "\xC5\xA0";    // Š, ANSI 8A
const std::string kEuro = "\xE2\x82\xAC";  // €, ANSI 80

// Clear leaves one zero element. The text writers and SetByte need that start, since on a
// never-set stream they raise errSubscript, as the error table shows.
PDBByteStream Cleared() {
    PDBByteStream s;
    s.Clear();
    return s;
}

// Setting an array, even an empty one, marks the stream as set. length() is then the highest
// index: three bytes give 2.
PDBByteStream Holding(const Bytes& bytes) {
    PDBByteStream s;
    s.ByteArray(bytes);
    return s;
}

// Only the flag changes here; the bytes stay in the order given, and later reads interpret them
// differently.
PDBByteStream Swapped(const Bytes& bytes) {
    PDBByteStream s = Holding(bytes);
    s.GlobalByteSwap(true);
    return s;
}

// Cuts off the spare element that most writers leave behind the data. n must not exceed the
// array's size, as the iterators are not checked.
Bytes Head(const PDBByteStream& s, size_t n) {
    return Bytes(s.Bytes().begin(), s.Bytes().begin() + static_cast<std::ptrdiff_t>(n));
}

// Runs op and expects error `number`, with the offset and the array as they were.
void ExpectFailure(PDBByteStream& s, int32_t offset, const Op& op, int32_t number) {
    // These are copies taken before op runs, because op works on the stream itself and could
    // change it.
    const Bytes before = s.Bytes();
    const int32_t length = s.length();
    int32_t at = offset;
    try {
        op(s, at);
        // ADD_FAILURE does not stop the test, so the offset and array checks below still run and
        // report as well.
        ADD_FAILURE() << "no error raised";
    } catch (const Error& e) {
        EXPECT_EQ(e.Number(), number) << e.Description();
    }
    EXPECT_EQ(at, offset);
    EXPECT_EQ(s.Bytes(), before);
    EXPECT_EQ(s.length(), length);
}

TEST(PDBByteStream, LayoutsAtAGlance) {
    const std::string text300(300, 'x');
    // A count of 300 is 0x012C. The leading 0xFF announces the long form, then the count follows
    // as 2C 01, least significant byte first.
    Bytes counted300 = {0xFF, 0x2C, 0x01};
    counted300.insert(counted300.end(), 300, 'x');
    struct Row {
        const char* name;
        Op write;
        Bytes expected;
    } rows[] = {
        {"StringToByte AB", [](auto& s, auto& o) { s.StringToByte("AB", o); }, {0x41, 0x42, 0}},
        {"StringToByte e-acute",
         [&](auto& s, auto& o) { s.StringToByte(kEAcute, o); },
         {0xC3, 0xA9, 0}},
        {"FixStringToByte AB 4",
         [](auto& s, auto& o) { s.FixStringToByte("AB", o, 4); },
         {0x41, 0x42, 0, 0}},
        {"CStringToByte AB", [](auto& s, auto& o) { s.CStringToByte("AB", o); }, {2, 0x41, 0x42}},
        {"CStringToByte 300", [&](auto& s, auto& o) { s.CStringToByte(text300, o); }, counted300},
        {"IntegerToByte 4660", [](auto& s, auto& o) { s.IntegerToByte(4660, o); }, {0x34, 0x12}},
        {"IntegerToByte 4660 swap",
         [](auto& s, auto& o) { s.IntegerToByte(4660, o, true); },
         {0x12, 0x34}},
        {"Int24ToByte 1193046",
         [](auto& s, auto& o) { s.Int24ToByte(1193046, o); },
         {0x12, 0x34, 0x56}},
        {"LongToByte 305419896 swap",
         [](auto& s, auto& o) { s.LongToByte(305419896, o, true); },
         {0x12, 0x34, 0x56, 0x78}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PDBByteStream s = Cleared();
        int32_t offset = 0;
        row.write(s, offset);
        // The offset moves by the bytes written, not by the characters: "AB" with its zero takes
        // indexes 0 to 2 and leaves 3, where the spare element sits.
        EXPECT_EQ(offset, static_cast<int32_t>(row.expected.size()));
        EXPECT_EQ(Head(s, row.expected.size()), row.expected);
        EXPECT_EQ(s.length(), offset);  // filled from 0: one spare element
    }
}

// Each numeric pair, under every combination of SwapByte and GlobalByteSwap: the bytes of the
// table (least significant first when the effective flag is false; Int24 the other way round)
// and the value read back.
TEST(PDBByteStream, ByteOrderFollowsSwapByteXorGlobalByteSwap) {
    struct Pair {
        const char* name;
        int width;
        // The order used when SwapByte and GlobalByteSwap cancel out. Only Int24 puts the most
        // significant byte first in that case.
        bool mostFirstWhenClear;
        std::function<void(PDBByteStream&, int32_t&, bool)> write;
        // The comparison is made inside the row, so that values of different types fit one table.
        std::function<bool(const PDBByteStream&, int32_t&, bool)> readsBack;
    } pairs[] = {
        {"Integer", 2, false, [](auto& s, auto& o, bool w) { s.IntegerToByte(0x1234, o, w); },
         [](auto& s, auto& o, bool w) {
             int16_t v = 0;
             s.ByteToInteger(v, o, w);
             return v == 0x1234;
         }},
        {"Int24", 3, true, [](auto& s, auto& o, bool w) { s.Int24ToByte(0x123456, o, w); },
         [](auto& s, auto& o, bool w) {
             int32_t v = 0;
             s.ByteToInt24(v, o, w);
             return v == 0x123456;
         }},
        {"Long", 4, false, [](auto& s, auto& o, bool w) { s.LongToByte(0x12345678, o, w); },
         [](auto& s, auto& o, bool w) {
             int32_t v = 0;
             s.ByteToLong(v, o, w);
             return v == 0x12345678;
         }},
        {"Single", 4, false,
         [](auto& s, auto& o, bool w) { s.SingleToByte(std::bit_cast<float>(0x12345678u), o, w); },
         [](auto& s, auto& o, bool w) {
             float v = 0;
             s.ByteToSingle(v, o, w);
             // The bits are compared rather than the floating-point values, so a single wrong bit
             // fails the test without any rounding question.
             return std::bit_cast<uint32_t>(v) == 0x12345678u;
         }},
        {"Double", 8, false,
         [](auto& s, auto& o, bool w) {
             s.DoubleToByte(std::bit_cast<double>(0x123456789ABCDEF0ull), o, w);
         },
         [](auto& s, auto& o, bool w) {
             double v = 0;
             s.ByteToDouble(v, o, w);
             return std::bit_cast<uint64_t>(v) == 0x123456789ABCDEF0ull;
         }},
        {"Currency", 8, false,
         [](auto& s, auto& o, bool w) {
             s.CurrencyToByte(Currency::FromRaw(0x123456789ABCDEF0ll), o, w);
         },
         [](auto& s, auto& o, bool w) {
             Currency v;
             s.ByteToCurrency(v, o, w);
             return v.Raw() == 0x123456789ABCDEF0ll;
         }},
    };
    const Bytes mostFirst = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    for (const Pair& pair : pairs) {
        for (bool swap : {false, true}) {
            for (bool global : {false, true}) {
                SCOPED_TRACE(std::string(pair.name) + " swap " + std::to_string(swap) + " global " +
                             std::to_string(global));
                // This line has to stay above the next one: the bool declared there has the same
                // name as the byte table and hides it from then on.
                Bytes expected(mostFirst.begin(), mostFirst.begin() + pair.width);
                // For Integer with swap set and global clear, true differs from false and then
                // from the clear default, so 12 34 stays. For Int24 with both clear, the default
                // alone gives 12 34 56.
                const bool mostFirst = (swap != global) != pair.mostFirstWhenClear;
                if (!mostFirst) std::reverse(expected.begin(), expected.end());
                PDBByteStream s;
                s.GlobalByteSwap(global);
                // Starting at 1 on a never-set stream shows that numeric writers create the array
                // themselves and store at the offset, not at the front.
                int32_t offset = 1;
                pair.write(s, offset, swap);
                EXPECT_EQ(offset, 1 + pair.width);
                EXPECT_EQ(Bytes(s.Bytes().begin() + 1, s.Bytes().begin() + 1 + pair.width),
                          expected);
                // The write moved the offset past the value, so it goes back before the same bytes
                // are read.
                offset = 1;
                EXPECT_TRUE(pair.readsBack(s, offset, swap));
                EXPECT_EQ(offset, 1 + pair.width);
            }
        }
    }
}

TEST(PDBByteStream, Int24ReadsUnsignedAndWritesItsWholeRange) {
    PDBByteStream s = Holding({0xFF, 0xFF, 0xFF, 0});
    int32_t v = 0, offset = 0;
    s.ByteToInt24(v, offset);
    // 16777215 is 2^24 - 1. Three FF bytes must not be sign-extended to -1, although the result is
    // a signed 32-bit number.
    EXPECT_EQ(v, 16777215);
    PDBByteStream w = Cleared();
    offset = 0;
    // 65408 is 0x00FF80, so the leading zero byte has to be written too.
    w.Int24ToByte(65408, offset);
    EXPECT_EQ(Head(w, 3), (Bytes{0x00, 0xFF, 0x80}));
}

TEST(PDBByteStream, DatabaseForPalmVfsSwitchesGlobalByteSwapOn) {
    PDBByteStream s = Holding({0x12, 0x34, 0x56});
    s.DatabaseFor(dftWindows);
    EXPECT_FALSE(s.GlobalByteSwap());
    s.DatabaseFor(dftPalmVFS);
    EXPECT_TRUE(s.GlobalByteSwap());
    int16_t i = 0;
    int32_t l = 0, offset = 0;
    // The flag makes this read most significant first: 12 34 gives 0x1234, where an unswapped read
    // would give 0x3412.
    s.ByteToInteger(i, offset);
    EXPECT_EQ(i, 0x1234);
    offset = 0;
    s.ByteToInt24(l, offset);
    // Int24 starts from the opposite order, so the same flag turns it least significant first and
    // 12 34 56 becomes 0x563412.
    EXPECT_EQ(l, 0x563412);
    s.DatabaseFor(dftWindows);  // leaving VFS does not switch it off again
    EXPECT_TRUE(s.GlobalByteSwap());
}

TEST(PDBByteStream, LengthModel) {
    PDBByteStream s;
    // A length of 0 has two meanings: no elements in a never-set stream, and one element at index
    // 0 after Clear. The array tells them apart.
    EXPECT_EQ(s.length(), 0);
    EXPECT_TRUE(s.ByteArray().empty());
    s.Clear();
    EXPECT_EQ(s.length(), 0);
    int32_t offset = 0;
    s.SetByte(7, offset);
    // The byte replaces the single zero left by Clear, so nothing grows.
    EXPECT_EQ(s.Bytes(), Bytes{7});
    EXPECT_EQ(offset, 1);

    PDBByteStream fresh;
    offset = 0;
    fresh.IntegerToByte(1, offset);
    // Two bytes for the value and one spare element; length() is the index of that spare, which
    // equals the new offset.
    EXPECT_EQ(fresh.Bytes().size(), 3u);
    EXPECT_EQ(fresh.length(), 2);
    EXPECT_EQ(offset, 2);

    // SetByte grows only to the index it stores at; the other writers keep a spare element.
    PDBByteStream held = Holding({1, 2, 3});
    EXPECT_EQ(held.length(), 2);
    offset = 5;
    held.SetByte(9, offset);
    // Writing at 5 into three elements fills the gap at 3 and 4 with zeros and makes the array end
    // exactly at index 5.
    EXPECT_EQ(held.Bytes(), (Bytes{1, 2, 3, 0, 0, 9}));
    offset = 5;
    held.IntegerToByte(0x0102, offset);
    // The value takes indexes 5 and 6, low byte first, and the spare element at 7 brings the array
    // to eight.
    EXPECT_EQ(held.Bytes(), (Bytes{1, 2, 3, 0, 0, 2, 1, 0}));
    offset = 0;
    held.LongToByte(-1, offset);  // fits below length: nothing grows
    EXPECT_EQ(held.Bytes().size(), 8u);

    held.Resize(2);
    // Resize takes a number of elements, not a highest index: 2 keeps indexes 0 and 1, here the
    // first half of the -1 just written.
    EXPECT_EQ(held.Bytes(), (Bytes{0xFF, 0xFF}));
    EXPECT_EQ(held.length(), 1);
    offset = 4;  // what Resize cut off comes back as zeros
    held.SetByte(9, offset);
    EXPECT_EQ(held.Bytes(), (Bytes{0xFF, 0xFF, 0, 0, 9}));
    held.Clear();
    EXPECT_EQ(held.Bytes(), Bytes{0});

    // Clear keeps the set flag as it was: a never-set stream still reads as empty text.
    PDBByteStream cleared = Cleared();
    // The text starts as "x" so that a read which simply left it alone would fail the check.
    std::string text = "x";
    offset = 0;
    cleared.ByteToString(text, offset);
    EXPECT_EQ(text, "");
    EXPECT_EQ(offset, 0);

    PDBByteStream resized;
    // Resize also works on a never-set stream and creates the array.
    resized.Resize(4);
    EXPECT_EQ(resized.length(), 3);
    // A Variant is accepted when it holds a byte array; the error table below shows that one
    // holding a number raises errTypeMismatch.
    resized.ByteArray(Variant(Bytes{5, 6}));
    EXPECT_EQ(resized.ByteArray(), (Bytes{5, 6}));
}

// The copying, moving and span setters store the same array: its bytes, its length, no reserve
// left over from what the stream held before (a writer past the end finds zeros), and reads
// bounded by the new size.
TEST(PDBByteStream, EverySetterStoresTheArrayAlike) {
    const Bytes bytes = {0x11, 0x22, 0x33};
    // One lambda for each way in: by const reference, by moving from a temporary copy so that
    // bytes survives for the other rows, and by span.
    const std::function<void(PDBByteStream&)> setters[] = {
        [&](PDBByteStream& s) { s.ByteArray(bytes); },
        [&](PDBByteStream& s) { s.ByteArray(Bytes(bytes)); },
        [&](PDBByteStream& s) { s.ByteArray(std::span<const uint8_t>(bytes)); },
    };
    for (size_t k = 0; k < std::size(setters); ++k) {
        SCOPED_TRACE("setter " + std::to_string(k));
        PDBByteStream s;
        int32_t offset = 0;
        // Forty longs of -1 fill 160 bytes with FF. If any were left over behind the new array,
        // the growth below would show FF where zeros belong.
        for (int32_t i = 0; i < 40; ++i) s.LongToByte(-1, offset);  // a larger array first
        setters[k](s);
        EXPECT_EQ(s.Bytes(), bytes);
        EXPECT_EQ(s.length(), 2);
        int32_t value = 0;
        offset = 1;
        // A long at offset 1 needs indexes 1 to 4, but the new array ends at 2. The bytes held
        // earlier must not satisfy the read.
        EXPECT_THROW(s.ByteToLong(value, offset), Error);
        offset = 5;
        s.SetByte(0x44, offset);
        EXPECT_EQ(s.Bytes(), (Bytes{0x11, 0x22, 0x33, 0, 0, 0x44}));
    }
    PDBByteStream empty = Holding({1, 2});
    empty.ByteArray(std::span<const uint8_t>());
    // An empty array reports 0, not -1, although length() is otherwise the highest index.
    EXPECT_EQ(empty.length(), 0);
    EXPECT_TRUE(empty.Bytes().empty());
    std::string text = "x";
    int32_t offset = 0;
    empty.ByteToString(text, offset);  // set, but without elements: reads as empty text
    EXPECT_EQ(text, "");
}

TEST(PDBByteStream, ErrorsLeaveOffsetAndArrayUnchanged) {
    // One character more than the largest signed 16-bit number, 32767, and so the shortest text
    // that the writers refuse.
    const std::string long32768(32768, 'a');
    // Longer than 32768, so the rows that use it meet the size limit before the end of the array
    // and raise errOverflow, not errSubscript.
    const Bytes manyLetters(40000, 'a');
    struct Row {
        const char* name;
        // A function rather than a stream, so the row builds its own when it runs and no row sees
        // another's changes.
        std::function<PDBByteStream()> stream;
        int32_t offset;
        Op op;
        int32_t number;
    } rows[] = {
        {"GetByte past end",
         [] {
             return Holding({1, 2});
         },
         2,
         [](auto& s, auto& o) {
             uint8_t b;
             s.GetByte(b, o);
         },
         errSubscript},
        {"ByteToInteger across end",
         [] {
             // Offset 1 is itself valid; the second byte of the integer would be at index 2. The
             // whole value must fit, not just its start.
             return Holding({1, 2});
         },
         1,
         [](auto& s, auto& o) {
             int16_t v;
             s.ByteToInteger(v, o);
         },
         errSubscript},
        {"ByteToInt24 across end",
         [] {
             return Holding({1, 2});
         },
         0,
         [](auto& s, auto& o) {
             int32_t v;
             s.ByteToInt24(v, o);
         },
         errSubscript},
        {"ByteToLong never set", [] { return PDBByteStream(); }, 0,
         [](auto& s, auto& o) {
             int32_t v;
             s.ByteToLong(v, o);
         },
         errSubscript},
        {"ByteToDouble negative offset", [] { return Holding(Bytes(9)); }, -1,
         [](auto& s, auto& o) {
             double v;
             s.ByteToDouble(v, o);
         },
         errSubscript},
        // A swapped stream reads most first, a swapped read of it least first: both orders
        // check their bounds.
        {"ByteToLong negative offset, swapped stream", [] { return Swapped(Bytes(8)); }, -3,
         [](auto& s, auto& o) {
             // The four bytes would span -3 to 0, so the last index is valid and only the first is
             // not. A check of the end alone would miss this.
             int32_t v;
             s.ByteToLong(v, o);
         },
         errSubscript},
        {"ByteToInteger across end, swapped stream", [] { return Swapped(Bytes(3)); }, 2,
         [](auto& s, auto& o) {
             int16_t v;
             s.ByteToInteger(v, o);
         },
         errSubscript},
        {"ByteToLong with SwapByte across end, swapped stream", [] { return Swapped(Bytes(6)); }, 3,
         [](auto& s, auto& o) {
             // SwapByte and GlobalByteSwap cancel out here, giving the least-first path. Bytes 3
             // to 6 are needed and the array ends at 5.
             int32_t v;
             s.ByteToLong(v, o, true);
         },
         errSubscript},
        {"ByteToCurrency across end", [] { return Holding(Bytes(8)); }, 1,
         [](auto& s, auto& o) {
             Currency v;
             s.ByteToCurrency(v, o);
         },
         errSubscript},
        {"ByteToSingle across end", [] { return Holding(Bytes(4)); }, 1,
         [](auto& s, auto& o) {
             float v;
             s.ByteToSingle(v, o);
         },
         errSubscript},
        {"SetByte on an empty array", [] { return Holding({}); }, 0,
         [](auto& s, auto& o) { s.SetByte(7, o); }, errSubscript},
        {"SetByte never set", [] { return PDBByteStream(); }, 0,
         [](auto& s, auto& o) { s.SetByte(7, o); }, errSubscript},
        {"LongToByte negative offset", [] { return Holding({1}); }, -2,
         [](auto& s, auto& o) { s.LongToByte(1, o); }, errSubscript},
        {"Int24ToByte 16777216",
         [] {
             // 16777216 is 2^24, the first value that three bytes cannot hold. It raises
             // errOverflow instead of being cut to 0.
             return Holding({1, 2});
         },
         0, [](auto& s, auto& o) { s.Int24ToByte(16777216, o); }, errOverflow},
        {"Int24ToByte -1", [] { return PDBByteStream(); }, 0,
         [](auto& s, auto& o) { s.Int24ToByte(-1, o); }, errOverflow},
        {"Resize 0", [] { return Holding({1}); }, 0, [](auto& s, auto&) { s.Resize(0); },
         errSubscript},
        {"ByteArray of a number", [] { return Holding({1}); }, 0,
         [](auto& s, auto&) { s.ByteArray(Variant(int32_t{3})); }, errTypeMismatch},
        {"CStringToByte never set", [] { return PDBByteStream(); }, 0,
         [](auto& s, auto& o) { s.CStringToByte("AB", o); }, errSubscript},
        {"StringToByte 32768 characters", [] { return Cleared(); }, 0,
         [&](auto& s, auto& o) { s.StringToByte(long32768, o); }, errOverflow},
        {"CStringToByte 32768 characters", [] { return Cleared(); }, 0,
         [&](auto& s, auto& o) { s.CStringToByte(long32768, o); }, errOverflow},
        {"FixStringToByte length 32768", [] { return Cleared(); }, 0,
         [](auto& s, auto& o) { s.FixStringToByte("A", o, 32768); }, errOverflow},
        {"FixStringToByte negative length", [] { return Cleared(); }, 0,
         [](auto& s, auto& o) { s.FixStringToByte("A", o, -1); }, errSubscript},
        {"ByteToFixString length 32768", [&] { return Holding(manyLetters); }, 0,
         [](auto& s, auto& o) {
             std::string t;
             s.ByteToFixString(t, o, 32768);
         },
         errOverflow},
        {"ByteToFixString across end",
         [] {
             return Holding({0x41, 0x42});
         },
         0,
         [](auto& s, auto& o) {
             // Fixed text must lie wholly inside the array: three bytes are asked for and two are
             // there. Unlike ByteToString, it does not stop early at the end.
             std::string t;
             s.ByteToFixString(t, o, 3);
         },
         errSubscript},
        {"ByteToCString negative count",
         [] {
             // After the FF marker, FF FF is read as a signed 16-bit count, which is -1.
             return Holding({0xFF, 0xFF, 0xFF, 0x41});
         },
         0,
         [](auto& s, auto& o) {
             std::string t;
             s.ByteToCString(t, o);
         },
         errSubscript},
        {"ByteToCString count beyond end",
         [] {
             // The count asks for three characters while two bytes follow it.
             return Holding({3, 0x41, 0x42});
         },
         0,
         [](auto& s, auto& o) {
             std::string t;
             s.ByteToCString(t, o);
         },
         errSubscript},
        {"ByteToString starting at 32768", [&] { return Holding(manyLetters); }, 32768,
         [](auto& s, auto& o) {
             // The starting offset alone is over the limit, even though the array has an element
             // there.
             std::string t;
             s.ByteToString(t, o);
         },
         errOverflow},
        {"ByteToString running on to 32768", [&] { return Holding(manyLetters); }, 32000,
         [](auto& s, auto& o) {
             // The start is allowed, but no zero follows, so after 768 letters the scan reaches
             // index 32768 and fails there.
             std::string t;
             s.ByteToString(t, o);
         },
         errOverflow},
        {"ByteToString two-byte sequence cut",
         [] {
             // C3 begins a two-byte sequence whose second byte is missing. The end of the array
             // may stand in for the terminating zero, but not for part of a character.
             return Holding({0x41, 0xC3});
         },
         0,
         [](auto& s, auto& o) {
             std::string t;
             s.ByteToString(t, o);
         },
         errSubscript},
        {"ByteToString three-byte sequence cut",
         [] {
             return Holding({0xE2, 0x82});
         },
         0,
         [](auto& s, auto& o) {
             std::string t;
             s.ByteToString(t, o);
         },
         errSubscript},
        {"ByteToString beyond end", [] { return Holding({0x41}); }, 2,
         [](auto& s, auto& o) {
             // An offset equal to the number of elements reads as empty text; one further, as here
             // with one element and offset 2, is an error.
             std::string t;
             s.ByteToString(t, o);
         },
         errSubscript},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PDBByteStream s = row.stream();
        ExpectFailure(s, row.offset, row.op, row.number);
    }
}

TEST(PDBByteStream, FailedReadLeavesTextUnchanged) {
    // The "A" is decoded before the cut sequence is met, so the result must be built aside and
    // handed over only on success.
    PDBByteStream s = Holding({0x41, 0xC3});
    std::string text = "before";
    int32_t offset = 0;
    EXPECT_THROW(s.ByteToString(text, offset), Error);
    EXPECT_EQ(text, "before");
}

TEST(PDBByteStream, ZeroTerminatedText) {
    std::string text;
    int32_t offset = 0;
    PDBByteStream noZero = Holding({0x41, 0x42});
    noZero.ByteToString(text, offset);
    EXPECT_EQ(text, "AB");
    // Without a zero the text ends with the array, and the offset stops at 2 because there is no
    // terminator to step over.
    EXPECT_EQ(offset, 2);

    PDBByteStream two = Holding({0x41, 0, 0x43, 0});
    offset = 0;
    two.ByteToString(text, offset);
    EXPECT_EQ(text, "A");
    // The offset steps past the zero, which lets the next call start directly at the following
    // text.
    EXPECT_EQ(offset, 2);
    two.ByteToString(text, offset);
    EXPECT_EQ(text, "C");
    EXPECT_EQ(offset, 4);
    two.ByteToString(text, offset);  // at the end: empty, the offset stays
    EXPECT_EQ(text, "");
    EXPECT_EQ(offset, 4);

    for (bool utf8 : {false, true}) {
        PDBByteStream s = Cleared();
        s.UTF8Strings(utf8);
        offset = 0;
        s.StringToByte(kEAcute, offset);
        // The same character is two bytes in UTF-8 and the single code E9 in ANSI. Reading it back
        // under the same setting gives the same text either way.
        EXPECT_EQ(Head(s, static_cast<size_t>(offset)),
                  utf8 ? Bytes({0xC3, 0xA9, 0}) : Bytes({0xE9, 0}));
        offset = 0;
        s.ByteToString(text, offset);
        EXPECT_EQ(text, kEAcute);
    }
}

// A decoded code point below 256 is taken as an ANSI code, and a higher one as itself: C2 8A
// decodes to 8A, which is Š, while E2 82 AC decodes to 20AC, the euro sign directly. A byte that
// starts no valid sequence stands for its own ANSI code, so C1 41 gives two characters.
TEST(PDBByteStream, Utf8ReadingOfOtherPrograms) {
    struct Row {
        Bytes bytes;
        std::string text;
    } rows[] = {
        {{0xE2, 0x82, 0xAC, 0}, kEuro},           // a real code point above 255
        {{0xE4, 0xB8, 0xAD, 0}, "\xE4\xB8\xAD"},  // 中, which the code page lacks
        {{0xC2, 0x8A, 0}, kSCaron},               // below 256: the ANSI code of Š
        {{0x80, 0}, kEuro},                       // a lone byte is an ANSI code
        {{0xC1, 0x41, 0},
         "\xC3\x81"
         "A"},                                    // C0 and C1 lead nothing
        {{0xED, 0xA0, 0x80, 0}, "\xEF\xBF\xBD"},  // a lone surrogate
    };
    for (const Row& row : rows) {
        PDBByteStream s = Holding(row.bytes);
        std::string text;
        int32_t offset = 0;
        s.ByteToString(text, offset);
        EXPECT_EQ(text, row.text);
        // The offset covers the whole row including its zero, so no byte of a sequence is skipped
        // or read twice.
        EXPECT_EQ(offset, static_cast<int32_t>(row.bytes.size()));
    }
}

// Every character of the code page goes out and comes back, through each text operation.
TEST(PDBByteStream, EveryAnsiCharacterRoundTrips) {
    for (bool utf8 : {false, true}) {
        // Code 0 is left out because it would end the text.
        for (int code = 1; code < 256; ++code) {
            SCOPED_TRACE("code " + std::to_string(code) + " utf8 " + std::to_string(utf8));
            // The letters on both sides show that the character in the middle takes up exactly its
            // own bytes.
            const std::string written =
                "a" + AnsiCodePage::Decode(std::string(1, static_cast<char>(code))) + "b";
            PDBByteStream s = Cleared();
            s.UTF8Strings(utf8);
            // The writers advance end and the readers advance offset, each in the same order, so
            // the three layouts lie one after another in the array.
            int32_t end = 0;
            s.StringToByte(written, end);
            // The length 3 counts characters, not the bytes of the std::string: "a€b" has five
            // bytes there but fills three places.
            s.FixStringToByte(written, end, 3);
            s.CStringToByte(written, end);
            std::string text;
            int32_t offset = 0;
            s.ByteToString(text, offset);
            EXPECT_EQ(text, written);
            s.ByteToFixString(text, offset, 3);
            EXPECT_EQ(text, written);
            s.ByteToCString(text, offset);
            EXPECT_EQ(text, written);
            // Equal offsets prove that the readers used up exactly what the writers produced.
            EXPECT_EQ(offset, end);
        }
    }
}

// The ANSI code, not the Unicode code point, is what gets encoded: Š has code 8A and becomes C2 8A
// rather than C5 A0. A character without a code is written as "?".
TEST(PDBByteStream, Utf8WritingKeepsAnsiCodesAsCodePoints) {
    struct Row {
        std::string text;
        Bytes bytes;
    } rows[] = {
        {kSCaron, {0xC2, 0x8A, 0}},
        {kEuro, {0x80, 0}},  // 128 itself stays one byte
        {"\xC3\xBF", {0xC3, 0xBF, 0}},
        {"\xE4\xB8\xAD", {'?', 0}},
    };
    for (const Row& row : rows) {
        PDBByteStream s = Cleared();
        int32_t offset = 0;
        s.StringToByte(row.text, offset);
        EXPECT_EQ(Head(s, row.bytes.size()), row.bytes);
        EXPECT_EQ(offset, static_cast<int32_t>(row.bytes.size()));
    }
}

TEST(PDBByteStream, FixedAndCountedText) {
    std::string text;
    PDBByteStream fixed = Holding({0x41, 0, 0x43});
    int32_t offset = 0;
    fixed.ByteToFixString(text, offset, 3);
    EXPECT_EQ(text, "A");
    // The zero ends the text but not the field: the offset passes all three bytes, including the
    // 43 that was ignored.
    EXPECT_EQ(offset, 3);

    PDBByteStream cut = Cleared();
    offset = 0;
    // Text longer than the field is cut to it, so "ABCDE" keeps three letters.
    cut.FixStringToByte("ABCDE", offset, 3);
    EXPECT_EQ(offset, 3);
    EXPECT_EQ(cut.Bytes(), (Bytes{0x41, 0x42, 0x43, 0}));  // no terminating zero of its own
    cut.UTF8Strings(true);
    offset = 0;
    cut.FixStringToByte(kEAcute, offset, 1);  // never UTF-8
    EXPECT_EQ(cut.Bytes()[0], 0xE9);

    PDBByteStream counted = Cleared();
    offset = 0;
    counted.CStringToByte("", offset);
    // Empty text is still written, as a single count byte of 0, so the reader below moves by one
    // as well.
    EXPECT_EQ(offset, 1);
    EXPECT_EQ(counted.Bytes()[0], 0);
    offset = 0;
    text = "x";
    counted.ByteToCString(text, offset);
    EXPECT_EQ(text, "");
    EXPECT_EQ(offset, 1);

    // A length of exactly 255 takes the long form; with GlobalByteSwap the count is swapped too.
    for (bool global : {false, true}) {
        PDBByteStream s = Cleared();
        s.GlobalByteSwap(global);
        // 255 as a single count byte would be FF, which already marks the long form, so the short
        // form ends at 254.
        const std::string t255(255, 'z');
        offset = 0;
        s.CStringToByte(t255, offset);
        // One marker byte, two count bytes and 255 letters make 258.
        EXPECT_EQ(offset, 258);
        // The count 255 is 0x00FF: FF 00 unswapped and 00 FF swapped. The marker in front is a
        // single byte and stays the same.
        EXPECT_EQ(Head(s, 3), global ? Bytes({0xFF, 0x00, 0xFF}) : Bytes({0xFF, 0xFF, 0x00}));
        offset = 0;
        s.ByteToCString(text, offset);
        EXPECT_EQ(text, t255);
        EXPECT_EQ(offset, 258);
    }
}

}  // namespace
}  // namespace brisvel
