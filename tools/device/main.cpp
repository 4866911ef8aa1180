// zlvn-device: looks at and drives a simulated phone from the command line.
#include <iostream>
#include <string>
#include <vector>

#include "tools/device/Command.h"

namespace {

void PrintHelp(std::ostream& out) {
    out << "usage: zlvn-device [--phone DIR] COMMAND [ARGS]\n\n"
           "The phone is DIR, else $ZELVANET_PHONE, else the per-user default phone.\n"
           "Commands (zlvn-device COMMAND --help for more):\n";
    for (const devicetool::Command* c : devicetool::CommandTable::All())
        out << "  " << c->synopsis << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    devicetool::Context ctx{std::cout, std::cerr, std::nullopt};
    std::vector<std::string> args(argv + 1, argv + argc);
    size_t i = 0;
    // Every leading argument that starts with a dash is a global option; the first one that does
    // not is the command. A lone "-" counts as an unknown option. Arguments after the command go
    // to it untouched, even when they start with a dash.
    for (; i < args.size() && args[i].rfind("-", 0) == 0; ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            PrintHelp(std::cout);
            return devicetool::kOk;
        }
        if (args[i] == "--phone") {
            // A missing or empty folder is refused, so phoneOption is never set to an empty
            // string.
            if (i + 1 >= args.size() || args[i + 1].empty())
                return ctx.BadArguments("--phone needs a folder");
            ctx.phoneOption = args[++i];
            continue;
        }
        return ctx.BadArguments("unknown option '" + args[i] + "'");
    }
    if (i >= args.size()) return ctx.BadArguments("which command? (see --help)");
    const devicetool::Command* command = devicetool::CommandTable::Find(args[i]);
    if (!command) return ctx.BadArguments("unknown command '" + args[i] + "' (see --help)");
    std::vector<std::string> rest(args.begin() + static_cast<long>(i) + 1, args.end());
    // Help for the chosen command is handled here, before run is called.
    if (devicetool::WantsHelp(ctx, *command, rest)) return devicetool::kOk;
    return command->run(ctx, rest);
}
