#pragma once
// The connection manager object on a throw-away phone. The phone's own connection
// manager answers the worker, seen through a wrapper that counts the requests and can
// hold a call on the worker's side (a platform call that is slow to come back). The cell
// network is driven as `zlvn-device cell ...` drives it, and the test's window plays the
// main window's part for message 44440.
//
// The worker is a real thread: the tests wait for it to reach a point (WaitUntil, which
// spins against a generous guard and never decides an outcome by time). Phone time
// moves only through AdvanceBy.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "connmgr/ConnMgr.h"
#include "core/Logger.h"
#include "core/RegistryHelpers.h"
#include "core/Translator.h"
#include "platform/ConnMgr.h"
#include "platform/Platform.h"
#include "platform/Text.h"
#include "platform/sim/PhoneThreads.h"
#include "platform/sim/net/NetServices.h"
#include "platform/sim/net/PhoneNetwork.h"
#include "platform/sim/net/SimConnMgr.h"
#include "settings/OptionCatalog.h"
#include "settings/Options.h"
#include "settings/RegistryRecorder.h"
#include "tests/support/TestPhone.h"

class WatchedConnMgr : public platform::ConnMgr {
  public:
    explicit WatchedConnMgr(platform::ConnMgr& inner) : inner_(inner) {}

    platform::HRESULT ConnMgrEstablishConnection(const platform::CONNMGR_CONNECTIONINFO* info,
                                                 platform::HANDLE* connection) override {
        Pass(holdEstablish_);
        const platform::HRESULT result = inner_.ConnMgrEstablishConnection(info, connection);
        std::lock_guard lock(mutex_);
        ++establishes_;
        lastInfo_ = *info;
        changed_.notify_all();
        return result;
    }
    platform::HRESULT ConnMgrConnectionStatus(platform::HANDLE connection,
                                              platform::DWORD* status) override {
        return inner_.ConnMgrConnectionStatus(connection, status);
    }
    platform::HRESULT ConnMgrReleaseConnection(platform::HANDLE connection,
                                               platform::LONG cacheMs) override {
        Pass(holdRelease_);
        const platform::HRESULT result = inner_.ConnMgrReleaseConnection(connection, cacheMs);
        std::lock_guard lock(mutex_);
        ++releases_;
        return result;
    }
    platform::HRESULT ConnMgrQueryDetailedStatus(platform::BYTE* buffer,
                                                 platform::DWORD* size) override {
        return inner_.ConnMgrQueryDetailedStatus(buffer, size);
    }

    int Establishes() const {
        std::lock_guard lock(mutex_);
        return establishes_;
    }
    int Releases() const {
        std::lock_guard lock(mutex_);
        return releases_;
    }
    platform::CONNMGR_CONNECTIONINFO LastInfo() const {
        std::lock_guard lock(mutex_);
        return lastInfo_;
    }
    // While held, the worker's call waits before it reaches the phone.
    void HoldEstablish(bool hold) { Set(holdEstablish_, hold); }
    void HoldRelease(bool hold) { Set(holdRelease_, hold); }
    bool WaitingInCall() const {
        std::lock_guard lock(mutex_);
        return waiting_ > 0;
    }

  private:
    void Pass(const bool& hold) {
        std::unique_lock lock(mutex_);
        ++waiting_;
        changed_.wait(lock, [&] { return !hold; });
        --waiting_;
    }
    void Set(bool& flag, bool value) {
        std::lock_guard lock(mutex_);
        flag = value;
        changed_.notify_all();
    }

    platform::ConnMgr& inner_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int establishes_ = 0;
    int releases_ = 0;
    int waiting_ = 0;
    bool holdEstablish_ = false;
    bool holdRelease_ = false;
    platform::CONNMGR_CONNECTIONINFO lastInfo_{};
};

struct StatusReport {
    std::string Name;
    CellularState State;
    std::u16string Text;
};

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

template <class Pred>
bool WaitUntil(Pred pred) {
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > guard) return false;
        std::this_thread::yield();
    }
    return true;
}

