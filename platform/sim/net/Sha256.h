#pragma once
// SHA-256, so that keys the phone must check later are kept only as digests.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::sim::net {

std::array<uint8_t, 32> Sha256(std::string_view data);
std::string Sha256Hex(std::string_view data);

}  // namespace platform::sim::net
