// The typed DLP calls about the handheld's storage cards and its network sync settings.
#include "dlp/DlpLayout.h"

namespace brisvel::dlp {

using namespace layout;

namespace {

// The size, card, version, three memory sizes and two text lengths take 18 bytes, and the creation
// date takes the other 8. WriteCard builds the size from this figure and ReadCard uses it as its
// lower limit, so a changed field must change it too.
constexpr size_t kCardFixed = 26;  // a card entry's fields before its two texts

void WriteCard(ArgWriter& w, const CardInfo& c) {
    if (c.name.size() > 0xFF || c.manufacturer.size() > 0xFF)
        Raise(kErrMalformed, "DLP", "ReadStorageInfo answer: card name too long");
    size_t size = kCardFixed + c.name.size() + c.manufacturer.size();
    // The pad byte keeps entries an even length and is counted in the size: texts of 5 and 4 bytes
    // give 35, sent as 36.
    const bool pad = size % 2 != 0;
    size += pad;
    // The size travels in one byte, so the two texts can share at most 228 bytes. With 229 the sum
    // is 255, and padding lifts it to 256, which is refused.
    if (size > 0xFF) Raise(kErrMalformed, "DLP", "ReadStorageInfo answer: card entry too long");
    w.U8(static_cast<uint8_t>(size)).U8(c.card).U16(c.version).Date(c.created);
    w.U32(c.romSize).U32(c.ramSize).U32(c.freeRam);
    w.U8(static_cast<uint8_t>(c.name.size())).U8(static_cast<uint8_t>(c.manufacturer.size()));
    w.Raw({reinterpret_cast<const uint8_t*>(c.name.data()), c.name.size()});
    w.Raw({reinterpret_cast<const uint8_t*>(c.manufacturer.data()), c.manufacturer.size()});
    if (pad) w.U8(0);
}

// Takes one entry off the reader, which must stand at the size byte. The fields are then read
// through a reader bounded to that entry, so lengths that lie cannot eat into the next card.
CardInfo ReadCard(ArgReader& in) {
    const uint8_t size = in.U8();
    if (size < kCardFixed)
        in.Fail("card entry of " + std::to_string(size) + " bytes, at least 26 needed");
    // The size counts its own byte, already read. The check above also keeps a size of 0 from
    // wrapping round in this subtraction.
    ArgReader entry = in.Sub(size - 1u, "card entry");
    CardInfo c;
    c.card = entry.U8();
    c.version = entry.U16();
    c.created = entry.Date();
    c.romSize = entry.U32();
    c.ramSize = entry.U32();
    c.freeRam = entry.U32();
    // Both lengths stand before both texts, so they have to be read together first.
    const uint8_t nameLength = entry.U8(), makerLength = entry.U8();
    c.name = CountedText(entry.Raw(nameLength));
    c.manufacturer = CountedText(entry.Raw(makerLength));
    // One byte may be left, the pad WriteCard adds; its value is not looked at.
    if (entry.Left() > 1) entry.Fail(std::to_string(entry.Left()) + " bytes after the texts");
    return c;
}

// Network sync settings after their first two bytes; texts counted with their 0 byte.
void WriteNetSyncBody(ArgWriter& w, const NetSyncInfo& info) {
    for (int i = 0; i < 4; ++i) w.U32(0);  // reserved
    // All three lengths go out before the first text, so the list is walked twice in the same
    // order.
    for (const std::string* text : {&info.pcName, &info.pcAddress, &info.pcMask}) {
        if (text->size() > 0xFFFE)
            Raise(kErrMalformed, "DLP", "NetSync information: text too long");
        // An empty text is sent as length 0 with no bytes at all, while "PC" counts 3. The limit
        // of 0xFFFE leaves room for that extra byte in 16 bits.
        w.U16(text->empty() ? 0 : static_cast<uint16_t>(text->size() + 1));
    }
    for (const std::string* text : {&info.pcName, &info.pcAddress, &info.pcMask})
        if (!text->empty()) w.CText(*text);
}

// Expects the two leading bytes to be read already, since their meaning differs between the answer
// and the write request. Bytes after the last text are refused.
void ReadNetSyncBody(ArgReader& in, NetSyncInfo& info) {
    in.Raw(16);  // reserved
    const uint16_t nameLength = in.U16(), addressLength = in.U16(), maskLength = in.U16();
    info.pcName = CountedText(in.Raw(nameLength));
    info.pcAddress = CountedText(in.Raw(addressLength));
    info.pcMask = CountedText(in.Raw(maskLength));
    in.End();
}

}  // namespace

Request ToRequest(const StorageInfoRequest& r) {
    return MakeRequest(kReadStorageInfo, 0x20, ArgWriter().U8(r.card).U8(0).Take());
}

void FromRequest(const Request& m, StorageInfoRequest& r) {
    ExpectFunction(m, kReadStorageInfo);
    ExpectArgs(m, {0x20}, 1);
    ArgReader in = Read(m, 0x20);
    r.card = in.U8();
    in.U8();  // unused
    in.End();
}

Response ToResponse(uint8_t function, const StorageInfo& a) {
    if (a.cards.size() > 0xFF)
        Raise(kErrMalformed, "DLP", "ReadStorageInfo answer: too many cards");
    ArgWriter w;
    w.U8(a.lastCard).U8(a.more).U8(0).U8(static_cast<uint8_t>(a.cards.size()));
    for (const CardInfo& card : a.cards) WriteCard(w, card);
    std::vector<Argument> args;
    args.push_back({0x20, w.Take()});
    // The second argument is left out entirely without counts, and its presence is what
    // FromResponse turns back into hasDbCounts.
    if (a.hasDbCounts) {
        ArgWriter counts;
        counts.U16(a.romDbCount).U16(a.ramDbCount).U32(0).U32(0).U32(0).U32(0);
        args.push_back({0x21, counts.Take()});
    }
    return MakeResponse(function, std::move(args));
}

void FromResponse(const Response& m, StorageInfo& a) {
    ExpectSuccess(m);
    ExpectArgs(m, {0x20, 0x21}, 1);
    ArgReader in = Read(m, 0x20);
    a.lastCard = in.U8();
    a.more = in.U8();
    in.U8();  // unused
    const uint8_t count = in.U8();
    // The caller's object may hold an earlier answer, and the loop only appends.
    a.cards.clear();
    for (uint8_t i = 0; i < count; ++i) a.cards.push_back(ReadCard(in));
    in.End();
    a.hasDbCounts = m.Find(0x21) != nullptr;
    // Without the second argument the two counts keep what they held, so hasDbCounts must be
    // checked before they are used.
    if (!a.hasDbCounts) return;
    ArgReader counts = Read(m, 0x21);
    a.romDbCount = counts.U16();
    a.ramDbCount = counts.U16();
    counts.Raw(16);  // reserved
    counts.End();
}

Response ToResponse(uint8_t function, const NetSyncInfo& a) {
    ArgWriter w;
    w.U8(a.lanSync ? 1 : 0).U8(0);
    WriteNetSyncBody(w, a);
    return MakeResponse(function, 0x20, w.Take());
}

void FromResponse(const Response& m, NetSyncInfo& a) {
    ExpectSuccess(m);
    ExpectArgs(m, {0x20}, 1);
    ArgReader in = Read(m, 0x20);
    // An answer carries no modify flags, so any left from earlier use are cleared.
    a.modifyFlags = 0;
    a.lanSync = in.U8() != 0;
    in.U8();  // unused
    ReadNetSyncBody(in, a);
}

Request ToRequest(const NetSyncInfo& r) {
    ArgWriter w;
    // Here the flags come first and lanSync second; in the answer lanSync is the first byte and
    // the second is unused.
    w.U8(r.modifyFlags).U8(r.lanSync ? 1 : 0);
    WriteNetSyncBody(w, r);
    return MakeRequest(kWriteNetSyncInfo, 0x20, w.Take());
}

void FromRequest(const Request& m, NetSyncInfo& r) {
    ExpectFunction(m, kWriteNetSyncInfo);
    ExpectArgs(m, {0x20}, 1);
    ArgReader in = Read(m, 0x20);
    r.modifyFlags = in.U8();
    r.lanSync = in.U8() != 0;
    ReadNetSyncBody(in, r);
}

}  // namespace brisvel::dlp
