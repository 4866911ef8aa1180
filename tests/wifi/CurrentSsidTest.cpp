// The adapter's current network name through WZC, with a WZC that answers what the test
// says (network names are chosen by whoever runs the network).
#include <gtest/gtest.h>

#include <cstring>

#include "WifiPhone.h"
#include "platform/Libraries.h"

namespace {

using platform::DWORD;

// The phone's libraries, except that "wzcsapi.dll" is this fake.
class FakeWzcLibraries : public platform::Libraries {
public:
    // The handle this fake hands out for "wzcsapi.dll"; every call made with it is answered here
    // instead of by the phone's libraries.
    static constexpr platform::HMODULE kModule = 0x7A7A;

    explicit FakeWzcLibraries(platform::Libraries& inner) : inner_(inner) {
        // Fake WZCQueryInterface: counts the call, checks that it asks the local machine for all
        // fields, records the device GUID it was given, and on rc 0 fills the flags, media state,
        // SSID length and SSID pointer from the fields below. A non-zero rc returns at once and
        // leaves the entry untouched.
        query_ = std::make_unique<platform::TypedProc<platform::WZCQueryInterfaceFn>>(
            [this](const char16_t* server, DWORD in, platform::INTF_ENTRY* entry, DWORD* out) {
                ++queries;
                EXPECT_EQ(server, nullptr);
                EXPECT_EQ(in, platform::INTF_ALL);
                device = entry->wszGuid ? std::u16string(entry->wszGuid) : u"";
                if (rc != 0) return rc;
                *out = outFlags;
                entry->ulMediaState = media;
                entry->rdSSID.dwDataLen = ssidLength;
                // The SSID points into the ssid vector, so the bytes stay valid until the case's
                // fields are changed.
                entry->rdSSID.pData = nullSsid ? nullptr : ssid.data();
                return DWORD{0};
            });
        delete_ = std::make_unique<platform::TypedProc<platform::WZCDeleteIntfObjFn>>(
            [this](platform::INTF_ENTRY* entry) {
                ++deletes;
                // Releasing clears the SSID field, so the entry holds no SSID data once it has
                // been released.
                entry->rdSSID = {};
            });
    }
    platform::HMODULE LoadLibrary(std::u16string_view name) override {
        return name == u"wzcsapi.dll" ? kModule : inner_.LoadLibrary(name);
    }
    bool FreeLibrary(platform::HMODULE module) override {
        return module == kModule ? true : inner_.FreeLibrary(module);
    }
    platform::FARPROC GetProcAddress(platform::HMODULE module, DWORD ordinal) override {
        // Lookups by ordinal never resolve in the fake module.
        return module == kModule ? nullptr : inner_.GetProcAddress(module, ordinal);
    }
    platform::FARPROC GetProcAddress(platform::HMODULE module, std::string_view name) override {
        if (module != kModule) return inner_.GetProcAddress(module, name);
        if (name == "WZCQueryInterface") return query_.get();
        // With withDelete false, WZCDeleteIntfObj is not found, so the Wi-Fi object sees only one
        // of the two entries it needs.
        if (name == "WZCDeleteIntfObj" && withDelete) return delete_.get();
        return nullptr;
    }

    // The fields from rc to withDelete shape the next answers; queries, deletes and device record
    // what the code under test did.
    DWORD rc = 0;
    DWORD outFlags = 0;
    DWORD media = 0;
    std::vector<platform::BYTE> ssid;
    DWORD ssidLength = 0;
    bool nullSsid = false;
    bool withDelete = true;
    int queries = 0;
    int deletes = 0;
    std::u16string device;

private:
    platform::Libraries& inner_;
    std::unique_ptr<platform::ProcEntry> query_;
    std::unique_ptr<platform::ProcEntry> delete_;
};

class CurrentSsidTest : public testing::Test {
protected:
    // p is declared first, so the phone's services are already installed when the fake wraps them;
    // the fake is then installed and the Wi-Fi object rebuilt so that it loads WZC through the
    // fake.
    CurrentSsidTest() : libraries(*platform::Sys().libraries) {
        platform::Services services = platform::Sys();
        services.libraries = &libraries;
        platform::Install(services);
        p.MakeWifi();
    }
    // The fake is destroyed before p, so the Wi-Fi object, which holds the fake's entries, is
    // released here while the fake still exists.
    ~CurrentSsidTest() override { p.wifi.reset(); }

