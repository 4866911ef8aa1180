#pragma once
// A phone with the engine objects the session steps use, created and initialised in
// start-up's order (recorder, connection manager, Wi-Fi, interfaces), a logger whose lines
// the test reads, and the session's order of the steps around them, without the TCP/IP
// work between them. Leaves no program-wide object behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "connmgr/ConnMgr.h"
#include "core/Logger.h"
#include "core/RegistryHelpers.h"
#include "interfaces/Interfaces.h"
#include "platform/MessageLoop.h"
#include "platform/Platform.h"
#include "platform/Text.h"
#include "platform/sim/device/DeviceServices.h"
#include "platform/sim/device/DeviceWorld.h"
#include "platform/sim/net/NetServices.h"
#include "platform/sim/net/PhoneNetwork.h"
#include "platform/sim/net/SimConnMgr.h"
#include "settings/OptionCatalog.h"
#include "settings/Options.h"
#include "settings/RegistryRecorder.h"
#include "tests/steps/LiveState.h"
#include "tests/support/TestSupport.h"
#include "wifi/Wifi.h"

// Every registry value outside the program's own key: path (upper case) → type and bytes.
using RegistryImage = std::map<std::string, std::pair<platform::DWORD, std::vector<uint8_t>>>;

inline void CollectValues(const std::string& key, RegistryImage* image) {
    if (IsOwnSettingsPath(key)) return;
    for (const std::u16string& value : RegListValuesW(platform::Widen(key))) {
        platform::DWORD type = 0;
        std::vector<uint8_t> data;
        RegReadRawW(value, &type, &data);
        std::string path = platform::Narrow(value);
        for (char& c : path) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        (*image)[path] = {type, data};
    }
    for (const std::string& sub : RegListSubkeys(key)) CollectValues(sub, image);
}

inline RegistryImage SystemRegistry() {
    RegistryImage image;
    for (const char* root : {"HKLM", "HKCU", "HKCR"}) CollectValues(root, &image);
    return image;
}

inline std::vector<std::string> Differences(const RegistryImage& before, const RegistryImage& after) {
    std::vector<std::string> changed;
    for (const auto& [path, value] : before) {
        auto it = after.find(path);
        if (it == after.end() || it->second != value) changed.push_back(path);
    }
    for (const auto& [path, value] : after)
        if (!before.count(path)) changed.push_back(path);
    return changed;
}

// Spins (never deciding an outcome by time) until the worker thread got somewhere.
template <class Pred>
bool WaitUntil(Pred pred) {
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > guard) return false;
        std::this_thread::yield();
    }
    return true;
}

class StepsPhone {
  public:
    explicit StepsPhone(const std::string& profile = "generic",
                        platform::DWORD startTick = TestPhone::kStartTick)
        : phone(profile, startTick) {}
    ~StepsPhone() {
        if (ConnMgr()) ConnMgr()->Disconnect();
        DestroyInterfaces();
        DestroyWifi();
        DestroyConnMgr();
        if (Logger()) Logger()->SetSink({});
        DestroyLogger();
        DestroyRegistryRecorder();
        DestroyOptions();
        while (FlushSuspendCount() > 0) ResumeRegFlush();
    }

    // The objects, in start-up's order. Radios are switched by the program, not asked for.
    void Start() {
        CreateOptions();
        Opt(OptLogLevel)->SetInteger(3);
        CreateLogger();
        Logger()->SetSink([this](const std::u16string& text, const std::u16string&, uint8_t, int32_t) {
            Lines.push_back(platform::Narrow(text));
        });
        CreateRegistryRecorder();
        RegistryRecorder()->Persist = false;
        RegistryRecorder()->Init();
        CreateConnMgr();
        ConnMgr()->Init();
        CreateWifi();
        Wifi()->Init();
        CreateInterfaces();
        Interfaces()->Init();
        Opt(OptWifiRadioControl)->SetBool(true);
        Opt(OptBluetoothRadioControl)->SetBool(true);
        // The connection worker is a real thread: on the virtual clock the step's poll
        // could pass a short limit before the worker has had the processor at all.
        Opt(OptCellularConnectTimeout)->SetDWord(3600);
        for (int i = 0; i < ConnMgr()->DestinationCount(); ++i)
            if (ConnMgr()->GetDestination(i)->Name == "Internet") Opt(OptCellConn)->SetInteger(i);
    }

    static TZLVNOption* Opt(const TZLVNOptionDef& row) { return Options()->GetOption(row); }
    TZLVNInterface* Find(InterfaceType type) { return Interfaces()->FindFirstEnabled(type); }

    // The start steps in the session's order, with its rebinds.
    void StartSteps(TZLVNInterface& source, TZLVNInterface& target) {
        source.StartStep1(false);
        target.StartStep1(true);
        source.StartStep2(false);
        target.StartStep2(true);
        source.StartStep3(false);
        target.StartStep3(true);
        if (source.IsUSB()) {
            source.StartStep4(false);
            target.StartStep4(true);
            source.StartStep5(false);
            target.StartStep5(true);
            source.StartStep6(false);
            target.StartStep6(true);
            source.Rebind();
            source.StartStep7(false);
            target.StartStep7(true);
        }
        source.StartStep8(false);
        target.StartStep8(true);
        source.StartStep9(false);
        target.StartStep9(true);
        source.StartStep10(false);
        target.StartStep10(true);
        source.StartStep11(false);
        target.StartStep11(true);
        source.StartStep12(false);
        target.StartStep12(true);
        target.Rebind();
        source.StartStep13(false);
        target.StartStep13(true);
        source.StartStep14(false);
        target.StartStep14(true);
        source.StartStep15(false);
        target.StartStep15(true);
    }

    // The stop steps in the session's order, with the recorder's rollback and the rebinds.
    void StopSteps(TZLVNInterface& source, TZLVNInterface& target) {
        source.StopStep1(false);
        target.StopStep1(true);
        source.StopStep2(false);
        target.StopStep2(true);
        source.StopStep3(false);
        target.StopStep3(true);
        RegistryRecorder()->Rollback();
        source.StopStep4(false);
        target.StopStep4(true);
        if (source.IsUSB()) {
            source.StopStep5(false);
            target.StopStep5(true);
            source.Rebind();
            source.StopStep6(false);
            target.StopStep6(true);
        }
        source.StopStep7(false);
        target.StopStep7(true);
        target.Rebind();
        source.StopStep8(false);
        target.StopStep8(true);
        target.StopStep9(true);
        source.StopStep9(false);
    }

    bool Logged(const std::string& text) const {
        return std::find(Lines.begin(), Lines.end(), text) != Lines.end();
    }
    platform::sim::net::PhoneNetwork& Net() { return phone.Phone().Net().Network(); }
    platform::sim::device::DeviceWorld& World() { return phone.Phone().Device().World(); }

    TestPhone phone;
    std::vector<std::string> Lines;
};
