// create DIR [--profile NAME]; profiles
#include <ostream>

#include "platform/sim/DeviceProfile.h"
#include "platform/sim/SimPhone.h"
#include "tools/device/Command.h"

namespace devicetool {
namespace {

// Takes exactly one folder and an optional --profile NAME, in any order; a later --profile
// replaces an earlier one. Any other argument that starts with "-" is rejected, so a folder whose
// name begins with a dash cannot be given.
int RunCreate(Context& ctx, const std::vector<std::string>& args) {
    std::string dir, profile = "generic";
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--profile") {
            if (i + 1 >= args.size()) return ctx.BadArguments("--profile needs a name");
            // The next argument is taken even if it starts with a dash; its form is checked below.
            profile = args[++i];
        } else if (args[i].rfind("-", 0) == 0) {
            return ctx.BadArguments("create: unknown option '" + args[i] + "'");
        } else if (dir.empty()) {
            dir = args[i];
        } else {
            return ctx.BadArguments("create: one folder only");
        }
    }
    if (dir.empty()) return ctx.BadArguments("create: which folder? (zlvn-device create DIR)");
    // The name is checked before Create runs, so a malformed name exits with 2 rather than 1.
    if (!platform::sim::DeviceProfile::IsValidName(profile))
        return ctx.BadArguments("create: bad profile name '" + profile + "'");
    std::string error;
    if (!platform::sim::SimPhone::Create(dir, profile, &error)) return ctx.Failed(error);
    ctx.out << "created " << dir << " from profile " << profile << "\n";
    return kOk;
}

int RunProfiles(Context& ctx, const std::vector<std::string>& args) {
    if (!args.empty()) return ctx.BadArguments("profiles takes no arguments");
    // A profile that fails to load is still listed, with its error, so one broken profile does not
    // hide the others and the exit code stays 0.
    for (const auto& name : platform::sim::DeviceProfile::List()) {
        std::string error;
        auto profile = platform::sim::DeviceProfile::Load(name, &error);
        ctx.out << name;
        if (profile)
            ctx.out << "\t" << profile->oem << ", " << profile->screen.width << "x"
                    << profile->screen.height << " @" << profile->screen.dpiX << " DPI";
        else
            ctx.out << "\t(unreadable: " << error << ")";
        ctx.out << "\n";
    }
    return kOk;
}

const CommandRegistrar kCreate{{"create", "create DIR [--profile NAME]",
                                "Makes a new phone in DIR from a device profile (default: generic).",
                                RunCreate}};
const CommandRegistrar kProfiles{{"profiles", "profiles", "Lists the device profiles.",
                                  RunProfiles}};

}  // namespace
}  // namespace devicetool
