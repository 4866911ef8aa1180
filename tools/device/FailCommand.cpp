// fail CALL [--times N|--always|--off]
#include <cctype>
#include <ostream>

#include "platform/sim/Faults.h"
#include "platform/sim/SimPhone.h"
#include "platform/sim/device/DeviceStore.h"
#include "tools/device/DeviceArgs.h"

namespace devicetool {
namespace {

// Accepts 1 to 80 characters of letters, digits and ":_.-", the shape of names such as
// "NAT0:SetNATEnabled".
bool IsCallName(const std::string& call) {
    if (call.empty() || call.size() > 80) return false;
    for (unsigned char c : call) {
        if (!(std::isalnum(c) || c == ':' || c == '_' || c == '.' || c == '-')) return false;
    }
    return true;
}

int RunFail(Context& ctx, const std::vector<std::string>& args) {
    if (HelpRequested(ctx, "fail", args)) return kOk;
    if (args.empty()) return ctx.BadArguments("fail: which call? (zlvn-device fail GetIfTable --times 2)");
    // "--list" followed by anything else is treated as a call name, and IsKnownCall then rejects
    // it.
    if (args.size() == 1 && args[0] == "--list") {
        for (const auto& call : platform::sim::Faults::KnownCalls()) ctx.out << call << "\n";
        return kOk;
    }
    if (!IsCallName(args[0])) return ctx.BadArguments("fail: '" + args[0] + "' is not a call name");
    // A name the phone never asks about would be armed and never fire.
    if (!platform::sim::Faults::IsKnownCall(args[0]))
        return ctx.BadArguments("fail: the phone has no call '" + args[0] + "' (see fail --list)");
    // The count is stored as given: a positive N fails the next N calls, -1 fails every call, and
    // 0 disarms. CALL alone means once.
    int times = 1;
    if (args.size() == 2 && args[1] == "--always") {
        times = -1;
    } else if (args.size() == 2 && args[1] == "--off") {
        times = 0;
    } else if (args.size() == 3 && args[1] == "--times") {
        auto n = ParseWhole(args[2], 1, 1000000);
        if (!n) return ctx.BadArguments("fail: --times needs a count from 1 to 1000000");
        times = static_cast<int>(*n);
    } else if (args.size() != 1) {
        return ctx.BadArguments("fail: expected CALL [--times N|--always|--off]");
    }
    std::string error;
    // The fault table is written straight into the registry file through DeviceStore, without
    // opening the phone's services; the default phone is still created on first use.
    if (!ctx.EnsurePhone(&error)) return ctx.Failed(error);
    platform::sim::device::DeviceStore store((ctx.PhoneRoot() / platform::sim::SimPhone::kRegistryFile).string());
    // A store that will not open and a write that fails give the same message.
    if (!store.IsOpen() || !store.CommandFault(args[0], times)) return ctx.Failed("cannot write the phone's fault table");
    if (times == 0) {
        ctx.out << args[0] << " no longer fails\n";
    } else if (times < 0) {
        ctx.out << args[0] << " fails every time\n";
    } else {
        ctx.out << args[0] << " fails the next " << times << (times == 1 ? " time\n" : " times\n");
    }
    return kOk;
}

const CommandRegistrar kFail{{"fail", "fail CALL [--times N|--always|--off]\n       fail --list",
                              "Makes a simulated call fail in the running program: the next N times\n"
                              "(once by default), every time, or no longer. Calls are named plainly:\n"
                              "GetIfTable, NAT0:SetNATEnabled, ConnMgrEstablishConnection, ...;\n"
                              "fail --list prints them (DLL, SSID and device names stand for any).",
                              RunFail}};

}  // namespace
}  // namespace devicetool
