// The Samsung i9xx driver check at start-up, the driver bundle and the cabinet install.
#include "wifi/SamsungDriver.h"

#include <gtest/gtest.h>

#include "WifiPhone.h"
#include "platform/sim/PhoneFiles.h"

namespace {

// The registry value the start-up check reads the driver release from.
const char* const kReleasePath = "HKLM\\Software\\Samsung\\WiFi\\ReleaseVersion";
const std::u16string kCabinet = u"\\Windows\\ZLVN-SOED.CAB";

// One bundle entry; key is the byte every byte of its lengths, name and data is XORed with.
struct BundleItem {
    std::string name;
    std::string data;
    uint8_t key;
};

// Four little-endian bytes, each XORed with key; for example Word(5, 0x5C) gives 0x59 0x5C 0x5C
// 0x5C.
std::string Word(uint32_t value, uint8_t key) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(((value >> (8 * i)) & 0xFF) ^ key));
    return bytes;
}

// Item layout: an unkeyed header word carrying the key, then the keyed name length, name, data
// length and data.
std::string Item(const BundleItem& item) {
    std::string bytes = Word(0xA5C3E100u | item.key, 0);  // only the lowest byte is the key
    bytes += Word(static_cast<uint32_t>(item.name.size()), item.key);
    for (char c : item.name) bytes.push_back(static_cast<char>(c ^ item.key));
    bytes += Word(static_cast<uint32_t>(item.data.size()), item.key);
    for (char c : item.data) bytes.push_back(static_cast<char>(c ^ item.key));
    return bytes;
}

// The 9-byte magic and an unkeyed item count, then the items; a non-negative count overrides the
// real number, so a bundle can claim items it lacks.
std::string Bundle(const std::vector<BundleItem>& items, int32_t count = -1) {
    std::string bytes = "ZLVNBIN10";
    bytes += Word(static_cast<uint32_t>(count < 0 ? static_cast<int32_t>(items.size()) : count), 0);
    for (const BundleItem& item : items) bytes += Item(item);
    return bytes;
}

class SamsungDriverTest : public testing::Test {
protected:
    explicit SamsungDriverTest(const char* profile = "samsung-i9") : p(profile) {}

    void WriteBundle(const std::string& bytes) {
        platform::Files& files = *platform::Sys().files;
        ASSERT_TRUE(files.WriteFile(files.ProgramFolder() + u"Zelvanet.bin", bytes));
    }
    // No value when the cabinet does not exist or cannot be read.
    std::optional<std::string> Target() {
        std::string bytes;
        if (!platform::Sys().files->ReadFile(kCabinet, &bytes)) return std::nullopt;
        return bytes;
    }

    WifiPhone p;
};

TEST_F(SamsungDriverTest, ReleaseIsComparedPartByPart) {
    const struct {
        const char* release;  // nullptr: no value
        bool ok;
    } cases[] = {
        {"1.0.0", true},     {"0.3.14", false},   {"0.3.15", true},      {"0.3.15b", true},
        {"0.3.14b", false},  {"0.2.300", false},  {"0.4.0", true},       {" 0 . 3 . 16 ", true},
        {"1.0", true},       {"0.3", false},      {"", false},           {nullptr, false},
        {"x.y.z", false},    {"99999999999999999999999.0.0", true},      {"0.3.15.9", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.release ? c.release : "(missing)");
        p.lines.clear();
        if (c.release) {
            RegWriteString(kReleasePath, c.release);
        } else {
            RegDeleteValue(kReleasePath);
        }
        EXPECT_EQ(CheckSamsungDriver(), c.ok);
        ASSERT_FALSE(p.lines.empty());
        // Every run on an i9 logs the detection first, from the "DriverCheck" source, and the
        // verdict last.
        EXPECT_EQ(p.lines.front().text, u"Samsung i9xx detected");
        EXPECT_EQ(p.lines.front().source, u"DriverCheck");
        EXPECT_EQ(p.lines.back().text, c.ok ? u"Version check: OK" : u"Version check: install driver");
    }
}

TEST(SamsungDriverOtherPhoneTest, OtherPhonesPassWithoutALine) {
    WifiPhone p("vga");
    // A release that would fail on an i9 passes on another phone, which logs nothing.
    RegWriteString(kReleasePath, "0.0.1");
    EXPECT_TRUE(CheckSamsungDriver());
    EXPECT_TRUE(p.lines.empty());
}

TEST_F(SamsungDriverTest, InstallWritesTheCabinetAndRunsTheInstaller) {
    // The fresh i9 phone starts with a release that fails the check.
    ASSERT_FALSE(CheckSamsungDriver());
    const std::string cabinet = "MSCF\x01\x02 driver cabinet";
    // README is skipped and only the first of the two "SOED" items is written out.
    WriteBundle(Bundle({{"README", "not this one", 0x11}, {"SOED", cabinet, 0x6B}, {"SOED", "MSCF second", 0x22}}));
    EXPECT_TRUE(InstallSamsungDriver());
    EXPECT_EQ(Target(), cabinet) << "the first item of the name";
    EXPECT_EQ(p.World().Installed(), std::vector<std::string>{"\\Windows\\ZLVN-SOED.CAB"});
    EXPECT_TRUE(CheckSamsungDriver()) << "the installed driver has the required release";

    // The cabinet is written again, but the installer cannot start, so the install still fails.
    p.phone.Faults().Set("CreateProcess", 1);
    EXPECT_FALSE(InstallSamsungDriver()) << "an installer that cannot start is a failure";
}

