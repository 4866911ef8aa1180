// Ad-hoc networks through the phone's provisioning engine: what the phone's Wi-Fi serves
// afterwards, who may join, and what removal leaves behind.
#include <gtest/gtest.h>

#include "WifiPhone.h"
#include "platform/sim/net/WifiNetworks.h"

namespace {

using platform::sim::net::ClientState;
using platform::sim::net::WifiNetworks;

// One parameterised case: the phone profile the WifiPhone is built with, and whether the network
// is created with encryption and a key.
struct NetworkCase {
    const char* profile;
    bool keyed;
};

// Builds the gtest case name, which may hold only letters, digits and underscores, so each '-'
// becomes '_'; for example {"samsung-i9", true} gives "samsung_i9_keyed".
std::string CaseName(const testing::TestParamInfo<NetworkCase>& info) {
    std::string name = info.param.profile;
    for (char& c : name)
        if (c == '-') c = '_';
    return name + (info.param.keyed ? "_keyed" : "_open");
}

class AdhocNetworkTest : public testing::TestWithParam<NetworkCase> {
protected:
    // GetParam() is already usable in the fixture's constructor, so every instance gets a fresh
    // phone of its case's profile.
    AdhocNetworkTest() : p(GetParam().profile) {}

    // The digest the phone keeps of the key a client was configured with.
    std::string JoinedDigest(const std::string& client, const std::string& key) {
        // Joins the client with the given key through the phone's network, then looks the client
        // up by name among the joined clients to read the digest the phone stored; a failed join
        // is reported but the lookup still runs.
        ClientState state;
        state.name = client;
        state.key = key;
        std::string error;
        EXPECT_TRUE(p.Network().JoinClient(state, &error)) << error;
        for (const ClientState& c : p.Network().Clients())
            if (c.name == client) return c.keyDigest;
        // A client missing from the list yields "?", which compares unequal to any stored digest
        // that differs from it.
        return "?";
    }
    // The phone admits a Wi-Fi client to an ad-hoc network without a key, or with the
    // key whose digest the network keeps.
    bool Admitted(const std::string& client, const std::string& key) {
        // The network the phone's registry says it serves now; when nothing is served, no client
        // is admitted.
        auto served = WifiNetworks(p.phone.Registry()).Current();
        if (!served) return false;
        // Any encryption value other than 0, or a network with no kept digest, is treated as open,
        // so every client is admitted.
        if (served->encryption != 0 || served->keyDigest.empty()) return true;
        // Otherwise only a client whose key gives the network's own digest is admitted.
        return JoinedDigest(client, key) == served->keyDigest;
    }

