// radio wifi|bluetooth|phone on|off; screen on|off
#include <ostream>

#include "platform/sim/SimPhone.h"
#include "platform/sim/device/DeviceServices.h"
#include "platform/sim/device/DeviceWorld.h"
#include "tools/device/DeviceArgs.h"

namespace devicetool {
namespace {

using platform::sim::device::Radio;

// Checks the radio name and on/off before opening the phone, so bad arguments never create the
// default phone.
int RunRadio(Context& ctx, const std::vector<std::string>& args) {
    if (HelpRequested(ctx, "radio", args)) return kOk;
    if (args.size() != 2) return ctx.BadArguments("radio: expected RADIO on|off (zlvn-device radio wifi on)");
    std::optional<Radio> radio;
    // Radio names must be exact and lowercase; anything else leaves radio empty.
    if (args[0] == "wifi") radio = Radio::Wifi;
    else if (args[0] == "bluetooth") radio = Radio::Bluetooth;
    else if (args[0] == "phone") radio = Radio::Phone;
    if (!radio) return ctx.BadArguments("radio: unknown radio '" + args[0] + "' (wifi, bluetooth or phone)");
    auto on = ParseOnOff(args[1]);
    if (!on) return ctx.BadArguments("radio: expected on or off, not '" + args[1] + "'");
    auto phone = ctx.OpenPhone();
    if (!phone) return kFailed;
    // SetRadio returns false when this phone has no such radio, and the command exits with 1. The
    // messages echo the user's own text for the radio.
    if (!phone->Device().World().SetRadio(*radio, *on)) return ctx.Failed("this phone has no " + args[0] + " radio");
    ctx.out << args[0] << " radio " << (*on ? "on" : "off") << "\n";
    return kOk;
}

// Follows the same order as RunRadio. SetScreen returns no result, so once the phone opens, the
// change is always reported as done.
int RunScreen(Context& ctx, const std::vector<std::string>& args) {
    if (HelpRequested(ctx, "screen", args)) return kOk;
    if (args.size() != 1) return ctx.BadArguments("screen: expected on or off");
    auto on = ParseOnOff(args[0]);
    if (!on) return ctx.BadArguments("screen: expected on or off, not '" + args[0] + "'");
    auto phone = ctx.OpenPhone();
    if (!phone) return kFailed;
    // Per the command's help, off sends the power manager to unattended mode, or to suspend when
    // no program holds unattended mode.
    phone->Device().World().SetScreen(*on);
    ctx.out << "screen " << (*on ? "on" : "off") << "\n";
    return kOk;
}

const CommandRegistrar kRadio{{"radio", "radio wifi|bluetooth|phone on|off",
                               "Switches a radio of the phone. Wi-Fi and Bluetooth bring their adapters\n"
                               "with them; the phone radio takes the cellular network.",
                               RunRadio}};
const CommandRegistrar kScreen{{"screen", "screen on|off",
                                "Switches the screen: off sends the power manager to unattended mode\n"
                                "(or suspend when no program holds unattended mode), on back to full power.",
                                RunScreen}};

}  // namespace
}  // namespace devicetool
