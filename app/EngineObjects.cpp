/*
 * Lists the engine objects as one fixed table of descriptors, each paired with a function that
 * returns the live object or null. Every query walks EngineObjects(), which returns rows installed
 * by a test when there are any and the table otherwise. Creation order is table order, and
 * destruction order is its reverse.
 */
#include "app/EngineObjects.h"

#include <algorithm>

#include "connmgr/ConnMgr.h"
#include "interfaces/Interfaces.h"
#include "monitor/Battery.h"
#include "monitor/Feedback.h"
#include "monitor/KeepAlive.h"
#include "monitor/Power.h"
#include "settings/RegistryRecorder.h"
#include "sharing/TCPIP.h"
#include "ui/Setup.h"
#include "ui/UIBasic.h"
#include "wifi/Wifi.h"

namespace {

// Each instantiation is a plain function that calls the accessor given as Slot, so every row can
// store an ordinary function pointer.
template <auto Slot>
TZLVNBase* InstanceOf() {
    return Slot();
}

// Rows still commented out join as their objects are written.
const TZLVNEngineObject kEngineObjects[] = {
    {&RegistryRecorderInfo, InstanceOf<RegistryRecorder>},
    {&ConnMgrInfo, InstanceOf<ConnMgr>},
    {&WifiInfo, InstanceOf<Wifi>},
    {&InterfacesInfo, InstanceOf<Interfaces>},
    {&TCPIPInfo, InstanceOf<TCPIP>},
    {&PowerInfo, InstanceOf<Power>},
    {&BatteryInfo, InstanceOf<Battery>},
    {&KeepAliveInfo, InstanceOf<KeepAlive>},
    {&FeedbackInfo, InstanceOf<Feedback>},
    {&SetupInfo, InstanceOf<Setup>},
    {&UIBasicInfo, InstanceOf<UIBasic>},
};

// A function-local static is built on first use. Empty means the fixed table is in force.
std::vector<TZLVNEngineObject>& TestRows() {
    static std::vector<TZLVNEngineObject> rows;
    return rows;
}

}  // namespace

std::span<const TZLVNEngineObject> EngineObjects() {
    // The returned span points into the test vector, so it stays valid only until the next
    // replacement.
    if (!TestRows().empty()) return TestRows();
    return kEngineObjects;
}

std::vector<const TZLVNObjectInfo*> CreationOrder() {
    std::vector<const TZLVNObjectInfo*> order;
    for (const TZLVNEngineObject& row : EngineObjects()) order.push_back(row.Info);
    return order;
}

std::vector<const TZLVNObjectInfo*> DestructionOrder() {
    std::vector<const TZLVNObjectInfo*> order = CreationOrder();
    std::reverse(order.begin(), order.end());
    return order;
}

bool HasEngineObject(std::string_view name) {
    for (const TZLVNEngineObject& row : EngineObjects())
        if (row.Info->Name == name) return true;
    return false;
}

std::vector<TZLVNBase*> LiveObjects() {
    std::vector<TZLVNBase*> objects;
    for (const TZLVNEngineObject& row : EngineObjects())
        if (TZLVNBase* object = row.Instance()) objects.push_back(object);
    return objects;
}

void ReplaceEngineObjectsForTesting(std::vector<TZLVNEngineObject> rows) { TestRows() = std::move(rows); }
