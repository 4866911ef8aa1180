/*
 * Create builds the services in dependency order. PhoneNetwork comes first, configured from the
 * profile's ini; then the IP helper, the device dispatcher with its three drivers, the connection
 * manager, provisioning, WZC and the client table, each over that one network. Fill hands out raw
 * pointers to objects this instance owns, so they stay valid only while it lives. The destructor
 * stops the timers before any member is destroyed.
 */
#include "platform/sim/net/NetServices.h"

#include "platform/sim/PhoneThreads.h"
#include "platform/sim/SimMessageLoop.h"
#include "platform/sim/SimPhone.h"
#include "platform/sim/SqliteRegistry.h"
#include "platform/sim/net/DeviceFiles.h"
#include "platform/sim/net/NetDrivers.h"
#include "platform/sim/net/PhoneNetwork.h"
#include "platform/sim/net/ProvisioningEngine.h"
#include "platform/sim/net/SimClientTable.h"
#include "platform/sim/net/SimConnMgr.h"
#include "platform/sim/net/SimIpHelper.h"
#include "platform/sim/net/SimWzc.h"

namespace platform::sim::net {

std::unique_ptr<NetServices> NetServices::Create(SimPhone& phone, std::string* error, bool timers,
                                                 bool durable) {
    std::unique_ptr<NetServices> s(new NetServices());
    s->network_ = std::make_unique<PhoneNetwork>(phone.Registry(), phone.Clock(), phone.Faults(),
                                                 (phone.Root() / SimPhone::kRegistryFile).string(),
                                                 1, durable);
    s->network_->SetThreads(&phone.Threads());
    // On a configuration error, Create returns null with `error` filled, and the partly built
    // object is destroyed here.
    if (!s->network_->Configure(phone.Profile().ini, error)) return nullptr;
    s->ipHelper_ = std::make_unique<SimIpHelper>(*s->network_);
    s->devices_ = std::make_unique<DeviceFiles>(phone.Faults(), &phone.Threads());
    s->devices_->RegisterDevice(u"NAT0:", std::make_shared<NatDriver>(*s->network_));
    s->devices_->RegisterDevice(u"IPD0:", std::make_shared<IpDriver>(*s->network_));
    s->devices_->RegisterDevice(u"NDS0:", std::make_shared<NdisDriver>(*s->network_));
    s->connMgr_ = std::make_unique<SimConnMgr>(*s->network_, phone.Handles(), phone.Loop());
    s->provisioning_ = std::make_unique<ProvisioningEngine>(*s->network_);
    s->wzc_ = std::make_unique<SimWzc>(*s->network_);
    s->clients_ = std::make_unique<SimClientTable>(*s->network_);
    auto wzc = phone.Profile().ini.Get("libraries", "wzcsapi.dll");
    // A missing key means WZC is present; only the exact texts "no", "0" and "false" turn it off,
    // so "No" still counts as present.
    s->wzcPresent_ = !wzc || (*wzc != "no" && *wzc != "0" && *wzc != "false");
    if (timers) {
        // The poll runs every 500 ms on the phone's loop.
        s->network_->StartPolling(phone.Loop(), 500);
        s->connMgr_->Start();
    }
    return s;
}

NetServices::~NetServices() {
    // Runs in the destructor body, so both timers are stopped before the unique_ptr members are
    // destroyed.
    if (connMgr_) connMgr_->Stop();
    if (network_) network_->StopPolling();
}

void NetServices::Fill(platform::Services& services) const {
    services.provisioning = provisioning_.get();
    services.ipHelper = ipHelper_.get();
    services.deviceIo = devices_.get();
    services.connMgr = connMgr_.get();
    services.clients = clients_.get();
}

std::map<std::string, std::unique_ptr<ProcEntry>> NetServices::WzcEntries() {
    return wzc_->Entries();
}

}  // namespace platform::sim::net
