#pragma once
// The engine object that owns the sharing session and writes the OS's connection-sharing
// configuration: the router switches of the TCP/IP stack, the IPNAT, DNS proxy and DHCP
// allocator settings, the exposed host, the private adapter's static address, a USB
// source adapter's DHCP client settings and the public and private interface names.
//
// Every system value goes through the object's recorded writes, each configuration
// operation inside one recorder batch, so that the session's stop gives every value back
// with one rollback. Main (user-interface) thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Object.h"
#include "platform/IpHelper.h"

class TZLVNInterface;
class TZLVNProfile;

// The statistics of one session interface as the status panel shows them.
struct TZLVNTCPIPStatistics {
    // Received per second, received total, sent per second, sent total.
    std::u16string Values[4] = {u"?", u"?", u"?", u"?"};
    std::string IPAddress;
    std::string SubnetMask;
    std::string Prefix;  // "/24"
    platform::MIB_IFROW Row{};
};

enum TZLVNSessionState : uint8_t {
    ssStarting = 0,
    ssRunning = 1,
    ssShuttingDown = 2,
    ssIdle = 3,
};

// Told of every session status report: state, translated status text, profile name,
// source, source text and statistics, target, target text and statistics.
using TZLVNSessionStatusHandler = std::function<void(
    uint8_t state, const std::u16string& text, const std::string& profileName,
    TZLVNInterface* source, const std::u16string& sourceText,
    const TZLVNTCPIPStatistics& sourceStats, TZLVNInterface* target,
    const std::u16string& targetText, const TZLVNTCPIPStatistics& targetStats)>;

class TZLVNTCPIP : public TZLVNObject {
public:
    TZLVNTCPIP();
    ~TZLVNTCPIP() override;

    // Probes both drivers (a missing one is fatal), then puts the phone's own internet
    // sharing out of the way in one recorded batch.
    void Init() override;

    // True when the device can be opened (it is closed again at once).
    virtual bool OpenIPDriver();
    virtual bool OpenNATDriver();
    // Forwarding, then translation; both run whatever the first gives. True when both
    // switches succeeded.
    virtual bool SetRoutingAndNAT(bool enable);

    // One recorder batch each. The adapter blocks write below the session interface's
    // adapter key and are skipped (logged " - Fail") when it has none.
    void ApplySharingSettings();
    void ConfigureSourceAdapter();
    void ConfigureTargetAdapter();
    void WriteInterfaceNames();

    TZLVNProfile* Profile = nullptr;
    bool Active = false;
    TZLVNInterface* Source = nullptr;
    TZLVNInterface* Target = nullptr;
    uint8_t SessionState = ssIdle;
    std::u16string StatusText;
    std::u16string SourceText;
    TZLVNTCPIPStatistics SourceStats;
    std::u16string TargetText;
    TZLVNTCPIPStatistics TargetStats;
    TZLVNSessionStatusHandler OnStatus;
    std::vector<platform::HANDLE> PowerHandles;

private:
    // Writes the adapter block `write` below `iface`'s Parms\TCPIP key, or logs the skip.
    void ConfigureAdapter(const char* what, TZLVNInterface* iface,
                          const std::function<void(const std::string& key)>& write);
};

// The program-wide object; nullptr before creation and after destruction.
TZLVNTCPIP* TCPIP();
void CreateTCPIP();
void DestroyTCPIP();
extern const TZLVNObjectInfo TCPIPInfo;
