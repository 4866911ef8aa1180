// The skin on a test phone: layers, lookups with sections, use counts, XOR-stored
// pictures, damaged files and the high-DPI rule.
#include <gtest/gtest.h>

#include "tests/langskin/LangSkinFixture.h"
#include "ui/Skin.h"
#include "ui/SkinFile.h"

namespace {

// Colours are 0xRRGGBB. None of them is 0, which ColorOf uses for a missing picture.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kGray = 0x808080;

class SkinTest : public LangSkinTest {
  protected:
    // The base layer's entries take indexes 0, 1 and 2 in file order, and the tests below rely on
    // those indexes.
    SkinTest() {
        PutFile(u"base.gfx", GfxImage({{"dialog\\top", "", Solid(8, 2, kRed)},
                                       {"dialog\\bottom", "", Solid(8, 2, kGreen)},
                                       {"buttons\\quit", "", Solid(4, 4, kBlue)}}));
    }
    // Takes one use, reads pixel (0,0) without alpha, then gives the use back, so repeated calls
    // leave the use counts unchanged.
    uint32_t ColorOf(const char* name) {
        const TSkinBitmap* bitmap = skin.GetBitmap(name);
        if (!bitmap) return 0;
        uint32_t color = bitmap->At(0, 0) & 0xFFFFFF;
        skin.ReleaseBitmap(name);
        return color;
    }

