/*
 * Builds the skin's picture index from up to eight layered .gfx files and hands out their pictures
 * on demand. LoadSkin clears the index and reads the base file into slot 0. LoadLanguageSkin then
 * points the language slots at a folder and loads the higher layers, each overriding earlier
 * entries by name. Loading reads only the records; GetData, GetBitmap and GetImageList unpack,
 * decode and build on first use, and each form is cached under its own use count until the
 * matching Release brings that count to zero. Every loaded file stays open so that entries can be
 * read later.
 */
#include "ui/Skin.h"

#include <memory>

#include "platform/Platform.h"
#include "platform/SystemInfo.h"
#include "platform/Text.h"
#include "ui/DisplayScaling.h"
#include "ui/SkinFile.h"

namespace {

std::unique_ptr<TZLVNSkin> gSkin;

// Default file per slot, in the same order as kSlotFlags; the constructor turns each one into a
// path in the program folder.
const char16_t* const kDefaultFileNames[TZLVNSkin::kSlots] = {
    u"base.gfx",       u"hires.gfx",       u"english\\base.gfx",       u"english\\hires.gfx",
    u"brand.base.gfx", u"brand.hires.gfx", u"english\\brand.base.gfx", u"english\\brand.hires.gfx",
};

// Decimal text of a number, for the log lines.
std::u16string Number(int64_t value) { return platform::Widen(std::to_string(value)); }

}  // namespace

// Flags per slot, in the order hires, lang, brand, lang-brand; Slot() recovers the slot number
// from them.
const TSkinLayerFlags TZLVNSkin::kSlotFlags[kSlots] = {
    {false, false, false, false}, {true, false, false, false}, {false, true, false, false},
    {true, true, false, false},   {false, false, true, false}, {true, false, true, false},
    {false, false, false, true},  {true, false, false, true},
};

const char* const TZLVNSkin::kSlotWords[kSlots] = {
    "base",  "hires-base",  "lang",       "hires-lang",
    "brand", "hires-brand", "lang-brand", "hires-lang-brand",
};

int TZLVNSkinEntry::Slot() const {
    // Lang-brand counts 6 rather than 2 + 4 because kSlotFlags never sets it together with
    // FromLang or FromBrand: {true,false,false,true} gives 1 + 6 = 7, and hires plus brand gives 1
    // + 4 = 5.
    return (FromHires ? 1 : 0) + (FromLang ? 2 : 0) + (FromBrand ? 4 : 0) + (FromLangBrand ? 6 : 0);
}

std::u16string SkinProgramFilePath(std::u16string_view name) {
    // "\skins\base.gfx" stays as given, while "base.gfx" becomes the program folder plus
    // "\base.gfx"; without the platform layer the folder is empty and the bare name comes back.
    if (!name.empty() && name[0] == u'\\') return std::u16string(name);
    std::u16string folder;
    if (platform::IsInstalled() && platform::Sys().files)
        folder = platform::Sys().files->ProgramFolder();
    if (!folder.empty() && folder.back() != u'\\') folder += u'\\';
    return folder + std::u16string(name);
}

TZLVNSkin::TZLVNSkin() {
    Name = "Skin";
    DisplayName = "Skin";
    for (int slot = 0; slot < kSlots; ++slot)
        FileNames[slot] = SkinProgramFilePath(kDefaultFileNames[slot]);
}

TZLVNSkin::~TZLVNSkin() {
    // Frees the cached data, pictures and lists, then closes the open file readers.
    Clear();
    for (auto& file : Files) file.reset();
}

bool TZLVNSkin::IsHighDPIFor(int effectiveDpi, int width, int height) {
    // Above 96 dpi the screen is always high-DPI. At 96 or below only the area decides: 320 x 240
    // (76800) and smaller stay low, exactly 400 x 240 (96000) stays low, and any other larger
    // area, such as 480 x 640 (307200), counts as high-DPI.
    if (effectiveDpi > 96) return true;
    const int64_t area = int64_t{width} * height;
    if (area <= 76800) return false;  // 320 x 240
    if (area == 96000) return false;  // 400 x 240
    return true;
}