    WifiPhone p;
    FakeWzcLibraries libraries;
};

std::vector<platform::BYTE> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST_F(CurrentSsidTest, NameIsReadWithinItsLengthAndCutAtTheFirstUnprintableByte) {
    const DWORD both = platform::INTF_SSID | platform::INTF_MEDIASTATE;
    const std::string thirtyTwo(32, 'A');
    struct Case {
        const char* label;
        DWORD rc, flags, media;
        std::string bytes;
        DWORD length;
        bool null;
        std::string name;
        int32_t mediaState;
    };
    // Traces: "my net" stops at the blank and gives "my"; 39 bytes of length are capped at 32; 3
    // of "abcdef" gives "abc"; a flag left unset yields "" for the name or -1 for the media state,
    // and a failed query yields both.
    const Case cases[] = {
        {"plain", 0, both, 0, "ZlvnShare", 9, false, "ZlvnShare", 0},
        {"cut at a blank", 0, both, 0, "my net", 6, false, "my", 0},
        {"not terminated: only its length", 0, both, 0, thirtyTwo + "OVERRUN", 32, false, thirtyTwo, 0},
        {"length above 32", 0, both, 0, thirtyTwo + "OVERRUN", 39, false, thirtyTwo, 0},
        {"shorter length than the bytes", 0, both, 0, "abcdef", 3, false, "abc", 0},
        {"zero byte inside", 0, both, 0, std::string("abc\0def", 7), 7, false, "abc", 0},
        {"non-ASCII byte", 0, both, 0, "caf\xe9", 4, false, "caf", 0},
        {"nil pointer", 0, both, 0, "", 5, true, "", 0},
        {"media state only", 0, platform::INTF_MEDIASTATE, 1, "ignored", 7, false, "", 1},
        {"name only", 0, platform::INTF_SSID, 0, "Net", 3, false, "Net", -1},
        {"query fails", 5, both, 0, "Net", 3, false, "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        libraries.rc = c.rc;
        libraries.outFlags = c.flags;
        libraries.media = c.media;
        libraries.ssid = Bytes(c.bytes);
        libraries.ssidLength = c.length;
        libraries.nullSsid = c.null;
        const int deletes = libraries.deletes;
        // Preset to 99, so every case shows what GetCurrentSSID writes.
        int32_t media = 99;
        EXPECT_EQ(p.wifi->GetCurrentSSID(media), c.name);
        EXPECT_EQ(media, c.mediaState);
        // Even the failed query must be followed by exactly one release.
        EXPECT_EQ(libraries.deletes, deletes + 1) << "the entry is released after every query";
    }
    // The device GUID handed to WZC is the phone's adapter name.
    EXPECT_EQ(libraries.device, platform::Widen(p.adapterName));
}

TEST_F(CurrentSsidTest, WithoutBothEntriesWzcIsNotUsed) {
    libraries.withDelete = false;
    // Rebuilt so the entry lookup happens again without WZCDeleteIntfObj; the query entry alone is
    // not enough, and it is never called.
    p.MakeWifi();
    EXPECT_FALSE(p.wifi->WzcAvailable());
    int32_t media = 99;
    EXPECT_EQ(p.wifi->GetCurrentSSID(media), "");
    EXPECT_EQ(media, -1);
    EXPECT_EQ(libraries.queries, 0);
}

TEST(CurrentSsidOnThePhoneTest, MissingLibraryAndFullLengthNames) {
    WifiPhone p;
    ASSERT_TRUE(p.wifi->WzcAvailable());
    const std::string longest(32, 'N');
    // 32 characters, the most the reader keeps, must come back whole from the phone's own WZC.
    p.Opt(OptWifiNetworkName)->SetString(longest);
    p.Opt(OptWifiNetworkEncryption)->SetBool(false);
    ASSERT_TRUE(p.adapter->PowerOn());
    ASSERT_TRUE(p.wifi->CreateAdhocNetwork());
    int32_t media = 99;
    EXPECT_EQ(p.wifi->GetCurrentSSID(media), longest);
    EXPECT_EQ(media, 0);

    // With the library failing to load, the rebuilt object reports WZC unavailable and gives the
    // same "" and -1 as a missing entry.
    p.phone.Faults().Set("LoadLibrary:wzcsapi.dll", 1);
    p.MakeWifi();
    EXPECT_FALSE(p.wifi->WzcAvailable());
    EXPECT_EQ(p.wifi->GetCurrentSSID(media), "");
    EXPECT_EQ(media, -1);
}

}  // namespace
