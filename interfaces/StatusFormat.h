#pragma once
// Texts of the session's status line: addresses and masks as the IP helper stores them
// (network order, lowest byte first) and byte counts and rates.
#include <cstdint>
#include <string>

// "192.168.0.1" for the stored value 0x0100A8C0.
std::string FormatIPv4(uint32_t value);
// "/" and the number of leading one bits of the mask in network order: 255.255.255.252
// gives /30; a mask that is not contiguous counts its first run only.
std::string FormatPrefix(uint32_t mask);
// "1.5 kB", "1.9 kB/s", "1024 B": above 1 GiB, 1 MiB and 1 KiB (strictly greater) one
// truncated decimal in gB, mB, kB; else whole bytes, halves rounded up.
std::u16string FormatBytes(double value, bool perSecond);
// The whole part and the first decimal, truncated: 1.96 gives "1.9".
std::u16string FormatOneDecimal(double value);
