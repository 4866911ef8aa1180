#pragma once
// One simulated phone: a folder on the host (its root) with the registry database, the
// phone's files, the profile it was made from, and the services built over them.
//
//   <root>/phone.ini        which profile made the phone
//   <root>/profile.phone    a copy of that profile (the phone keeps its own)
//   <root>/registry.db      the registry (SQLite, shared with other processes), with
//   <root>/registry.db-wal  its latest writes: the two belong together
//   <root>/Program Files/Zelvanet/, <root>/Windows/   phone folders ("\Windows" …)
//
// The phone owns its services; Install() makes them the program's platform::Sys().
// A service added later is built in Open() and kept with Own().
//
// A folder is opened only when it is a sound phone; a missing or empty one may be made
// into a new phone. Anything else is refused with one line naming the file and what is
// wrong with it ("…/registry.db: damaged (…)"), and nothing in the folder is changed.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Platform.h"
#include "platform/sim/DeviceProfile.h"

namespace platform::sim {

class Faults;
class SqliteRegistry;
class PhoneFiles;
class HandleTable;
class PhoneThreads;
class PhoneSystemInfo;
class SimMessageLoop;
class VirtualClock;
class VirtualMessageLoop;
namespace net {
class NetServices;
}
namespace device {
class DeviceServices;
}

class SimPhone {
public:
    struct Options {
        // Virtual time for tests: a VirtualClock starting at `startTick` and a
        // VirtualMessageLoop on it. Otherwise the host's clock and a real loop.
        bool virtualTime = false;
        DWORD startTick = 0;
        // Make a phone from this profile when the root is missing or an empty folder.
        std::string createProfile = "generic";
        bool createIfMissing = true;
        // Say on stderr that a new phone was made.
        bool announceCreation = true;
        // False for throw-away phones: the registry never waits for the disk.
        bool durable = true;
        // The loop the process runs (the GUI kit's in the program): the phone's polls,
        // timers and posted messages go there and the phone builds no loop of its own.
        // Not owned; it must outlive the phone, and Open runs on its main thread.
        platform::MessageLoop* loop = nullptr;
    };

    static constexpr const char* kRegistryFile = "registry.db";

    // What a folder is, looked at without changing anything.
    enum class FolderKind { Missing, Empty, Phone, NotAPhone, NotAFolder };
    static FolderKind Inspect(const std::filesystem::path& root);

    // Makes a phone in `root` (created when missing) from a named profile. Refuses a
    // folder that holds a phone or anything else; on failure nothing made stays behind.
    static bool Create(const std::filesystem::path& root, std::string_view profile,
                       std::string* error, bool durable = true);
    static bool Create(const std::filesystem::path& root, const DeviceProfile& profile,
                       std::string* error, bool durable = true);
    static bool IsPhone(const std::filesystem::path& root);
    // $ZELVANET_PHONE, else $XDG_DATA_HOME/zelvanet/phone (~/.local/share/zelvanet/phone).
    static std::filesystem::path ChosenRoot();

    // Null with a one-line reason in `error` ("PATH: what is wrong") when the folder is
    // not a sound phone; programs show that line and end with a non-zero code.
    static std::unique_ptr<SimPhone> Open(const std::filesystem::path& root, const Options& options,
                                          std::string* error);
    // The reason Open() would refuse an existing phone folder; empty when it is sound.
    // Reads the folder only.
    static std::string Check(const std::filesystem::path& root);
    ~SimPhone();

    // Installs this phone's services as platform::Sys(); destroying the phone uninstalls them.
    void Install();
    platform::Services Services() const;

    const std::filesystem::path& Root() const { return root_; }
    const DeviceProfile& Profile() const { return profile_; }

    sim::Faults& Faults() { return *faults_; }
    SqliteRegistry& Registry() { return *registry_; }
    PhoneFiles& Files() { return *files_; }
    HandleTable& Handles() { return *handles_; }
    PhoneThreads& Threads() { return *threads_; }
    PhoneSystemInfo& System() { return *system_; }
    platform::Clock& Clock() { return *clock_; }
    // The loop the phone's services use: the one given in Options, else its own.
    platform::MessageLoop& Loop() { return *activeLoop_; }
    // Null on a phone that runs on real time.
    VirtualClock* GetVirtualClock() { return virtualClock_; }
    VirtualMessageLoop* GetVirtualLoop() { return virtualLoop_; }
    // The network services (adapters, drivers, connection manager, provisioning).
    net::NetServices& Net() { return *net_; }
    // The device services (radios, USB function, power, LED, shell, real network calls).
    device::DeviceServices& Device() { return *device_; }

    // Services built over the phone put themselves into Services() through a filler.
    void AddServiceFiller(std::function<void(platform::Services&)> fill) {
        fillers_.push_back(std::move(fill));
    }

    // Keeps a further service alive as long as the phone; services go in reverse order.
    template <class T>
    T& Own(std::unique_ptr<T> service) {
        T& ref = *service;
        owned_.push_back(std::shared_ptr<void>(std::move(service)));
        return ref;
    }

private:
    SimPhone() = default;
    // The phone over the sound files of `root`; `profile` is the phone's own copy.
    static std::unique_ptr<SimPhone> Build(const std::filesystem::path& root, DeviceProfile profile,
                                           std::unique_ptr<SqliteRegistry> registry,
                                           const Options& options, std::string* error);
    static bool CreateFiles(const std::filesystem::path& root, const DeviceProfile& profile,
                            std::string* error, bool durable);

    std::filesystem::path root_;
    DeviceProfile profile_;
    std::unique_ptr<sim::Faults> faults_;
    std::unique_ptr<HandleTable> handles_;
    std::unique_ptr<SqliteRegistry> registry_;
    std::unique_ptr<PhoneFiles> files_;
    std::unique_ptr<PhoneThreads> threads_;
    std::unique_ptr<PhoneSystemInfo> system_;
    std::unique_ptr<platform::Provisioning> provisioning_;
    std::unique_ptr<platform::Clock> clock_;
    std::unique_ptr<SimMessageLoop> loop_;  // none when the process gave its loop
    platform::MessageLoop* activeLoop_ = nullptr;
    VirtualClock* virtualClock_ = nullptr;
    VirtualMessageLoop* virtualLoop_ = nullptr;
    net::NetServices* net_ = nullptr;
    device::DeviceServices* device_ = nullptr;
    std::vector<std::shared_ptr<void>> owned_;
    std::vector<std::function<void(platform::Services&)>> fillers_;
    bool installed_ = false;
};

}  // namespace platform::sim
