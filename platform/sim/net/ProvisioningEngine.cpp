/*
 * Applies a wap-provisioningdoc to the simulated phone in two phases. Planner walks the whole XML
 * tree, checks every element, builds an echo of the document as the answer, and queues one Action
 * per change. DMProcessConfigXML runs the queued actions only after the entire document has
 * planned without a refusal, so a rejected document changes nothing. Queries answer from the
 * registry, the adapter list and the Wi-Fi network store. Everything after parsing runs under the
 * network's lock.
 */
#include "platform/sim/net/ProvisioningEngine.h"

#include <functional>
#include <set>

#include "platform/Text.h"
#include "platform/sim/Faults.h"
#include "platform/sim/net/PhoneNetwork.h"
#include "platform/sim/net/RegistryAccess.h"
#include "platform/sim/net/SimConnMgr.h"
#include "platform/sim/net/WifiNetworks.h"
#include "platform/sim/net/XmlDocument.h"

namespace platform::sim::net {
namespace {

constexpr const char* kNetEntriesKey = "Comm\\ConnMgr\\NetEntries";
constexpr const char* kWifiDestKey = "ControlPanel\\WiFi\\Ethernet";
constexpr const char* kPlannerKey = "Comm\\ConnMgr\\Planner\\Settings";
constexpr const char* kInternetGuid = "{436EF144-B4FB-4863-A041-8F905A62C572}";
constexpr const char* kWorkGuid = "{A1182988-0D73-439E-87AD-2A5B369F808B}";
// Types accepted by a top-level characteristic-query. Inside Wi-Fi, only "ad-hoc" is accepted.
const std::set<std::string> kQueryTypes = {
    "CM_Mappings", "CM_Planner",    "CM_Networks",   "CM_ProxyEntries", "Wi-Fi",
    "CM_PPPEntries", "CM_VPNEntries", "CM_NetEntries", "CM_GPRSEntries"};

using Action = std::function<bool()>;

class Planner {
public:
    // reg_ and wifi_ are both built on the network's registry service, so queries and actions see
    // the same registry.
    explicit Planner(PhoneNetwork& network) : network_(network), reg_(network.RegistryService()),
                                              wifi_(network.RegistryService()) {}

    // The first refusal stops the walk and leaves reason_ set. Actions queued before it are never
    // run, because the caller drops them.
    bool Document(const XmlElement& root, XmlElement* answer) {
        if (root.name != "wap-provisioningdoc") return Refuse("the root is not wap-provisioningdoc");
        answer->name = root.name;
        answer->attributes = root.attributes;
        for (const auto& child : root.children) {
            XmlElement& out = answer->Add(child.name);
            out.attributes = child.attributes;
            if (child.name == "characteristic-query") {
                if (!Query(child, &out, true)) return false;
            } else if (child.name == "characteristic") {
                const std::string* type = child.Attribute("type");
                if (!type) return Refuse("characteristic without type");
                if (*type == "Wi-Fi") {
                    if (!Wifi(child, &out)) return false;
                } else if (*type == "CM_NetEntries") {
                    if (!NetEntries(child, &out)) return false;
                } else {
                    return Refuse("unknown characteristic " + *type);
                }
            } else {
                return Refuse("unexpected element " + child.name);
            }
        }
        return true;
    }

    // The caller runs these in queue order once Document has succeeded.
    std::vector<Action>& Actions() { return actions_; }
    const std::string& Reason() const { return reason_; }

private:
    bool Refuse(const std::string& why) {
        reason_ = why;
        return false;
    }

    static bool OnlyAttributes(const XmlElement& e, std::initializer_list<const char*> allowed) {
        for (const auto& [key, value] : e.attributes) {
            bool known = false;
            for (const char* a : allowed) known = known || key == a;
            if (!known) return false;
        }
        return true;
    }

