/*
 * Forwards the Wi-Fi object's questions to one interface. Names, adapter key and power go straight
 * to the wrapped interface. The vendor checks ask that interface's list and answer false when it
 * has none. UseInterface hands the Wi-Fi object a new adapter for the given interface, or a null
 * view when the interface is null.
 */
#include "interfaces/InterfaceWifiAdapter.h"

#include "interfaces/Interface.h"
#include "interfaces/Interfaces.h"
#include "wifi/Wifi.h"

std::string TZLVNInterfaceWifiAdapter::FullName() const { return iface_.FullName; }

std::string TZLVNInterfaceWifiAdapter::ShortName() const { return iface_.ShortName; }

std::string TZLVNInterfaceWifiAdapter::RegistryBase() const { return iface_.RegistryBase; }

bool TZLVNInterfaceWifiAdapter::IsOff() { return iface_.IsOff(); }

bool TZLVNInterfaceWifiAdapter::PowerOn() { return iface_.PowerOn(); }

bool TZLVNInterfaceWifiAdapter::PowerOff() { return iface_.PowerOff(); }

// A missing list counts as no vendor driver, the same as a list that answers no.
bool TZLVNInterfaceWifiAdapter::IsSamsungI9() {
    TZLVNInterfaces* list = iface_.List();
    return list && list->IsSamsungI9();
}

bool TZLVNInterfaceWifiAdapter::HasHTCPowerMode() {
    TZLVNInterfaces* list = iface_.List();
    return list && list->HasHTCPowerMode();
}

bool TZLVNInterfaceWifiAdapter::HasVendorWifiDriver() {
    TZLVNInterfaces* list = iface_.List();
    return list && list->HasVendorWifiDriver();
}

void TZLVNWifi::UseInterface(TZLVNInterface* iface) {
    // Each call builds a fresh adapter, so the view always points at the latest interface passed
    // in.
    UseView(iface ? std::make_unique<TZLVNInterfaceWifiAdapter>(*iface) : nullptr);
}
