// Fuzz target for the handheld protocol's decoders. Any bytes are read as a DLP request, as a
// DLP answer (each then read with its function's layout) and as a NetSync byte stream fed in
// chunks whose sizes come from the input. A decoder may refuse the bytes with kErrMalformed and
// nothing else; what it accepts must encode and decode again to the same message, and chunked
// feeding must give the datagrams one whole feed gives. A crash, a sanitizer report, another
// exception or a broken round trip is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "dlp/DlpFunctions.h"
#include "dlp/NetSyncFrame.h"

namespace {

using namespace brisvel::dlp;

void Check(bool condition) {
    if (!condition) std::abort();
}

template <class Body>
bool Refused(Body body) {
    try {
        body();
        return false;
    } catch (const brisvel::Error& e) {
        Check(e.Number() == kErrMalformed);
        return true;
    }
}

void AsRequest(ByteView bytes) {
    Request request;
    if (Refused([&] { request = DecodeRequest(bytes); })) return;
    Check(DecodeRequest(Encode(request)) == request);
    Refused([&] { CheckRequest(request); });
}

void AsResponse(ByteView bytes) {
    Response response;
    if (Refused([&] { response = DecodeResponse(bytes); })) return;
    Check(DecodeResponse(Encode(response)) == response);
    Refused([&] { CheckResponse(Request{response.function, {}}, response); });
}

// Datagrams completed before a refused header stay readable, so they are taken either way.
std::vector<Datagram> Feed(ByteView bytes, ByteView sizes, bool& refused) {
    DatagramReader reader;
    std::vector<Datagram> out;
    Datagram datagram;
    size_t at = 0, next = 0;
    refused = Refused([&] {
        while (at < bytes.size()) {
            const size_t step = sizes.empty() ? bytes.size() : 1 + sizes[next++ % sizes.size()];
            const size_t take = std::min(step, bytes.size() - at);
            reader.Feed(bytes.subspan(at, take));
            at += take;
            while (reader.Next(datagram)) out.push_back(datagram);
        }
    });
    while (reader.Next(datagram)) out.push_back(datagram);
    return out;
}

void AsStream(ByteView bytes) {
    bool wholeRefused = false, chunkedRefused = false;
    const std::vector<Datagram> whole = Feed(bytes, {}, wholeRefused);
    const std::vector<Datagram> chunked =
        Feed(bytes, bytes.first(std::min<size_t>(bytes.size(), 8)), chunkedRefused);
    Check(wholeRefused == chunkedRefused);
    Check(whole.size() == chunked.size());
    for (size_t i = 0; i < whole.size(); ++i)
        Check(whole[i].xid == chunked[i].xid && whole[i].payload == chunked[i].payload);
    for (const Datagram& datagram : whole) {
        AsRequest(datagram.payload);
        AsResponse(datagram.payload);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ByteView bytes(data, size);
    AsRequest(bytes);
    AsResponse(bytes);
    AsStream(bytes);
    return 0;
}
