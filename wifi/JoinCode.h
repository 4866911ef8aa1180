#pragma once
// The join text of the shared Wi-Fi network in the form phones read from a QR code:
// WIFI:T:<WEP|nopass>;S:<name>;P:<key>;; where \ ; , : and " in the name and the key are
// escaped with a backslash. The text carries the key: never log it.
#include <string>

std::string EscapeJoinField(const std::string& text);
// `key` is left out for an open network.
std::string WifiJoinText(const std::string& networkName, bool encrypted, const std::string& key);
// The join text of the network the Wi-Fi settings create.
std::string ConfiguredWifiJoinText();
