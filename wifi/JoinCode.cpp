/*
 * Builds the QR join text; ConfiguredWifiJoinText reads the name, the encryption flag and the key,
 * and copes with a missing options object or a missing option.
 */
#include "wifi/JoinCode.h"

#include "settings/Option.h"
#include "settings/OptionCatalog.h"
#include "settings/Options.h"

std::string EscapeJoinField(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // For example, the name a;b becomes a\;b.
        if (c == '\\' || c == ';' || c == ',' || c == ':' || c == '"') out += '\\';
        out += c;
    }
    return out;
}

std::string WifiJoinText(const std::string& networkName, bool encrypted, const std::string& key) {
    std::string text = "WIFI:T:";
    text += encrypted ? "WEP" : "nopass";
    text += ";S:" + EscapeJoinField(networkName) + ";";
    if (encrypted) text += "P:" + EscapeJoinField(key) + ";";
    // This last ';' follows the field's own ';' and gives the closing ";;".
    return text + ";";
}

std::string ConfiguredWifiJoinText() {
    TZLVNOptions* options = Options();
    // Without an options object the result is empty rather than a join text.
    if (!options) return {};
    auto text = [&](const TZLVNOptionDef& row) {
        TZLVNOption* option = options->GetOption(row);
        return option ? option->AsString : std::string();
    };
    TZLVNOption* encryption = options->GetOption(OptWifiNetworkEncryption);
    // A missing encryption option counts as an open network, so no key is written.
    return WifiJoinText(text(OptWifiNetworkName), encryption && encryption->AsBool, text(OptWifiNetworkKey));
}