TEST_F(SamsungDriverTest, NoInstallerWithoutACabinet) {
    EXPECT_FALSE(InstallSamsungDriver()) << "no bundle";
    WriteBundle(Bundle({{"OTHER", "MSCF", 1}}));
    EXPECT_FALSE(InstallSamsungDriver()) << "no item of that name";
    EXPECT_TRUE(p.World().Installed().empty());
}

TEST_F(SamsungDriverTest, DamagedBundlesAreRefusedWholeAndWriteNothing) {
    const std::string good = Bundle({{"SOED", "MSCF cabinet bytes", 0x5C}});
    // Offset 17 is the first item's keyed name length; with the 4-byte name "SOED", its data
    // length is at 25.
    const size_t nameWord = 9 + 4 + 4;  // magic, count, key word
    auto patched = [&](size_t at, uint32_t value, uint8_t key) {
        std::string bytes = good;
        bytes.replace(at, 4, Word(value, key));
        return bytes;
    };
    const struct {
        const char* label;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"short magic", "ZLVNBIN1"},
        {"wrong magic", "ZLVNBIN11" + good.substr(9)},
        {"no count", "ZLVNBIN10"},
        {"negative count", "ZLVNBIN10" + Word(0xFFFFFFFFu, 0)},
        {"more items counted than there are", Bundle({{"OTHER", "x", 3}}, 2)},
        {"name length past the end", patched(nameWord, 5000, 0x5C)},
        {"negative name length", patched(nameWord, 0x80000000u, 0x5C)},
        {"data length past the end", patched(nameWord + 4 + 4, 19, 0x5C)},
        {"negative data length", patched(nameWord + 4 + 4, 0xFFFFFFF0u, 0x5C)},
        {"cut inside the data", good.substr(0, good.size() - 1)},
        {"cut inside a length", good.substr(0, nameWord + 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        WriteBundle(c.bytes);
        EXPECT_FALSE(ExtractBundledFile("SOED", kCabinet));
        // A refused bundle writes no cabinet at all, not even part of one.
        EXPECT_EQ(Target(), std::nullopt);
    }
    WriteBundle(good);
    EXPECT_TRUE(ExtractBundledFile("SOED", kCabinet));
    EXPECT_EQ(Target(), "MSCF cabinet bytes");
    EXPECT_FALSE(ExtractBundledFile("soed", kCabinet)) << "names match exactly";
}

// The phone's files, except that writing the cabinet stops half-way.
class HalfWritingFiles : public platform::Files {
public:
    // Every call passes through to the phone's files except writing the cabinet, which stores half
    // its bytes and then reports failure.
    explicit HalfWritingFiles(platform::Files& inner) : inner_(inner) {}
    std::u16string ProgramFolder() override { return inner_.ProgramFolder(); }
    bool ReadFile(std::u16string_view p, std::string* b) override { return inner_.ReadFile(p, b); }
    bool WriteFile(std::u16string_view p, std::string_view b) override {
        if (p != kCabinet) return inner_.WriteFile(p, b);
        inner_.WriteFile(p, b.substr(0, b.size() / 2));
        return false;
    }
    bool ReplaceFile(std::u16string_view p, std::string_view b) override { return inner_.ReplaceFile(p, b); }
    bool AppendFile(std::u16string_view p, std::string_view b) override { return inner_.AppendFile(p, b); }
    bool DeleteFile(std::u16string_view p) override { return inner_.DeleteFile(p); }
    bool FileExists(std::u16string_view p) override { return inner_.FileExists(p); }
    bool DirectoryExists(std::u16string_view p) override { return inner_.DirectoryExists(p); }
    bool CreateDirectory(std::u16string_view p) override { return inner_.CreateDirectory(p); }
    std::vector<std::u16string> ListDirectories(std::u16string_view f) override {
        return inner_.ListDirectories(f);
    }
    std::vector<std::u16string> ListFiles(std::u16string_view f, std::u16string_view pat) override {
        return inner_.ListFiles(f, pat);
    }
    std::unique_ptr<platform::FileReader> OpenForRead(std::u16string_view p) override {
        return inner_.OpenForRead(p);
    }

private:
    platform::Files& inner_;
};

// The failed write's half cabinet must be deleted and the installer not run.
TEST_F(SamsungDriverTest, PartlyWrittenCabinetIsDeleted) {
    WriteBundle(Bundle({{"SOED", "MSCF cabinet bytes", 0x5C}}));
    HalfWritingFiles files(*platform::Sys().files);
    platform::Services services = platform::Sys();
    services.files = &files;
    platform::Install(services);
    EXPECT_FALSE(InstallSamsungDriver());
    EXPECT_EQ(Target(), std::nullopt);
    EXPECT_TRUE(p.World().Installed().empty());
    // The phone's files go back in before the local wrapper is destroyed, so nothing keeps using
    // it.
    services.files = &p.phone.Phone().Files();
    platform::Install(services);
}

}  // namespace