    WifiPhone p;
};

TEST_P(AdhocNetworkTest, CreatedNetworkIsServedAndRemovingItRestoresTheProvisioningState) {
    const std::string phrase = "our shared flat";
    // The key comes from the phone's own phrase conversion, so the keyed case serves exactly the
    // key that the phrase stands for.
    const std::string key = p.wifi->PhraseToKey(phrase);
    p.Opt(OptWifiNetworkName)->SetString("ZlvnShare");
    p.Opt(OptWifiNetworkEncryption)->SetBool(GetParam().keyed);
    p.Opt(OptWifiNetworkPhrase)->SetString(phrase);
    p.Opt(OptWifiNetworkKey)->SetString(GetParam().keyed ? key : "");
    // The radio is powered before the baseline is taken, so the list and snapshot below already
    // include whatever powering on changes.
    ASSERT_TRUE(p.adapter->PowerOn());
    // The list before creation must be a real list, because removal is later expected to restore
    // exactly this list.
    const auto networksBefore = p.wifi->QueryAdhocNetworks();
    ASSERT_TRUE(networksBefore.has_value());
    // Taken after all options are set, so the final comparison isolates what creating and clearing
    // the network leave in the registry.
    const RegistrySnapshot before = p.Snapshot();

    ASSERT_TRUE(p.wifi->CreateAdhocNetwork());
    EXPECT_EQ(p.wifi->QueryAdhocNetworks(), std::vector<std::string>{"ZlvnShare"});
    // Preset to 7, so the checks see GetCurrentSSID write 0 while the network is served and 1 once
    // it is cleared.
    int32_t media = 7;
    EXPECT_EQ(p.wifi->GetCurrentSSID(media), "ZlvnShare") << "WZC reports the served network";
    EXPECT_EQ(media, 0);
    if (GetParam().keyed) {
        EXPECT_TRUE(Admitted("laptop", key));
        // A well-formed 26-hex-digit key that differs from the network's key must be refused, as
        // must joining with no key at all.
        EXPECT_FALSE(Admitted("stranger", "0123456789ABCDEF0123456789"));
        EXPECT_FALSE(Admitted("keyless", ""));
    } else {
        EXPECT_TRUE(Admitted("laptop", ""));
    }

    // Clearing must undo the creation completely: the same list, no current SSID, no changed
    // registry value, and a success line for the removal.
    ASSERT_TRUE(p.wifi->ClearAdhocNetworks());
    EXPECT_EQ(p.wifi->QueryAdhocNetworks(), networksBefore);
    EXPECT_EQ(p.wifi->GetCurrentSSID(media), "");
    EXPECT_EQ(media, 1);
    EXPECT_EQ(ChangedValues(before, p.Snapshot()), std::vector<std::string>{});
    EXPECT_TRUE(p.Logged(u"Remove network: ZlvnShare - Success"));
    // Checked after the whole run, so no creation, join or removal line may contain the key or the
    // phrase.
    EXPECT_FALSE(p.LogHolds(key)) << "the network key never reaches the log";
    EXPECT_FALSE(p.LogHolds(phrase));
}

// Three profiles, each with an open and a keyed network, give six instances.
INSTANTIATE_TEST_SUITE_P(Phones, AdhocNetworkTest,
                         testing::Values(NetworkCase{"generic", false}, NetworkCase{"generic", true},
                                         NetworkCase{"vga", false}, NetworkCase{"vga", true},
                                         NetworkCase{"samsung-i9", false},
                                         NetworkCase{"samsung-i9", true}),
                         CaseName);

class AdhocNetworkEdgeTest : public testing::Test {
protected:
    // Sets only the name, encryption and key options; the phrase option keeps its default.
    void Name(const std::string& name, bool keyed, const std::string& key) {
        p.Opt(OptWifiNetworkName)->SetString(name);
        p.Opt(OptWifiNetworkEncryption)->SetBool(keyed);
        p.Opt(OptWifiNetworkKey)->SetString(key);
    }
    WifiPhone p;
};

TEST_F(AdhocNetworkEdgeTest, NamesWithMarkupCharactersTravelIntactBothWays) {
    // The provisioning engine takes XML documents (as the hand-written one below shows), so these
    // names test escaping both ways; "&amp;" must not be unescaped a second time.
    const std::string names[] = {"Tom & \"Jerry\"", "a<b>'c'", "&amp;"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        Name(name, false, "");
        ASSERT_TRUE(p.wifi->CreateAdhocNetwork());
        // Each creation first removes the network already present, so the list always holds just
        // the newest name.
        EXPECT_EQ(p.wifi->QueryAdhocNetworks(), std::vector<std::string>{name});
    }
    EXPECT_TRUE(p.wifi->RemoveAdhocNetworks());
    EXPECT_EQ(p.wifi->QueryAdhocNetworks(), std::vector<std::string>{});
}

TEST_F(AdhocNetworkEdgeTest, InvalidKeySendsNothingAndTellsTheUser) {
    Name("First", false, "");
    ASSERT_TRUE(p.wifi->CreateAdhocNetwork());
    // Keys of the wrong length (0, 4, 12, 11), a 26-digit key with a non-hex 'G', and a key with a
    // Latin-1 byte above 127; the valid ones below are 5 or 13 characters, or 10 or 26 hex digits.
    const char* keys[] = {"", "abcd", "abcdefghijkl", "0123456789ABCDEF012345678G", "12345678901",
                          "caf\xe9!"};
    for (const char* key : keys) {
        SCOPED_TRACE(key);
        // Cleared each round so the first and last lines belong to this attempt only.
        p.lines.clear();
        Name("Second", true, key);
        EXPECT_FALSE(p.wifi->CreateAdhocNetwork());
        // The key is refused before "First" is removed, so a bad key leaves the served network
        // untouched.
        EXPECT_EQ(p.wifi->QueryAdhocNetworks(), std::vector<std::string>{"First"})
            << "no document: the existing network stays and none is added";
        ASSERT_FALSE(p.lines.empty());
        EXPECT_NE(p.lines.front().text.find(u" - Fail"), std::u16string::npos);
        EXPECT_EQ(p.lines.back().kind, lkError) << "an error line of detail 0 reaches the user";
        EXPECT_EQ(p.lines.back().text, Translate("errors.wifi_network_key"));
        // Only non-empty keys are searched for in the log.
        if (*key) {
            EXPECT_FALSE(p.LogHolds(key));
        }
    }
    const char* valid[] = {"abcde", "abcdefghijklm", "0123456789", "0123456789abcdefABCDEF0123"};
    for (const char* key : valid) {
        SCOPED_TRACE(key);
        // Each valid key replaces the network created before it, so the "First" check above is
        // unaffected.
        Name("Keyed", true, key);
        EXPECT_TRUE(p.wifi->CreateAdhocNetwork());
    }
}

TEST_F(AdhocNetworkEdgeTest, FirstRefusedRemovalStopsTheRestButTheNetworkIsStillCreated) {
    for (const char* name : {"Older", "Newer"}) {
        Name(name, false, "");
        ASSERT_TRUE(p.wifi->CreateAdhocNetwork());
    }
    // Creation removes "Newer"'s predecessor first, so set both up again by hand.
    ASSERT_TRUE(ProcessConfigXML(
        u"<wap-provisioningdoc><characteristic type=\"Wi-Fi\"><characteristic type=\"ad-hoc\">"
        u"<characteristic type=\"Older\"><parm name=\"Encryption\" value=\"1\"/></characteristic>"
        u"</characteristic></characteristic></wap-provisioningdoc>",
        nullptr));
    // The hand-written document puts "Older" back beside "Newer", giving two networks for the
    // removal step to work through in this order.
    ASSERT_EQ(p.wifi->QueryAdhocNetworks(), (std::vector<std::string>{"Newer", "Older"}));
    // Makes the engine refuse the removal of "Newer" once.
    p.phone.Faults().Set("Wi-Fi:RemoveAdHoc:Newer", 1);
    Name("Fresh", false, "");
    p.lines.clear();

    // Creation reports failure because a removal failed, yet "Fresh" is still added after the two
    // survivors.
    EXPECT_FALSE(p.wifi->CreateAdhocNetwork());
    EXPECT_TRUE(p.Logged(u"Remove network: Newer - Fail"));
    EXPECT_FALSE(p.Logged(u"Remove network: Older - Success")) << "not tried after a failure";
    EXPECT_EQ(p.wifi->QueryAdhocNetworks(), (std::vector<std::string>{"Newer", "Older", "Fresh"}));
}

TEST_F(AdhocNetworkEdgeTest, RefusedQueryIsNoListAndNoRemoval) {
    // The fault makes the engine's document call fail, which the query reports as no list rather
    // than an empty one.
    p.phone.Faults().Set("DMProcessConfigXML", 1);
    EXPECT_EQ(p.wifi->QueryAdhocNetworks(), std::nullopt);
    // Set again so that the query inside RemoveAdhocNetworks fails too; the next call finds
    // nothing to remove and succeeds.
    p.phone.Faults().Set("DMProcessConfigXML", 1);
    EXPECT_FALSE(p.wifi->RemoveAdhocNetworks());
    EXPECT_TRUE(p.wifi->RemoveAdhocNetworks()) << "nothing to remove is success";
}

}  // namespace
