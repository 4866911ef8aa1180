#pragma once
// The live NAT mapping view: every TCP and UDP mapping of the phone's address
// translator with its local and remote end, protocol and direction, filtered by protocol
// and by whether the phone itself owns the connection, refreshed on request or every
// 2.5 seconds. Each refresh is one walk of the driver's table that opens "NAT0:" and
// closes it at once: the device admits one handle, and a view that kept it would make
// switching translation off at a stop fail. Rows that did not change are left alone.
// GUI thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Types.h"
#include "ui/ViewParts.h"

namespace kit {
class Form;
class ListView;
class MenuItem;
class Panel;
class Timer;
}  // namespace kit

// "ICMP", "TCP", … for the IP protocol numbers the view names; "?" for any other.
std::u16string ProtocolName(uint8_t protocol);
// The address bytes as stored (network order), dotted, ":" and the port read from
// network byte order: C0 A8 03 02 / 00 50 → "192.168.3.2:80".
std::u16string EndpointText(uint32_t address, uint16_t port);

class TStatisticsMappingsForm {
public:
    static constexpr int kRefreshIntervalMs = 2500;

    TStatisticsMappingsForm();
    ~TStatisticsMappingsForm();
    TStatisticsMappingsForm(const TStatisticsMappingsForm&) = delete;
    TStatisticsMappingsForm& operator=(const TStatisticsMappingsForm&) = delete;

    void RefreshNATMappings();
    void ShowModal();

    kit::Form& Form() { return *form_; }
    kit::MenuItem* miAction = nullptr;
    kit::MenuItem* miRefresh = nullptr;
    kit::MenuItem* miAutoRefresh = nullptr;
    kit::MenuItem* miShow = nullptr;
    kit::MenuItem* miTCP = nullptr;
    kit::MenuItem* miUDP = nullptr;
    kit::MenuItem* miDevice = nullptr;
    kit::MenuItem* miClose = nullptr;
    kit::Timer* RefreshTimer = nullptr;
    kit::Panel* pnlContainer = nullptr;
    kit::Panel* ImgTop = nullptr;
    kit::Panel* ImgBottom = nullptr;
    kit::ListView* lvMappings = nullptr;

private:
    std::unique_ptr<kit::Form> form_;
    std::u16string inboundText_;
    std::u16string outboundText_;
    std::vector<TListRow> shown_;
};

// Builds the NAT mapping view, shows it modally, brings `owner` back to the front and
// frees it.
void ShowNATMappings(platform::HWND owner);