    // atRoot selects the top-level query set. A nested query, which comes from inside Wi-Fi, may
    // only ask for "ad-hoc". An absent recursive attribute means shallow.
    bool Query(const XmlElement& q, XmlElement* out, bool atRoot) {
        const std::string* type = q.Attribute("type");
        const std::string* recursive = q.Attribute("recursive");
        if (!type || !OnlyAttributes(q, {"type", "recursive"}) || !q.children.empty())
            return Refuse("malformed characteristic-query");
        if (recursive && *recursive != "true" && *recursive != "false")
            return Refuse("recursive must be true or false");
        bool deep = recursive && *recursive == "true";
        if (!atRoot) {
            if (*type != "ad-hoc") return Refuse("unknown query " + *type);
            AdhocList(out, deep);
            return true;
        }
        if (!kQueryTypes.count(*type)) return Refuse("unknown query " + *type);
        if (*type == "Wi-Fi") {
            // The Wi-Fi answer always carries Filter and an ad-hoc element. The networks are
            // listed only for a recursive query.
            Parm(out, "Filter", std::to_string(wifi_.Filter()));
            XmlElement& adhoc = out->Add("characteristic").Set("type", "ad-hoc");
            if (deep) AdhocList(&adhoc, true);
        } else if (*type == "CM_GPRSEntries" || *type == "CM_PPPEntries") {
            Connections(out, *type == "CM_PPPEntries", deep);
        } else if (*type == "CM_NetEntries") {
            for (const auto& adapter : network_.Adapters()) {
                if (adapter.spec.kind == AdapterKind::Cellular) continue;
                XmlElement& c = out->Add("characteristic").Set("type", adapter.spec.name);
                if (deep) Parm(&c, "DestId", NetDestId(adapter.spec.name, adapter.spec.kind));
            }
        } else if (*type == "CM_Networks") {
            for (auto [name, guid] : {std::pair{"The Internet", kInternetGuid}, std::pair{"Work", kWorkGuid}}) {
                XmlElement& c = out->Add("characteristic").Set("type", name);
                if (deep) Parm(&c, "DestId", guid);
            }
        } else if (*type == "CM_Planner") {
            // A DWORD value is preferred, then the first string of a string value, then "".
            for (const auto& name : reg_.ValueNames(kPlannerKey)) {
                auto texts = reg_.ReadStrings(kPlannerKey, name);
                auto number = reg_.ReadDword(kPlannerKey, name);
                std::string value = number ? std::to_string(*number)
                                           : texts && !texts->empty() ? (*texts)[0] : std::string();
                Parm(out, name, value);
            }
        }
        return true;
    }

    static void Parm(XmlElement* parent, const std::string& name, const std::string& value) {
        parent->Add("parm").Set("name", name).Set("value", value);
    }

    // A shallow listing still carries DestId, so each network element has content. A deep listing
    // adds the five numeric settings.
    void AdhocList(XmlElement* out, bool deep) {
        for (const auto& n : wifi_.List()) {
            XmlElement& c = out->Add("characteristic").Set("type", n.ssid);
            // Parms always, so that a network is never written as an empty element.
            Parm(&c, "DestId", n.destId);
            if (!deep) continue;
            Parm(&c, "AdHoc", std::to_string(n.adHoc));
            Parm(&c, "Authentication", std::to_string(n.authentication));
            Parm(&c, "Encryption", std::to_string(n.encryption));
            Parm(&c, "KeyProvided", std::to_string(n.keyProvided));
            Parm(&c, "KeyIndex", std::to_string(n.keyIndex));
        }
    }

