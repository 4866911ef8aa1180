#pragma once
// The fixture of the monitoring tests: a test phone with the options, the logger, the
// thread-handle list and a main window that writes the workers' log lines (1145) and
// records the statistics-interval messages (1147), as start-up would set them up.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/Logger.h"
#include "core/ThreadHandles.h"
#include "platform/MessageLoop.h"
#include "platform/Platform.h"
#include "platform/Text.h"
#include "platform/Threads.h"
#include "platform/sim/device/DeviceServices.h"
#include "platform/sim/device/DeviceWorld.h"
#include "settings/OptionCatalog.h"
#include "settings/Options.h"
#include "tests/support/TestSupport.h"

struct LoggedLine {
    std::string Text;
    std::string Source;
    int Kind = 0;
    int Detail = 0;
    bool operator==(const LoggedLine&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const LoggedLine& line) {
    return out << "{" << line.Source << ", " << line.Kind << ", " << line.Detail << ", \""
               << line.Text << "\"}";
}

class MonitorPhone : public ::testing::Test {
  protected:
    MonitorPhone() {
        CreateOptions();
        Options()->GetOption(OptLogLevel)->SetInteger(3);
        CreateLogger();
        Logger()->SetSink([this](const std::u16string& text, const std::u16string& source,
                                 uint8_t kind, int32_t detail) {
            Lines.push_back({platform::Narrow(text), platform::Narrow(source), kind, detail});
        });
        CreateThreadHandles();
        window = phone.Loop().CreateWindowHandle(
            [this](platform::UINT msg, platform::WPARAM wParam,
                   platform::LPARAM lParam) -> std::optional<platform::LRESULT> {
                if (msg == WM_ZLVN_THREAD_LOG) return HandleThreadLogMessage(wParam, lParam);
                if (msg == WM_ZLVN_STATS_INTERVAL) {
                    StatsIntervals.push_back(wParam);
                    return std::nullopt;
                }
                return std::nullopt;
            },
            u"Form", u"Zelvanet");
        SetMainWindowHandle(window);
    }

    ~MonitorPhone() override {
        WaitForWorkers();
        SetMainWindowHandle(0);
        phone.Loop().DestroyWindowHandle(window);
        DestroyThreadHandles();
        DestroyLogger();
        DestroyOptions();
    }

    platform::sim::device::DeviceWorld& World() { return phone.Phone().Device().World(); }
    platform::Threads& Threads() { return *platform::Sys().threads; }
    size_t WorkerCount() { return ThreadHandles() ? ThreadHandles()->Handles.size() : 0; }

    // Pumps the main thread (so workers' sends are answered) until `done` holds; fails the
    // test after a generous real-time limit instead of hanging.
    bool PumpUntil(const std::function<bool()>& done) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit) {
                ADD_FAILURE() << "gave up waiting";
                return false;
            }
            phone.Pump();
            std::this_thread::yield();
        }
        return true;
    }

    // Every thread in the handle list has ended (their sends answered on the way).
    void WaitForWorkers() {
        if (!ThreadHandles()) return;
        for (platform::HANDLE thread : ThreadHandles()->Handles) {
            PumpUntil([&] { return Threads().WaitForSingleObject(thread, 0) == platform::WAIT_OBJECT_0; });
        }
        phone.Pump();
    }

    std::vector<std::string> TextsFrom(const std::string& source) const {
        std::vector<std::string> texts;
        for (const LoggedLine& line : Lines)
            if (line.Source == source) texts.push_back(line.Text);
        return texts;
    }

    TestPhone phone;
    platform::HWND window = 0;
    std::vector<LoggedLine> Lines;
    std::vector<platform::WPARAM> StatsIntervals;
};