    TZLVNSkin skin;
};

// The language entry's name is trimmed and upper-cased to DIALOG\TOP, so it replaces entry 0 in
// place. Only splash\startup is appended, taking the count from 3 to 4. The language layer's file
// is recorded at index 2.
TEST_F(SkinTest, LaterLayersReplaceByNameAndAppend) {
    PutFile(u"german\\base.gfx", GfxImage({{" Dialog\\TOP ", "", Solid(8, 2, kGray)},
                                           {"splash\\startup", "", Solid(4, 3, kBlue)}}));
    skin.LoadSkin();
    ASSERT_EQ(skin.Entries.size(), 3u);
    skin.LoadLanguageSkin("german");
    ASSERT_EQ(skin.Entries.size(), 4u);
    EXPECT_EQ(skin.Entries[0].Name, "DIALOG\\TOP");
    EXPECT_TRUE(skin.Entries[0].FromLang);
    EXPECT_EQ(ColorOf("dialog\\top"), kGray);  // read from the language file
    EXPECT_EQ(ColorOf("dialog\\bottom"), kGreen);
    EXPECT_EQ(ColorOf("splash\\startup"), kBlue);
    EXPECT_EQ(skin.FileNames[2], ProgramPath(u"german\\base.gfx"));
}

// The brand layer only replaces buttons\quit, so the count stays at 3. The entry records the brand
// flag and slot 6; the other pictures still come from the base layer.
TEST_F(SkinTest, LanguageBrandLayerOverridesOnePicture) {
    PutFile(u"german\\brand.base.gfx", GfxImage({{"buttons\\quit", "", Solid(4, 4, kGray)}}));
    skin.LoadSkin();
    skin.LoadLanguageSkin("german");
    ASSERT_EQ(skin.Entries.size(), 3u);
    EXPECT_TRUE(skin.Entries[2].FromLangBrand);
    EXPECT_EQ(skin.Entries[2].Slot(), 6);
    EXPECT_EQ(ColorOf("buttons\\quit"), kGray);
    EXPECT_EQ(ColorOf("dialog\\top"), kRed);
}

// The same skin object is loaded twice, so LoadSkin must start over each time. The hires layer
// replaces dialog\top only on a high-DPI screen.
TEST_F(SkinTest, HighResolutionLayersLoadOnlyOnHighDpiScreens) {
    PutFile(u"hires.gfx", GfxImage({{"dialog\\top", "", Solid(16, 4, kGray)}}));
    for (bool high : {false, true}) {
        SCOPED_TRACE(high);
        system.metrics =
            high ? platform::ScreenMetrics{480, 640, 52, 192, 192} : platform::ScreenMetrics{};
        skin.LoadSkin();
        skin.LoadLanguageSkin("english");
        EXPECT_EQ(ColorOf("dialog\\top"), high ? kGray : kRed);
        EXPECT_EQ(skin.Entries[0].FromHires, high);
    }
}

// Traces: "dialog" + "top" finds DIALOG\TOP. A leading backslash on the name, backslashes around
// the section, spaces and letter case are all ignored. A name that already carries the section is
// not prefixed twice, and an empty section needs the full name. A wrong section, or a bare name
// with no section, gives -1.
TEST_F(SkinTest, SectionsPrefixNames) {
    skin.LoadSkin();
    struct Case {
        const char* section;
        const char* name;
        int index;
    } cases[] = {
        {"dialog", "top", 0},         {"dialog", "\\top", 0},
        {"dialog", "dialog\\top", 0}, {"\\dialog\\", "bottom", 1},
        {" DIALOG ", " Bottom ", 1},  {"", "buttons\\QUIT", 2},
        {"buttons", "top", -1},       {"", "top", -1},
        {"dialog", "quit", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + " / " + c.name);
        skin.SetSection(c.section);
        EXPECT_EQ(skin.FindEntry(c.name), c.index);
    }
    // An empty name stands for the selected entry.
    skin.SetSection("dialog");
    ASSERT_NE(skin.SelectEntry("bottom"), nullptr);
    EXPECT_EQ(skin.FindEntry(""), 1);
    EXPECT_EQ(skin.SelectEntry("nothing"), nullptr);
    EXPECT_EQ(skin.FindEntry(""), -1);
}

// Differently cased names share one decoded picture. The first release keeps it, the second frees
// it, and a further release leaves the count at 0 rather than below. Releasing an unknown name
// does nothing.
TEST_F(SkinTest, PicturesAreSharedWhileInUse) {
    skin.LoadSkin();
    const TSkinBitmap* first = skin.GetBitmap("dialog\\top");
    const TSkinBitmap* second = skin.GetBitmap("DIALOG\\TOP");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(skin.Entries[0].BitmapUses, 2);
    skin.ReleaseBitmap("dialog\\top");
    EXPECT_NE(skin.Entries[0].Bitmap, nullptr);
    skin.ReleaseBitmap("dialog\\top");
    EXPECT_EQ(skin.Entries[0].Bitmap, nullptr);
    skin.ReleaseBitmap("dialog\\top");
    EXPECT_EQ(skin.Entries[0].BitmapUses, 0);
    skin.ReleaseBitmap("no such picture");

    int32_t size = -1;
    const std::string* data = skin.GetData(&size, "buttons\\quit");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, static_cast<int32_t>(data->size()));
    // The stored bytes are a BMP file, which starts with "BM"; size reports their full length.
    EXPECT_EQ(data->substr(0, 2), "BM");
    skin.ReleaseData("buttons\\quit");
    // A miss returns null and also sets size to 0.
    EXPECT_EQ(skin.GetData(&size, "missing"), nullptr);
    EXPECT_EQ(size, 0);
}

// Building an image list decodes the picture without keeping it in the entry. Adding a missing
// name leaves the list unchanged.
TEST_F(SkinTest, ImageListsHoldOnePictureEach) {
    skin.LoadSkin();
    const TSkinImageList* list = skin.GetImageList("buttons\\quit");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Images.size(), 1u);
    EXPECT_EQ(list->Width, 4);
    EXPECT_EQ(skin.Entries[2].Bitmap, nullptr);  // decoded only for the list
    TSkinImageList own;
    skin.AddToImageList(own, nullptr, "dialog\\top");
    skin.AddToImageList(own, nullptr, "missing");
    EXPECT_EQ(own.Images.size(), 1u);
    skin.ReleaseImageList("buttons\\quit");
    EXPECT_EQ(skin.Entries[2].ImageList, nullptr);
}