bool TZLVNSkin::IsHighDPI() const {
    platform::ScreenMetrics metrics;
    if (platform::IsInstalled() && platform::Sys().system)
        metrics = platform::Sys().system->GetScreenMetrics();
    return IsHighDPIFor(GetScreenDPI(), metrics.width, metrics.height);
}

void TZLVNSkin::LoadSkin() {
    // Clear also empties CurrentSection and the selection, so a reload starts without them.
    Clear();
    platform::ScreenMetrics metrics;
    if (platform::IsInstalled() && platform::Sys().system)
        metrics = platform::Sys().system->GetScreenMetrics();
    const std::u16string dpi = Number(GetScreenDPI());
    LogInfo(u"Resolution: " + Number(metrics.width) + u"x" + Number(metrics.height), 0);
    LogInfo(u"DPI: " + Number(metrics.dpiX) + u"x" + Number(metrics.dpiY), 0);
    LogInfo(u"DPI (corrected): " + dpi + u"x" + dpi, 0);
    LogInfo(u"Resolution (effective): " + Number(GetLogicalScreenWidth()) + u"x" +
                Number(GetLogicalScreenHeight()),
            0);
    LogInfo(IsHighDPI() ? u"HighDPI mode: Enabled" : u"HighDPI mode: Disabled", 0);
    LogInfo(IsLandscape() ? u"Layout: Landscape" : u"Layout: Portait", 0);
    LogInfo(u"---", 0);
    // All readers close, the language and brand ones included; only the base slot is opened again
    // here, and the other layers wait for LoadLanguageSkin.
    for (auto& file : Files) file.reset();
    LogInfo(u"Loading skin (base): " + FileNames[0], 3);
    LoadSkinFile(FileNames[0], 0, kSlotFlags[0]);
}

void TZLVNSkin::LoadLanguageSkin(const std::string& language) {
    const std::u16string folder = platform::Widen(language);
    // Only the four language slots move to the new folder; the brand slots 4 and 5 keep their
    // default paths.
    FileNames[2] = SkinProgramFilePath(folder + u"\\base.gfx");
    FileNames[3] = SkinProgramFilePath(folder + u"\\hires.gfx");
    FileNames[6] = SkinProgramFilePath(folder + u"\\brand.base.gfx");
    FileNames[7] = SkinProgramFilePath(folder + u"\\brand.hires.gfx");
    auto load = [this](int slot) {
        LogInfo(u"Loading skin (" + platform::Widen(kSlotWords[slot]) + u"): " + FileNames[slot],
                3);
        LoadSkinFile(FileNames[slot], slot, kSlotFlags[slot]);
    };
    // The order decides overrides, because each load replaces entries by name: language, brand and
    // language-brand go over the base, then on high-DPI screens the four high-resolution slots go
    // over all of them. The high-resolution base, slot 1, is loaded only here.
    for (int slot : {2, 4, 6}) load(slot);
    if (IsHighDPI())
        for (int slot : {1, 3, 5, 7}) load(slot);
}

