// Registry calls on a durable phone registry: raw calls as the program's helpers make
// them (every call opens its key and closes it again), and the helpers themselves.
//   zlvn_registry_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/RegistryHelpers.h"
#include "platform/Registry.h"
#include "platform/sim/SimPhone.h"
#include "platform/sim/SqliteRegistry.h"

namespace {

using namespace platform;
// Shorthand for the root that every key below is created under.
constexpr HKEY HKLM = Registry::HKEY_LOCAL_MACHINE;

class BenchRegistry {
public:
    // mkdtemp replaces the XXXXXX in the pattern in place, so each object gets its own folder and
    // database.
    BenchRegistry() {
        char pattern[] = "/tmp/zlvn-bench-XXXXXX";
        dir_ = mkdtemp(pattern);
        reg_ = std::make_unique<sim::SqliteRegistry>(dir_ + "/registry.db");
        // A registry of a realistic size: a few hundred keys and values.
        for (int k = 0; k < 200; ++k) {
            HKEY key = 0;
            // k % 26 picks the first letter and k / 26 the second, so the 200 values of k give 200
            // distinct paths. For example, k = 27 gives AdapterBb, and k = 199 gives AdapterRh.
            // With five values a to e on each key, the registry holds 1000 values.
            std::u16string path = u"Comm\\Adapter" + std::u16string(1, char16_t(u'A' + k % 26)) +
                                  std::u16string(1, char16_t(u'a' + k / 26)) + u"\\Parms\\TcpIp";
            reg_->CreateKey(HKLM, path, &key);
            for (int v = 0; v < 5; ++v) Set(key, std::u16string(1, char16_t(u'a' + v)), v);
            reg_->CloseKey(key);
        }
        HKEY key = 0;
        reg_->CreateKey(HKLM, u"System\\State\\Phone", &key);
        Set(key, u"Status", 0);
        reg_->CloseKey(key);
        // The setup is flushed before any timing starts, so the timed loops do not pay for it.
        reg_->FlushKey(HKLM);
    }
    // The registry is released before its folder is removed, so the database is closed first.
    ~BenchRegistry() {
        reg_.reset();
        std::filesystem::remove_all(dir_);
    }
    // The value is written as a 4-byte REG_DWORD from the parameter's own storage, which lives for
    // the whole call.
    void Set(HKEY key, std::u16string_view name, DWORD v) {
        reg_->SetValue(key, name, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4);
    }
    // Gives the raw registry, which the benchmarks call as (*reg).
    sim::SqliteRegistry& operator*() { return *reg_; }

private:
    std::string dir_;
    std::unique_ptr<sim::SqliteRegistry> reg_;
};

void BM_ReadExistingDword(benchmark::State& state) {
    BenchRegistry reg;
    for (auto _ : state) {
        HKEY key = 0;
        // size is set back to 4 in every round, because QueryValue receives it by pointer.
        DWORD v = 0, size = 4, type = 0;
        (*reg).OpenKey(HKLM, u"System\\State\\Phone", Registry::KEY_ALL_ACCESS, &key);
        (*reg).QueryValue(key, u"Status", &type, reinterpret_cast<BYTE*>(&v), &size);
        (*reg).CloseKey(key);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_ReadExistingDword);

// One write outside a recorder batch: the helpers flush after it.
void BM_SetAndFlush(benchmark::State& state) {
    BenchRegistry reg;
    DWORD n = 0;
    for (auto _ : state) {
        HKEY key = 0;
        // The first round creates the key and later rounds open it. ++n makes every write store a
        // new value.
        if ((*reg).OpenKey(HKLM, u"Comm\\Tcpip\\parms", Registry::KEY_ALL_ACCESS, &key) !=
            ERROR_SUCCESS)
            (*reg).CreateKey(HKLM, u"Comm\\Tcpip\\parms", &key);
        reg.Set(key, u"IPInitializeRouter", ++n);
        (*reg).FlushKey(key);
        (*reg).CloseKey(key);
    }
}
BENCHMARK(BM_SetAndFlush)->Unit(benchmark::kMicrosecond);

// A recorder batch: 60 writes to different keys, one flush at the end.
void BM_BatchOf60Writes(benchmark::State& state) {
    BenchRegistry reg;
    DWORD n = 0;
    for (auto _ : state) {
        for (int i = 0; i < 60; ++i) {
            HKEY key = 0;
            // i % 12 picks one of 12 keys, KA to KL, and i / 12 picks one of the values Va to Ve.
            // The 60 writes therefore reach 60 distinct values. For example, i = 25 writes KB\Vc.
            std::u16string path = u"Comm\\ConnectionSharing\\K" +
                                  std::u16string(1, char16_t(u'A' + i % 12));
            if ((*reg).OpenKey(HKLM, path, Registry::KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
                (*reg).CreateKey(HKLM, path, &key);
            reg.Set(key, u"V" + std::u16string(1, char16_t(u'a' + i / 12)), ++n);
            (*reg).CloseKey(key);
        }
        (*reg).FlushKey(HKLM);
    }
}
BENCHMARK(BM_BatchOf60Writes)->Unit(benchmark::kMillisecond);

// A whole phone on disk, installed, for the helpers.
class BenchPhone {
public:
    // A sim phone is opened in its own temporary folder with default options. It is installed only
    // when it opened; Ok() reports this, and the helper benchmarks skip when it fails.
    BenchPhone() {
        char pattern[] = "/tmp/zlvn-bench-XXXXXX";
        dir_ = mkdtemp(pattern);
        std::string error;
        phone_ = sim::SimPhone::Open(std::filesystem::path(dir_) / "phone", {}, &error);
        if (phone_) phone_->Install();
    }
    ~BenchPhone() {
        phone_.reset();
        std::filesystem::remove_all(dir_);
    }
    bool Ok() const { return phone_ != nullptr; }

private:
    std::string dir_;
    std::unique_ptr<sim::SimPhone> phone_;
};

void BM_HelperReadDword(benchmark::State& state) {
    BenchPhone phone;
    if (!phone.Ok()) return state.SkipWithError("no phone");
    for (auto _ : state) benchmark::DoNotOptimize(RegReadDWord("HKLM\\System\\State\\Phone\\Status", 7));
}
BENCHMARK(BM_HelperReadDword);

// A batch as the recorder runs it: flushes deferred, 60 writes, then the three roots flushed.
void BM_HelperBatchOf60Writes(benchmark::State& state) {
    BenchPhone phone;
    if (!phone.Ok()) return state.SkipWithError("no phone");
    uint32_t n = 0;
    for (auto _ : state) {
        // Between Suspend and Resume the writes go through the helpers. Paths use numbers rather
        // than letters; for example, i = 25 writes K1\V2, which gives 12 keys of 5 values each.
        SuspendRegFlush();
        for (int i = 0; i < 60; ++i) {
            std::string path = "HKLM\\Comm\\ConnectionSharing\\K" + std::to_string(i % 12) +
                               "\\V" + std::to_string(i / 12);
            RegWriteDWord(path, ++n);
        }
        ResumeRegFlush();
    }
}
BENCHMARK(BM_HelperBatchOf60Writes)->Unit(benchmark::kMillisecond);

}  // namespace