// The down picture is stored relative to the normal one. Single odd pixels, whose alpha bytes
// differ, make sure every pixel is restored, alpha included, and not just a solid fill.
TEST_F(SkinTest, StatesStoredAsXorComeBackWhole) {
    TSkinBitmap normal = Solid(6, 5, 0x156B78);
    normal.Pixels[7] = 0xFFFFFFFF;
    TSkinBitmap down = Solid(6, 5, 0x0C4552);
    down.Pixels[3] = 0xFF4FC4B6;
    PutFile(u"german\\base.gfx", GfxImage({{"buttons\\x-normal", "", normal},
                                           {"buttons\\x-down", "buttons\\x-normal", down}}));
    skin.LoadSkin();
    skin.LoadLanguageSkin("german");
    const TSkinBitmap* decoded = skin.GetBitmap("buttons\\x-down");
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->Pixels, down.Pixels);
    // The base picture was decoded for the XOR only and is not kept.
    EXPECT_EQ(skin.Entries[static_cast<size_t>(skin.FindEntry("buttons\\x-normal"))].Bitmap,
              nullptr);
    skin.ReleaseBitmap("buttons\\x-down");
}

// "a" has normal and down, so every other slot falls back to A-NORMAL. "quit" has no "-normal"
// set, but the plain picture exists, so it fills all four slots. "b" has only a selected picture
// and fails, and "c" has none at all.
TEST_F(SkinTest, ButtonSetsFallBackToTheNormalPicture) {
    PutFile(u"german\\base.gfx", GfxImage({{"buttons\\a-normal", "", Solid(2, 2, kRed)},
                                           {"buttons\\a-down", "", Solid(2, 2, kBlue)},
                                           {"buttons\\b-selected", "", Solid(2, 2, kBlue)},
                                           {"buttons\\n-normal", "", Solid(2, 2, kGreen)}}));
    skin.LoadSkin();
    skin.LoadLanguageSkin("german");
    skin.SetSection("buttons");
    std::array<std::string, 4> names;
    ASSERT_TRUE(skin.ResolveButtonSet("quit", &names));  // one picture for every state
    EXPECT_EQ(names, (std::array<std::string, 4>{"BUTTONS\\QUIT", "BUTTONS\\QUIT", "BUTTONS\\QUIT",
                                                 "BUTTONS\\QUIT"}));
    ASSERT_TRUE(skin.ResolveButtonSet("a", &names));
    EXPECT_EQ(names, (std::array<std::string, 4>{"BUTTONS\\A-NORMAL", "BUTTONS\\A-NORMAL",
                                                 "BUTTONS\\A-DOWN", "BUTTONS\\A-NORMAL"}));
    ASSERT_TRUE(skin.ResolveButtonSet("n", &names));
    EXPECT_EQ(names, (std::array<std::string, 4>{"BUTTONS\\N-NORMAL", "BUTTONS\\N-NORMAL",
                                                 "BUTTONS\\N-NORMAL", "BUTTONS\\N-NORMAL"}));
    EXPECT_FALSE(skin.ResolveButtonSet("b", &names));  // no normal picture
    EXPECT_FALSE(skin.ResolveButtonSet("c", &names));
}

// Every truncation, the zero-length file included, must be rejected whole. No slot is set, nothing
// is added, and the base picture stays. Only the full file adds "extra".
TEST_F(SkinTest, DamagedLayersAddNothingAndTheOthersStay) {
    const std::string layer =
        GfxImage({{"dialog\\top", "", Solid(8, 2, kGray)}, {"extra", "", Solid(1, 1, kGray)}});
    for (size_t length = 0; length < layer.size(); ++length) {
        SCOPED_TRACE(length);
        PutFile(u"german\\base.gfx", layer.substr(0, length));
        skin.LoadSkin();
        skin.LoadLanguageSkin("german");
        ASSERT_EQ(skin.Entries.size(), 3u);
        EXPECT_EQ(skin.Files[2], nullptr);
        EXPECT_EQ(ColorOf("dialog\\top"), kRed);
    }
    PutFile(u"german\\base.gfx", layer);
    skin.LoadSkin();
    skin.LoadLanguageSkin("german");
    EXPECT_EQ(skin.Entries.size(), 4u);
}

