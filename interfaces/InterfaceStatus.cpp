// One statistics cycle of a session interface: its traffic figures and rates from the IP
// helper's counters and its status line by kind.
#include "core/Translator.h"
#include "drivers/BluetoothPan.h"
#include "drivers/RecordText.h"
#include "interfaces/Interface.h"
#include "interfaces/StatusFormat.h"
#include "interfaces/StepWaits.h"
#include "platform/IpHelper.h"
#include "platform/Platform.h"
#include "platform/Text.h"
#include "wifi/Wifi.h"

namespace {

// Figures are stored (and shown) every fourth cycle after the sample base.
constexpr int32_t kCyclesPerSample = 4;
// A counter that went back by less than half its range wrapped; by more, it started
// again from 0 (the adapter came back), and the difference would be no traffic at all.
constexpr uint32_t kWrapWindow = 0x80000000u;

bool CountedOn(uint32_t now, uint32_t base) { return now >= base || base - now > kWrapWindow; }

}  // namespace

void TZLVNInterface::UpdateStatus(const platform::MIB_IFROW* row) {
    const platform::DWORD now = platform::GetTickCount();
    // Without a row there is nothing to measure: the figures and the sample base stay as
    // they are rather than counting the traffic from 0.
    if (row) {
        const uint32_t bytesIn = row->dwInOctets;
        const uint32_t bytesOut = row->dwOutOctets;
        TZLVNStatusValues working = StatusValues;
        bool usable = true;
        if (SampleTick != 0) {
            const platform::DWORD elapsed = TicksSince(SampleTick, now);
            // Counters that started again give no rate; the next sample starts from them.
            usable = CountedOn(bytesIn, SampleBytesIn) && CountedOn(bytesOut, SampleBytesOut);
            if (usable && elapsed > 0) {
                const double seconds = elapsed / 1000.0;
                working[0] = FormatBytes(static_cast<uint32_t>(bytesIn - SampleBytesIn) / seconds, true);
                working[1] = FormatBytes(bytesIn, false);
                working[2] = FormatBytes(static_cast<uint32_t>(bytesOut - SampleBytesOut) / seconds, true);
                working[3] = FormatBytes(bytesOut, false);
            }
            SampleCounter = (SampleCounter + 1) % kCyclesPerSample;
        }
        if (!usable) SampleCounter = 0;
        if (SampleCounter == 0) {
            SampleTick = now;
            SampleBytesIn = bytesIn;
            SampleBytesOut = bytesOut;
            if (usable) StatusValues = working;
        }
    }

    std::u16string text;
    bool haveText = true;
    switch (Type) {
        case InterfaceType::WiMAX:
            text = Translate((ReadDWordValue("HKLM\\System\\State\\Hardware\\WiMAX", 0) & 0x10) != 0
                                 ? "status.connected"
                                 : "status.waiting");
            break;
        case InterfaceType::Wifi: {
            std::string ssid;
            if (TZLVNWifi* wifi = Wifi()) {
                wifi->UseInterface(this);
                int32_t media = -1;
                ssid = wifi->GetCurrentSSID(media);
            }
            if (!ssid.empty()) {
                text = Translate("status.wifi_network");
                const size_t at = text.find(u"%s");
                if (at != std::u16string::npos) text.replace(at, 2, platform::Widen(ssid));
            } else if (Role == irSource && GetIpAddress() != 0) {
                // A network that does not tell its name is still joined once it gave the
                // source an address. (A target has its address from the session itself,
                // so only its network name says it is up.)
                text = Translate("status.connected");
            } else {
                text = Translate("status.wifi_searching");
            }
            break;
        }
        case InterfaceType::USB:
            text = Translate(GetInterfaceIndex() != 0 ? "status.connected" : "status.waiting");
            break;
        case InterfaceType::Bluetooth: {
            const int32_t count = GetBluetoothConnectionCount();
            if (count > 0)
                text = Translate("status.connected");
            else if (count == 0)
                text = Translate("status.waiting");
            else if (count == -1)
                text = Translate("status.unable_detect");
            else
                haveText = false;
            break;
        }
        default:
            haveText = false;
            break;
    }
    ReportStatus(haveText ? text : StatusText, StatusValues, row);
}
