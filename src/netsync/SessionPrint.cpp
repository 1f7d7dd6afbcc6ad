// A decoded session for a person (one line per message) or as JSON.
#include <ostream>

#include "common/Text.h"
#include "netsync/SessionDecode.h"

namespace brisvel::netsync {
namespace {

// Writes the same decoded messages in two forms, with the direction named from the desktop flag in
// both. An xid below zero, as a message for a broken or cut datagram has, becomes a dash in the
// text and null in the JSON. Number arguments go out bare and the others through JsonQuoted.
const char* Dir(const DecodedMessage& m) {
    return m.fromDesktop ? "desktop" : "handheld";
}

}  // namespace

void PrintSession(const std::vector<DecodedMessage>& messages, std::ostream& out) {
    for (const DecodedMessage& m : messages) {
        out << Dir(m) << "  xid " << (m.xid < 0 ? std::string("-") : std::to_string(m.xid)) << "  "
            << m.function;
        if (!m.error.empty()) out << "  " << m.error;
        for (const DecodedArg& arg : m.args)
            out << "  " << arg.name << "=" << (arg.number ? arg.value : JsonQuoted(arg.value));
        if (!m.problem.empty())
            out << "  CANNOT DECODE at offset " << m.offset << ": " << m.problem;
        out << "\n";
    }
}

void PrintSessionJson(const std::vector<DecodedMessage>& messages, std::ostream& out) {
    out << "[";
    // Written before each object, so no comma follows the last one; an empty list gives the two
    // brackets on separate lines.
    const char* separator = "\n";
    for (const DecodedMessage& m : messages) {
        out << separator << "  {\"dir\": \"" << Dir(m) << "\", \"xid\": ";
        if (m.xid < 0)
            out << "null";
        else
            out << m.xid;
        out << ", \"function\": " << JsonQuoted(m.function) << ", \"error\": ";
        if (m.error.empty())
            out << "null";
        else
            out << JsonQuoted(m.error);
        out << ", \"args\": {";
        for (size_t i = 0; i < m.args.size(); ++i)
            out << (i ? ", " : "") << JsonQuoted(m.args[i].name) << ": "
                << (m.args[i].number ? m.args[i].value : JsonQuoted(m.args[i].value));
        out << "}";
        // The two keys appear together or not at all, so a reader of the JSON must not expect an
        // offset on a message that decoded.
        if (!m.problem.empty())
            out << ", \"problem\": " << JsonQuoted(m.problem) << ", \"offset\": " << m.offset;
        out << "}";
        separator = ",\n";
    }
    out << "\n]\n";
}

}  // namespace brisvel::netsync
