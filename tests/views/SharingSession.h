#pragma once
// Sharing switched on the simulated phone the way a session switches it (cellular line,
// target addresses, the connection-sharing values, rebind, forwarding and translation),
// so that the phone's sharing service keeps real mappings and leases.
#include <cstdint>
#include <string>

#include "platform/Types.h"

class TestPhone;

namespace viewstest {

// False when a step was refused (the test then fails on the assertion that checks it).
bool StartSharing(TestPhone& phone);
// A laptop joins the ad-hoc network; then virtual time runs so that it leases and talks.
bool JoinClient(TestPhone& phone, const std::string& name, uint64_t runMs);
// Switches translation on or off through "NAT0:" opened for this one request.
bool SetTranslation(bool on);
// Whether "NAT0:" can be had without sharing right now (nobody holds it).
bool NatDeviceFree();

}  // namespace viewstest