// A header with no pictures is a valid layer: it loads, fills slot 2 and adds no entries.
TEST_F(SkinTest, AnEmptyFileIsValid) {
    PutFile(u"german\\base.gfx", GfxImage({}));
    skin.LoadSkin();
    EXPECT_TRUE(skin.LoadSkinFile(ProgramPath(u"german\\base.gfx"), 2, TZLVNSkin::kSlotFlags[2]));
    EXPECT_EQ(skin.Entries.size(), 3u);
    EXPECT_NE(skin.Files[2], nullptr);
}

// With base.gfx gone, nothing loads, and a folder given as a layer file is refused.
TEST_F(SkinTest, MissingFilesLeaveAnEmptySkin) {
    platform::Sys().files->DeleteFile(ProgramPath(u"base.gfx"));
    skin.LoadSkin();
    skin.LoadLanguageSkin("german");
    EXPECT_TRUE(skin.Entries.empty());
    EXPECT_EQ(skin.GetBitmap("dialog\\top"), nullptr);
    EXPECT_FALSE(
        skin.LoadSkinFile(ProgramPath(u"german"), 2, TZLVNSkin::kSlotFlags[2]));  // a folder
}

TEST_F(SkinTest, PicturesThatDoNotDecodeGiveNothing) {
    std::string file = GfxImage({{"a", "", Solid(4, 4, kRed)},
                                 {"b", "a", Solid(4, 4, kBlue)},
                                 {"c", "", Solid(4, 4, kGreen)}});
    // Spoil the packed bytes of "a" (its zlib stream starts right after its header).
    const size_t aData = 9 + 4 + 4 + 1 + 4 + 4 + 4 + 4 + 4;
    file[aData + 4] = static_cast<char>(file[aData + 4] ^ 0x5A);
    file[aData + 5] = static_cast<char>(file[aData + 5] ^ 0x5A);
    PutFile(u"base.gfx", file);
    skin.LoadSkin();
    ASSERT_EQ(skin.Entries.size(), 3u);
    // A picture whose packed data fails to decode gives null and leaves no use counted.
    EXPECT_EQ(skin.GetBitmap("a"), nullptr);
    EXPECT_EQ(skin.Entries[0].BitmapUses, 0);
    // A picture over a missing base keeps its stored image.
    EXPECT_EQ(ColorOf("b"), kRed ^ kBlue);
    // A damaged neighbour does not affect the other pictures.
    EXPECT_EQ(ColorOf("c"), kGreen);
}

// a and b point at each other, and then b points at itself. Each lookup still answers with the
// picture's own stored image instead of looping.
TEST_F(SkinTest, BasePicturesThatLoopAreNotFollowed) {
    PutFile(u"base.gfx", GfxImage({{"a", "", Solid(2, 2, kRed)}, {"b", "", Solid(2, 2, kGreen)}}));
    skin.LoadSkin();
    skin.Entries[0].BaseName = "B";
    skin.Entries[1].BaseName = "A";
    EXPECT_EQ(ColorOf("a"), kRed);
    skin.Entries[1].BaseName = "B";
    EXPECT_EQ(ColorOf("b"), kGreen);
}

// 240x320 and 320x240 at 96 DPI give the same answer, as do 400x240 and 240x400. So the rule does
// not depend on which side of the screen is longer.
TEST(SkinHighDpi, DependsOnDpiAndScreenSize) {
    struct Case {
        int dpi, width, height;
        bool high;
    } cases[] = {
        {96, 240, 320, false}, {96, 320, 240, false}, {96, 400, 240, false}, {96, 240, 400, false},
        {96, 480, 800, true},  {192, 480, 640, true}, {131, 240, 320, true}, {96, 320, 320, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "@" +
                     std::to_string(c.dpi));
        EXPECT_EQ(TZLVNSkin::IsHighDPIFor(c.dpi, c.width, c.height), c.high);
    }
}

TEST_F(SkinTest, HighDpiReadsThePhoneScreen) {
    system.metrics = {480, 800, 52, 96, 96};  // effective DPI stays 96, the screen is large
    EXPECT_TRUE(skin.IsHighDPI());
    // The same DPI on a small screen is not high.
    system.metrics = {240, 320, 26, 96, 96};
    EXPECT_FALSE(skin.IsHighDPI());
}

}  // namespace
