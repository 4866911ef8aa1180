#pragma once
// A simulated phone with the engine objects a sharing session uses, created, loaded and
// initialised in start-up's order (recorder, interfaces, TCP/IP, power, keep-alive), a
// translator that answers with the key, and a recorder of every session status report.
// The registry outside the program's key is snapshotted before the first start-up.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "connmgr/ConnMgr.h"
#include "core/Logger.h"
#include "core/ThreadHandles.h"
#include "core/Translator.h"
#include "interfaces/Interface.h"
#include "interfaces/Interfaces.h"
#include "monitor/KeepAlive.h"
#include "monitor/Power.h"
#include "platform/MessageLoop.h"
#include "platform/Platform.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/Threads.h"
#include "platform/sim/net/NetServices.h"
#include "platform/sim/net/PhoneNetwork.h"
#include "settings/OptionCatalog.h"
#include "settings/Options.h"
#include "settings/RegistryRecorder.h"
#include "sharing/RegistryRecovery.h"
#include "sharing/TCPIP.h"
#include "tests/session/EngineStart.h"
#include "tests/support/TestPhone.h"
#include "tests/tcpip/RegistrySnapshot.h"
#include "wifi/Wifi.h"

// "status.waiting_for" keeps its placeholder, so the caption put into it shows.
class KeyTranslator : public TZLVNTranslator {
public:
    std::u16string Translate(const std::string& key, bool) override {
        std::u16string text = platform::Widen(key);
        if (key == "status.waiting_for") text += u" %s";
        return text;
    }
};

struct StatusReport {
    int State;
    std::string Text;
    std::string SourceText;
    std::string TargetText;
    TZLVNTCPIPStatistics TargetStats;
};

// Everything below HKLM and HKCU except the program's own settings.
inline RegistrySnapshot SnapshotOutsideProgram() {
    RegistrySnapshot all;
    using platform::Registry;
    platform::Registry& reg = *platform::Sys().registry;
    for (auto [root, shown] : {std::pair{Registry::HKEY_LOCAL_MACHINE, "HKLM"},
                               std::pair{Registry::HKEY_CURRENT_USER, "HKCU"}}) {
        std::u16string name;
        std::vector<std::u16string> keys;
        for (platform::DWORD i = 0; reg.EnumKey(root, i, &name) == platform::ERROR_SUCCESS; ++i)
            keys.push_back(name);
        for (const std::u16string& key : keys)
            SnapshotKey(root, key, std::string(shown) + "\\" + platform::Narrow(key), &all);
    }
    std::erase_if(all, [](const auto& entry) {
        return entry.first.starts_with("HKLM\\Software\\Quarnel\\Zelvanet") ||
               entry.first.starts_with("HKCU\\Software\\Quarnel\\Zelvanet");
    });
    return all;
}

// The differences as readable lines ("+ path", "- path", "~ path").
inline std::vector<std::string> Differences(const RegistrySnapshot& before, const RegistrySnapshot& after) {
    std::vector<std::string> out;
    for (const auto& [path, value] : before) {
        auto it = after.find(path);
        if (it == after.end())
            out.push_back("- " + path);
        else if (!(it->second == value))
            out.push_back("~ " + path);
    }
    for (const auto& [path, value] : after)
        if (!before.contains(path)) out.push_back("+ " + path);
    return out;
}

class SessionPhone {
public:
    explicit SessionPhone(std::string_view profile = "generic",
                          platform::DWORD startTick = TestPhone::kStartTick)
        : phone(profile, startTick) {
        SetTranslator(&translator);
        Before = SnapshotOutsideProgram();
    }
    ~SessionPhone() {
        ShutDownObjects();
        SetTranslator(nullptr);
    }

    platform::sim::net::PhoneNetwork& Net() { return phone.Phone().Net().Network(); }

    // Creation, loading, recovery and initialisation as start-up runs them.
    void StartUp() {
        window = StartSessionObjects(phone.Loop(), [this](const std::u16string& text, const std::u16string&,
                                                          uint8_t, int32_t) {
            Log.push_back(platform::Narrow(text));
        });
        TCPIP()->OnStatus = [this](uint8_t state, const std::u16string& text, const std::u16string&,
                                   TZLVNInterface*, const std::u16string& sourceText,
                                   const TZLVNTCPIPStatistics&, TZLVNInterface*,
                                   const std::u16string& targetText, const TZLVNTCPIPStatistics& targetStats) {
            Reports.push_back({state, platform::Narrow(text), platform::Narrow(sourceText),
                               platform::Narrow(targetText), targetStats});
            if (OnReport) OnReport(state);
        };
        running = true;
    }

    // The close of the program: the session stopped, leftovers rolled back, the objects
    // destroyed in reverse order.
    void ShutDown() {
        if (!running) return;
        while (!TCPIP()->ShutDown()) phone.Pump();
        ShutDownObjects();
    }

    // A crash: the objects vanish without any stop or rollback.
    void Crash() {
        if (!running) return;
        TCPIP()->OnStatus = nullptr;
        ShutDownObjects();
    }

    TZLVNProfile* AddProfile(const std::string& name, const std::string& source, const std::string& target) {
        TZLVNProfile* profile = Options()->NewProfile();
        profile->SetProfileName(name);
        profile->GetOption(OptIntfPublic)->SetString(source);
        profile->GetOption(OptIntfPrivate)->SetString(target);
        return profile;
    }

    std::vector<int> States() const {
        std::vector<int> states;
        for (const StatusReport& r : Reports)
            if (states.empty() || states.back() != r.State) states.push_back(r.State);
        return states;
    }

    TestPhone phone;
    KeyTranslator translator;
    RegistrySnapshot Before;
    std::vector<std::string> Log;
    std::vector<StatusReport> Reports;
    std::function<void(int state)> OnReport;

private:
    void ShutDownObjects() {
        if (!running) return;
        running = false;
        DestroySessionObjects();
        WaitForWorkers();
        SetMainWindowHandle(0);
        phone.Loop().DestroyWindowHandle(window);
        DestroyThreadHandles();
        DestroyLogger();
        DestroyOptions();
    }

    // Every thread in the handle list has ended, its sends answered on the way; a
    // generous real-time limit instead of a hang.
    void WaitForWorkers() {
        if (!ThreadHandles()) return;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // A copy: the list's reaping timer, run by the pumps, closes ended threads' handles.
        const std::vector<platform::HANDLE> threads = ThreadHandles()->Handles;
        for (platform::HANDLE thread : threads) {
            while (platform::Sys().threads->WaitForSingleObject(thread, 0) == platform::WAIT_TIMEOUT) {
                if (std::chrono::steady_clock::now() > limit) {
                    ADD_FAILURE() << "a worker did not end";
                    return;
                }
                phone.Pump();
                std::this_thread::yield();
            }
        }
        phone.Pump();
    }

    bool running = false;
    platform::HWND window = 0;
};
