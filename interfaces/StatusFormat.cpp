/*
 * Turns addresses and masks stored by the IP helper into dotted and prefix texts, and byte counts
 * or rates into the status line's unit texts. FormatBytes picks the unit, divides by it and passes
 * the quotient to FormatOneDecimal, which returns UTF-16.
 */
#include "interfaces/StatusFormat.h"

#include <cmath>

#include "platform/Text.h"

std::string FormatIPv4(uint32_t value) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        if (i) text += '.';
        // The lowest byte comes out first: 0x0100A8C0 gives 192, 168, 0, 1.
        text += std::to_string((value >> (8 * i)) & 0xFFu);
    }
    return text;
}

std::string FormatPrefix(uint32_t mask) {
    // The stored mask's first byte is the highest of the dotted form: walk the bytes from
    // the lowest up, each from its top bit down.
    int bits = 0;
    for (int i = 0; i < 32; ++i) {
        const int byte = i / 8;
        const int bit = 7 - i % 8;
        if (((mask >> (8 * byte + bit)) & 1u) == 0) break;
        ++bits;
    }
    return "/" + std::to_string(bits);
}

std::u16string FormatOneDecimal(double value) {
    const double whole = std::trunc(value);
    // The tenths digit is taken from the truncated tenfold value, made positive: -1.25 gives -12 %
    // 10 = -2, so the digit is 2.
    const long long digit = std::llabs(static_cast<long long>(std::trunc(value * 10.0)) % 10);
    std::string text = std::to_string(static_cast<long long>(whole)) + "." + std::to_string(digit);
    // Between -1 and 0 the whole part prints as "0" without a sign, so the sign is put back: -0.5
    // gives "-0.5".
    if (value < 0 && whole == 0) text = "-" + text;
    return platform::Widen(text);
}

std::u16string FormatBytes(double value, bool perSecond) {
    constexpr double kKiB = 1024.0;
    constexpr double kMiB = 1048576.0;
    constexpr double kGiB = 1073741824.0;
    std::u16string text;
    if (value > kGiB)
        text = FormatOneDecimal(value / kGiB) + u" gB";
    else if (value > kMiB)
        text = FormatOneDecimal(value / kMiB) + u" mB";
    else if (value > kKiB)
        text = FormatOneDecimal(value / kKiB) + u" kB";
    else
        text = platform::Widen(std::to_string(static_cast<long long>(std::floor(value + 0.5)))) + u" B";
    if (perSecond) text += u"/s";
    return text;
}