class ConnMgrFixture {
  public:
    explicit ConnMgrFixture(const char* profile = "generic") : phone(profile) {
        watched = std::make_unique<WatchedConnMgr>(*platform::Sys().connMgr);
        platform::Sys().connMgr = watched.get();
        CreateOptions();
        CreateLogger();
        Logger()->SetSink([this](const std::u16string& text, const std::u16string& source,
                                 uint8_t kind, int32_t) {
            if (source == u"ConnMgr") Lines.push_back({platform::Narrow(text), kind});
        });
        window = phone.Loop().CreateWindowHandle(
            [this](platform::UINT msg, platform::WPARAM w,
                   platform::LPARAM) -> std::optional<platform::LRESULT> {
                if (msg != platform::kConnMgrStatusMessage || w == 0xFFFFFFFF) return std::nullopt;
                Posted.push_back(static_cast<platform::DWORD>(w));
                if (cm) cm->OnStatusChanged(static_cast<platform::DWORD>(w));
                return 0;
            },
            u"Form", u"Zelvanet");
    }
    ~ConnMgrFixture() {
        cm.reset();
        if (Logger()) Logger()->SetSink({});
        DestroyLogger();
        DestroyOptions();
        phone.Loop().DestroyWindowHandle(window);
    }

    // Start-up's part: create, initialise, link the window and the status listener.
    void CreateObject() {
        cm = std::make_unique<TZLVNConnMgr>();
        cm->Init();
        cm->NotifyWindow = window;
        cm->OnCellularStatus = [this](const std::string& name, CellularState state,
                                      const std::u16string& text) {
            Reports.push_back({name, state, text});
        };
    }

    platform::sim::net::PhoneNetwork& Network() { return phone.Phone().Net().Network(); }
    platform::sim::net::SimConnMgr& PhoneConnMgr() { return phone.Phone().Net().ConnMgr(); }
    // What `zlvn-device status` reports as "data".
    bool DataUp() { return !Network().Cellular().connectedLine.empty(); }
    int RunningThreads() { return phone.Phone().Threads().RunningCountForTesting(); }
    void Cell(platform::sim::net::CellNetwork state) { Network().SetCellNetwork(state); }

    bool WaitForState(CellularState state) {
        return WaitUntil([&] { return cm->GetState() == state; });
    }
    bool WaitForEstablishes(int count) {
        return WaitUntil([&] { return watched->Establishes() >= count; });
    }
    bool WaitForRetryPause() {
        return WaitUntil([&] { return cm->RetryPendingForTesting(); });
    }
    // The worker has ended; the watch timer then closes its handle.
    bool WaitForWorkerEnd() {
        if (!WaitUntil([&] { return RunningThreads() == 0; })) return false;
        phone.AdvanceBy(TZLVNConnMgr::kWatchPeriodMs);
        return !cm->HasWorker();
    }
    // Connect, then let the phone bring the line up.
    void ConnectAndWait() {
        const int before = watched->Establishes();
        ASSERT_TRUE(cm->Connect());
        ASSERT_TRUE(WaitForEstablishes(before + 1));
        phone.AdvanceBy(phone.Phone().Net().Network().CellularConfig().connectDelayMs);
        ASSERT_TRUE(WaitForState(CellularState::Connected));
        phone.Pump();
    }
    bool Logged(const std::string& part) const {
        for (const auto& line : Lines)
            if (line.first.find(part) != std::string::npos) return true;
        return false;
    }
    int CountLogged(const std::string& part) const {
        int count = 0;
        for (const auto& line : Lines)
            if (line.first.find(part) != std::string::npos) ++count;
        return count;
    }

    TestPhone phone;
    std::unique_ptr<WatchedConnMgr> watched;
    platform::HWND window = 0;
    std::unique_ptr<TZLVNConnMgr> cm;
    std::vector<std::pair<std::string, int>> Lines;  // text, kind
    std::vector<platform::DWORD> Posted;
    std::vector<StatusReport> Reports;
};
