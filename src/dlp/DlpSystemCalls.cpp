// The typed DLP calls about the handheld and the sync itself: user and system information, the
// clock, storage cards, network sync settings, the log and the end of the sync.
#include "dlp/DlpLayout.h"

namespace brisvel::dlp {

using namespace layout;

namespace {

// A name counted with its 0 byte; an empty one is sent as nothing at all.
uint8_t NameLength(const std::string& name, const char* what) {
    // Counted with its 0 byte, a name of 254 characters gives 255, the most the length byte can
    // hold.
    if (name.size() > 0xFE) Raise(kErrMalformed, "DLP", std::string(what) + ": name too long");
    return name.empty() ? 0 : static_cast<uint8_t>(name.size() + 1);
}

}  // namespace

// The two-parameter MakeRequest takes a list of arguments, so {} means none at all, not one empty
// argument.
Request NoArgRequest(uint8_t function) {
    return MakeRequest(function, {});
}

Response EmptyResponse(uint8_t function) {
    return MakeResponse(function, {});
}

// Both lengths come before both texts. The password is counted bytes without a closing 0, so it
// may use all 255: name "Ann" with a 4-byte password sends lengths 4 and 4, then 8 bytes.
Response ToResponse(uint8_t function, const UserInfo& a) {
    if (a.password.size() > 0xFF)
        Raise(kErrMalformed, "DLP", "ReadUserInfo answer: password too long");
    ArgWriter w;
    w.U32(a.userId).U32(a.viewerId).U32(a.lastSyncPc).Date(a.lastSuccessfulSync).Date(a.lastSync);
    w.U8(NameLength(a.name, "ReadUserInfo answer")).U8(static_cast<uint8_t>(a.password.size()));
    // NameLength gave 0 for an empty name, so its 0 byte must not be sent either: the reader would
    // take it for the first byte of the password.
    if (!a.name.empty()) w.CText(a.name);
    return MakeResponse(function, 0x20, w.Raw(a.password).Take());
}

void FromResponse(const Response& m, UserInfo& a) {
    ExpectSuccess(m);
    ExpectArgs(m, {0x20}, 1);
    ArgReader in = Read(m, 0x20);
    a.userId = in.U32();
    a.viewerId = in.U32();
    a.lastSyncPc = in.U32();
    a.lastSuccessfulSync = in.Date();
    a.lastSync = in.Date();
    // Declarators are initialized from left to right, so the name's length is read first, as it
    // was written.
    const uint8_t nameLength = in.U8(), passwordLength = in.U8();
    // The name's 0 byte is part of its count; CountedText cuts it off and also accepts a name sent
    // without one.
    a.name = CountedText(in.Raw(nameLength));
    const ByteView password = in.Raw(passwordLength);
    a.password.assign(password.begin(), password.end());
    in.End();
}

// Unlike in the ReadUserInfo answer, an empty name is still sent as length 1 and its 0 byte.
Request ToRequest(const WriteUserInfoRequest& r) {
    if (r.name.size() > 0xFE) Raise(kErrMalformed, "DLP", "WriteUserInfo request: name too long");
    ArgWriter w;
    w.U32(r.userId).U32(r.viewerId).U32(r.lastSyncPc).Date(r.lastSync).U8(r.modify);
    w.U8(static_cast<uint8_t>(r.name.size() + 1)).CText(r.name);
    return MakeRequest(kWriteUserInfo, 0x20, w.Take());
}

void FromRequest(const Request& m, WriteUserInfoRequest& r) {
    ExpectFunction(m, kWriteUserInfo);
    ExpectArgs(m, {0x20}, 1);
    ArgReader in = Read(m, 0x20);
    r.userId = in.U32();
    r.viewerId = in.U32();
    r.lastSyncPc = in.U32();
    r.lastSync = in.Date();
    r.modify = in.U8();
    // The inner U8 takes the length before Raw takes that many bytes.
    r.name = CountedText(in.Raw(in.U8()));
    in.End();
}

Request ToRequest(const ReadSysInfoRequest& r) {
    return MakeRequest(kReadSysInfo, 0x20, ArgWriter().U16(r.hostMajor).U16(r.hostMinor).Take());
}

void FromRequest(const Request& m, ReadSysInfoRequest& r) {
    ExpectFunction(m, kReadSysInfo);
    ExpectArgs(m, {0x20}, 1);
    ArgReader in = Read(m, 0x20);
    r.hostMajor = in.U16();
    r.hostMinor = in.U16();
    in.End();
}

Response ToResponse(uint8_t function, const SysInfo& a) {
    if (a.productId.size() > 0xFF)
        Raise(kErrMalformed, "DLP", "ReadSysInfo answer: product id too long");
    ArgWriter w;
    w.U32(a.romVersion).U32(a.locale).U8(0).U8(static_cast<uint8_t>(a.productId.size()));
    std::vector<Argument> args;
    args.push_back({0x20, w.Raw(a.productId).Take()});
    // The versions travel in a second argument of 4 * 2 + 4 = 12 bytes, left out entirely when
    // they aren't known; its presence is what the reader turns into hasVersions.
    if (a.hasVersions) {
        ArgWriter v;
        v.U16(a.dlpMajor)
            .U16(a.dlpMinor)
            .U16(a.compatMajor)
            .U16(a.compatMinor)
            .U32(a.maxRecordSize);
        args.push_back({0x21, v.Take()});
    }
    return MakeResponse(function, std::move(args));
}

void FromResponse(const Response& m, SysInfo& a) {
    ExpectSuccess(m);
    // Only the first id is required, so an answer without 0x21 is valid.
    ExpectArgs(m, {0x20, 0x21}, 1);
    ArgReader in = Read(m, 0x20);
    a.romVersion = in.U32();
    a.locale = in.U32();
    in.U8();  // unused
    const ByteView product = in.Raw(in.U8());
    a.productId.assign(product.begin(), product.end());
    in.End();
    a.hasVersions = m.Find(0x21) != nullptr;
    // The version fields then keep what a held before, so they mean something only while
    // hasVersions is true.
    if (!a.hasVersions) return;
    ArgReader v = Read(m, 0x21);
    a.dlpMajor = v.U16();
    a.dlpMinor = v.U16();
    a.compatMajor = v.U16();
    a.compatMinor = v.U16();
    a.maxRecordSize = v.U32();
    v.End();
}

Request ToRequest(uint8_t function, const DateTimeArg& r) {
    return MakeRequest(function, 0x20, ArgWriter().Date(r.date).Take());
}

// Checks the arguments but not the function, which the caller must have matched before.
void FromRequest(const Request& m, DateTimeArg& r) {
    ExpectArgs(m, {0x20}, 1);
    ArgReader in = Read(m, 0x20);
    r.date = in.Date();
    in.End();
}

Response ToResponse(uint8_t function, const DateTimeArg& a) {
    return MakeResponse(function, 0x20, ArgWriter().Date(a.date).Take());
}

// Takes any answer made of a single date, whichever function it belongs to.
void FromResponse(const Response& m, DateTimeArg& a) {
    ExpectSuccess(m);
    ExpectArgs(m, {0x20}, 1);
    ArgReader in = Read(m, 0x20);
    a.date = in.Date();
    in.End();
}

Request ToRequest(const LogEntryRequest& r) {
    // No length goes before the text, so this function sets no limit of its own on it.
    return MakeRequest(kAddSyncLogEntry, 0x20, ArgWriter().CText(r.text).Take());
}

void FromRequest(const Request& m, LogEntryRequest& r) {
    ExpectFunction(m, kAddSyncLogEntry);
    ExpectArgs(m, {0x20}, 1);
    ArgReader in = Read(m, 0x20);
    r.text = in.CText();
    in.End();
}

Request ToRequest(const EndOfSyncRequest& r) {
    return MakeRequest(kEndOfSync, 0x20, ArgWriter().U16(r.status).Take());
}

void FromRequest(const Request& m, EndOfSyncRequest& r) {
    ExpectFunction(m, kEndOfSync);
    ExpectArgs(m, {0x20}, 1);
    ArgReader in = Read(m, 0x20);
    r.status = in.U16();
    in.End();
}

}  // namespace brisvel::dlp
