/*
 * Lookups and one-line texts for the automation steps: forms found by name among all kit forms,
 * items of the main menu, list rows and label captions joined into one line, the sharing engine's
 * figures and NAT mappings, the tests for a running or idle session, a number from the environment
 * and the profile held by a quick-start slot. Each call reads the current state again, so a step
 * can call it on every tick.
 */
#include "app/AutomationHelpers.h"

#include <cstdlib>
#include <vector>

#include "app/MainWindow.h"
#include "kit/Form.h"
#include "kit/Label.h"
#include "kit/ListView.h"
#include "kit/Menu.h"
#include "platform/Text.h"
#include "settings/OptionCatalog.h"
#include "settings/Options.h"
#include "drivers/DriverRecords.h"
#include "drivers/NatDriver.h"
#include "sharing/TCPIP.h"

namespace automation {

std::string Utf8(const std::u16string& text) { return platform::ToUtf8(text); }

kit::Form* VisibleForm(const std::string& name) {
    const std::vector<kit::Form*>& all = kit::Form::All();
    // Searches from the end, so with several forms of one name the one latest in Form::All() wins;
    // hidden forms are skipped.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if ((*it)->Name() == name && (*it)->isVisible()) return *it;
    return nullptr;
}

kit::MenuItem* MainMenuItem(const char* name) {
    TZLVNMainWindow* window = MainWindow();
    return window && window->MainMenu ? window->MainMenu->Find(name) : nullptr;
}

std::string Rows(const kit::ListView& list, const char* separator) {
    std::string out;
    for (int row = 0; row < list.RowCount(); ++row) {
        // Columns are joined by spaces and rows by the separator: two rows of "a" and "b" give "a
        // b; a b".
        if (row) out += separator;
        for (int column = 0; column < list.ColumnCount(); ++column) {
            if (column) out += " ";
            out += Utf8(list.Cell(row, column));
        }
    }
    return out;
}

std::string LabelTexts(kit::Control& page) {
    std::string out;
    for (kit::Control* child : page.Children()) {
        // Only direct children that are labels count; controls nested deeper are not searched.
        if (!dynamic_cast<kit::Label*>(child)) continue;
        const std::string text = Utf8(child->Caption());
        if (text.empty()) continue;
        if (!out.empty()) out += " | ";
        out += text;
    }
    return out;
}

std::string Figures(const TZLVNTCPIPStatistics& stats) {
    // A "?" as the second value means the figures are not formatted yet; the row's raw byte
    // counters are printed in their place.
    if (stats.Values[1] == u"?")
        return "in " + std::to_string(stats.Row.dwInOctets) + " bytes, out " +
               std::to_string(stats.Row.dwOutOctets) + " bytes";
    return "in " + Utf8(stats.Values[0]) + " (" + Utf8(stats.Values[1]) + "), out " +
           Utf8(stats.Values[2]) + " (" + Utf8(stats.Values[3]) + ")";
}

std::string Address(const TZLVNTCPIPStatistics& stats) {
    // The prefix is appended exactly as stored, with no separator added.
    return stats.IPAddress.empty() ? std::string("no address") : stats.IPAddress + stats.Prefix;
}

std::string NatViewSummary() {
    // Records keep addresses and ports as the driver wrote them: first byte first.
    auto address = [](uint32_t value) {
        // Reading the bytes in memory order keeps the driver's order whatever the host's byte
        // order: bytes 10, 0, 0, 2 print as 10.0.0.2.
        const auto* b = reinterpret_cast<const uint8_t*>(&value);
        return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
               std::to_string(b[3]);
    };
    auto port = [](uint16_t value) {
        const auto* b = reinterpret_cast<const uint8_t*>(&value);
        // The first byte is the high one: bytes 0x1F and 0x90 give 8080.
        return std::to_string(b[0] << 8 | b[1]);
    };
    std::vector<std::string> shown;
    size_t count = 0;
    WalkNATMappings([&](const TNATMapping& m) {
        ++count;
        // Every mapping is counted, but only the first four are written out.
        if (shown.size() < 4)
            shown.push_back(std::string(m.Protocol == 17 ? "UDP " : "TCP ") + address(m.PrivateAddress) + ":" +
                            port(m.PrivatePort) + " -> " + address(m.RemoteAddress) + ":" + port(m.RemotePort) +
                            (m.Direction == 0 ? " in" : " out"));
    });
    std::string text = std::to_string(count) + " mappings";
    for (size_t i = 0; i < shown.size(); ++i) text += (i == 0 ? " (" : ", ") + shown[i];
    // With no mappings the text is just "0 mappings", with no parentheses.
    return shown.empty() ? text : text + ")";
}

bool SessionRunning() {
    const TZLVNTCPIP* tcpip = TCPIP();
    // A busy engine is neither running nor idle, so a session that is starting or stopping keeps a
    // step waiting.
    return tcpip && tcpip->Active && !tcpip->IsBusy() && tcpip->SessionState == ssRunning;
}

bool SessionIdle() {
    const TZLVNTCPIP* tcpip = TCPIP();
    return tcpip && !tcpip->Active && !tcpip->IsBusy() && tcpip->SessionState == ssIdle;
}

platform::DWORD EnvMs(const char* name, platform::DWORD fallback) {
    const char* value = std::getenv(name);
    if (!value || !*value) return fallback;
    char* end = nullptr;
    const unsigned long ms = std::strtoul(value, &end, 10);
    // Accepts only a whole decimal string of at most one day in milliseconds: "2500" gives 2500,
    // while "2s" or "90000000" give the fallback.
    return end && *end == 0 && ms <= 24ul * 3600 * 1000 ? static_cast<platform::DWORD>(ms) : fallback;
}

std::string SlotProfile(int slot) {
    static const TZLVNOptionDef* const kSlots[] = {&OptBasicProfile1, &OptBasicProfile2,
                                                   &OptBasicProfile3, &OptBasicProfile4,
                                                   &OptBasicProfile5};
    TZLVNOptions* options = Options();
    if (!options || slot < 1 || slot > 5) return {};
    // The slots count from 1: slot 1 reads OptBasicProfile1.
    return options->GetOption(*kSlots[slot - 1])->AsString;
}

}  // namespace automation