    void Connections(XmlElement* out, bool ppp, bool deep) {
        auto lines = network_.AdapterNames(AdapterKind::Cellular);
        std::string base = SimConnMgr::kConnectionsKey;
        // Connections are split by their Type value. Only "PPP" counts as PPP, and a missing Type
        // counts as GPRS.
        for (const auto& name : reg_.SubKeys(base)) {
            std::string key = base + "\\" + name;
            bool isPpp = reg_.ReadString(key, "Type").value_or("") == "PPP";
            if (isPpp != ppp) continue;
            XmlElement& c = out->Add("characteristic").Set("type", name);
            if (!deep) continue;
            Parm(&c, "DestId", reg_.ReadString(key, "DestId").value_or(""));
            std::string device = reg_.ReadString(key, "DeviceName").value_or("");
            // An empty or missing DeviceName is reported as the first cellular adapter, when there
            // is one.
            if (device.empty() && !lines.empty()) device = lines.front();
            Parm(&c, "DeviceName", device);
        }
    }

    // Lookup order: the entry's own DestId, then for Wi-Fi adapters the Wi-Fi DestId, then
    // kInternetGuid.
    std::string NetDestId(const std::string& name, AdapterKind kind) {
        auto stored = reg_.ReadString(std::string(kNetEntriesKey) + "\\" + name, "DestId");
        if (stored) return *stored;
        if (kind == AdapterKind::Wifi)
            if (auto dest = reg_.ReadString(kWifiDestKey, "DestId")) return *dest;
        return kInternetGuid;
    }

    // Digits with an optional leading '-', up to 11 characters, within [lo, hi]. "-1" in [-1,1]
    // gives -1, while "+1", "-", "" and "2" are refused.
    static bool ParseInt(const std::string& text, long lo, long hi, long* out) {
        if (text.empty() || text.size() > 11) return false;
        size_t i = text[0] == '-' ? 1 : 0;
        if (i == text.size()) return false;
        long value = 0;
        for (; i < text.size(); ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            value = value * 10 + (text[i] - '0');
        }
        if (text[0] == '-') value = -value;
        if (value < lo || value > hi) return false;
        *out = value;
        return true;
    }

    static bool IsValidWepKey(const std::string& key) {
        auto hex = [&] {
            for (char c : key)
                if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
            return true;
        };
        // Five or thirteen printable ASCII characters pass, as do ten or twenty-six hex digits.
        // "abcde" passes and "abcdefghij" fails.
        if (key.size() == 5 || key.size() == 13) {
            for (unsigned char c : key)
                if (c < 0x20 || c > 0x7E) return false;
            return true;
        }
        return (key.size() == 10 || key.size() == 26) && hex();
    }

    // A parm needs name and value and may also carry datatype. Any other attribute, or any child,
    // makes it invalid.
    static bool IsParm(const XmlElement& e, std::string* name, std::string* value) {
        const std::string* n = e.Attribute("name");
        const std::string* v = e.Attribute("value");
        if (e.name != "parm" || !n || !v || !e.children.empty() ||
            !OnlyAttributes(e, {"name", "value", "datatype"}))
            return false;
        *name = *n;
        *value = *v;
        return true;
    }

    bool Wifi(const XmlElement& wifi, XmlElement* out) {
        if (!OnlyAttributes(wifi, {"type"})) return Refuse("unexpected attribute");
        for (const auto& child : wifi.children) {
            if (child.name == "parm") {
                XmlElement& echo = out->Add("parm");
                echo.attributes = child.attributes;
                std::string name, value;
                long filter = 0;
                if (!IsParm(child, &name, &value) || name != "Filter" || !ParseInt(value, 0, 2, &filter))
                    return Refuse("bad Wi-Fi parm");
                // Filter must be 0, 1 or 2. The value is captured now and applied only when the
                // actions run.
                actions_.push_back([this, filter] { return wifi_.SetFilter(static_cast<DWORD>(filter)); });
            } else if (child.name == "characteristic-query") {
                XmlElement& echo = out->Add(child.name);
                echo.attributes = child.attributes;
                if (!Query(child, &echo, false)) return false;
            } else if (child.name == "characteristic" && child.Attribute("type") &&
                       *child.Attribute("type") == "ad-hoc") {
                XmlElement& echo = out->Add(child.name);
                echo.attributes = child.attributes;
                if (!Adhoc(child, &echo)) return false;
            } else {
                return Refuse("unexpected element in Wi-Fi");
            }
        }
        return true;
    }

