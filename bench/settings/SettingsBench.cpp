// Costs of the settings layer on the simulated phone: single registry calls, a recorded
// batch as a session start writes it, and loading and saving every option.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/Object.h"
#include "core/RegistryHelpers.h"
#include "platform/Platform.h"
#include "platform/sim/PhoneFiles.h"
#include "platform/sim/SqliteRegistry.h"
#include "settings/Options.h"
#include "settings/RegistryRecorder.h"

namespace {

// A fresh phone in a temporary folder, installed for the lifetime of the object.
class BenchPhone {
public:
    BenchPhone() {
        root_ = std::filesystem::temp_directory_path() /
                ("zlvn-settings-bench-" + std::to_string(getpid()));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "phone");
        registry_ = std::make_unique<platform::sim::SqliteRegistry>((root_ / "registry.db").string());
        files_ = std::make_unique<platform::sim::PhoneFiles>(root_ / "phone");
        std::filesystem::create_directories(*files_->HostPath(files_->ProgramFolder()));
        platform::Services services;
        services.registry = registry_.get();
        services.files = files_.get();
        platform::Install(services);
    }
    ~BenchPhone() {
        DestroyOptions();
        DestroyRegistryRecorder();
        platform::Install(platform::Services{});
        files_.reset();
        registry_.reset();
        std::filesystem::remove_all(root_);
    }

private:
    std::filesystem::path root_;
    std::unique_ptr<platform::sim::SqliteRegistry> registry_;
    std::unique_ptr<platform::sim::PhoneFiles> files_;
};

void BM_RegReadDWord(benchmark::State& state) {
    BenchPhone phone;
    RegWriteDWord("HKLM\\Comm\\Tcpip\\parms\\IPInitializeRouter", 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(RegReadDWord("HKLM\\Comm\\Tcpip\\parms\\IPInitializeRouter", 0));
}
BENCHMARK(BM_RegReadDWord);

// Outside a batch every write is made durable on its own.
void BM_RegWriteDWord(benchmark::State& state) {
    BenchPhone phone;
    uint32_t value = 0;
    for (auto _ : state) RegWriteDWord("HKLM\\Comm\\Tcpip\\parms\\IPInitializeRouter", ++value);
}
BENCHMARK(BM_RegWriteDWord)->UseRealTime()->Unit(benchmark::kMillisecond);

// Sixty recorded writes in one batch: each new value appended to the recorder's journal
// with one data sync before its change, then one backup-file save and one flush at the
// batch's end. The syncs are most of the time: 60 data syncs are its floor.
void BM_RecorderBatchOf60(benchmark::State& state) {
    BenchPhone phone;
    CreateRegistryRecorder();
    TZLVNObject object;
    std::vector<std::string> paths;
    for (int i = 0; i < 60; ++i)
        paths.push_back("HKLM\\Comm\\Adapter" + std::to_string(i % 6) + "\\Parms\\Value" +
                        std::to_string(i));
    for (const std::string& path : paths) RegWriteDWord(path, 0);
    uint32_t value = 0;
    for (auto _ : state) {
        state.PauseTiming();
        RegistryRecorder()->Entries.clear();  // each round records afresh
        state.ResumeTiming();
        object.BeginRegistryUpdate();
        ++value;
        for (const std::string& path : paths) object.RegWriteDWord(path, value);
        object.EndRegistryUpdate();
    }
}
BENCHMARK(BM_RecorderBatchOf60)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same sixty writes without the recorder: what the registry alone costs.
void BM_UnrecordedBatchOf60(benchmark::State& state) {
    BenchPhone phone;
    uint32_t value = 0;
    for (auto _ : state) {
        SuspendRegFlush();
        ++value;
        for (int i = 0; i < 60; ++i)
            RegWriteDWord("HKLM\\Comm\\Adapter" + std::to_string(i % 6) + "\\Parms\\Value" +
                              std::to_string(i),
                          value);
        ResumeRegFlush();
    }
}
BENCHMARK(BM_UnrecordedBatchOf60)->UseRealTime()->Unit(benchmark::kMillisecond);

// The full catalog with the Default profile and two more stored.
void StoreFullCatalog() {
    CreateOptions();
    for (const TZLVNOptionDef* row : AllOptionDefs())
        if (row != &OptLangLang) Options()->AddOption(*row);
    Options()->Load();
    for (const char* name : {"Cellular to Wi-Fi", "Cellular to USB"})
        Options()->NewProfile()->SetProfileName(name);
    for (const auto& profile : Options()->Profiles)
        for (const auto& option : profile->Items) option->Modified = true;
    for (const auto& option : Options()->Items) option->Modified = true;
    Options()->Save();
}

void BM_OptionsLoad(benchmark::State& state) {
    BenchPhone phone;
    CreateRegistryRecorder();
    StoreFullCatalog();
    for (auto _ : state) Options()->Load();
    state.counters["profiles"] = Options()->ProfileCount();
}
BENCHMARK(BM_OptionsLoad)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_OptionsSave(benchmark::State& state) {
    BenchPhone phone;
    CreateRegistryRecorder();
    StoreFullCatalog();
    for (auto _ : state) {
        state.PauseTiming();
        for (const auto& profile : Options()->Profiles)
            for (const auto& option : profile->Items) option->Modified = true;
        for (const auto& option : Options()->Items) option->Modified = true;
        state.ResumeTiming();
        Options()->Save();
    }
}
BENCHMARK(BM_OptionsSave)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
