#pragma once
// The kernel's links and IPv4 addresses through rtnetlink (libmnl): read whole on each
// call, one socket per call, so any thread may call.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/LinkKinds.h"

namespace platform::host {

struct LinkCounters {
    uint64_t rxBytes = 0, txBytes = 0, rxPackets = 0, txPackets = 0;
    uint64_t rxErrors = 0, txErrors = 0, rxDropped = 0, txDropped = 0, multicast = 0;
};

struct LinkState {
    int index = 0;
    std::string name;
    std::array<uint8_t, 8> mac{};
    int macLength = 0;
    unsigned flags = 0;      // IFF_*
    bool carrier = false;    // IFF_LOWER_UP
    uint32_t mtu = 0;
    bool loopback = false;
    LinkCounters counters;
};

struct AddressState {
    int index = 0;
    uint32_t address = 0;  // host order
    int prefix = 0;
};

std::optional<std::vector<LinkState>> ReadLinks(std::string* error);
std::optional<std::vector<AddressState>> ReadAddresses(std::string* error);
// ERROR text from the kernel ("File exists", "No such device") in `error`.
bool AddAddress(int index, uint32_t address, int prefix, std::string* error);
bool DeleteAddress(int index, uint32_t address, int prefix, std::string* error);

// What sysfs says about a link's hardware (wireless, USB parent, driver).
LinkFacts ReadLinkFacts(const LinkState& link);

uint32_t PrefixMask(int prefix);
int MaskPrefix(uint32_t mask);

}  // namespace platform::host