    bool Adhoc(const XmlElement& adhoc, XmlElement* out) {
        for (const auto& child : adhoc.children) {
            const std::string* ssid = child.Attribute("type");
            if (!ssid || !OnlyAttributes(child, {"type"}) || !WifiNetworks::IsValidSsid(*ssid))
                return Refuse("bad network name");
            XmlElement& echo = out->Add(child.name);
            echo.attributes = child.attributes;
            if (child.name == "nocharacteristic") {
                if (!child.children.empty()) return Refuse("nocharacteristic with content");
                // planned_ lets a later nocharacteristic remove a network added earlier in the
                // same document.
                bool known = wifi_.Find(*ssid).has_value() || planned_.count(*ssid);
                if (!known) return Refuse("no such network " + *ssid);
                if (network_.FaultTable().ShouldFail("Wi-Fi:RemoveAdHoc:" + *ssid))
                    return Refuse("removal refused");
                std::string name = *ssid;
                planned_.erase(name);
                // A failed removal still counts as success, so it never turns the result into
                // E_FAIL.
                actions_.push_back([this, name] { return wifi_.Remove(name) || true; });
            } else if (child.name == "characteristic") {
                if (!Network(child, *ssid, &echo)) return false;
            } else {
                return Refuse("unexpected element in ad-hoc");
            }
        }
        return true;
    }

    bool Network(const XmlElement& e, const std::string& ssid, XmlElement* out) {
        AdhocNetwork n;
        n.ssid = ssid;
        std::set<std::string> seen;
        std::string key;
        bool haveKey = false;
        for (const auto& child : e.children) {
            std::string name, value;
            if (!IsParm(child, &name, &value)) return Refuse("bad parm in network");
            // A parm given twice is refused rather than the later one winning.
            if (!seen.insert(name).second) return Refuse("parm given twice: " + name);
            XmlElement& echo = out->Add("parm");
            echo.attributes = child.attributes;
            long number = 0;
            if (name == "DestId") {
                if (!ParseBracedGuid(value)) return Refuse("bad DestId");
                n.destId = value;
            } else if (name == "AdHoc") {
                if (!ParseInt(value, -1, 1, &number)) return Refuse("bad AdHoc");
                n.adHoc = static_cast<int>(number);
            } else if (name == "Authentication") {
                if (!ParseInt(value, 0, 1, &number)) return Refuse("bad Authentication");
                n.authentication = static_cast<DWORD>(number);
            } else if (name == "Encryption") {
                if (!ParseInt(value, 0, 1, &number)) return Refuse("bad Encryption");
                n.encryption = static_cast<DWORD>(number);
            } else if (name == "KeyProvided") {
                if (!ParseInt(value, 0, 1, &number)) return Refuse("bad KeyProvided");
                n.keyProvided = static_cast<DWORD>(number);
            } else if (name == "KeyIndex") {
                if (!ParseInt(value, 1, 4, &number)) return Refuse("bad KeyIndex");
                n.keyIndex = static_cast<DWORD>(number);
            } else if (name == "NetworkKey") {
                if (!IsValidWepKey(value)) return Refuse("bad NetworkKey");
                key = value;
                haveKey = true;
                // Never echo a secret.
                for (auto& [k, v] : echo.attributes)
                    if (k == "value") v = "********";
            } else {
                return Refuse("unknown parm " + name);
            }
        }
        // Encryption 0 needs a NetworkKey or a nonzero KeyProvided. Encryption 1 must not come
        // with a key.
        if (n.encryption == 0 && !haveKey && n.keyProvided == 0)
            return Refuse("WEP without a network key");
        if (n.encryption == 1 && haveKey) return Refuse("network key without encryption");
        // Only the key's digest is kept in the queued network.
        if (haveKey) n.keyDigest = WifiNetworks::KeyDigest(key);
        planned_.insert(ssid);
        actions_.push_back([this, n] { return wifi_.Add(n); });
        return true;
    }

