// usb client NAME; usb cable on|off
#include <ostream>

#include "platform/sim/SimPhone.h"
#include "platform/sim/device/DeviceServices.h"
#include "platform/sim/device/DeviceWorld.h"
#include "tools/device/DeviceArgs.h"

namespace devicetool {
namespace {

// Both forms take exactly two arguments. For cable, the on/off word is checked before the phone is
// opened; for client, the world checks the name afterwards. A phone without a USB function device
// refuses both forms before anything changes.
int RunUsb(Context& ctx, const std::vector<std::string>& args) {
    if (HelpRequested(ctx, "usb", args)) return kOk;
    if (args.size() != 2 || (args[0] != "client" && args[0] != "cable"))
        return ctx.BadArguments("usb: expected client NAME or cable on|off");
    std::optional<bool> cable;
    if (args[0] == "cable" && !(cable = ParseOnOff(args[1])))
        return ctx.BadArguments("usb cable: expected on or off, not '" + args[1] + "'");
    auto phone = ctx.OpenPhone();
    if (!phone) return kFailed;
    auto& world = phone->Device().World();
    if (world.UsbDeviceName().empty()) return ctx.Failed("this phone has no USB function device");
    if (cable) {
        world.SetUsbAttached(*cable);
        ctx.out << (*cable ? "computer attached\n" : "computer detached\n");
        return kOk;
    }
    if (!world.SetUsbClient(args[1])) {
        std::string known;
        // On an unknown name, the message lists every client name the world offers, separated by
        // commas.
        for (const auto& client : world.UsbClients()) known += (known.empty() ? "" : ", ") + client.name;
        return ctx.BadArguments("usb client: unknown client '" + args[1] + "' (" + known + ")");
    }
    // Prints the client the world reports after the change.
    ctx.out << "USB function client " << world.UsbCurrentClient()->name << "\n";
    return kOk;
}

const CommandRegistrar kUsb{{"usb", "usb client NAME\nusb cable on|off",
                             "Chooses the USB function client (RNDIS brings the RNDISFN1 adapter) or\n"
                             "attaches and detaches the computer at the other end of the cable.",
                             RunUsb}};

}  // namespace
}  // namespace devicetool
