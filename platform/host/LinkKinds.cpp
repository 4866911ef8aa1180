/*
 * Decides what kind of link a Linux interface is from facts the caller gathered, and picks the
 * adapter name the engine sees for each link. ClassifyLink tests its rules in a fixed order, and
 * the first rule that matches wins. PresentLinks walks the links in the given order and counts
 * each kind, so only the first one or two links of a kind get a phone name. LinkKindName and
 * ParseLinkKind map between the six kinds and their lowercase names.
 */
#include "platform/host/LinkKinds.h"

#include <algorithm>
#include <cctype>

namespace platform::host {
namespace {

// substr clamps its length, so a text shorter than the prefix compares unequal instead of
// throwing.
bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

std::string Lower(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char keeps tolower defined for bytes above 127.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Lowercase copies of the engine's phone adapter names, compared against Lower(name).
constexpr const char* kPhoneNames[] = {"rndisfn1", "btpan1", "cellular line", "cellular line 2",
                                       "phone"};

}  // namespace

// Name prefixes are checked before the wireless and driver facts. A wireless link named wwan0 is
// therefore Cellular, and a USB link named usb0 with driver qmi_wwan is Usb.
LinkKind ClassifyLink(const LinkFacts& facts) {
    const std::string& n = facts.name;
    if (facts.loopback) return LinkKind::Other;
    // Modems name their data links; the name is the surest sign.
    if (StartsWith(n, "wwan") || StartsWith(n, "ppp") || StartsWith(n, "rmnet") ||
        StartsWith(n, "wwp"))
        return LinkKind::Cellular;
    if (StartsWith(n, "bnep")) return LinkKind::Bluetooth;
    if (facts.wireless) return LinkKind::Wifi;
    // A USB network adapter or gadget: only with a USB parent, so that a virtual link
    // someone named usb0 is not taken for a cable.
    if ((StartsWith(n, "usb") || StartsWith(n, "rndis") || StartsWith(n, "enx")) && facts.usbParent)
        return LinkKind::Usb;
    // A driver match counts only with a USB parent, just like the name rule above.
    if (facts.usbParent && (facts.driver == "cdc_ether" || facts.driver == "rndis_host" ||
                            facts.driver == "g_ether" || facts.driver == "cdc_ncm"))
        return LinkKind::Usb;
    if (facts.usbParent && (facts.driver == "qmi_wwan" || facts.driver == "cdc_mbim"))
        return LinkKind::Cellular;
    // Any remaining link that has a device is Ethernet. Links with no device, other than the cases
    // matched by name above, are Other.
    if (facts.hasDevice) return LinkKind::Ethernet;
    return LinkKind::Other;
}

std::optional<LinkKind> ParseLinkKind(std::string_view text) {
    // The input is lowercased, so "WiFi" parses as Wifi. The names from LinkKindName are already
    // lowercase.
    const std::string t = Lower(text);
    for (LinkKind kind : {LinkKind::Cellular, LinkKind::Wifi, LinkKind::Usb, LinkKind::Bluetooth,
                          LinkKind::Ethernet, LinkKind::Other})
        if (t == LinkKindName(kind)) return kind;
    return std::nullopt;
}

const char* LinkKindName(LinkKind kind) {
    switch (kind) {
        case LinkKind::Cellular: return "cellular";
        case LinkKind::Wifi: return "wifi";
        case LinkKind::Usb: return "usb";
        case LinkKind::Bluetooth: return "bluetooth";
        case LinkKind::Ethernet: return "ethernet";
        case LinkKind::Other: return "other";
    }
    // Reached only for a value outside the six enumerators.
    return "other";
}

std::vector<PresentedLink> PresentLinks(const std::vector<std::pair<std::string, LinkKind>>& links) {
    std::vector<PresentedLink> out;
    int usb = 0, bluetooth = 0, cellular = 0;
    for (const auto& [name, kind] : links) {
        // Loopback is skipped by the name "lo" only; the kind is not checked.
        if (name == "lo") continue;
        PresentedLink link{name, kind, name};
        // The post-increment hands "RNDISFN1" to the first USB link only. Later USB links are
        // still counted but keep their Linux names.
        if (kind == LinkKind::Usb && usb++ == 0) link.engineName = "RNDISFN1";
        if (kind == LinkKind::Bluetooth && bluetooth++ == 0) link.engineName = "BTPAN1";
        // From the third cellular link on, each keeps its own name.
        if (kind == LinkKind::Cellular) {
            ++cellular;
            if (cellular == 1) link.engineName = "Cellular Line";
            if (cellular == 2) link.engineName = "Cellular Line 2";
        }
        // Only links that kept their Linux name are checked. A first USB link named "rndisfn1"
        // becomes "RNDISFN1" and stays. A Wi-Fi link named "Phone" or a second USB link named
        // "btpan1" is dropped.
        if (link.engineName == name) {
            const std::string lower = Lower(name);
            if (std::find(std::begin(kPhoneNames), std::end(kPhoneNames), lower) != std::end(kPhoneNames))
                continue;
        }
        out.push_back(link);
    }
    return out;
}

}  // namespace platform::host
