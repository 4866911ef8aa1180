// cell up|drop|refuse|roaming on|off; client join|leave
#include <ostream>

#include "platform/sim/SimPhone.h"
#include "platform/sim/net/NetServices.h"
#include "platform/sim/net/PhoneNetwork.h"
#include "tools/device/DeviceArgs.h"
#include "tools/device/ToolRegPath.h"

namespace devicetool {
namespace {

using platform::sim::net::CellNetwork;

// Arguments are checked before the phone is opened; up, drop and refuse set the network state, and
// roaming on|off changes only roaming.
int RunCell(Context& ctx, const std::vector<std::string>& args) {
    if (HelpRequested(ctx, "cell", args)) return kOk;
    if (args.empty()) return ctx.BadArguments("cell: expected up, drop, refuse or roaming on|off");
    std::optional<CellNetwork> network;
    std::optional<bool> roaming;
    if (args[0] == "up" || args[0] == "drop" || args[0] == "refuse") {
        if (args.size() != 1) return ctx.BadArguments("cell " + args[0] + " takes no further arguments");
        // drop maps to CellNetwork::Down, a lost network rather than a refusing one.
        network = args[0] == "up" ? CellNetwork::Up : args[0] == "drop" ? CellNetwork::Down : CellNetwork::Refuse;
    } else if (args[0] == "roaming") {
        if (args.size() != 2 || !(roaming = ParseOnOff(args[1])))
            return ctx.BadArguments("cell roaming: expected on or off");
    } else {
        return ctx.BadArguments("cell: unknown state '" + args[0] + "' (up, drop, refuse, roaming on|off)");
    }
    auto phone = ctx.OpenPhone();
    if (!phone) return kFailed;
    auto& world = phone->Net().Network();
    if (network) world.SetCellNetwork(*network);
    if (roaming) world.SetRoaming(*roaming);
    // The report reads the state back from the network instead of echoing the arguments.
    ctx.out << "cellular network " << platform::sim::net::CellNetworkName(world.Cellular().network)
            << (world.Cellular().roaming ? ", roaming" : "") << "\n";
    return kOk;
}

// A 32-bit FNV-1a hash of the name gives its four last bytes, high byte first, after 02 and 5A;
// the 02 keeps the group bit clear, and the same name always gets the same address.
platform::sim::net::MacAddress MacFromName(const std::string& name) {
    uint32_t hash = 2166136261u;
    for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
    return {0x02, 0x5A, static_cast<uint8_t>(hash >> 24), static_cast<uint8_t>(hash >> 16),
            static_cast<uint8_t>(hash >> 8), static_cast<uint8_t>(hash)};
}

// A name is 1 to 63 bytes with no control character (below 0x20, or 0x7F) and valid UTF-8, so a
// two-byte character counts 2 toward the 63.
bool IsClientName(const std::string& name) {
    if (name.empty() || name.size() > 63) return false;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F) return false;
    }
    return IsValidUtf8(name);
}

int RunClient(Context& ctx, const std::vector<std::string>& args) {
    if (HelpRequested(ctx, "client", args)) return kOk;
    // leave takes only the name; join may add option and value pairs after it.
    if (args.size() < 2 || (args[0] != "join" && args[0] != "leave"))
        return ctx.BadArguments("client: expected join NAME or leave NAME");
    platform::sim::net::ClientState client;
    client.name = args[1];
    if (!IsClientName(client.name)) return ctx.BadArguments("client: NAME must be 1 to 63 printable characters");
    // The address derived from the name is the default, which --mac replaces.
    client.mac = MacFromName(client.name);
    if (args[0] == "leave" && args.size() != 2) return ctx.BadArguments("client leave takes only NAME");
    for (size_t i = 2; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Every option takes a value, so an option given last on its own is refused.
        if (i + 1 >= args.size()) return ctx.BadArguments("client: " + arg + " needs a value");
        const std::string& value = args[++i];
        if (arg == "--mac") {
            auto mac = platform::sim::net::ParseMac(value);
            if (!mac) return ctx.BadArguments("client: --mac needs an address like 00:1A:2B:3C:4D:5E");
            // A client's own address is a unicast one: not all zero, not the broadcast
            // address, not a group address (low bit of the first byte).
            const bool allZero = *mac == platform::sim::net::MacAddress{};
            // The group bit is the low bit of the first byte: 01:00:5E:00:00:01 and
            // FF:FF:FF:FF:FF:FF both have it set and are refused.
            if (allZero || ((*mac)[0] & 1))
                return ctx.BadArguments("client: " + value + " is " +
                                        (allZero ? "all zero" : "a broadcast or multicast address") +
                                        ", not a device's own address");
            client.mac = *mac;
        } else if (arg == "--rate") {
            auto rate = ParseWhole(value, 0, 100000000);
            if (!rate) return ctx.BadArguments("client: --rate needs bytes per second from 0 to 100000000");
            client.rate = static_cast<platform::DWORD>(*rate);
        } else if (arg == "--adapter") {
            client.adapter = value;
        } else if (arg == "--key") {
            client.key = value;
        } else {
            return ctx.BadArguments("client: unknown option '" + arg + "'");
        }
    }
    auto phone = ctx.OpenPhone();
    if (!phone) return kFailed;
    auto& network = phone->Net().Network();
    // The adapter is checked only after opening the phone, because the phone holds its adapter
    // list.
    if (!client.adapter.empty() && !network.FindAdapter(client.adapter))
        return ctx.BadArguments("client: this phone has no adapter '" + client.adapter + "'");
    if (args[0] == "leave") {
        if (!network.LeaveClient(client.name)) return ctx.Failed("no client named '" + client.name + "'");
        ctx.out << client.name << " left\n";
        return kOk;
    }
    // Another client with the same address is refused here; a client with the same name is skipped
    // by this check.
    for (const auto& other : network.Clients()) {
        if (other.name != client.name && other.mac == client.mac)
            return ctx.BadArguments("client: " + other.name + " already has the address " +
                                    platform::sim::net::FormatMac(client.mac));
    }
    std::string error;
    // JoinClient's own refusal comes back through error and is passed on as a failure.
    if (!network.JoinClient(client, &error)) return ctx.Failed(error);
    ctx.out << client.name << " joined (" << platform::sim::net::FormatMac(client.mac) << ")\n";
    return kOk;
}

const CommandRegistrar kCell{{"cell", "cell up|drop|refuse\ncell roaming on|off",
                              "Changes the cellular network: up (connections succeed), drop (a held\n"
                              "connection is lost and no new one comes up), refuse (attempts are\n"
                              "refused), and roaming on or off.",
                              RunCell}};
const CommandRegistrar kClient{
    {"client",
     "client join NAME [--mac M] [--rate BYTES_PER_S] [--adapter ADAPTER] [--key KEY]\nclient leave NAME",
     "A device joins or leaves the phone's target network. --adapter pins it to one adapter\n"
     "(e.g. BTPAN1 for a paired Bluetooth device); --key is the network key it was given.",
     RunClient}};

}  // namespace
}  // namespace devicetool
