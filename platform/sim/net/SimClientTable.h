#pragma once
// The phone's client table over the network model: every client the sharing service has
// seen on the shared network, with its lease and its figures. Fault: "GetClientTable".
#include "platform/ClientTable.h"

namespace platform::sim::net {

class PhoneNetwork;

class SimClientTable : public ClientTable {
public:
    explicit SimClientTable(PhoneNetwork& network) : network_(network) {}

    bool GetClientTable(std::vector<ClientRow>& rows) override;

private:
    PhoneNetwork& network_;
};

}  // namespace platform::sim::net
