// activesync on|off [--stop normal|refuse|never] [--delay MS]
#include <ostream>

#include "platform/sim/SimPhone.h"
#include "platform/sim/device/DeviceServices.h"
#include "platform/sim/device/DeviceWorld.h"
#include "tools/device/DeviceArgs.h"

namespace devicetool {
namespace {

using platform::sim::device::ActiveSyncStopMode;

// Options and the on/off word may come in any order. --stop and --delay take the next argument as
// their value; once ++i has moved past it, args[i - 1] is the option. The first on or off is
// taken, and a second one is refused as unexpected. At least one of the three must be given.
int RunActiveSync(Context& ctx, const std::vector<std::string>& args) {
    if (HelpRequested(ctx, "activesync", args)) return kOk;
    std::optional<bool> on;
    std::optional<ActiveSyncStopMode> mode;
    std::optional<long long> delay;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--stop" || args[i] == "--delay") {
            if (i + 1 >= args.size()) return ctx.BadArguments("activesync: " + args[i] + " needs a value");
            const std::string& value = args[++i];
            if (args[i - 1] == "--stop") {
                if (!(mode = platform::sim::device::ParseActiveSyncStopMode(value)))
                    return ctx.BadArguments("activesync: --stop needs normal, refuse or never");
            } else if (!(delay = ParseWhole(value, 0, 600000))) {
                return ctx.BadArguments("activesync: --delay needs milliseconds from 0 to 600000");
            }
        } else if (!on && (on = ParseOnOff(args[i]))) {
        } else {
            return ctx.BadArguments("activesync: unexpected '" + args[i] + "' (expected on or off)");
        }
    }
    if (!on && !mode && !delay) return ctx.BadArguments("activesync: expected on or off");
    auto phone = ctx.OpenPhone();
    if (!phone) return kFailed;
    auto& world = phone->Device().World();
    // Mode and delay are always set together, and the one not given falls back to its default. So
    // --delay 500 alone also resets the mode to normal, and --stop refuse alone resets the delay
    // to 3000.
    if (mode || delay) {
        world.SetActiveSyncStopMode(mode.value_or(ActiveSyncStopMode::Normal),
                                    static_cast<platform::DWORD>(delay.value_or(3000)));
    }
    if (on) world.SetSynchronizing(*on);
    // Reads the state back from the world instead of echoing the request. The line therefore shows
    // where the world ended up, which after a refused stop need not be what was asked.
    ctx.out << "ActiveSync " << (world.Synchronizing() ? "synchronizing" : "idle") << "\n";
    return kOk;
}

const CommandRegistrar kActiveSync{
    {"activesync", "activesync on|off [--stop normal|refuse|never] [--delay MS]",
     "Starts or ends an ActiveSync session (HKLM\\System\\State\\ActiveSync\\Synchronizing) and\n"
     "sets how the next stop request goes: ends after MS milliseconds (normal, 3000 by\n"
     "default), is refused, or is accepted but never ends.",
     RunActiveSync}};

}  // namespace
}  // namespace devicetool