bool TZLVNSkin::LoadSkinFile(const std::u16string& path, int slot, const TSkinLayerFlags& flags) {
    // The slot's previous reader is closed before anything else is checked, so a failed load
    // leaves the slot without a file.
    if (slot < 0 || slot >= kSlots) return false;
    Files[slot].reset();
    if (!platform::IsInstalled() || !platform::Sys().files) return false;
    platform::Files& files = *platform::Sys().files;
    if (!files.FileExists(path) || files.DirectoryExists(path)) return false;
    std::unique_ptr<platform::FileReader> file = files.OpenForRead(path);
    if (!file) return false;

    // A damaged file adds nothing, like one with the wrong magic: the index stays as the
    // earlier layers left it.
    std::vector<TSkinFileRecord> records;
    if (ReadSkinIndex(*file, &records) != TSkinReadResult::Ok) return false;

    // Only the slot-0 flags (all false) mark the base file.
    const bool base =
        !flags.FromHires && !flags.FromLang && !flags.FromBrand && !flags.FromLangBrand;
    if (base) {
        // The base file replaces the whole index; the section stays as the caller set it.
        for (size_t i = 0; i < Entries.size(); ++i) FreeEntry(static_cast<int>(i));
        Entries.clear();
        positions_.clear();
        CurrentIndex = -1;
        Entries.resize(records.size());
    }
    for (size_t i = 0; i < records.size(); ++i) {
        TSkinFileRecord& record = records[i];
        // An overlay record replaces the entry that FindEntry finds under the same name, or is
        // appended when no entry has that name.
        int position = base ? static_cast<int>(i) : FindEntry(record.Name);
        if (position < 0) {
            Entries.emplace_back();
            position = static_cast<int>(Entries.size()) - 1;
        }
        // emplace keeps an existing key, so a name that appears twice maps to its first position.
        positions_.emplace(record.Name, position);
        TZLVNSkinEntry& entry = Entries[static_cast<size_t>(position)];
        // Resetting the entry drops its cached data, picture and list and zeroes its use counts;
        // the new layer flags make Slot() point at this file.
        entry = TZLVNSkinEntry();
        entry.Name = std::move(record.Name);
        entry.FromHires = flags.FromHires;
        entry.FromLang = flags.FromLang;
        entry.FromBrand = flags.FromBrand;
        entry.FromLangBrand = flags.FromLangBrand;
        entry.Width = record.Width;
        entry.Height = record.Height;
        entry.BaseName = std::move(record.BaseName);
        entry.DataSize = record.DataSize;
        entry.PackedSize = record.PackedSize;
        entry.DataOffset = record.DataOffset;
    }
    // The reader is kept because entries are unpacked from it later, found through Slot().
    Files[slot] = std::move(file);
    return true;
}

void TZLVNSkin::Clear() {
    for (size_t i = 0; i < Entries.size(); ++i) FreeEntry(static_cast<int>(i));
    Entries.clear();
    positions_.clear();
    CurrentIndex = -1;
    CurrentSection.clear();
}

void TZLVNSkin::FreeEntry(int index) {
    // Out-of-range indexes are ignored; the entry keeps its name and record fields, and only its
    // cached forms go.
    if (index < 0 || index >= static_cast<int>(Entries.size())) return;
    TZLVNSkinEntry& entry = Entries[static_cast<size_t>(index)];
    entry.Data.reset();
    entry.Bitmap.reset();
    entry.ImageList.reset();
}

int TZLVNSkin::FindEntry(std::string_view name) const {
    std::string wanted = SkinNormalize(name);
    // An empty name means the entry chosen last by SelectEntry.
    if (wanted.empty()) return CurrentIndex;
    if (Entries.empty()) return -1;
    std::string section = SkinNormalize(CurrentSection);
    if (!section.empty() && section.front() == '\\') section.erase(0, 1);
    if (!section.empty() && section.back() == '\\') section.pop_back();
    if (!wanted.empty() && wanted.front() == '\\') wanted.erase(0, 1);
    if (!section.empty()) {
        auto found = positions_.find(section + "\\" + wanted);
        if (found != positions_.end()) return found->second;
    }
    auto found = positions_.find(wanted);
    return found != positions_.end() ? found->second : -1;
}

int TZLVNSkin::Resolve(std::string_view name) const {
    int index = FindEntry(name);
    // FindEntry can hand back CurrentIndex without a range check; anything outside Entries becomes
    // -1 here, and every accessor below checks for that before indexing.
    return index >= 0 && index < static_cast<int>(Entries.size()) ? index : -1;
}

TZLVNSkin* TZLVNSkin::SelectEntry(std::string_view name) {
    CurrentIndex = FindEntry(name);
    // Returns this for chained calls, or nullptr when nothing is found; a miss on a non-empty name
    // also resets the selection to -1.
    return CurrentIndex >= 0 ? this : nullptr;
}

TZLVNSkin* TZLVNSkin::SetSection(std::string_view section) {
    // Only stored here; FindEntry applies it on each lookup.
    CurrentSection = std::string(section);
    return this;
}

