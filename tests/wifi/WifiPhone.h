#pragma once
// A test phone with the options, the program-wide recorder, a logger whose lines the test
// reads, and the Wi-Fi object working on the phone's own Wi-Fi adapter. The adapter and
// the vendor checks are the simulated phone's, answered the way the interface list
// answers them. Leaves no program-wide object behind.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Logger.h"
#include "core/RegistryHelpers.h"
#include "core/Translator.h"
#include "drivers/ProvisioningXml.h"
#include "platform/Files.h"
#include "platform/Platform.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/sim/device/DeviceServices.h"
#include "platform/sim/device/DeviceWorld.h"
#include "platform/sim/net/NetServices.h"
#include "platform/sim/net/PhoneNetwork.h"
#include "settings/OptionCatalog.h"
#include "settings/Options.h"
#include "settings/RegistryRecorder.h"
#include "tests/support/TestSupport.h"
#include "wifi/Wifi.h"
#include "wifi/WifiAdapter.h"
#include "wifi/WifiVendor.h"

// The phone's Wi-Fi adapter; power follows the Wi-Fi radio. `failPower` makes the next
// switches fail, as a radio that does not answer.
class SimWifiAdapter : public TZLVNWifiAdapter {
public:
    SimWifiAdapter(platform::sim::device::DeviceWorld& world, std::string name)
        : world_(world), name_(std::move(name)) {}
    std::string FullName() const override { return name_; }
    std::string ShortName() const override { return name_; }
    std::string RegistryBase() const override { return "HKLM\\Comm\\" + name_ + "\\"; }
    bool IsOff() override { return !world_.RadioOn(platform::sim::device::Radio::Wifi); }
    bool PowerOn() override { return Switch(true); }
    bool PowerOff() override { return Switch(false); }

    bool failPower = false;
    int switches = 0;

private:
    bool Switch(bool on) {
        ++switches;
        return !failPower && world_.SetRadio(platform::sim::device::Radio::Wifi, on);
    }
    platform::sim::device::DeviceWorld& world_;
    std::string name_;
};

// The interface list's vendor checks: the OEM text names a Samsung i9xx, or the Wi-Fi
// adapter's driver has the HTC power-mode parameter.
class SimWifiVendor : public TZLVNWifiVendor {
public:
    explicit SimWifiVendor(const TZLVNWifiAdapter& adapter) : adapter_(adapter) {}
    bool IsSamsungI9() override {
        std::u16string oem = GetOEMInfo();
        for (char16_t& c : oem)
            if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
        return oem.find(u"H-I9") != std::u16string::npos;
    }
    bool HasHTCPowerMode() override {
        return RegReadDWord(adapter_.RegistryBase() + "parms\\HTCPowerMode", 99) != 99;
    }
    bool HasVendorWifiDriver() override { return IsSamsungI9() || HasHTCPowerMode(); }

private:
    const TZLVNWifiAdapter& adapter_;
};

// Every value below HKLM and HKCU outside the program's own key: lower-cased path → type
// and bytes.
using RegistrySnapshot = std::map<std::string, std::pair<platform::DWORD, std::string>>;

// The paths whose values differ between two snapshots (added, removed or changed).
inline std::vector<std::string> ChangedValues(const RegistrySnapshot& before,
                                              const RegistrySnapshot& after) {
    std::vector<std::string> changed;
    for (const auto& [path, value] : before) {
        auto it = after.find(path);
        if (it == after.end() || it->second != value) changed.push_back(path);
    }
    for (const auto& [path, value] : after)
        if (!before.count(path)) changed.push_back(path);
    return changed;
}

struct LogLine {
    std::u16string text;
    std::u16string source;
    uint8_t kind;
};

