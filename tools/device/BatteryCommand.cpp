// battery PERCENT [--temperature T] [--ac on|off] [--charging on|off] [--scale S] [--present yes|no]
#include <cmath>
#include <ostream>

#include "platform/Power.h"
#include "platform/sim/SimPhone.h"
#include "platform/sim/device/DeviceServices.h"
#include "platform/sim/device/DeviceWorld.h"
#include "tools/device/DeviceArgs.h"

namespace devicetool {
namespace {

using platform::sim::device::BatteryState;

// All arguments are parsed before the phone is opened, so a bad one changes nothing; then only the
// fields given replace those of the current battery state.
int RunBattery(Context& ctx, const std::vector<std::string>& args) {
    if (HelpRequested(ctx, "battery", args)) return kOk;
    std::optional<double> percent, temperature;
    std::optional<bool> ac, charging, present;
    std::optional<platform::sim::device::TemperatureScale> scale;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Returns the next argument and moves i past it, or nullptr when the option is the last
        // argument.
        auto value = [&]() -> const std::string* { return i + 1 < args.size() ? &args[++i] : nullptr; };
        if (arg == "--temperature") {
            const std::string* v = value();
            if (!v || !(temperature = ParseDecimal(*v, -40, 150)))
                return ctx.BadArguments("battery: --temperature needs degrees Celsius from -40 to 150");
        } else if (arg == "--ac" || arg == "--charging" || arg == "--present") {
            const std::string* v = value();
            auto on = v ? ParseOnOff(*v) : std::nullopt;
            if (!on) return ctx.BadArguments("battery: " + arg + " needs on or off");
            (arg == "--ac" ? ac : arg == "--charging" ? charging : present) = on;
        } else if (arg == "--scale") {
            const std::string* v = value();
            if (!v || !(scale = platform::sim::device::ParseTemperatureScale(*v)))
                return ctx.BadArguments("battery: --scale needs c10, c100 or f10");
        } else if (arg.rfind("-", 0) == 0 && !percent) {
            return ctx.BadArguments("battery: unknown option '" + arg + "'");
        } else if (!percent) {
            if (!(percent = ParseDecimal(arg, 0, 100)))
                return ctx.BadArguments("battery: PERCENT must be a number from 0 to 100, not '" + arg + "'");
        } else {
            return ctx.BadArguments("battery: unexpected '" + arg + "'");
        }
    }
    if (!percent) return ctx.BadArguments("battery: which charge? (zlvn-device battery PERCENT)");
    auto phone = ctx.OpenPhone();
    if (!phone) return kFailed;
    auto& world = phone->Device().World();
    BatteryState battery = world.Battery();
    battery.percent = *percent;
    // The temperature is kept in tenths of a degree: 36.6 becomes 366, divided by 10 again for the
    // report below.
    if (temperature) battery.temperature = std::round(*temperature * 10);
    if (ac) battery.acLine = *ac ? platform::AC_LINE_ONLINE : platform::AC_LINE_OFFLINE;
    if (charging) battery.charging = *charging;
    if (present) battery.present = *present;
    if (scale) battery.scale = *scale;
    // The changed state is written back in one call.
    world.SetBattery(battery);
    // The report prints the state as written back, not the raw arguments.
    ctx.out << "battery " << battery.percent << "%, " << battery.temperature / 10 << " C"
            << (battery.acLine == platform::AC_LINE_ONLINE ? ", AC" : "") << (battery.charging ? ", charging" : "")
            << (battery.present ? "" : ", no battery") << "\n";
    return kOk;
}

const CommandRegistrar kBattery{
    {"battery",
     "battery PERCENT [--temperature CELSIUS] [--ac on|off] [--charging on|off] [--scale c10|c100|f10] "
     "[--present yes|no]",
     "Sets the battery: charge in percent, temperature in degrees Celsius, AC line, charging,\n"
     "how the driver reports the temperature (tenths or hundredths of a degree Celsius, tenths of\n"
     "a degree Fahrenheit) and whether there is a battery at all. A running program sees it\n"
     "within a second.",
     RunBattery}};

}  // namespace
}  // namespace devicetool