bool TZLVNSkin::LoadEntryData(int index) {
    // index must lie within Entries; the callers pass Resolve results.
    TZLVNSkinEntry& entry = Entries[static_cast<size_t>(index)];
    if (entry.Data) return true;
    // Reads from the file of the layer the entry was indexed from.
    platform::FileReader* file = Files[static_cast<size_t>(entry.Slot())].get();
    if (!file) return false;
    std::optional<std::string> data =
        UnpackSkinData(*file, entry.DataOffset, entry.PackedSize, entry.DataSize);
    if (!data) return false;
    // DataSize becomes the length actually unpacked.
    entry.DataSize = static_cast<int32_t>(data->size());
    entry.Data = std::make_unique<std::string>(std::move(*data));
    return true;
}

bool TZLVNSkin::LoadEntryBitmap(int index) {
    TZLVNSkinEntry& entry = Entries[static_cast<size_t>(index)];
    if (entry.Bitmap) return true;
    if (!LoadEntryData(index)) return false;
    // Decoded at the entry's recorded Width and Height.
    std::optional<TSkinBitmap> bitmap = DecodeSkinBmp(*entry.Data, entry.Width, entry.Height);
    if (!bitmap) return false;
    // The packed bytes are not needed again unless someone holds them.
    if (entry.DataUses == 0) entry.Data.reset();
    const std::string baseName = entry.BaseName;
    // An entry with a base is stored as a difference from it. The base picture is loaded
    // (recursively, if it has a base of its own), XORed in and released again, so the base stays
    // cached only if someone else holds it.
    if (!baseName.empty() && !BaseChainBroken(index)) {
        if (const TSkinBitmap* base = GetBitmap(baseName)) {
            XorSkinBitmap(*bitmap, *base);
            ReleaseBitmap(baseName);
        }
    }
    Entries[static_cast<size_t>(index)].Bitmap = std::make_shared<const TSkinBitmap>(std::move(*bitmap));
    return true;
}

// A picture that names itself as its base, directly or around a loop, would recurse
// without end, and so would a chain deep enough to exhaust the stack; either leaves the
// stored image as it is. Real skins chain one level (button states over the normal one).
bool TZLVNSkin::BaseChainBroken(int index) const {
    constexpr int kMaxBaseDepth = 16;
    // A based on B and B based on A returns true on the second hop; a loop that never comes back
    // to index, such as A on B, B on C and C on B, runs all 16 hops and also returns true.
    int i = index;
    for (int depth = 0; depth < kMaxBaseDepth; ++depth) {
        const std::string& next = Entries[static_cast<size_t>(i)].BaseName;
        // A chain that ends at an entry without a base, or at a name that resolves to nothing,
        // counts as sound.
        if (next.empty()) return false;
        i = Resolve(next);
        if (i < 0) return false;
        if (i == index) return true;
    }
    return true;
}

bool TZLVNSkin::LoadEntryImageList(int index) {
    TZLVNSkinEntry& entry = Entries[static_cast<size_t>(index)];
    if (entry.ImageList) return true;
    // Records whether the picture was already cached, so that afterwards only a picture decoded
    // just for this list is dropped.
    const bool hadBitmap = entry.Bitmap != nullptr;
    if (!LoadEntryBitmap(index)) return false;
    auto list = std::make_unique<TSkinImageList>();
    list->Width = entry.Width;
    list->Height = entry.Height;
    // The list holds one copy of the pixels with an empty mask; AddToImageList appends more.
    list->Images.push_back(*entry.Bitmap);
    list->Masks.emplace_back();
    entry.ImageList = std::move(list);
    // The picture decoded only for the list is not kept when nobody else holds it.
    if (!hadBitmap && entry.BitmapUses == 0) entry.Bitmap.reset();
    return true;
}

void TZLVNSkin::AddToImageList(TSkinImageList& imageList, const TSkinBitmap* mask,
                               std::string_view name) {
    // Appends a copy and releases at once, so the picture's own use count is unchanged; a name
    // that is not found adds nothing.
    if (const TSkinBitmap* bitmap = GetBitmap(name)) {
        imageList.Images.push_back(*bitmap);
        imageList.Masks.push_back(mask ? *mask : TSkinBitmap());
        ReleaseBitmap(name);
    }
}

