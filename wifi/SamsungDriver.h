#pragma once
// The vendor Wi-Fi driver of Samsung i9xx phones: start-up checks the installed release
// and, with the user's consent, installs the newer driver cabinet carried in the bundle
// file "Zelvanet.bin" in the program folder. UI thread only.
#include <string>
#include <string_view>

// False on a Samsung i9xx phone whose Wi-Fi driver release is below 0.3.15. Release parts
// are compared one by one as numbers (leading digits of each part; a missing or empty
// part counts as 0).
bool CheckSamsungDriver();
// Writes the driver cabinet to "\Windows\ZLVN-SOED.CAB" and runs the cabinet installer on
// it, waiting for its end. False when the cabinet could not be written or the installer
// not started.
bool InstallSamsungDriver();
// Writes the first item of the bundle named `name` (exact match) to `target`. False for a
// missing or damaged bundle, a missing item or a failed write; a partly written target
// is deleted.
bool ExtractBundledFile(std::string_view name, const std::u16string& target);
