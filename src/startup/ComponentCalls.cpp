// The four operations of the HotSync entry object, in the interface's order, with the kinds of
// their arguments: N a signed 32-bit number, T a text.
#include "startup/ComponentCalls.h"

#include <string_view>

#include "brisvel/Error.h"
#include "brisvel/Variant.h"
#include "sync/cPalmSync.h"

namespace brisvel::startup {
namespace {

using pdsync::CallResult;
using pdsync::ComponentCall;
using pdsync::ComponentOp;

// Checks component calls against a fixed signature and makes them on the HotSync entry object.
// SignatureOf gives an operation's name and argument kinds, and CheckCall compares a call with
// them. CallEntry then picks the arguments by position without testing them, so CheckCall has to
// come first. Where an operation returns a value, ResultOf turns it into the pipe's form.
struct Signature {
    const char* name;
    std::string_view kinds;
};

// One letter stands for each argument, in order, so an empty string means none are accepted. A new
// operation needs a case here and in CallEntry, with matching positions.
Signature SignatureOf(ComponentOp op) {
    switch (op) {
        case ComponentOp::kBeginProcess:
            return {"BeginProcess", ""};
        case ComponentOp::kConfigureConduit:
            return {"ConfigureConduit", "TTNN"};
        case ComponentOp::kGetConduitInfo:
            return {"GetConduitInfo", "NNNT"};
        case ComponentOp::kCfgConduit:
            return {"CfgConduit", "NNTTNNNN"};
    }
    Raise(errDeviceIo, "ComponentServer",
          "a call of unknown operation " + std::to_string(static_cast<int>(op)));
}

}  // namespace

void CheckCall(const ComponentCall& call) {
    const Signature signature = SignatureOf(call.op);
    const std::string name = signature.name;
    // The count is tested first, which keeps kinds[i] in range below. Three arguments for
    // ConfigureConduit are refused with "it takes 4"; a number in its second place is refused as
    // "argument 2 must be a text", counting from 1.
    if (call.args.size() != signature.kinds.size())
        Raise(errDeviceIo, "ComponentServer",
              "a call of " + name + " with " + std::to_string(call.args.size()) +
                  " arguments: it takes " + std::to_string(signature.kinds.size()));
    for (size_t i = 0; i < call.args.size(); ++i)
        if (call.args[i].isText != (signature.kinds[i] == 'T'))
            Raise(errDeviceIo, "ComponentServer",
                  "a call of " + name + ": argument " + std::to_string(i + 1) + " must be " +
                      (signature.kinds[i] == 'T' ? "a text" : "a number"));
}

namespace {

CallResult ResultOf(const Variant& value) {
    CallResult result;
    // An empty value leaves the result as constructed, the same as CallEntry returns for
    // operations without a value.
    if (value.IsEmpty()) return result;
    if (value.Holds<bool>()) {
        result.type = CallResult::Type::kBool;
        result.boolean = value.Get<bool>();
    } else if (value.Holds<int32_t>() || value.Holds<int16_t>() || value.Holds<uint8_t>()) {
        result.type = CallResult::Type::kLong;
        result.number = value.ToLong();
    } else if (value.Holds<double>() || value.Holds<float>()) {
        result.type = CallResult::Type::kDouble;
        result.real = value.ToDouble();
    } else {
        result.type = CallResult::Type::kText;
        result.text = value.ToText();
    }
    return result;
}

}  // namespace

CallResult CallEntry(cPalmSync& entry, const ComponentCall& call) {
    const auto& a = call.args;
    switch (call.op) {
        case ComponentOp::kBeginProcess:
            return ResultOf(Variant(entry.BeginProcess()));
        case ComponentOp::kConfigureConduit:
            entry.ConfigureConduit(a[0].text, a[1].text, a[2].number, a[3].number);
            return {};
        case ComponentOp::kGetConduitInfo:
            return ResultOf(entry.GetConduitInfo(a[0].number, a[1].number, a[2].number, a[3].text));
        case ComponentOp::kCfgConduit:
            entry.CfgConduit(a[0].number, a[1].number, a[2].text, a[3].text, a[4].number,
                             a[5].number, a[6].number, a[7].number);
            return {};
    }
    // Not reached by a checked call, since SignatureOf raises for an operation outside the switch.
    return {};
}

}  // namespace brisvel::startup
