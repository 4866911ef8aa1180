// The provisioning engine with the documents the program sends, read back with the
// program's own marker searches; the XML reader's refusals.
#include "platform/Text.h"
#include "platform/sim/net/ProvisioningEngine.h"
#include "platform/sim/net/SimConnMgr.h"
#include "platform/sim/net/WifiNetworks.h"
#include "platform/sim/net/XmlDocument.h"
#include "tests/sim_net/NetFixture.h"

using namespace platform;
using namespace platform::sim::net;

namespace {

// DestId given to every network Create builds and to the WLAN1 net entry; the NetEntries test
// reads this same string back from the registry.
constexpr const char* kWork = "{A1182988-0D73-439E-87AD-2A5B369F808B}";

// Builds the document that adds one ad-hoc network under Wi-Fi. Only the SSID is escaped; the key
// goes in as given, so the keys used with it contain no XML-special characters.
std::string Create(const std::string& ssid, const std::string& key) {
    std::string doc = "<wap-provisioningdoc><characteristic type=\"Wi-Fi\"><characteristic type=\"ad-hoc\">"
                      "<characteristic type=\"" + EscapeXml(ssid) + "\">"
                      "<parm name=\"DestId\" value=\"" + kWork + "\"/>"
                      "<parm name=\"AdHoc\" value=\"-1\"/><parm name=\"Authentication\" value=\"0\"/>";
    // An empty key gives an open network (Encryption 1 and no key parms); any other key gives
    // Encryption 0 followed by KeyProvided 0, NetworkKey and KeyIndex 1.
    doc += key.empty() ? "<parm name=\"Encryption\" value=\"1\"/>"
                       : "<parm name=\"Encryption\" value=\"0\"/><parm name=\"KeyProvided\" value=\"0\"/>"
                         "<parm name=\"NetworkKey\" value=\"" + key + "\"/><parm name=\"KeyIndex\" value=\"1\"/>";
    return doc + "</characteristic></characteristic></characteristic></wap-provisioningdoc>";
}

// The name search of the ad-hoc network list, as the program does it.
std::vector<std::string> AdhocNames(const std::string& answer) {
    std::vector<std::string> names;
    // Everything up to the recursive query's closing bracket is skipped, so the outer Wi-Fi and
    // ad-hoc characteristics are not taken as names; without that marker the list is empty.
    auto at = answer.find("recursive=\"true\">");
    if (at == std::string::npos) return names;
    // 17 is the length of recursive="true">: nine letters, the equals sign, two quotes, the four
    // letters of true and the closing bracket.
    std::string rest = answer.substr(at + 17);
    const std::string open = "<characteristic type=\"";
    // Each pass cuts the text just past the opening it found, so the next search starts after it
    // and the loop ends when no opening is left.
    for (auto p = rest.find(open); p != std::string::npos; p = rest.find(open)) {
        rest = rest.substr(p + open.size());
        auto end = rest.find("\">");
        if (end == std::string::npos) break;
        // Names are taken raw up to the next quote and bracket, with no unescaping, so an escaped
        // SSID comes back as &quot; text.
        names.push_back(rest.substr(0, end));
    }
    return names;
}

// Returns depth elements each nested in the last, e.g. depth 2 gives <a><a></a></a>; the too-deep
// refusal case uses depth 40.
std::string Nested(int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "<a>";
    for (int i = 0; i < depth; ++i) s += "</a>";
    return s;
}

class ProvisioningTest : public NetFixture {
protected:
    // Bound to the fixture's network, so the documents act on the same world the tests then read
    // through the registry.
    ProvisioningEngine engine{net};

    // Sends doc as UTF-16 with CFGFLAG_PROCESS and returns the engine's result; when an answer is
    // asked for it is narrowed back to 8-bit text whether or not the call succeeded.
    HRESULT Send(const std::string& doc, std::string* answer = nullptr) {
        std::u16string out;
        HRESULT hr = engine.DMProcessConfigXML(Widen(doc), CFGFLAG_PROCESS, &out);
        if (answer) *answer = Narrow(out);
        return hr;
    }

