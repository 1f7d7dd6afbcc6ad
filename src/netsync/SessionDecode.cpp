// Decoding a recorded session into its conversation.
#include "netsync/SessionDecode.h"

#include "brisvel/Error.h"
#include "dlp/NetSyncFrame.h"
#include "netsync/SessionArgs.h"

namespace brisvel::netsync {
namespace {

// Splits each direction's chunks into datagrams and turns each one into a message, in the order in
// which the chunks complete them. The directions have their own reader, offset and broken flag,
// but share the datagram index and the last decoded request, against which an answer's arguments
// are read. Indexes 0 to 4, counted over both directions together, are taken as the handshake.
constexpr size_t kHandshakeDatagrams = 5;

// One direction's byte stream, split into datagrams as its chunks arrive.
struct Direction {
    dlp::DatagramReader reader;
    size_t offset = 0;  // of the next datagram in the stream
    bool broken = false;
};

// A payload that raises Error costs only its own message: the fields set before the failure stay,
// so a known function name is kept beside the problem.
DecodedMessage Decode(const dlp::Datagram& datagram, bool fromDesktop, size_t index,
                      const dlp::Request* lastRequest) {
    DecodedMessage message;
    message.fromDesktop = fromDesktop;
    message.xid = datagram.xid;
    if (index < kHandshakeDatagrams) {
        message.function = "handshake";
        return message;
    }
    try {
        if (fromDesktop) {
            const dlp::Request request = dlp::DecodeRequest(datagram.payload);
            message.function = dlp::FunctionName(request.function);
            message.args = RequestArgs(request);
        } else {
            const dlp::Response response = dlp::DecodeResponse(datagram.payload);
            message.function = dlp::FunctionName(response.function);
            message.error = dlp::ErrorName(response.error);
            if (response.error == dlp::kErrNone) message.args = ResponseArgs(lastRequest, response);
        }
    } catch (const Error& e) {
        message.problem = e.Description();
    }
    return message;
}

}  // namespace

std::vector<DecodedMessage> DecodeSession(const std::vector<RecordedChunk>& chunks) {
    std::vector<DecodedMessage> messages;
    Direction desktop, handheld;
    dlp::Request lastRequest;
    bool haveRequest = false;
    size_t index = 0;
    for (const RecordedChunk& chunk : chunks) {
        Direction& side = chunk.fromDesktop ? desktop : handheld;
        // Once the framing of a stream has failed, the start of its next datagram is unknown, so
        // its later chunks are skipped while the other direction goes on.
        if (side.broken) continue;
        dlp::Datagram datagram;
        try {
            side.reader.Feed(chunk.data);
            // One chunk may complete no datagram or several; a partial one waits in the reader for
            // the next chunk of its direction.
            while (side.reader.Next(datagram)) {
                DecodedMessage message = Decode(datagram, chunk.fromDesktop, index++,
                                                haveRequest ? &lastRequest : nullptr);
                message.offset = side.offset;
                side.offset += dlp::kDatagramHeader + datagram.payload.size();
                // Decoded a second time because the message holds only text. A request that failed
                // to decode leaves the previous one in place.
                if (chunk.fromDesktop && message.function != "handshake" &&
                    message.problem.empty()) {
                    lastRequest = dlp::DecodeRequest(datagram.payload);
                    haveRequest = true;
                }
                messages.push_back(std::move(message));
            }
        } catch (const Error& e) {
            DecodedMessage broken;
            broken.fromDesktop = chunk.fromDesktop;
            broken.function = "datagram";
            broken.problem = e.Description();
            broken.offset = side.offset;
            messages.push_back(std::move(broken));
            side.broken = true;
        }
    }
    // Bytes still pending after the last chunk are reported as a cut datagram, after all other
    // messages.
    for (Direction* side : {&desktop, &handheld}) {
        if (side->broken || side->reader.Pending() == 0) continue;
        DecodedMessage cut;
        cut.fromDesktop = side == &desktop;
        cut.function = "datagram";
        cut.problem = "the recording ends inside a datagram (" +
                      std::to_string(side->reader.Pending()) + " bytes)";
        cut.offset = side->offset;
        messages.push_back(std::move(cut));
    }
    return messages;
}

}  // namespace brisvel::netsync
