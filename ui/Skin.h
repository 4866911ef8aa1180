#pragma once
// Every picture of the user interface comes from layered ".gfx" skin files: base,
// language, brand and language-brand, each with a high-resolution counterpart that loads
// only on high-DPI screens. Later layers replace pictures by name and add new ones.
// Loading reads the index only; a picture is unpacked and decoded on first use and stays
// cached while it is in use (use counts per entry). A decoded picture is the only copy
// kept: its packed bytes go once decoded (unless held through GetData), and controls
// paint straight from its pixels (SharedBitmap).
//
// UI thread only; no locks. The skin owns every Data, Bitmap and ImageList; callers
// borrow them between a get and the matching release.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/Object.h"
#include "platform/Files.h"
#include "ui/SkinBitmap.h"

namespace kit {
class Control;
class BitBtn;
}  // namespace kit

class TZLVNSkinBackgroundPaint;
class TZLVNSkinBitBtn;

// An image list of equal-sized pictures, each with an optional mask.
struct TSkinImageList {
    int Width = 0;
    int Height = 0;
    std::vector<TSkinBitmap> Images;
    std::vector<TSkinBitmap> Masks;  // empty picture where there is none
};

struct TZLVNSkinEntry {
    std::string Name;  // trimmed, upper case: "DIALOG\TOP"
    int32_t Width = 0;
    int32_t Height = 0;
    std::string BaseName;
    bool FromHires = false;
    bool FromLang = false;
    bool FromBrand = false;
    bool FromLangBrand = false;
    uint64_t DataOffset = 0;
    int32_t DataSize = 0;
    int32_t PackedSize = 0;
    std::unique_ptr<std::string> Data;
    int32_t DataUses = 0;
    // Shared with the images painted from it, which may outlive the entry.
    std::shared_ptr<const TSkinBitmap> Bitmap;
    int32_t BitmapUses = 0;
    std::unique_ptr<TSkinImageList> ImageList;
    int32_t ImageListUses = 0;

    // The file slot the entry was indexed from.
    int Slot() const;
};

// The four layer flags of a file slot.
struct TSkinLayerFlags {
    bool FromHires = false;
    bool FromLang = false;
    bool FromBrand = false;
    bool FromLangBrand = false;
};

class TZLVNSkin : public TZLVNObject {
  public:
    static constexpr int kSlots = 8;
    static const TSkinLayerFlags kSlotFlags[kSlots];
    static const char* const kSlotWords[kSlots];

    TZLVNSkin();
    ~TZLVNSkin() override;

    void LoadSkin();
    void LoadLanguageSkin(const std::string& language);
    bool LoadSkinFile(const std::u16string& path, int slot, const TSkinLayerFlags& flags);
    bool IsHighDPI() const;
    // The rule behind IsHighDPI, for the screen given.
    static bool IsHighDPIFor(int effectiveDpi, int width, int height);

    void Clear();
    void FreeEntry(int index);
    bool LoadEntryData(int index);
    bool LoadEntryBitmap(int index);
    bool LoadEntryImageList(int index);
    int FindEntry(std::string_view name) const;
    TZLVNSkin* SelectEntry(std::string_view name);
    TZLVNSkin* SetSection(std::string_view section);
    TZLVNSkin* Entry(std::string_view name) { return SelectEntry(name); }

    void AddToImageList(TSkinImageList& imageList, const TSkinBitmap* mask, std::string_view name);
    const std::string* GetData(int32_t* size, std::string_view name);
    const TSkinBitmap* GetBitmap(std::string_view name);
    // The decoded picture of an entry already held through GetBitmap, for painting
    // without a copy of its pixels; empty when it is not decoded.
    std::shared_ptr<const TSkinBitmap> SharedBitmap(std::string_view name) const;
    const TSkinImageList* GetImageList(std::string_view name);
    void ReleaseData(std::string_view name);
    void ReleaseBitmap(std::string_view name);
    void ReleaseImageList(std::string_view name);

    // The full entry names of a button's four states (normal, selected, down, disabled):
    // one picture named `name`, or the "-normal", "-selected", "-down", "-disabled" set
    // where a missing state takes the normal picture. False without a normal picture.
    bool ResolveButtonSet(std::string_view name, std::array<std::string, 4>* names) const;

    // Attach pictures to kit controls (ui/SkinBackgroundPaint.cpp, ui/SkinBitBtn.cpp).
    // The helper lives as long as the control; nullptr when the picture is not there.
    TZLVNSkinBackgroundPaint* NewBackgroundPaint(kit::Control* control, std::string_view name);
    TZLVNSkinBitBtn* NewBitBtn(kit::BitBtn* button, std::string_view name);

    // Expires when the skin is destroyed: helpers that outlive it (windows closed after
    // the shut-down freed the skin) then release nothing.
    std::weak_ptr<void> LifeToken() const { return lifeToken_; }

    // Changed only by the load operations and Clear (names are indexed for FindEntry).
    std::vector<TZLVNSkinEntry> Entries;
    std::array<std::u16string, kSlots> FileNames;
    std::array<std::unique_ptr<platform::FileReader>, kSlots> Files;
    int32_t CurrentIndex = -1;
    std::string CurrentSection;

  private:
    std::shared_ptr<int> lifeToken_ = std::make_shared<int>(0);
    // Entry name -> first position, so that big layers load in linear time.
    std::unordered_map<std::string, int> positions_;
    int Resolve(std::string_view name) const;
    bool BaseChainBroken(int index) const;
};

// A name that begins with a backslash is taken as it is; any other is placed in the
// folder of the program's own file.
std::u16string SkinProgramFilePath(std::u16string_view name);

// The program-wide skin (create-if-empty, free-and-empty). CreateSkin also runs LoadSkin.
TZLVNSkin* Skin();
void CreateSkin();
void DestroySkin();
