#pragma once
// A pass phrase proposed for a new network, so that no two setups share the key that the
// factory phrase would give them. Never logged: it protects the network.
#include <cstdint>
#include <functional>
#include <string>

// Four groups of four characters joined by "-" ("k7mq-x2rt-9pwd-hf3n"): lower-case letters
// and digits without the look-alikes 0, 1, l and o, about 80 bits. `random` gives uniform
// 32-bit numbers; without it the system's random device does.
std::string NewPassPhrase(const std::function<uint32_t()>& random = {});
