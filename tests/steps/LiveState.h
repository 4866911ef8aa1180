#pragma once
// The simulated phone's live state outside the registry, as `zlvn-device status` shows
// it, for the comparisons of the step and session tests.
#include <string>
#include <vector>

#include "platform/DeviceRecords.h"
#include "platform/sim/device/DeviceWorld.h"

// The phone's live state outside the registry that a session may change, one readable
// line per thing, so that a difference names what was left changed.
inline std::vector<std::string> LiveState(platform::sim::device::DeviceWorld& world) {
    const platform::sim::device::DeviceSnapshot snap = world.Snapshot();
    std::vector<std::string> lines;
    for (const auto& [radio, on] : snap.radios)
        lines.push_back(std::string("radio ") + platform::sim::device::RadioName(radio) + (on ? " on" : " off"));
    lines.push_back("bluetooth mode " + std::to_string(snap.bluetoothMode));
    lines.push_back(std::string("PAN ") + (snap.pan ? "on" : "off"));
    lines.push_back("USB function " + snap.usbClient);
    lines.push_back(std::string("DTPT ") + (snap.dtpt ? "on" : "off"));
    // Only an adapter that is there has a power mode to compare.
    for (const auto& [adapter, kept] : snap.wifiPowerModes)
        if (platform::DWORD mode = 0; world.WifiPowerMode(adapter, &mode))
            lines.push_back("Wi-Fi power mode " + adapter + " " + std::to_string(mode));
    lines.push_back("WiMAX " + std::to_string(snap.wimax));
    lines.push_back("power requirements " + std::to_string(snap.powerRequirements));
    return lines;
}

// Every Wi-Fi adapter in power-saving mode, as a phone on battery has it.
inline void SaveWifiPower(platform::sim::device::DeviceWorld& world) {
    for (const auto& [adapter, mode] : world.Snapshot().wifiPowerModes)
        world.SetWifiPowerMode(adapter, platform::kPowerModeMaxSave);
}

