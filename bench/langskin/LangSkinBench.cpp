// Costs of the lookups every caption and status text goes through, and of bringing a
// skin picture to the screen the first time, over the files the build ships.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include "ui/Languages.h"
#include "ui/SkinBitmap.h"
#include "ui/SkinFile.h"

namespace {

// Reads the staged file whole, in binary. A file that cannot be opened leaves the stream failed,
// and the result is then an empty string rather than an error.
std::string Staged(const char* relative) {
    std::ifstream in(std::string(ZLVN_STAGING_DIR) + "/" + relative, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The file is read from disk once, outside the loop. Each round builds a fresh TLang, so every
// Read starts on an empty object. Bytes processed are iterations times the file's size, so the
// rate is reported per byte of english.lang.
void BM_ReadLanguageFile(benchmark::State& state) {
    const std::string bytes = Staged("english/english.lang");
    for (auto _ : state) {
        TLang lang;
        benchmark::DoNotOptimize(lang.Read(bytes));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ReadLanguageFile);

// German current, English master, as on a German phone.
TZLVNLanguages& Loaded() {
    static TZLVNLanguages languages;
    // The object is static and is filled only while it holds no language. The first benchmark that
    // calls this loads both files, and every later one shares them.
    if (languages.LanguageCount() == 0) {
        for (const char* file : {"english/english.lang", "german/german.lang"}) {
            auto lang = std::make_unique<TLang>();
            lang->Read(Staged(file));
            languages.Languages.push_back(std::move(lang));
        }
        // Index 0 is English because it is pushed first. Current points at an object owned by a
        // unique_ptr, so it stays valid when the vector reallocates.
        languages.Languages[0]->IsMaster = true;
        languages.MasterIndex = 0;
        languages.Current = languages.Languages[1].get();
    }
    return languages;
}

void BM_TranslateDotted(benchmark::State& state) {
    TZLVNLanguages& languages = Loaded();
    for (auto _ : state)
        benchmark::DoNotOptimize(languages.Translate("status.wifi_network_setup", false));
}
BENCHMARK(BM_TranslateDotted);

void BM_TranslateMissingFromMaster(benchmark::State& state) {
    TZLVNLanguages& languages = Loaded();
    for (auto _ : state) benchmark::DoNotOptimize(languages.Translate("lang.master", true));
}
BENCHMARK(BM_TranslateMissingFromMaster);

void BM_TranslateWithoutDot(benchmark::State& state) {
    TZLVNLanguages& languages = Loaded();
    // The section is selected once, before the loop, and stays selected on the shared static
    // object after this benchmark ends.
    languages.SelectSection("statsnatmappings");
    for (auto _ : state) benchmark::DoNotOptimize(languages.Translate("protocol_outbound", false));
}
BENCHMARK(BM_TranslateWithoutDot);

void BM_ReadSkinIndex(benchmark::State& state) {
    // The skin's bytes are staged once, outside the loop. Each round parses the index into the
    // same records vector.
    TSkinMemoryFile file(Staged("base.gfx"));
    std::vector<TSkinFileRecord> records;
    for (auto _ : state) benchmark::DoNotOptimize(ReadSkinIndex(file, &records));
}
BENCHMARK(BM_ReadSkinIndex);

// First use of a button state: unpack and decode it and its base picture, then XOR.
void BM_FirstUseOfButtonState(benchmark::State& state) {
    // Arg 0 measures base.gfx and Arg 1 measures hires.gfx; the label shows which file was used.
    const char* file = state.range(0) ? "hires.gfx" : "base.gfx";
    TSkinMemoryFile skin(Staged(file));
    std::vector<TSkinFileRecord> records;
    ReadSkinIndex(skin, &records);
    std::map<std::string, TSkinFileRecord> byName;
    // A name that appears twice keeps its last record. at() below throws std::out_of_range when
    // the skin lacks either button.
    for (const auto& record : records) byName[record.Name] = record;
    const TSkinFileRecord& down = byName.at("BUTTONS\\3G-WIFI-DOWN");
    const TSkinFileRecord& normal = byName.at("BUTTONS\\3G-WIFI-NORMAL");
    for (auto _ : state) {
        // Both pictures are unpacked and decoded again in every round, so each round pays the full
        // cost of a first use.
        auto baseData = UnpackSkinData(skin, normal.DataOffset, normal.PackedSize, normal.DataSize);
        auto base = DecodeSkinBmp(*baseData, normal.Width, normal.Height);
        auto data = UnpackSkinData(skin, down.DataOffset, down.PackedSize, down.DataSize);
        auto picture = DecodeSkinBmp(*data, down.Width, down.Height);
        XorSkinBitmap(*picture, *base);
        benchmark::DoNotOptimize(picture->Pixels.data());
    }
    state.SetLabel(file);
}
BENCHMARK(BM_FirstUseOfButtonState)->Arg(0)->Arg(1);

}  // namespace
