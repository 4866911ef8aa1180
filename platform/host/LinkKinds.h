#pragma once
// What kind of interface a Linux link is, and the name the engine knows it by.
//
// The engine tells interfaces apart by the phone's adapter names: "RNDISFN1" is the USB
// network function, "BTPAN1" Bluetooth PAN, "Cellular Line" the data line the connection
// manager dials. The host presents its links under those names by kind (the first link of
// a kind gets the name; a second one keeps its own) and every other link under its own
// name. Pure functions: the facts come from the caller.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::host {

enum class LinkKind { Cellular, Wifi, Usb, Bluetooth, Ethernet, Other };

// What the kernel says about a link, as far as its kind goes.
struct LinkFacts {
    std::string name;
    bool loopback = false;
    bool wireless = false;    // has /sys/class/net/NAME/wireless or a phy80211 link
    bool usbParent = false;   // its device sits on a USB bus
    bool hasDevice = false;   // backed by hardware (not a virtual link)
    std::string driver;       // the device's driver name, when known
};

LinkKind ClassifyLink(const LinkFacts& facts);
// "cellular", "wifi", "usb", "bluetooth", "ethernet", "other"; case-insensitive.
std::optional<LinkKind> ParseLinkKind(std::string_view text);
const char* LinkKindName(LinkKind kind);

struct PresentedLink {
    std::string linuxName;
    LinkKind kind = LinkKind::Other;
    std::string engineName;  // the adapter name the engine sees
};

// Names in link order: the first USB link is "RNDISFN1", the first Bluetooth link
// "BTPAN1", the first and second cellular links "Cellular Line" and "Cellular Line 2".
// Loopback links are left out. A Linux name that equals a phone name of another kind is
// left out too (it would be taken for that kind).
std::vector<PresentedLink> PresentLinks(const std::vector<std::pair<std::string, LinkKind>>& links);

}  // namespace platform::host
