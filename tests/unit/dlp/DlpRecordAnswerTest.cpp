// Record answers in one step against the general path (ToResponse, Encode, DecodeResponse,
// FromResponse): the same bytes out, the same record or the same refusal in, on well-formed
// answers of every argument form and on every way of damaging one.
#include <gtest/gtest.h>

#include <optional>

#include "dlp/DlpFunctions.h"

namespace brisvel::dlp {
namespace {

Record MakeRecord(size_t size) {
    Record r;
    r.id = 0x00ABCDEF;
    r.index = 0x1234;
    r.size = static_cast<uint16_t>(size + 3);  // an offset read: the record is longer
    r.flags = kRecDirty | kRecSecret;
    r.category = 7;
    for (size_t i = 0; i < size; ++i) r.data.push_back(static_cast<uint8_t>(i * 7 + 1));
    return r;
}

bool operator==(const Record& a, const Record& b) {
    return a.id == b.id && a.index == b.index && a.size == b.size && a.flags == b.flags &&
           a.category == b.category && a.data == b.data;
}

// What decoding made of some bytes: the error and the record, or the description it raised.
struct Outcome {
    std::optional<std::string> raised;
    uint16_t error = 0;
    Record record;
};

Outcome General(ByteView bytes) {
    Outcome o;
    o.record.data = {9, 9};  // untouched unless the answer is a success
    try {
        const Response m = DecodeResponse(bytes);
        o.error = m.error;
        if (m.error == kErrNone) FromResponse(m, o.record);
    } catch (const Error& e) {
        o.raised = e.Description();
    }
    return o;
}

Outcome Fast(ByteView bytes) {
    Outcome o;
    o.record.data = {9, 9};
    try {
        o.error = DecodeRecordResponse(bytes, o.record);
    } catch (const Error& e) {
        EXPECT_EQ(e.Number(), kErrMalformed);
        o.raised = e.Description();
    }
    return o;
}

void ExpectSameOutcome(const Bytes& bytes, const std::string& what) {
    const Outcome general = General(bytes), fast = Fast(bytes);
    EXPECT_EQ(fast.raised, general.raised) << what;
    EXPECT_EQ(fast.error, general.error) << what;
    EXPECT_TRUE(fast.record == general.record) << what;
}

// Data sizes at each argument form's edges: tiny up to 255 bytes of argument, short up to
// 65 535, long beyond (the argument holds 10 bytes of fields before the data).
constexpr size_t kSizes[] = {0, 1, 100, 245, 246, 65525, 65526, 70000};

TEST(DlpRecordAnswer, EncodesTheBytesOfTheGeneralPathAndDecodesThemBack) {
    for (const uint8_t function : {kReadRecord, kReadNextModifiedRec, kReadNextRecInCategory}) {
        for (const size_t size : kSizes) {
            SCOPED_TRACE(FunctionName(function) + ", " + std::to_string(size) + " bytes");
            const Record r = MakeRecord(size);
            const Bytes general = Encode(ToResponse(function, r));
            EXPECT_EQ(EncodeRecordResponse(function, r), general);
            Record headerOnly = r;
            headerOnly.data = {1, 2, 3};  // not read when the data is given apart
            EXPECT_EQ(EncodeRecordResponse(function, headerOnly, r.data), general);
            Record back;
            EXPECT_EQ(DecodeRecordResponse(general, back), kErrNone);
            EXPECT_TRUE(back == r);
            ExpectSameOutcome(general, "the answer as encoded");
        }
    }
    EXPECT_THROW(EncodeRecordResponse(0x95, MakeRecord(4)), Error);  // a response's id
}

TEST(DlpRecordAnswer, AgreesWithTheGeneralPathOnDamagedAnswers) {
    const Bytes tiny = EncodeRecordResponse(kReadRecord, MakeRecord(20));
    const Bytes shortForm = EncodeRecordResponse(kReadRecord, MakeRecord(300));
    const Bytes header = Bytes(tiny.begin(), tiny.begin() + 6);  // id, count, error, arg id, length
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"an error answer", {0xA0, 0, 0x00, 0x05}},
        {"an error answer with an argument", {0xA0, 1, 0x00, 0x05, 0x20, 1, 0}},
        {"an error answer with a broken argument", {0xA0, 1, 0x00, 0x05, 0x20, 3, 0}},
        {"no arguments", {0xA0, 0, 0, 0}},
        {"a request's id", {0x20, 1, 0, 0, 0x20, 10, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}},
        {"fields cut short", {0xA0, 1, 0, 0, 0x20, 9, 0, 0, 0, 1, 0, 0, 0, 0, 0}},
        {"argument 0x21", {0xA0, 1, 0, 0, 0x21, 10, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}},
        {"both form bits", {0xA0, 1, 0, 0, 0xE0, 10, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}},
        {"a short header cut", {0xA0, 1, 0, 0, 0xA0, 0, 0}},
        {"a long form of 10 bytes",
         {0xA0, 1, 0, 0, 0x60, 0, 0, 0, 0, 10, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}},
        {"a long length of 4 GiB", {0xA0, 1, 0, 0, 0x60, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}},
        {"two arguments", {0xA0, 2, 0, 0, 0x20, 10, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0x21, 0}},
    };
    for (const Case& c : cases) ExpectSameOutcome(c.bytes, c.what);
    for (const Bytes& answer : {tiny, shortForm}) {
        for (size_t cut = 0; cut < answer.size(); ++cut)
            ExpectSameOutcome(Bytes(answer.begin(), answer.begin() + cut),
                              "cut to " + std::to_string(cut) + " bytes");
        Bytes longer = answer;
        longer.push_back(0);
        ExpectSameOutcome(longer, "one byte more");
        // Every byte of the headers and the fields set to values that change its meaning.
        for (size_t at = 0; at < 20; ++at) {
            for (const uint8_t value : {0x00, 0x01, 0x0A, 0x20, 0x60, 0x80, 0xA0, 0xFF}) {
                Bytes damaged = answer;
                damaged[at] = value;
                ExpectSameOutcome(
                    damaged, "byte " + std::to_string(at) + " set to " + std::to_string(value));
            }
        }
    }
    EXPECT_TRUE(Fast(header).raised.has_value());
}

}  // namespace
}  // namespace brisvel::dlp
