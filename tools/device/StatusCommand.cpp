// status [--json]
#include <cmath>
#include <cstdio>
#include <ostream>
#include <sstream>

#include "platform/Power.h"
#include "platform/sim/SimPhone.h"
#include "platform/sim/device/DeviceServices.h"
#include "platform/sim/device/DeviceStore.h"
#include "platform/sim/device/DeviceWorld.h"
#include "platform/sim/net/NetServices.h"
#include "platform/sim/net/PhoneNetwork.h"
#include "platform/sim/net/RegistryAccess.h"
#include "platform/sim/net/WifiNetworks.h"
#include "tools/device/DeviceArgs.h"
#include "tools/device/ToolRegPath.h"

namespace devicetool {
namespace {

using platform::sim::device::DeviceSnapshot;
using platform::sim::device::Radio;
namespace net = platform::sim::net;

// Text from the phone's store may hold bytes that are not UTF-8 (names given in Latin-1):
// those become \u00XX, so the output is always valid JSON in UTF-8.
std::string JsonText(const std::string& text) {
    // Walks the bytes once. Well-formed UTF-8 sequences are copied whole. Quote and backslash get
    // a backslash. Everything else below 0x80, 0x7F included, passes through as it is.
    std::string out = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            if (size_t n = Utf8SequenceLength(text, i)) {
                out.append(text, i, n);
                // n - 1, because the loop's own ++i adds the last step.
                i += n - 1;
            } else {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            }
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Takes tenths of a degree and prints one decimal: 315 gives "31.5" and -5 gives "-0.5". PrintJson
// writes the result unquoted as a JSON number.
std::string Celsius(double tenths) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", tenths / 10.0);
    return text;
}

// Any byte other than the three known AC line states prints as "unknown", in both the text and the
// JSON output.
const char* AcText(platform::BYTE ac) {
    switch (ac) {
        case platform::AC_LINE_OFFLINE: return "offline";
        case platform::AC_LINE_ONLINE: return "online";
        case platform::AC_LINE_BACKUP_POWER: return "backup";
        default: return "unknown";
    }
}

// Everything one status run shows. RunStatus fills it completely before either printer runs, so
// text and JSON render the same values.
struct Status {
    DeviceSnapshot device;
    net::CellularState cell;
    std::vector<net::ClientState> clients;
    std::vector<net::AdapterState> adapters;
    std::vector<platform::sim::device::FaultRow> faults;
    // Kept when nothing is read. RunStatus uses the same 2 when the registry has no Filter value.
    platform::DWORD wifiFilter = 2;  // the Wi-Fi connection mode
};

// Only 0 and 1 have their own text; 2 and every other value print as all networks.
const char* FilterText(platform::DWORD filter) {
    switch (filter) {
        case 0: return "ad-hoc only";
        case 1: return "access points only";
        default: return "all networks";
    }
}

// Labels are padded to 14 columns. The labels of list lines (radios, installed, faults) stop one
// space short, because each item adds its own leading space.
void PrintText(std::ostream& out, const Status& s) {
    const auto& b = s.device.battery;
    out << "battery:      ";
    if (b.present) {
        // lround rounds halves away from zero, so 49.5 shows as 50. Temperature and scale appear
        // only when a battery is present.
        out << std::lround(b.percent) << "%, " << Celsius(b.temperature) << " C (driver scale "
            << platform::sim::device::TemperatureScaleName(b.scale) << ")" << (b.charging ? ", charging" : "") << "\n";
    } else {
        out << "none\n";
    }
    out << "AC line:      " << AcText(b.acLine) << "\n";
    out << "radios:      ";
    for (const auto& [radio, on] : s.device.radios) out << " " << platform::sim::device::RadioName(radio) << " " << (on ? "on" : "off");
    out << "\n";
    out << "bluetooth:    mode " << s.device.bluetoothMode << ", PAN " << (s.device.pan ? "on" : "off") << ", "
        << s.device.bluetoothConnections << " connected\n";
    out << "USB function: " << (s.device.usbClient.empty() ? "-" : s.device.usbClient)
        << (s.device.usbAttached ? ", computer attached" : ", no computer") << "\n";
    out << "cellular:     network " << net::CellNetworkName(s.cell.network) << (s.cell.roaming ? ", roaming" : "")
        << ", data " << (s.cell.connectedLine.empty() ? "down" : "up on " + s.cell.connectedLine) << "\n";
    out << "sharing:      " << (s.device.sharing ? "on" : "off") << ", DTPT " << (s.device.dtpt ? "on" : "off") << "\n";
    out << "drivers:      forwarding " << (s.device.forwarding ? "on" : "off") << ", translation "
        << (s.device.nat ? "on" : "off") << "\n";
    // WiMAX appears only when nonzero. std::dec restores decimal because std::hex sticks to the
    // stream; without it, every later number (rates, octet counts, counters) would print in hex.
    if (s.device.wimax) out << "WiMAX:        0x" << std::hex << s.device.wimax << std::dec << "\n";
    out << "Wi-Fi mode:   " << FilterText(s.wifiFilter) << "\n";
    for (const auto& [adapter, mode] : s.device.wifiPowerModes) {
        // The stored mode indexes this table: 0 CAM, 1 MAXSave, 2 FastSave. A mode of 3 or more
        // prints "?". The JSON keeps the raw number.
        static const char* const kModes[] = {"CAM", "MAXSave", "FastSave"};
        out << "power mode:   " << adapter << " " << (mode < 3 ? kModes[mode] : "?") << "\n";
    }
    out << "ActiveSync:   " << (s.device.synchronizing ? "synchronizing" : "idle") << "\n";
    if (!s.device.installed.empty()) {
        out << "installed:   ";
        for (const auto& cabinet : s.device.installed) out << " " << cabinet;
        out << "\n";
    }
    out << "screen:       " << (s.device.screenOn ? "on" : "off") << (s.device.unattended ? ", unattended mode held" : "")
        << "\n";
    out << "clients:      " << s.clients.size() << "\n";
    for (const auto& c : s.clients) {
        // An address of 0 means the client has no lease. The adapter suffix appears only when the
        // client names one.
        out << "  " << c.name << "  " << net::FormatMac(c.mac) << "  "
            << (c.address ? net::FormatIPv4(c.address) : std::string("no lease")) << "  " << c.rate << " B/s"
            << (c.adapter.empty() ? "" : "  on " + c.adapter) << "\n";
    }
    out << "adapters:\n";
    for (const auto& a : s.adapters) {
        // Absent adapters are left out here; the JSON lists them with present false.
        if (!a.present) continue;
        out << "  " << a.spec.name << "  index " << a.ifIndex << "  in " << a.counters.inOctets << "  out "
            << a.counters.outOctets << "\n";
    }
    out << "counters:     idle resets " << s.device.idleResets << ", LED switches " << s.device.ledSwitches
        << ", power requirements " << s.device.powerRequirements << "\n";
    out << "faults:      ";
    // " none" appears only when the fault list itself is empty.
    if (s.faults.empty()) out << " none";
    for (const auto& f : s.faults) {
        // A count of 0 is not armed and is skipped. A negative count prints as always, and a
        // positive one prints its number.
        if (f.times == 0) continue;
        out << " " << f.call << (f.times < 0 ? " (always)" : " (" + std::to_string(f.times) + ")");
    }
    out << "\n";
}

// Writes the whole status as one JSON object on a single line. Each list uses a first flag, reset
// before the list, so commas go only between items. Values match PrintText's with three
// differences: WiMAX is decimal, power modes stay numbers, and absent adapters stay in the list.
void PrintJson(std::ostream& out, const Status& s) {
    const auto& b = s.device.battery;
    // Temperature is written even when no battery is present, as a bare number such as 31.5 for
    // 315 tenths.
    out << "{\"battery\":{\"present\":" << (b.present ? "true" : "false") << ",\"percent\":" << std::lround(b.percent)
        << ",\"temperature\":" << Celsius(b.temperature) << ",\"scale\":" << JsonText(platform::sim::device::TemperatureScaleName(b.scale))
        << ",\"ac\":" << JsonText(AcText(b.acLine)) << ",\"charging\":" << (b.charging ? "true" : "false") << "}";
    out << ",\"radios\":{";
    bool first = true;
    for (const auto& [radio, on] : s.device.radios) {
        out << (first ? "" : ",") << JsonText(platform::sim::device::RadioName(radio)) << ":" << (on ? "true" : "false");
        first = false;
    }
    out << "},\"bluetooth\":{\"mode\":" << s.device.bluetoothMode << ",\"pan\":" << (s.device.pan ? "true" : "false")
        << ",\"connections\":" << s.device.bluetoothConnections << "}";
    out << ",\"usb\":{\"client\":" << JsonText(s.device.usbClient) << ",\"attached\":" << (s.device.usbAttached ? "true" : "false")
        << "}";
    // data is true exactly when a line is connected. line holds that line's name, or the empty
    // string when none is connected.
    out << ",\"cellular\":{\"network\":" << JsonText(net::CellNetworkName(s.cell.network))
        << ",\"roaming\":" << (s.cell.roaming ? "true" : "false") << ",\"data\":" << (s.cell.connectedLine.empty() ? "false" : "true")
        << ",\"line\":" << JsonText(s.cell.connectedLine) << "}";
    out << ",\"sharing\":" << (s.device.sharing ? "true" : "false") << ",\"forwarding\":"
        << (s.device.forwarding ? "true" : "false") << ",\"nat\":" << (s.device.nat ? "true" : "false")
        << ",\"dtpt\":" << (s.device.dtpt ? "true" : "false") << ",\"wimax\":" << s.device.wimax;
    out << ",\"wifiPowerModes\":{";
    bool firstMode = true;
    for (const auto& [adapter, mode] : s.device.wifiPowerModes) {
        out << (firstMode ? "" : ",") << JsonText(adapter) << ":" << mode;
        firstMode = false;
    }
    out << "},\"wifiMode\":" << JsonText(FilterText(s.wifiFilter));
    out << ",\"activesync\":" << (s.device.synchronizing ? "true" : "false");
    out << ",\"installed\":[";
    for (size_t i = 0; i < s.device.installed.size(); ++i) out << (i ? "," : "") << JsonText(s.device.installed[i]);
    out << "]";
    out << ",\"screen\":" << (s.device.screenOn ? "true" : "false") << ",\"unattended\":" << (s.device.unattended ? "true" : "false");
    out << ",\"clients\":[";
    first = true;
    for (const auto& c : s.clients) {
        // A client without a lease gets an empty address string, not null.
        out << (first ? "" : ",") << "{\"name\":" << JsonText(c.name) << ",\"mac\":" << JsonText(net::FormatMac(c.mac))
            << ",\"address\":" << JsonText(c.address ? net::FormatIPv4(c.address) : "") << ",\"rate\":" << c.rate
            << ",\"adapter\":" << JsonText(c.adapter) << "}";
        first = false;
    }
    out << "],\"adapters\":[";
    first = true;
    for (const auto& a : s.adapters) {
        out << (first ? "" : ",") << "{\"name\":" << JsonText(a.spec.name) << ",\"present\":" << (a.present ? "true" : "false")
            << ",\"index\":" << a.ifIndex << ",\"inOctets\":" << a.counters.inOctets << ",\"outOctets\":" << a.counters.outOctets
            << "}";
        first = false;
    }
    out << "],\"counters\":{\"idleResets\":" << s.device.idleResets << ",\"ledSwitches\":" << s.device.ledSwitches
        << ",\"powerRequirements\":" << s.device.powerRequirements << "}";
    out << ",\"faults\":{";
    first = true;
    for (const auto& f : s.faults) {
        if (f.times == 0) continue;
        // Maps each armed call to its raw count, so "always" shows as a negative number.
        out << (first ? "" : ",") << JsonText(f.call) << ":" << f.times;
        first = false;
    }
    out << "}}\n";
}

// Accepts only --json, any number of times. Any other argument is refused before the phone is
// opened.
int RunStatus(Context& ctx, const std::vector<std::string>& args) {
    if (HelpRequested(ctx, "status", args)) return kOk;
    bool json = false;
    for (const auto& arg : args) {
        if (arg == "--json") {
            json = true;
        } else {
            return ctx.BadArguments("status: unexpected '" + arg + "' (only --json)");
        }
    }
    // If the phone cannot be opened, nothing is printed here and the command returns kFailed.
    auto phone = ctx.OpenPhone();
    if (!phone) return kFailed;
    Status s;
    // Device values come from one Snapshot. The network lists, faults and Wi-Fi filter are read
    // right after, and nothing is printed until all of them are in hand.
    s.device = phone->Device().World().Snapshot();
    auto& network = phone->Net().Network();
    s.cell = network.Cellular();
    s.clients = network.Clients();
    s.adapters = network.Adapters();
    s.faults = phone->Device().World().Store().Faults();
    // Reads Filter as a DWORD from the Wi-Fi key through the phone's registry service. When it
    // cannot be read, value_or(2) gives the same all-networks default as Status.
    s.wifiFilter = net::RegistryAccess(phone->Device().World().RegistryService()).ReadDword(net::WifiNetworks::kWifiKey, "Filter").value_or(2);
    if (json) {
        PrintJson(ctx.out, s);
    } else {
        PrintText(ctx.out, s);
    }
    return kOk;
}

// Hands the command name, the usage line (the same as the file's header), the help text and
// RunStatus to the registrar.
const CommandRegistrar kStatus{{"status", "status [--json]",
                                "Shows the phone's world: battery, AC line, temperature, radios, data\n"
                                "connection, sharing (forwarding and translation), DTPT, Wi-Fi power\n"
                                "and connection mode, clients, counters and armed faults.",
                                RunStatus}};

}  // namespace
}  // namespace devicetool
