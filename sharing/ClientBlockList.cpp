/*
 * Keeps the blocked-client list as one comma-separated text setting and converts it to and from
 * lists of six-byte MAC addresses. Every read parses the saved option again, so BlockedClients,
 * IsClientBlocked and WriteBlockedClients see a SetClientBlocked change at once without a cached
 * copy. SetClientBlocked edits the parsed list, saves the options and, while a TCPIP session is
 * running, writes the list to the registry as a multi-string inside a registry update batch.
 */
#include "sharing/ClientBlockList.h"

#include <algorithm>

#include "core/Object.h"
#include "platform/ClientTable.h"
#include "platform/Text.h"
#include "settings/Option.h"
#include "settings/OptionCatalog.h"
#include "settings/Options.h"
#include "sharing/TCPIP.h"

namespace {

// Cuts spaces and tabs at both ends. An empty or all-blank text gives an empty string, which
// callers treat as no entry.
std::string Trimmed(const std::string& text) {
    const size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

}  // namespace

// Each byte becomes two upper-case hex digits, high nibble first, with a colon between bytes:
// bytes 0x0A and 0xFF give "0A:FF".
std::string FormatMac(const TMacAddress& mac) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < mac.size(); ++i) {
        if (i) text += ':';
        text += kHex[mac[i] >> 4];
        text += kHex[mac[i] & 15];
    }
    return text;
}

bool ParseMac(const std::string& raw, TMacAddress* mac) {
    return platform::ParseBlockedMac(Trimmed(raw), mac);
}

// Splits on commas and carries on past bad entries. The loop runs while start <= size, so the text
// after the last comma is read too. "a, ,b," gives the entries a and b and skips two blanks. A
// repeated address keeps its first position.
bool ParseBlockList(const std::string& text, std::vector<TMacAddress>* macs) {
    macs->clear();
    bool whole = true;
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        const std::string entry = Trimmed(text.substr(start, comma - start));
        start = comma + 1;
        if (entry.empty()) continue;
        TMacAddress mac{};
        if (!ParseMac(entry, &mac)) {
            whole = false;
            continue;
        }
        if (std::find(macs->begin(), macs->end(), mac) == macs->end()) macs->push_back(mac);
    }
    return whole;
}

std::string FormatBlockList(const std::vector<TMacAddress>& macs) {
    std::string text;
    for (const TMacAddress& mac : macs) {
        if (!text.empty()) text += ", ";
        text += FormatMac(mac);
    }
    return text;
}

std::vector<TMacAddress> BlockedClients() {
    std::vector<TMacAddress> macs;
    // A missing options object or option leaves the list empty. Unparsable entries are dropped,
    // and the false result is ignored.
    if (TZLVNOptions* options = Options())
        if (TZLVNOption* option = options->GetOption(OptClientsBlocked))
            ParseBlockList(option->AsString, &macs);
    return macs;
}

bool IsClientBlocked(const TMacAddress& mac) {
    const std::vector<TMacAddress> macs = BlockedClients();
    return std::find(macs.begin(), macs.end(), mac) != macs.end();
}

void WriteBlockedClients(TZLVNObject& owner) {
    const std::vector<TMacAddress> macs = BlockedClients();
    // An empty list deletes the value rather than writing an empty multi-string. Otherwise the
    // entries are joined by single zero characters.
    if (macs.empty()) {
        owner.RegDeleteValue(platform::kBlockedClientsValue);
        return;
    }
    std::string items;
    for (const TMacAddress& mac : macs) {
        if (!items.empty()) items += '\0';
        items += FormatMac(mac);
    }
    owner.RegWriteMultiString(platform::kBlockedClientsValue, items);
}

bool SetClientBlocked(const TMacAddress& mac, bool blocked) {
    TZLVNOptions* options = Options();
    TZLVNOption* option = options ? options->GetOption(OptClientsBlocked) : nullptr;
    if (!option) return false;
    std::vector<TMacAddress> macs;
    ParseBlockList(option->AsString, &macs);
    const auto at = std::find(macs.begin(), macs.end(), mac);
    // Blocking a listed MAC or unblocking an absent one changes nothing, so the function returns
    // false with no save, no registry write and no log line.
    if (blocked == (at != macs.end())) return false;
    if (blocked)
        macs.push_back(mac);
    else
        macs.erase(at);
    option->SetString(FormatBlockList(macs));
    options->Save();
    // Only a running session gets the new list at once. Otherwise only the saved option changes.
    if (TZLVNTCPIP* tcpip = TCPIP(); tcpip && tcpip->SessionState == ssRunning) {
        tcpip->BeginRegistryUpdate();
        WriteBlockedClients(*tcpip);
        tcpip->EndRegistryUpdate();
    }
    if (TZLVNTCPIP* tcpip = TCPIP())
        tcpip->LogInfo(u"Client " + platform::Widen(FormatMac(mac)) + (blocked ? u" blocked" : u" unblocked"), 0);
    return true;
}
