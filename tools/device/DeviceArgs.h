#pragma once
// Argument readers shared by the device-world commands of zlvn-device.
#include <optional>
#include <string>
#include <vector>

#include "tools/device/Command.h"

namespace devicetool {

std::optional<bool> ParseOnOff(const std::string& text);  // on/off, yes/no, 1/0
// A whole decimal number within [low, high].
std::optional<long long> ParseWhole(const std::string& text, long long low, long long high);
// A decimal number (digits, one optional point, optional leading minus) within [low, high].
std::optional<double> ParseDecimal(const std::string& text, double low, double high);

// Prints the usage of the named command when args ask for help.
bool HelpRequested(Context& ctx, const char* command, const std::vector<std::string>& args);

}  // namespace devicetool