class WifiPhone {
public:
    explicit WifiPhone(std::string_view profile = "generic") : phone(profile) {
        CreateOptions();
        CreateRegistryRecorder();
        RegistryRecorder()->Init();
        CreateLogger();
        Logger()->SetSink([this](const std::u16string& text, const std::u16string& source,
                                 uint8_t kind, int32_t) { lines.push_back({text, source, kind}); });
        for (const auto& adapter : Network().Adapters())
            if (adapter.spec.kind == platform::sim::net::AdapterKind::Wifi) adapterName = adapter.spec.name;
        adapter = std::make_unique<SimWifiAdapter>(World(), adapterName);
        vendor = std::make_unique<SimWifiVendor>(*adapter);
        MakeWifi();
    }
    ~WifiPhone() {
        wifi.reset();
        DestroyLogger();
        DestroyOptions();
        DestroyRegistryRecorder();
        while (FlushSuspendCount() > 0) ResumeRegFlush();
    }

    // A fresh Wi-Fi object (after the test changed the services it loads).
    void MakeWifi() {
        wifi.reset();
        wifi = std::make_unique<TZLVNWifi>();
        wifi->Adapter = adapter.get();
        wifi->Vendor = vendor.get();
    }

    platform::sim::device::DeviceWorld& World() { return phone.Phone().Device().World(); }
    platform::sim::net::PhoneNetwork& Network() { return phone.Phone().Net().Network(); }
    TZLVNOption* Opt(const TZLVNOptionDef& row) { return Options()->GetOption(row); }

    // The lines the Wi-Fi object wrote.
    std::vector<std::u16string> Texts() const {
        std::vector<std::u16string> texts;
        for (const LogLine& line : lines)
            if (line.source == u"Wifi") texts.push_back(line.text);
        return texts;
    }
    bool Logged(std::u16string_view text) const {
        for (const LogLine& line : lines)
            if (line.text == text) return true;
        return false;
    }
    // Whether any log line, or the log file, holds `secret`.
    bool LogHolds(const std::string& secret) {
        const std::u16string wide = platform::Widen(secret);
        for (const LogLine& line : lines)
            if (line.text.find(wide) != std::u16string::npos) return true;
        std::string file;
        platform::Sys().files->ReadFile(Logger()->FileName, &file);
        return file.find(secret) != std::string::npos;
    }

    RegistrySnapshot Snapshot() {
        RegistrySnapshot values;
        platform::Registry& reg = *platform::Sys().registry;
        Walk(reg, platform::Registry::HKEY_LOCAL_MACHINE, "hklm", &values);
        Walk(reg, platform::Registry::HKEY_CURRENT_USER, "hkcu", &values);
        return values;
    }

    TestPhone phone;
    std::string adapterName;
    std::unique_ptr<SimWifiAdapter> adapter;
    std::unique_ptr<SimWifiVendor> vendor;
    std::unique_ptr<TZLVNWifi> wifi;
    std::vector<LogLine> lines;

private:
    static void Walk(platform::Registry& reg, platform::HKEY key, const std::string& path,
                     RegistrySnapshot* values) {
        if (path == "hklm\\software\\quarnel\\zelvanet" || path == "hkcu\\software\\quarnel\\zelvanet")
            return;
        std::u16string name;
        for (platform::DWORD i = 0;; ++i) {
            platform::DWORD type = 0;
            platform::DWORD size = 65536;
            std::string data(size, '\0');
            if (reg.EnumValue(key, i, &name, &type, reinterpret_cast<platform::BYTE*>(data.data()), &size) !=
                platform::ERROR_SUCCESS)
                break;
            data.resize(size);
            (*values)[Lower(path + "\\" + platform::ToUtf8(name))] = {type, data};
        }
        std::vector<std::u16string> subkeys;
        for (platform::DWORD i = 0; reg.EnumKey(key, i, &name) == platform::ERROR_SUCCESS; ++i)
            subkeys.push_back(name);
        for (const std::u16string& sub : subkeys) {
            platform::HKEY child = 0;
            if (reg.OpenKey(key, sub, platform::Registry::KEY_ALL_ACCESS, &child) != platform::ERROR_SUCCESS)
                continue;
            Walk(reg, child, Lower(path + "\\" + platform::ToUtf8(sub)), values);
            reg.CloseKey(child);
        }
    }
    static std::string Lower(std::string text) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }
};
