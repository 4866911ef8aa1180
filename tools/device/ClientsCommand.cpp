// clients [rate NAME BYTES_PER_S]: the shared network's clients as the phone's sharing
// service sees them, and the rate a client exchanges.
#include <algorithm>
#include <ostream>

#include "platform/sim/SimPhone.h"
#include "platform/sim/net/ClientTraffic.h"
#include "platform/sim/net/NetServices.h"
#include "platform/sim/net/PhoneNetwork.h"
#include "platform/sim/net/RegistryAccess.h"
#include "tools/device/DeviceArgs.h"

namespace devicetool {
namespace {

namespace net = platform::sim::net;

// With no arguments, lists every client; with "rate NAME BYTES_PER_S", sets one client's rate and
// prints no list. All arguments are checked before the phone is opened, so a bad rate never
// creates the default phone.
int RunClients(Context& ctx, const std::vector<std::string>& args) {
    if (HelpRequested(ctx, "clients", args)) return kOk;
    std::optional<platform::DWORD> rate;
    if (!args.empty()) {
        if (args[0] != "rate" || args.size() != 3)
            return ctx.BadArguments("clients: expected no arguments or rate NAME BYTES_PER_S");
        // The upper bound of 100000000 fits in a DWORD, so the cast below cannot truncate.
        auto value = ParseWhole(args[2], 0, 100000000);
        if (!value) return ctx.BadArguments("clients rate: BYTES_PER_S must be 0 to 100000000");
        rate = static_cast<platform::DWORD>(*value);
    }
    auto phone = ctx.OpenPhone();
    if (!phone) return kFailed;
    auto& network = phone->Net().Network();
    if (rate) {
        // A false result means no client has that name, and the command exits with kFailed.
        if (!network.SetClientRate(args[1], *rate)) return ctx.Failed("no client named '" + args[1] + "'");
        ctx.out << args[1] << " exchanges " << *rate << " B/s\n";
        return kOk;
    }
    std::vector<net::MacAddress> blocked;
    // When the block-list value is missing, no client is marked blocked; entries that ParseMacText
    // rejects are skipped without a message.
    if (auto entries = net::RegistryAccess(network.RegistryService())
                           .ReadStrings("Comm\\ConnectionSharing", "BlockedHardwareAddresses"))
        for (const auto& entry : *entries)
            if (net::MacAddress mac{}; net::ClientTraffic::ParseMacText(entry, &mac)) blocked.push_back(mac);
    for (const auto& client : network.Clients()) {
        const bool isBlocked = std::find(blocked.begin(), blocked.end(), client.mac) != blocked.end();
        // A client whose address is zero shows "-" in place of an IPv4 address.
        ctx.out << client.name << "  " << net::FormatMac(client.mac) << "  "
                << (client.address ? net::FormatIPv4(client.address) : std::string("-")) << "  "
                << client.rate << " B/s" << (isBlocked ? "  blocked" : "") << "\n";
    }
    return kOk;
}

// The registrar adds the command to the table during static initialization, so no central list
// names it.
const CommandRegistrar kClients{
    {"clients", "clients\nclients rate NAME BYTES_PER_S",
     "Lists the clients with address, rate and whether the sharing block list holds them; "
     "rate sets the bytes per second a client exchanges (0: idle).",
     RunClients}};

}  // namespace
}  // namespace devicetool
