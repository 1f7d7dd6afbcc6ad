// NetSync datagrams: encoding one, and assembling them from the chunks a TCP stream delivers.
#include "dlp/NetSyncFrame.h"

#include <algorithm>
#include <string>

#include "brisvel/ByteOrder.h"

namespace brisvel::dlp {

namespace {

[[noreturn]] void BadHeader(const std::string& what) {
    Raise(kErrMalformed, "NetSync", "NetSync datagram: " + what);
}

}  // namespace

Bytes EncodeDatagram(uint8_t xid, ByteView payload) {
    // Checked before the size is narrowed to 32 bits for the header, so the stored length is
    // exact.
    if (payload.size() > kMaxPayload)
        BadHeader("payload of " + std::to_string(payload.size()) + " bytes, at most " +
                  std::to_string(kMaxPayload) + " allowed");
    Bytes out(kDatagramHeader + payload.size());
    out[0] = kDatagramData;
    out[1] = xid;
    byteorder::StoreBig32(out.data() + 2, static_cast<uint32_t>(payload.size()));
    std::copy(payload.begin(), payload.end(), out.begin() + kDatagramHeader);
    return out;
}

uint8_t NextXid(uint8_t xid) {
    // 254 and 255 both wrap to 1, and 0 also gives 1.
    return xid >= 254 ? 1 : static_cast<uint8_t>(xid + 1);
}

void DatagramReader::Feed(ByteView chunk) {
    buffer_.insert(buffer_.end(), chunk.begin(), chunk.end());
    // at_ marks the first byte not yet consumed and never passes the buffer's end, so the
    // subtraction cannot wrap.
    while (buffer_.size() - at_ >= kDatagramHeader) {
        const uint8_t* head = buffer_.data() + at_;
        const uint32_t length = byteorder::LoadBig32(head + 2);
        // A raise leaves at_ on the bad header, so the next Feed raises again, while datagrams
        // queued earlier can still be taken with Next.
        if (head[0] != kDatagramData && head[0] != kDatagramTickle)
            BadHeader("type " + std::to_string(head[0]) + ", only 1 (data) or 2 (tickle) known");
        if (length > kMaxPayload)
            BadHeader("payload length " + std::to_string(length) + ", at most " +
                      std::to_string(kMaxPayload) + " allowed");
        // The header stays in the buffer and is parsed again when more bytes arrive.
        if (buffer_.size() - at_ - kDatagramHeader < length) break;
        const auto start = buffer_.begin() + static_cast<ptrdiff_t>(at_ + kDatagramHeader);
        if (head[0] == kDatagramData)
            ready_.push_back({head[0], head[1], Bytes(start, start + length)});
        // A tickle moves at_ too, which is how its bytes are skipped. A length of 10 advances by
        // 16.
        at_ += kDatagramHeader + length;
    }
    // Erasing moves the unread tail to the front, so it waits until nothing is left to move or at
    // least 4096 bytes are consumed.
    if (at_ > 0 && (at_ == buffer_.size() || at_ >= 4096)) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<ptrdiff_t>(at_));
        at_ = 0;
    }
}

bool DatagramReader::Next(Datagram& datagram) {
    if (ready_.empty()) return false;
    datagram = std::move(ready_.front());
    ready_.pop_front();
    return true;
}

size_t DatagramReader::Pending() const {
    return buffer_.size() - at_;
}

}  // namespace brisvel::dlp
