/*
 * Decides whether a Samsung i9xx phone needs its Wi-Fi driver updated, and installs the driver
 * from a cabinet packed inside the program's bundle file. CheckSamsungDriver looks for the model
 * in the OEM string and compares the release version in the registry against a minimum.
 * InstallSamsungDriver extracts the cabinet through ExtractBundledFile and then runs the system
 * installer on it. The bundle is read through BundleReader, which checks every read and every
 * length against what is left of the file.
 */
#include "wifi/SamsungDriver.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/Logger.h"
#include "core/RegistryHelpers.h"
#include "drivers/ProvisioningXml.h"
#include "platform/Files.h"
#include "platform/Platform.h"
#include "platform/Shell.h"

namespace {

constexpr std::string_view kBundleMagic = "ZLVNBIN10";
constexpr char16_t kBundleFile[] = u"Zelvanet.bin";
constexpr char16_t kCabinetPath[] = u"\\Windows\\ZLVN-SOED.CAB";
constexpr char16_t kInstallerPath[] = u"\\Windows\\WCELoad.exe";
constexpr std::string_view kCabinetItem = "SOED";
constexpr const char* kReleasePath = "HKLM\\Software\\Samsung\\WiFi\\ReleaseVersion";
constexpr std::array<uint64_t, 3> kRequiredRelease = {0, 3, 15};

void Log(const std::u16string& text) {
    if (TZLVNLogger* logger = Logger()) logger->Write(text, u"DriverCheck", lkInformation, 0);
}

std::u16string ProgramFilePath(std::u16string_view name) {
    // A name starting with a backslash is taken as a full path; any other name is joined to the
    // program folder with exactly one separator.
    if (!name.empty() && name[0] == u'\\') return std::u16string(name);
    std::u16string folder = platform::Sys().files->ProgramFolder();
    if (!folder.empty() && folder.back() != u'\\') folder += u'\\';
    return folder + std::u16string(name);
}

// The leading decimal digits of a trimmed part; saturates instead of overflowing.
uint64_t LeadingNumber(std::string_view part) {
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    uint64_t value = 0;
    for (char c : part) {
        if (c < '0' || c > '9') break;
        // Once value exceeds (UINT64_MAX - 9) / 10 it is pinned at UINT64_MAX. For example, "12a"
        // gives 12, and "" or "x" gives 0.
        value = value > (UINT64_MAX - 9) / 10 ? UINT64_MAX : value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value;
}

// Reads the bundle strictly front to back; every read must be complete and inside it.
class BundleReader {
public:
    explicit BundleReader(platform::FileReader& file) : file_(file), size_(file.Size()) {}

    bool Read(void* buffer, uint64_t count) {
        // pos_ never passes size_, so the remainder cannot underflow, and comparing count against
        // it avoids overflowing pos_ + count.
        if (count > size_ - pos_) return false;
        if (file_.ReadAt(pos_, buffer, static_cast<size_t>(count)) != count) return false;
        pos_ += count;
        return true;
    }
    bool Skip(uint64_t count) {
        if (count > size_ - pos_) return false;
        pos_ += count;
        return true;
    }
    // A little-endian 32-bit word whose bytes are XORed with `key`.
    bool ReadWord(uint8_t key, int32_t* value) {
        uint8_t bytes[4];
        if (!Read(bytes, 4)) return false;
        // Bytes are combined from last to first, so the first byte is least significant: 01 00 00
        // 00 with key 0 gives 1.
        uint32_t word = 0;
        for (int i = 3; i >= 0; --i) word = word << 8 | static_cast<uint8_t>(bytes[i] ^ key);
        *value = static_cast<int32_t>(word);
        return true;
    }
    // A length that must fit in what is left of the bundle.
    bool ReadLength(uint8_t key, uint64_t* length) {
        int32_t value = 0;
        // Negative words are refused before the unsigned comparison, so a negative length cannot
        // turn into a huge one.
        if (!ReadWord(key, &value) || value < 0 || static_cast<uint64_t>(value) > size_ - pos_) return false;
        *length = static_cast<uint64_t>(value);
        return true;
    }

private:
    platform::FileReader& file_;
    uint64_t size_;
    uint64_t pos_ = 0;
};

}  // namespace

bool CheckSamsungDriver() {
    std::u16string oem = GetOEMInfo();
    for (char16_t& c : oem)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    // Only OEM strings that contain H-I9 after upper-casing are checked; any other phone reports
    // that no install is needed.
    if (oem.find(u"H-I9") == std::u16string::npos) return true;
    Log(u"Samsung i9xx detected");
    // A missing value gives the empty default, which parses as 0.0.0 and so asks for an install.
    const std::string release = RegReadString(kReleasePath, "");
    Log(u"ReleaseVersion: " + std::u16string(release.begin(), release.end()));

    std::array<uint64_t, 3> installed{};
    size_t start = 0;
    // Splits on dots into at most three parts: missing parts stay 0 and a fourth part is ignored.
    // For example, "0.3.9" gives {0, 3, 9}.
    for (size_t part = 0; part < installed.size() && start <= release.size(); ++part) {
        size_t end = release.find('.', start);
        if (end == std::string::npos) end = release.size();
        installed[part] = LeadingNumber(std::string_view(release).substr(start, end - start));
        start = end + 1;
    }
    if (installed < kRequiredRelease) {
        Log(u"Version check: install driver");
        return false;
    }
    Log(u"Version check: OK");
    return true;
}

bool InstallSamsungDriver() {
    if (!ExtractBundledFile(kCabinetItem, kCabinetPath)) {
        Log(u"Driver cabinet - Fail");
        return false;
    }
    // The installer runs only on an installed platform that has a shell; the result is whether
    // RunProcess reported success.
    platform::Shell* shell = platform::IsInstalled() ? platform::Sys().shell : nullptr;
    platform::DWORD exitCode = 0;
    const bool ran = shell && shell->RunProcess(kInstallerPath, kCabinetPath, &exitCode);
    Log(ran ? u"Driver installer - Success" : u"Driver installer - Fail");
    return ran;
}

bool ExtractBundledFile(std::string_view name, const std::u16string& target) {
    if (!platform::IsInstalled() || !platform::Sys().files) return false;
    platform::Files& files = *platform::Sys().files;
    std::unique_ptr<platform::FileReader> file = files.OpenForRead(ProgramFilePath(kBundleFile));
    if (!file) return false;
    BundleReader bundle(*file);
    // Layout: the magic text, then an item count with key 0, then for each item a 4-byte word
    // whose first byte is that item's key, followed by a name length, the name, a data length and
    // the data. The lengths and the bytes are XORed with the item's key.
    char magic[kBundleMagic.size()];
    if (!bundle.Read(magic, sizeof magic) || std::string_view(magic, sizeof magic) != kBundleMagic)
        return false;
    int32_t count = 0;
    if (!bundle.ReadWord(0, &count) || count < 0) return false;
    for (int32_t item = 0; item < count; ++item) {
        uint8_t keyWord[4];
        if (!bundle.Read(keyWord, sizeof keyWord)) return false;
        const uint8_t key = keyWord[0];
        uint64_t nameLength = 0;
        if (!bundle.ReadLength(key, &nameLength)) return false;
        std::string itemName(static_cast<size_t>(nameLength), '\0');
        if (!bundle.Read(itemName.data(), nameLength)) return false;
        for (char& c : itemName) c = static_cast<char>(c ^ key);
        uint64_t dataLength = 0;
        if (!bundle.ReadLength(key, &dataLength)) return false;
        // Items with other names are skipped by their length without being read; the first item
        // with the wanted name is used.
        if (itemName != name) {
            if (!bundle.Skip(dataLength)) return false;
            continue;
        }
        std::string data(static_cast<size_t>(dataLength), '\0');
        if (!bundle.Read(data.data(), dataLength)) return false;
        for (char& c : data) c = static_cast<char>(c ^ key);
        if (files.WriteFile(target, data)) return true;
        // A failed write deletes whatever reached the target.
        files.DeleteFile(target);
        return false;
    }
    // Reached when no item has the name.
    return false;
}