const std::string* TZLVNSkin::GetData(int32_t* size, std::string_view name) {
    // size is zeroed first, so a failed lookup reports 0.
    if (size) *size = 0;
    int index = Resolve(name);
    if (index < 0 || !LoadEntryData(index)) return nullptr;
    TZLVNSkinEntry& entry = Entries[static_cast<size_t>(index)];
    // Every successful get adds one use and needs one matching ReleaseData.
    ++entry.DataUses;
    if (size) *size = entry.DataSize;
    return entry.Data.get();
}

const TSkinBitmap* TZLVNSkin::GetBitmap(std::string_view name) {
    int index = Resolve(name);
    if (index < 0 || !LoadEntryBitmap(index)) return nullptr;
    TZLVNSkinEntry& entry = Entries[static_cast<size_t>(index)];
    ++entry.BitmapUses;
    return entry.Bitmap.get();
}

std::shared_ptr<const TSkinBitmap> TZLVNSkin::SharedBitmap(std::string_view name) const {
    int index = Resolve(name);
    // Neither loads nor counts: an entry that is not decoded gives an empty pointer.
    if (index < 0) return nullptr;
    return Entries[static_cast<size_t>(index)].Bitmap;
}

const TSkinImageList* TZLVNSkin::GetImageList(std::string_view name) {
    int index = Resolve(name);
    if (index < 0 || !LoadEntryImageList(index)) return nullptr;
    TZLVNSkinEntry& entry = Entries[static_cast<size_t>(index)];
    ++entry.ImageListUses;
    return entry.ImageList.get();
}

void TZLVNSkin::ReleaseData(std::string_view name) {
    int index = Resolve(name);
    if (index < 0) return;
    TZLVNSkinEntry& entry = Entries[static_cast<size_t>(index)];
    // Counts stop at zero, so an extra release leaves zero; at zero the cached bytes are freed.
    entry.DataUses = entry.DataUses > 0 ? entry.DataUses - 1 : 0;
    if (entry.DataUses == 0) entry.Data.reset();
}

void TZLVNSkin::ReleaseBitmap(std::string_view name) {
    int index = Resolve(name);
    if (index < 0) return;
    TZLVNSkinEntry& entry = Entries[static_cast<size_t>(index)];
    entry.BitmapUses = entry.BitmapUses > 0 ? entry.BitmapUses - 1 : 0;
    // Dropping the skin's pointer at zero leaves the pixels alive for any image still holding a
    // SharedBitmap copy.
    if (entry.BitmapUses == 0) entry.Bitmap.reset();
}

void TZLVNSkin::ReleaseImageList(std::string_view name) {
    int index = Resolve(name);
    if (index < 0) return;
    TZLVNSkinEntry& entry = Entries[static_cast<size_t>(index)];
    entry.ImageListUses = entry.ImageListUses > 0 ? entry.ImageListUses - 1 : 0;
    if (entry.ImageListUses == 0) entry.ImageList.reset();
}

bool TZLVNSkin::ResolveButtonSet(std::string_view name, std::array<std::string, 4>* names) const {
    // A picture with exactly this name serves all four states.
    int single = Resolve(name);
    if (single >= 0) {
        names->fill(Entries[static_cast<size_t>(single)].Name);
        return true;
    }
    const std::string stem(name);
    int normal = Resolve(stem + "-normal");
    // Without a "-normal" entry there is no set. "ok" with only "ok-normal" and "ok-down" gives
    // ok-normal, ok-normal, ok-down, ok-normal, each written as the stored entry name.
    if (normal < 0) return false;
    const char* const states[4] = {"-normal", "-selected", "-down", "-disabled"};
    for (int i = 0; i < 4; ++i) {
        int index = Resolve(stem + states[i]);
        (*names)[i] = Entries[static_cast<size_t>(index >= 0 ? index : normal)].Name;
    }
    return true;
}

TZLVNSkin* Skin() { return gSkin.get(); }

void CreateSkin() {
    // A second call keeps the skin already loaded; a new skin loads only the base layer.
    if (gSkin) return;
    gSkin = std::make_unique<TZLVNSkin>();
    gSkin->LoadSkin();
}

// Destroying the skin expires its LifeToken, so helpers still alive release nothing.
void DestroySkin() { gSkin.reset(); }