    // Each entry needs exactly one child, a DestId parm holding a braced GUID. Its name must also
    // pass the SSID check.
    bool NetEntries(const XmlElement& e, XmlElement* out) {
        if (!OnlyAttributes(e, {"type"})) return Refuse("unexpected attribute");
        for (const auto& child : e.children) {
            const std::string* name = child.Attribute("type");
            if (child.name != "characteristic" || !name || !WifiNetworks::IsValidSsid(*name) ||
                child.children.size() != 1)
                return Refuse("bad CM_NetEntries entry");
            std::string parm, value;
            if (!IsParm(child.children[0], &parm, &value) || parm != "DestId" ||
                !ParseBracedGuid(value))
                return Refuse("bad CM_NetEntries DestId");
            XmlElement& echo = out->Add(child.name);
            echo.attributes = child.attributes;
            echo.Add("parm").attributes = child.children[0].attributes;
            auto adapter = network_.FindAdapter(*name);
            // A name that matches no adapter, or matches a Wi-Fi adapter, also updates the shared
            // Wi-Fi DestId.
            bool reflect = !adapter || adapter->spec.kind == AdapterKind::Wifi;
            std::string entry = *name;
            actions_.push_back([this, entry, value, reflect] {
                bool ok = reg_.WriteString(std::string(kNetEntriesKey) + "\\" + entry, "DestId", value);
                // The shared write runs even if the entry write failed, and both results feed ok.
                if (reflect) ok = reg_.WriteString(kWifiDestKey, "DestId", value) && ok;
                return ok;
            });
        }
        return true;
    }

    PhoneNetwork& network_;
    RegistryAccess reg_;
    WifiNetworks wifi_;
    std::vector<Action> actions_;
    // SSIDs that an earlier network element in this document will add.
    std::set<std::string> planned_;
    std::string reason_;
};

}  // namespace

HRESULT ProvisioningEngine::DMProcessConfigXML(std::u16string_view document, DWORD flags,
                                               std::u16string* result) {
    auto fail = [&](HRESULT hr, DWORD error) {
        network_.SetLastError(error);
        return hr;
    };
    // The fault table may fail the whole call before any checks.
    if (network_.FaultTable().ShouldFail("DMProcessConfigXML")) return fail(E_FAIL, ERROR_GEN_FAILURE);
    if (!(flags & CFGFLAG_PROCESS) || !result) return fail(E_INVALIDARG, ERROR_INVALID_PARAMETER);
    while (!document.empty() && document.back() == 0) document.remove_suffix(1);
    for (char16_t unit : document)
        if (unit > 0xFF || unit == 0) return fail(E_INVALIDARG, ERROR_INVALID_PARAMETER);
    std::string error;
    auto root = ParseXml(Narrow(document), &error);
    if (!root) return fail(E_INVALIDARG, ERROR_INVALID_PARAMETER);

    // The lock is held from planning through the actions, so the planner's reads and the actions'
    // writes see the same state.
    std::lock_guard lock(network_.Lock());
    Planner planner(network_);
    XmlElement answer;
    if (!planner.Document(*root, &answer)) return fail(E_INVALIDARG, ERROR_INVALID_PARAMETER);
    bool ok = true;
    // action() is evaluated before &&, so every action runs even after one fails. Any failure
    // gives E_FAIL, with earlier actions already applied.
    for (auto& action : planner.Actions()) ok = action() && ok;
    if (!ok) return fail(E_FAIL, ERROR_GEN_FAILURE);
    *result = Widen(WriteXml(answer));
    return S_OK;
}

}  // namespace platform::sim::net
