#pragma once
// The stream devices the engine drives, served by the host:
//
//   "NAT0:"  SetNATEnabled → the table and the DHCP server (HostSharing); statistics of the
//            public link; the NAT view's walk over tracked connections of the clients.
//   "IPD0:"  forwarding on/off → the forwarding switch of the session's two links only.
//   "NDS0:"  rebind → the adapter's TCP/IP key applied to its link; protocol binding is
//            the kernel's business and answers "not supported".
//   USB function device → the host's USB network link is always a network function: it
//            has one client, "RNDIS", which is current; switching to anything else is
//            refused (ERROR_NOT_SUPPORTED).
//   "DPT0:"  the desktop pass-through a phone has on USB does not exist here, so it is
//            off: switching it off succeeds, switching it on is refused.
//
// Failures reach the user through the notice sink with the host's own reason.
#include <memory>
#include <string>

#include "platform/host/HostSharing.h"

namespace platform::sim::net {
class DeviceFiles;
}

namespace platform::host {

class HostLinks;

// Registers the devices on the phone's dispatcher (replacing the simulated ones) and
// removes the ones a host has none of ("UIO1:", the Wi-Fi driver's power mode).
void RegisterHostDrivers(platform::sim::net::DeviceFiles& files, HostLinks& links, HostSharing& sharing,
                         const std::u16string& usbDevice, NoticeSink notices);

}  // namespace platform::host
