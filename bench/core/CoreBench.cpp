// Costs of the logger's per-line file append (the file is opened and closed for every
// line so that a crash loses at most one) and of a worker's line handed to the main thread.
#include <benchmark/benchmark.h>

#include <atomic>
#include <optional>
#include <thread>

#include "core/Logger.h"
#include "core/ThreadHandles.h"
#include "platform/MessageLoop.h"
#include "platform/Platform.h"
#include "settings/OptionCatalog.h"
#include "settings/Options.h"
#include "tests/support/TestSupport.h"

namespace {

class LoggingPhone {
  public:
    explicit LoggingPhone(bool save) {
        CreateOptions();
        Options()->GetOption(OptLogSave)->SetBool(save);
        CreateLogger();
        Logger()->SetSink([](auto&&...) {});
    }
    ~LoggingPhone() {
        DestroyLogger();
        DestroyOptions();
    }

  private:
    TestPhone phone_;
};

void BM_LoggerLine(benchmark::State& state) {
    LoggingPhone phone(state.range(0) != 0);
    for (auto _ : state) Logger()->Write(u"Keep-alive ping - Success", u"KeepAlive", 0, 2);
}
BENCHMARK(BM_LoggerLine)->ArgName("save")->Arg(0)->Arg(1)->UseRealTime();

// One worker line: the send, the main thread's pump that writes it, the answer.
void BM_LogFromThread(benchmark::State& state) {
    LoggingPhone phone(false);
    platform::MessageLoop& loop = *platform::Sys().loop;
    const platform::HWND window = loop.CreateWindowHandle(
        [](platform::UINT msg, platform::WPARAM w,
           platform::LPARAM l) -> std::optional<platform::LRESULT> {
            if (msg == WM_ZLVN_THREAD_LOG) return HandleThreadLogMessage(w, l);
            return std::nullopt;
        },
        u"Form", u"Zelvanet");
    SetMainWindowHandle(window);
    TZLVNObject sender;
    sender.Name = "Power";
    std::atomic<bool> stop{false}, finished{false};
    std::atomic<int64_t> written{0};
    std::thread worker([&] {
        while (!stop) {
            LogFromThread(&sender, u"Power notification", 2);
            ++written;
        }
        finished = true;
    });
    int64_t seen = 0;
    for (auto _ : state) {
        while (written.load() == seen) loop.ProcessMessages();
        seen = written.load();
    }
    state.SetItemsProcessed(seen);
    stop = true;
    while (!finished) loop.ProcessMessages();
    worker.join();
    SetMainWindowHandle(0);
    loop.DestroyWindowHandle(window);
}
// One pump may write several lines; the rate is lines per second of real time.
BENCHMARK(BM_LogFromThread)->UseRealTime();

}  // namespace
