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
#include "interfaces/Interface.h"
#include "platform/IpHelper.h"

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
    uint8_t state, const std::u16string& text, const std::u16string& profileName,
    TZLVNInterface* source, const std::u16string& sourceText,
    const TZLVNTCPIPStatistics& sourceStats, TZLVNInterface* target,
    const std::u16string& targetText, const TZLVNTCPIPStatistics& targetStats)>;

class TZLVNTCPIP : public TZLVNObject {
public:
    TZLVNTCPIP();
    // Leaves a running session alone: shut-down stops it first (ShutDown).
    ~TZLVNTCPIP() override;

    // Probes both drivers (a missing one is fatal), then puts the phone's own internet
    // sharing out of the way in one recorded batch (DisableOwnSharing).
    void Init() override;

    // The session (TCPIPSession.cpp). Start and Stop run the whole sequence; Connect and
    // Disconnect are what callers use.
    virtual void Start(TZLVNInterface* source, TZLVNInterface* target);
    virtual void Stop(TZLVNInterface* source, TZLVNInterface* target);
    // True when the device can be opened (it is closed again at once).
    virtual bool OpenIPDriver();
    virtual bool OpenNATDriver();
    virtual void ReportSessionStatus(uint8_t state, const std::u16string& text,
                                     const std::u16string& profileName, TZLVNInterface* source,
                                     const std::u16string& sourceText,
                                     const TZLVNTCPIPStatistics& sourceStats,
                                     TZLVNInterface* target, const std::u16string& targetText,
                                     const TZLVNTCPIPStatistics& targetStats);
    // Forwarding, then translation; both run whatever the first gives. True when both
    // switches succeeded.
    virtual bool SetRoutingAndNAT(bool enable);
    // Stops a running session first. False when the user refused to share while roaming,
    // the profile or one of its interfaces is missing, a start or stop is running, or the
    // start could not switch forwarding and translation on (the session is then stopped).
    virtual bool Connect(const std::string& profileName);
    // Called while a start runs (from a report or a wait inside it), the stop is carried
    // out as soon as the start has returned; while a stop runs, it does nothing more.
    virtual void Disconnect();

    // A stop asked for from inside a status report (the battery check): Disconnect runs
    // from the message loop once the report has returned.
    void RequestDisconnect();
    // A start or a stop is running (somewhere down the call stack, while its waits pump).
    bool IsBusy() const { return Starting || Stopping; }
    // For the close of the program. While a start or stop runs: asks for the stop and
    // returns false; the caller must return to the message loop and ask again. Otherwise
    // stops a session, rolls back whatever the program-wide recorder still holds (the
    // phone's own sharing settings changed at Init) and returns true. From the first call
    // on, the stop skips the waits that serve only a user watching (the Wi-Fi turn-off
    // delay).
    bool ShutDown();

    // The status handler set on the session's interfaces.
    void InterfaceStatus(TZLVNInterface& iface, const std::u16string& text,
                         const TZLVNStatusValues& values, const platform::MIB_IFROW* row);

    // The phone's own internet-sharing feature put out of the way, one recorded batch. At
    // Init and again at each session start, as each session's rollback gives it back.
    void DisableOwnSharing();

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
    // The notification settings a crashed session silenced, given back at Init.
    void RestoreLeftNotifications();
    // Puts back the Wi-Fi radio power a session that never reached its stop left
    // remembered in the options.
    void RestoreLeftWifiState();
    // Gives back the live state (outside the registry) a session that never reached its
    // stop left kept in the live state record; logs each thing and tells the user once
    // (LiveStateRecovery.cpp).
    void RestoreLeftLiveState();
    std::u16string ProfileDisplayName();
    void ClearSession();

    bool Starting = false;
    bool Stopping = false;
    bool StopRequested = false;
    // The running start could not switch forwarding and translation on.
    bool StartFailed = false;
    // Receives the posted stops of RequestDisconnect, each tagged with its session.
    platform::HWND DisconnectWindow = 0;
    uint32_t SessionNumber = 0;

    // Writes the adapter block `write` below `iface`'s Parms\TCPIP key, or logs the skip.
    void ConfigureAdapter(const char* what, TZLVNInterface* iface,
                          const std::function<void(const std::string& key)>& write);
};

// The program-wide object; nullptr before creation and after destruction.
TZLVNTCPIP* TCPIP();
void CreateTCPIP();
void DestroyTCPIP();
extern const TZLVNObjectInfo TCPIPInfo;