    // Queries the ad-hoc list recursively and returns its names in answer order; a failed query is
    // recorded as a test failure and its answer is parsed anyway.
    std::vector<std::string> List() {
        std::string answer;
        EXPECT_EQ(Send("<wap-provisioningdoc><characteristic type=\"Wi-Fi\"><characteristic-query "
                       "type=\"ad-hoc\" recursive=\"true\"/></characteristic></wap-provisioningdoc>",
                       &answer),
                  S_OK);
        return AdhocNames(answer);
    }
};

TEST_F(ProvisioningTest, AdhocNetworksAreCreatedListedAndRemoved) {
    // The fixture starts with no ad-hoc networks.
    EXPECT_TRUE(List().empty());
    // First an open network with a space in its name, then a keyed one whose quote has to be
    // escaped in the document.
    ASSERT_EQ(Send(Create("Zelva Net", "")), S_OK);
    ASSERT_EQ(Send(Create("Quote\"Net", "A1B2C3D4E5")), S_OK);
    // Names come back in creation order, the second still escaped because AdhocNames does not
    // unescape.
    EXPECT_EQ(List(), (std::vector<std::string>{"Zelva Net", "Quote&quot;Net"}));
    // The stored network has the plain quote and is the current one, being the last created.
    EXPECT_EQ(WifiNetworks(phone.Registry()).Current()->ssid, "Quote\"Net");

    // A nocharacteristic inside ad-hoc removes the network of that name.
    ASSERT_EQ(Send("<wap-provisioningdoc><characteristic type=\"Wi-Fi\"><characteristic type=\"ad-hoc\">"
                   "<nocharacteristic type=\"Zelva Net\"/></characteristic></characteristic></wap-provisioningdoc>"),
              S_OK);
    EXPECT_EQ(List(), (std::vector<std::string>{"Quote&quot;Net"}));
    // The fault makes removing this one network fail, so the removal below must report failure and
    // leave it listed.
    phone.Faults().Set("Wi-Fi:RemoveAdHoc:Quote\"Net", 1);
    EXPECT_NE(Send("<wap-provisioningdoc><characteristic type=\"Wi-Fi\"><characteristic type=\"ad-hoc\">"
                   "<nocharacteristic type=\"Quote&quot;Net\"/></characteristic></characteristic></wap-provisioningdoc>"),
              S_OK);
    EXPECT_EQ(List().size(), 1u);
}

TEST_F(ProvisioningTest, NetworkKeyIsNeitherStoredNorAnswered) {
    std::string answer;
    ASSERT_EQ(Send(Create("Keyed", "s3cr3"), &answer), S_OK);
    // The key must not be echoed in the answer.
    EXPECT_EQ(answer.find("s3cr3"), std::string::npos);
    std::string path = "Comm\\WiFi\\AdHoc\\Keyed";
    // Each stored value is searched both as 8-bit bytes and as UTF-16 text, so the key is caught
    // in either encoding.
    for (const auto& name : reg.ValueNames(path)) {
        auto raw = reg.ReadBinary(path, name);
        std::string bytes(raw->begin(), raw->end());
        EXPECT_EQ(bytes.find("s3cr3"), std::string::npos) << name;
        // bytes.size() / 2 drops any odd last byte; a 10-byte value is read as 5 UTF-16 units.
        EXPECT_EQ(Narrow(std::u16string(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2))
                      .find("s3cr3"),
                  std::string::npos)
            << name;
    }
    // Only a digest of the key is kept, equal to WifiNetworks::KeyDigest of the same text.
    EXPECT_EQ(WifiNetworks(phone.Registry()).Find("Keyed")->keyDigest, WifiNetworks::KeyDigest("s3cr3"));
}

TEST_F(ProvisioningTest, FilterIsKeptAndReadWithTheProgramsMarker) {
    // The program finds the filter by this exact text, then reads the single character after it.
    const std::string marker = "<parm name=\"Filter\" value=\"";
    // Each value is written and read back before the next, so an answer still showing the previous
    // value would fail.
    for (const char* value : {"0", "1", "2"}) {
        SCOPED_TRACE(value);
        ASSERT_EQ(Send(std::string("<wap-provisioningdoc><characteristic type=\"Wi-Fi\"><parm name=\"Filter\" value=\"") +
                       value + "\"/></characteristic></wap-provisioningdoc>"),
                  S_OK);
        std::string answer;
        ASSERT_EQ(Send("<wap-provisioningdoc><characteristic-query type=\"Wi-Fi\"/></wap-provisioningdoc>", &answer), S_OK);
        auto at = answer.find(marker);
        ASSERT_NE(at, std::string::npos) << answer;
        // One character is compared, so this reading only works for single-digit values such as
        // these three.
        EXPECT_EQ(answer[at + marker.size()], value[0]);
    }
}

TEST_F(ProvisioningTest, NetEntriesDestinationIsReflectedForTheWifiAdapter) {
    // A DestId set on the WLAN1 net entry is reflected into the Wi-Fi adapter's control panel key.
    ASSERT_EQ(Send(std::string("<wap-provisioningdoc><characteristic type=\"CM_NetEntries\"><characteristic "
                               "type=\"WLAN1\"><parm name=\"DestId\" value=\"") +
                   kWork + "\"/></characteristic></characteristic></wap-provisioningdoc>"),
              S_OK);
    EXPECT_EQ(reg.ReadString("ControlPanel\\WiFi\\Ethernet", "DestId"), kWork);
}

TEST_F(ProvisioningTest, CellularQueryAnswersDeviceNamesAndTheDumpHasOnlyAttributes) {
    // A connection named Internet is seeded under the connection manager's key, with its
    // destination and connection GUIDs, before the query.
    std::string key = std::string(SimConnMgr::kConnectionsKey) + "\\Internet";
    reg.WriteString(key, "DestId", "{436EF144-B4FB-4863-A041-8F905A62C572}");
    reg.WriteString(key, "ConnectionGUID", "{ADB0B001-10B5-3F39-27C6-9742E785FCD4}");
    std::string answer;
    // The request has spaces between its two queries and is still accepted; the answers are later
    // checked for having no such text.
    ASSERT_EQ(Send("<wap-provisioningdoc>    <characteristic-query type=\"CM_GPRSEntries\" recursive=\"true\"/>"
                   "    <characteristic-query type=\"CM_PPPEntries\" recursive=\"true\"/></wap-provisioningdoc>",
                   &answer),
              S_OK);
    // The cellular query names the line's device Cellular Line.
    EXPECT_NE(answer.find("<parm name=\"DeviceName\" value=\"Cellular Line\""), std::string::npos) << answer;

    std::string dump = "<wap-provisioningdoc>";
    // Every characteristic type is queried in one document, so the answer checked below is the
    // largest dump the engine gives.
    for (const char* t : {"CM_Mappings", "CM_Planner", "CM_Networks", "CM_ProxyEntries", "Wi-Fi",
                          "CM_PPPEntries", "CM_VPNEntries", "CM_NetEntries", "CM_GPRSEntries"})
        dump += std::string("<characteristic-query type=\"") + t + "\" recursive=\"true\"/>";
    dump += "</wap-provisioningdoc>";
    ASSERT_EQ(Send(dump, &answer), S_OK);
    // Every piece between "><" is a whole tag: no text between elements.
    EXPECT_EQ(answer.front(), '<');
    EXPECT_EQ(answer.back(), '>');
    // Every '>' except the last character must be followed at once by '<'; the last character is
    // covered by the check above.
    for (size_t p = answer.find('>'); p + 1 < answer.size(); p = answer.find('>', p + 1))
        EXPECT_EQ(answer[p + 1], '<') << answer.substr(p, 40);
}

TEST_F(ProvisioningTest, RefusedDocumentsChangeNothing) {
    // Filter is set to 2 first; every refused document below sets it to 0 somewhere, so a value
    // still 2 shows the whole document was undone.
    ASSERT_EQ(Send("<wap-provisioningdoc><characteristic type=\"Wi-Fi\"><parm name=\"Filter\" value=\"2\"/>"
                   "</characteristic></wap-provisioningdoc>"),
              S_OK);
    const std::string setZero = "<characteristic type=\"Wi-Fi\"><parm name=\"Filter\" value=\"0\"/></characteristic>";
    struct Case {
        const char* what;
        std::string doc;
    };
    // Each case is a working document plus one fault: an unknown type, a value out of range,
    // broken structure, text, an entity, a prologue, a second root, a bad network or a removal of
    // a missing one.
    const Case cases[] = {
        {"unknown characteristic", "<wap-provisioningdoc>" + setZero + "<characteristic type=\"Bogus\"/></wap-provisioningdoc>"},
        {"unknown query", "<wap-provisioningdoc>" + setZero + "<characteristic-query type=\"Nope\"/></wap-provisioningdoc>"},
        {"bad value", "<wap-provisioningdoc>" + setZero + "<characteristic type=\"Wi-Fi\"><parm name=\"Filter\" value=\"7\"/></characteristic></wap-provisioningdoc>"},
        {"unclosed", "<wap-provisioningdoc>" + setZero},
        {"mismatched", "<wap-provisioningdoc>" + setZero + "</wap-provisioningdo>"},
        {"text", "<wap-provisioningdoc>" + setZero + "hello</wap-provisioningdoc>"},
        {"entity", "<wap-provisioningdoc>" + setZero + "<characteristic type=\"&nbsp;\"/></wap-provisioningdoc>"},
        {"doctype", "<!DOCTYPE x [<!ENTITY a \"b\">]><wap-provisioningdoc>" + setZero + "</wap-provisioningdoc>"},
        {"declaration", "<?xml version=\"1.0\"?><wap-provisioningdoc>" + setZero + "</wap-provisioningdoc>"},
        {"two roots", "<wap-provisioningdoc>" + setZero + "</wap-provisioningdoc><wap-provisioningdoc/>"},
        {"duplicate attribute", "<wap-provisioningdoc>" + setZero + "<characteristic type=\"Wi-Fi\" type=\"Wi-Fi\"/></wap-provisioningdoc>"},
        {"other root", "<provisioningdoc>" + setZero + "</provisioningdoc>"},
        {"WEP without key", "<wap-provisioningdoc>" + setZero + "<characteristic type=\"Wi-Fi\"><characteristic type=\"ad-hoc\"><characteristic type=\"N\"><parm name=\"Encryption\" value=\"0\"/></characteristic></characteristic></characteristic></wap-provisioningdoc>"},
        {"bad key length", "<wap-provisioningdoc>" + setZero + "<characteristic type=\"Wi-Fi\"><characteristic type=\"ad-hoc\"><characteristic type=\"N\"><parm name=\"Encryption\" value=\"0\"/><parm name=\"NetworkKey\" value=\"123\"/></characteristic></characteristic></characteristic></wap-provisioningdoc>"},
        {"path in a name", "<wap-provisioningdoc>" + setZero + "<characteristic type=\"Wi-Fi\"><characteristic type=\"ad-hoc\"><characteristic type=\"..\\..\\Evil\"><parm name=\"Encryption\" value=\"1\"/></characteristic></characteristic></characteristic></wap-provisioningdoc>"},
        {"removing an unknown network", "<wap-provisioningdoc>" + setZero + "<characteristic type=\"Wi-Fi\"><characteristic type=\"ad-hoc\"><nocharacteristic type=\"Ghost\"/></characteristic></characteristic></wap-provisioningdoc>"},
        {"too deep", "<wap-provisioningdoc>" + setZero + Nested(40) + "</wap-provisioningdoc>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string answer = "untouched";
        EXPECT_NE(Send(c.doc, &answer), S_OK);
        // The filter is read back from the registry after each case, so a half-applied document
        // shows as 0.
        EXPECT_EQ(WifiNetworks(phone.Registry()).Filter(), 2u);
    }
    // No case, including the ones that define a network N or a path-like name, left an ad-hoc
    // network behind.
    EXPECT_TRUE(List().empty());
}

TEST_F(ProvisioningTest, MangledDocumentsNeverCrashAndAnswersAreWellFormed) {
    // Three valid seeds: an add with a key, two recursive queries, and a net entry update.
    const std::string seeds[] = {
        Create("Zelva", "A1B2C3D4E5"),
        "<wap-provisioningdoc><characteristic-query type=\"Wi-Fi\" recursive=\"true\"/>"
        "<characteristic-query type=\"CM_GPRSEntries\" recursive=\"true\"/></wap-provisioningdoc>",
        std::string("<wap-provisioningdoc><characteristic type=\"CM_NetEntries\"><characteristic type=\"WLAN1\">"
                    "<parm name=\"DestId\" value=\"") + kWork + "\"/></characteristic></characteristic></wap-provisioningdoc>",
    };
    // Inserted characters are XML punctuation and pieces of names the engine knows, so mutations
    // tend to hit meaningful tokens.
    const std::string alphabet = "<>/=\"'& ;#x-Wi-Fiad-hoc\\";
    // Fixed seed, so the xorshift below produces the same 1500 documents on every run.
    uint32_t random = 12345;
    // 32-bit xorshift with shifts 13, 17 and 5; from a nonzero seed its state never becomes zero.
    auto next = [&] {
        random ^= random << 13;
        random ^= random >> 17;
        random ^= random << 5;
        return random;
    };
    int accepted = 0;
    for (int i = 0; i < 1500; ++i) {
        // The three seeds are used in turn.
        std::string doc = seeds[i % 3];
        // One to three edits per document: erase up to 7 characters, insert one alphabet
        // character, or copy up to 11 characters from elsewhere in the document to the position.
        for (int edits = 1 + next() % 3; edits > 0; --edits) {
            // The position ranges from 0 to size inclusive, so inserts can also append at the end.
            size_t at = next() % (doc.size() + 1);
            switch (next() % 3) {
                case 0: doc.erase(at, next() % 8); break;
                case 1: doc.insert(at, 1, alphabet[next() % alphabet.size()]); break;
                default: doc.insert(at, doc.substr(next() % doc.size(), next() % 12)); break;
            }
        }
        std::string answer;
        // Refusal is allowed; only accepted documents have their answers checked.
        if (Send(doc, &answer) != S_OK) continue;
        ++accepted;
        std::string error;
        // Every answer to an accepted document must parse with the program's XML reader.
        EXPECT_TRUE(ParseXml(answer, &error).has_value()) << doc << "\n" << error;
    }
    // At least one mutated document must still be accepted, so the answer check has run.
    EXPECT_GT(accepted, 0);
}

TEST(XmlDocumentTest, EscapesRoundTrip) {
    std::string error;
    // Both quote styles, the five named entities and both character reference forms; &#65; is A
    // and &#x42; is B.
    auto doc = ParseXml("<a x='1 &amp; &lt;2&gt;' y=\"&quot;&apos;&#65;&#x42;\"><b/><!-- note --></a>", &error);
    ASSERT_TRUE(doc.has_value()) << error;
    EXPECT_EQ(*doc->Attribute("x"), "1 & <2>");
    EXPECT_EQ(*doc->Attribute("y"), "\"'AB");
    // The comment is not kept as a child, leaving only <b/>.
    ASSERT_EQ(doc->children.size(), 1u);
    // Writing and reparsing must give the same values, so WriteXml escapes whatever ParseXml
    // decoded.
    auto again = ParseXml(WriteXml(*doc), &error);
    ASSERT_TRUE(again.has_value()) << error;
    EXPECT_EQ(*again->Attribute("x"), "1 & <2>");
    EXPECT_EQ(*again->Attribute("y"), "\"'AB");
}

}  // namespace
