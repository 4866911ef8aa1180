#pragma once
// The phone's provisioning engine: takes a "wap-provisioningdoc" document, checks the
// whole of it, and only then applies it; a document that is malformed or names
// anything unknown is refused whole (E_INVALIDARG) with nothing changed.
//
// Understood:
//   characteristic-query type=T [recursive="true"|"false"] at the root, T one of
//     CM_Mappings, CM_Planner, CM_Networks, CM_ProxyEntries, Wi-Fi, CM_PPPEntries,
//     CM_VPNEntries, CM_NetEntries, CM_GPRSEntries
//   characteristic Wi-Fi ▸ parm Filter (0, 1, 2)
//   characteristic Wi-Fi ▸ characteristic-query ad-hoc
//   characteristic Wi-Fi ▸ characteristic ad-hoc ▸ characteristic SSID ▸ parm DestId,
//     AdHoc, Authentication, Encryption, KeyProvided, NetworkKey, KeyIndex
//   characteristic Wi-Fi ▸ characteristic ad-hoc ▸ nocharacteristic SSID
//   characteristic CM_NetEntries ▸ characteristic NAME ▸ parm DestId (also written to
//     HKLM\ControlPanel\WiFi\Ethernet\DestId unless NAME is a known adapter that is
//     not Wi-Fi); kept in HKLM\Comm\ConnMgr\NetEntries\NAME
//
// Answer: the document as sent, each query element turned into an open element
// holding the result (all values in attributes: `characteristic type=".."` and
// `parm name=".." value=".."`), on one line without white space. A network key
// sent in a document is answered masked and is kept only as a digest.
//
// GPRS entries are the connection-manager connections (SimConnMgr::kConnectionsKey)
// without Type = "PPP"; PPP entries are those with it. Each shows DestId and DeviceName.
//
// Faults: "DMProcessConfigXML" fails any document; "Wi-Fi:RemoveAdHoc:<SSID>" fails the
// removal of one network (the document is then refused whole).
#include "platform/Provisioning.h"

namespace platform::sim::net {

class PhoneNetwork;
struct XmlElement;

class ProvisioningEngine : public Provisioning {
public:
    explicit ProvisioningEngine(PhoneNetwork& network) : network_(network) {}

    HRESULT DMProcessConfigXML(std::u16string_view document, DWORD flags,
                               std::u16string* result) override;

private:
    PhoneNetwork& network_;
};

}  // namespace platform::sim::net
