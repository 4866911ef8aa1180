#pragma once
// The notification LED driver: records every switch (tick, LED, state) in the device
// world. Faults: "NLedSetDevice", "NLedGetDeviceInfo".
#include "platform/Led.h"

namespace platform {
class Threads;
}

namespace platform::sim::device {

class DeviceWorld;

class SimLed : public Led {
public:
    SimLed(DeviceWorld& world, Threads& threads) : world_(world), threads_(threads) {}
    bool NLedSetDevice(DWORD id, std::span<const BYTE> info) override;
    bool NLedGetDeviceInfo(DWORD id, std::span<BYTE> info) override;

private:
    DeviceWorld& world_;
    Threads& threads_;
};

}  // namespace platform::sim::device
