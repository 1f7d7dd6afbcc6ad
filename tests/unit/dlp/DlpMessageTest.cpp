// DLP messages: the three argument forms, refused inputs with the context they name, dates,
// record attributes, names and a call through a peer.
#include <gtest/gtest.h>

#include "dlp/Dlp.h"

namespace brisvel::dlp {
namespace {

// Joins the parts in order, so that a test can spell out a message as header, argument header and
// data.
Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

TEST(DlpMessage, ArgumentFormsByLength) {
    struct Case {
        // The lengths sit on both sides of each change of form. Up to 255 the id is followed by
        // one length byte; up to 65535 the id gains bit 0x80, a 0 and two length bytes; beyond
        // that it gains bit 0x40, a 0 and four. So 256 gives 0xA0 0 0x01 0x00.
        size_t length;
        Bytes header;  // what the encoder writes before the data
    } cases[] = {
        {0, {0x20, 0}},
        {255, {0x20, 255}},
        {256, {0xA0, 0, 0x01, 0x00}},
        {65535, {0xA0, 0, 0xFF, 0xFF}},
        {65536, {0x60, 0, 0x00, 0x01, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const Request request{kWriteRecord, {{0x20, Bytes(c.length, 0x5A)}}};
        const Bytes bytes = Encode(request);
        // The message opens with the function id and the argument count, here 1.
        const Bytes expected = Concat({{kWriteRecord, 1}, c.header, Bytes(c.length, 0x5A)});
        EXPECT_EQ(bytes, expected);
        // The whole request is compared, so the decoder must also strip the form bits and give
        // back the id 0x20 whichever form was used.
        EXPECT_EQ(DecodeRequest(bytes), request);
    }
}

TEST(DlpMessage, DecodesEveryFormWhateverTheLength) {
    // 255 bytes arrive tiny from some peers and short from others; short and long forms of small
    // arguments are read as well.
    const Bytes data(255, 7);
    const Bytes forms[] = {
        Concat({{0x20, 255}, data}),
        Concat({{0xA0, 0, 0x00, 0xFF}, data}),
        Concat({{0x60, 0, 0, 0, 0x00, 0xFF}, data}),
    };
    for (const Bytes& form : forms) {
        // The answer's header is four bytes: the function id with 0x80 added, the argument count
        // and a two-byte error. 0x92 without that bit is 0x12, checked below as kReadSysInfo.
        const Response response = DecodeResponse(Concat({{0x92, 1, 0, 0}, form}));
        ASSERT_EQ(response.args.size(), 1u);
        EXPECT_EQ(response.args[0].id, 0x20);
        EXPECT_EQ(response.args[0].data, data);
        EXPECT_EQ(response.function, kReadSysInfo);
    }
}

TEST(DlpMessage, SeveralArgumentsKeepTheirIds) {
    // The first argument travels in the tiny form and the second, at 300 bytes, in the short one,
    // so the decoder has to change form within one message.
    const Response response{kReadSysInfo, kErrNone, {{0x20, {1, 2}}, {0x21, Bytes(300, 3)}}};
    const Response back = DecodeResponse(Encode(response));
    EXPECT_EQ(back, response);
    // Find gives a pointer, null for an id the message lacks. The check must stop the test here
    // because the next line follows the pointer.
    ASSERT_NE(back.Find(0x21), nullptr);
    EXPECT_EQ(back.Find(0x21)->data.size(), 300u);
    EXPECT_EQ(back.Find(0x22), nullptr);
}

TEST(DlpMessage, RefusesMalformedMessagesNamingWhatIsWrong) {
    struct Case {
        const char* what;
        // Chooses the decoder: an answer's header is four bytes long and a request's two.
        bool response;
        // The 4 GiB case guards the arithmetic as well: an offset of 8 plus 0xFFFFFFFF kept in 32
        // bits would wrap to 7 and look as if it fitted.
        Bytes bytes;
        const char* says;
    } cases[] = {
        {"empty request", false, {}, "a header needs 2"},
        {"truncated answer header", true, {0x92, 0, 0}, "a header needs 4"},
        {"answer id below 0x80", true, {0x12, 0, 0, 0}, "is a request's"},
        {"request id of an answer", false, {0x92, 0}, "is a response's"},
        {"argument missing", false, {0x20, 1}, "argument 1 of 1 is missing"},
        {"tiny length past the end", false, {0x20, 1, 0x20, 10, 1, 2}, "declares 10 bytes, 2 left"},
        {"short header cut", false, {0x20, 1, 0xA0, 0, 1}, "header cut short"},
        {"short length past the end",
         true,
         {0xA0, 1, 0, 0, 0xA0, 0, 0x01, 0x00, 1},
         "declares 256"},
        {"long length 4 GiB",
         false,
         {0x20, 1, 0x60, 0, 0xFF, 0xFF, 0xFF, 0xFF},
         "declares 4294967295"},
        {"both form bits", false, {0x20, 1, 0xE0, 0}, "names no form"},
        {"trailing bytes", false, {0x20, 1, 0x20, 1, 5, 9}, "1 bytes after the last argument"},
        {"trailing bytes, no args", true, {0xAF, 0, 0, 0, 0}, "1 bytes after the last argument"},
    };
    for (const Case& c : cases) {
        try {
            if (c.response)
                DecodeResponse(c.bytes);
            else
                DecodeRequest(c.bytes);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const Error& e) {
            EXPECT_EQ(e.Number(), kErrMalformed) << c.what;
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos)
                << c.what << ": " << e.what();
        }
    }
}

TEST(DlpMessage, ContextNamesTheFunction) {
    try {
        // The header is whole and names the function, but the argument declares 9 bytes and none
        // follow, so the failure comes once the function is known.
        DecodeRequest(Bytes{kReadRecord, 1, 0x20, 9});
        FAIL();
    } catch (const Error& e) {
        // A result of 0 from rfind with start 0 means the message begins with this text, so the
        // context comes before the complaint.
        EXPECT_EQ(std::string(e.what()).rfind("ReadRecord request: argument 1 of 1", 0), 0u)
            << e.what();
    }
}

TEST(DlpMessage, AnErrorAnswerKeepsItsErrorAndNoArguments) {
    // 0xA0 is ReadRecord's id 0x20 with the response bit, followed by no arguments and error 5.
    const Bytes bytes{0xA0, 0, 0x00, 0x05};
    const Response response = DecodeResponse(bytes);
    EXPECT_EQ(response.error, kErrNotFound);
    EXPECT_EQ(Encode(ErrorResponse(kReadRecord, kErrNotFound)), bytes);
    // A device that sends arguments with an error: they are checked, dropped, the error kept.
    const Response odd = DecodeResponse(Bytes{0xA0, 1, 0x00, 0x05, 0x20, 1, 0});
    EXPECT_EQ(odd.error, kErrNotFound);
    EXPECT_TRUE(odd.args.empty());
    // An error does not excuse broken arguments: this one declares 3 bytes and has 1, so the whole
    // answer is refused.
    EXPECT_THROW(DecodeResponse(Bytes{0xA0, 1, 0x00, 0x05, 0x20, 3, 0}), Error);
    // The encoder is stricter than the decoder and will not write arguments beside an error.
    EXPECT_THROW(Encode(Response{kReadRecord, kErrNotFound, {{0x20, {}}}}), Error);
}

TEST(DlpMessage, EncoderRefusesWhatCannotBeSent) {
    // The count is a single byte, in which 256 would turn into 0.
    EXPECT_THROW(Encode(Request{kReadRecord, std::vector<Argument>(256)}), Error);
    // The id already holds bit 0x80, which a decoder would take as the mark of the short form.
    EXPECT_THROW(Encode(Request{kReadRecord, {{0xA0, {}}}}), Error);
    // A response is built with the plain function id. 0x92 already has the response bit that
    // encoding adds.
    EXPECT_THROW(Encode(Response{0x92, kErrNone, {}}), Error);
}

TEST(DlpArgs, ReaderIsBoundsCheckedAndNamesItsContext) {
    const Bytes bytes{0, 1, 2, 3, 4, 5, 6, 'a', 'b', 0, 'c'};
    ArgReader in(bytes, "ReadRecord answer: argument 0x20");
    EXPECT_EQ(in.U8(), 0);
    EXPECT_EQ(in.U16(), 0x0102);
    EXPECT_EQ(in.U32(), 0x03040506u);
    EXPECT_EQ(in.CText(), "ab");
    // The reads so far took 10 of the 11 bytes. End insists that nothing is left, and 'c' still
    // is.
    EXPECT_THROW(in.End(), Error);
    try {
        in.U16();
        FAIL();
    } catch (const Error& e) {
        // The numbers count the whole argument and not the rest of it: a two-byte read at offset
        // 10 needs 12 bytes.
        EXPECT_STREQ(e.what(), "ReadRecord answer: argument 0x20 holds 11 bytes, 12 needed");
    }
    ArgReader noNul(bytes, "x");
    noNul.Raw(10);
    EXPECT_THROW(noNul.CText(), Error);  // "c" has no ending 0
    ArgReader limited(bytes, "x");
    limited.Raw(7);
    // The limit includes the ending 0, so "ab" would need a limit of 3.
    EXPECT_THROW(limited.CText(2), Error);  // the 0 is the third byte
}

TEST(DlpArgs, WriterIsBigEndian) {
    const Bytes bytes = ArgWriter()
                            .U8(1)
                            .U16(0x0203)
                            .U32(0x04050607)
                            .Date({2024, 2, 29, 23, 59, 58})
                            .CText("hi")
                            .Take();
    // The date takes eight bytes: the year in two (2024 is 0x07 0xE8), month, day, hour, minute,
    // second and a closing 0.
    EXPECT_EQ(bytes, (Bytes{1, 2, 3, 4, 5, 6, 7, 0x07, 0xE8, 2, 29, 23, 59, 58, 0, 'h', 'i', 0}));
    ArgReader in(bytes, "x");
    // Steps over the 1, 2 and 4 bytes of the three numbers to reach the date.
    in.Raw(7);
    EXPECT_EQ(in.Date(), (DlpDate{2024, 2, 29, 23, 59, 58}));
}

TEST(DlpDate, ConvertsToAndFromDate) {
    const DlpDate date{2023, 6, 13, 17, 0, 1};
    EXPECT_EQ(date.ToDate(), Date::FromParts(2023, 6, 13, 17, 0, 1));
    EXPECT_EQ(DlpDate::FromDate(date.ToDate()), date);
    // The zero Date and the empty DlpDate stand for each other in both directions.
    EXPECT_TRUE(DlpDate::FromDate(Date()).None());
    EXPECT_EQ(DlpDate().ToDate(), Date());
    // Parts naming no moment (the uninitialised dates some emulators send) give the zero Date.
    for (const DlpDate& bad : {DlpDate{0x0003, 0xAD, 0x78, 0xAD, 0x78, 0}, DlpDate{2023, 4, 31},
                               DlpDate{2023, 13, 1}, DlpDate{2023, 1, 1, 24}, DlpDate{99, 1, 1}})
        EXPECT_EQ(bad.ToDate(), Date()) << bad.year << "-" << int(bad.month) << "-" << int(bad.day);
}

TEST(DlpAttributes, PdbByteKeepsFlagsAndCategory) {
    uint8_t flags = 0, category = 0;
    // Flags take the high nibble and the category the low one: 0x50 and 5 make 0x55.
    EXPECT_EQ(PdbAttributes(kRecDirty | kRecSecret, 5), 0x55);
    SplitPdbAttributes(0x55, flags, category);
    EXPECT_EQ(flags, kRecDirty | kRecSecret);
    EXPECT_EQ(category, 5);
    // A deleted record has no category; its archived flag takes the low nibble.
    EXPECT_EQ(PdbAttributes(kRecDeleted | kRecArchived, 3), 0x88);
    SplitPdbAttributes(0x88, flags, category);
    EXPECT_EQ(flags, kRecDeleted | kRecArchived);
    // The variable still held 5 from the first split, so this also shows that the split writes the
    // category when there is none.
    EXPECT_EQ(category, 0);
}

TEST(DlpNames, FunctionsAndErrors) {
    EXPECT_EQ(FunctionName(kReadRecord), "ReadRecord");
    EXPECT_EQ(FunctionName(kSetDBInfo), "SetDBInfo");
    // An id without a name is shown in hexadecimal, two digits for a function and four for an
    // error.
    EXPECT_EQ(FunctionName(0x5E), "function 0x5E");
    EXPECT_EQ(ErrorName(kErrNotFound), "not found");
    EXPECT_EQ(ErrorName(kErrBadArgSize), "bad argument size");
    EXPECT_EQ(ErrorName(0x1234), "error 0x1234");
}

// Gives the same prepared answer to any request and keeps the last request's bytes, so a test can
// check both directions of a call without a connection.
class ScriptedPeer : public Peer {
  public:
    explicit ScriptedPeer(Bytes answer) : answer_(std::move(answer)) {}
    Bytes Exchange(ByteView request) override {
        // The request is only a view of bytes owned by the caller, so it is copied to be read
        // after the call has returned.
        sent.assign(request.begin(), request.end());
        return answer_;
    }
    Bytes sent;

  private:
    Bytes answer_;
};

TEST(DlpCall, EncodesSendsAndDecodesLenientlyAboutTheAnswersId) {
    // WriteResource answered with EndOfSync's id, as some devices do.
    ScriptedPeer peer(Bytes{0x80 | kEndOfSync, 0, 0, 0});
    const Response answer = Call(peer, Request{kWriteResource, {{0x20, {1}}}});
    // Function id, one argument, then that argument's id 0x20, its length 1 and its byte.
    EXPECT_EQ(peer.sent, (Bytes{kWriteResource, 1, 0x20, 1, 1}));
    EXPECT_EQ(answer.error, kErrNone);
    ScriptedPeer broken(Bytes{kWriteResource, 0, 0, 0});
    // The leniency covers which function an answer names. An id without the 0x80 bit is not an
    // answer's at all and is still refused.
    EXPECT_THROW(Call(broken, Request{kWriteResource, {}}), Error);
}

}  // namespace
}  // namespace brisvel::dlp
