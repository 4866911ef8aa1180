#include "platform/sim/SimPhone.h"

#include <cstdlib>
#include <fstream>

#include "platform/Text.h"
#include "platform/sim/Faults.h"
#include "platform/sim/HandleTable.h"
#include "platform/sim/PhoneFiles.h"
#include "platform/sim/PhoneSystemInfo.h"
#include "platform/sim/PhoneThreads.h"
#include "platform/sim/RealClock.h"
#include "platform/sim/RealMessageLoop.h"
#include "platform/sim/RefusingProvisioning.h"
#include "platform/sim/RegPath.h"
#include "platform/sim/SqliteRegistry.h"
#include "platform/sim/VirtualClock.h"
#include "platform/sim/VirtualMessageLoop.h"
#include "platform/sim/device/DeviceServices.h"
#include "platform/sim/net/NetServices.h"

namespace platform::sim {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPhoneFile = "phone.ini";
constexpr const char* kProfileCopy = "profile.phone";

bool WriteText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out.flush());
}

}  // namespace

bool SimPhone::IsPhone(const fs::path& root) {
    std::error_code ec;
    return fs::is_regular_file(root / kPhoneFile, ec);
}

fs::path SimPhone::ChosenRoot() {
    if (const char* phone = std::getenv("ZELVANET_PHONE"); phone && *phone) return phone;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        return fs::path(data) / "zelvanet" / "phone";
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : ".") / ".local" / "share" / "zelvanet" / "phone";
}

bool SimPhone::Create(const fs::path& root, std::string_view profileName, std::string* error,
                      bool durable) {
    auto profile = DeviceProfile::Load(profileName, error);
    return profile && Create(root, *profile, error, durable);
}

bool SimPhone::Create(const fs::path& root, const DeviceProfile& profile, std::string* error,
                      bool durable) {
    auto fail = [&](const std::string& what) {
        if (error) *error = what;
        return false;
    };
    if (IsPhone(root)) return fail(root.string() + " already holds a phone");
    std::error_code ec;
    fs::create_directories(root / "Program Files" / "Zelvanet", ec);
    if (!ec) fs::create_directories(root / "Windows", ec);
    if (ec) return fail("cannot create " + root.string() + ": " + ec.message());

    {
        SqliteRegistry registry((root / kRegistryFile).string(), nullptr, durable);
        if (!registry.IsOpen()) return fail("cannot create the registry in " + root.string());
        for (const RegistrySeed& seed : profile.registry) {
            RegPath path = ParseRegPath(FromUtf8(seed.path));
            HKEY key = 0;
            if (registry.CreateKey(path.root, path.keyPath, &key) != ERROR_SUCCESS)
                return fail("cannot create key for " + seed.path);
            LONG rc = registry.SetValue(key, path.valueName, seed.type,
                                        reinterpret_cast<const BYTE*>(seed.bytes.data()),
                                        static_cast<DWORD>(seed.bytes.size()));
            registry.CloseKey(key);
            if (rc != ERROR_SUCCESS) return fail("cannot write " + seed.path);
        }
        registry.FlushKey(Registry::HKEY_LOCAL_MACHINE);
    }
    // phone.ini last: a folder counts as a phone only once everything else is in place.
    if (!WriteText(root / kProfileCopy, profile.source) ||
        !WriteText(root / kPhoneFile, "[phone]\nprofile = " + profile.name + "\n"))
        return fail("cannot write the phone description in " + root.string());
    return true;
}

std::unique_ptr<SimPhone> SimPhone::Open(const fs::path& root, const Options& options,
                                         std::string* error) {
    if (!IsPhone(root)) {
        if (!options.createIfMissing) {
            if (error) *error = root.string() + " is not a phone";
            return nullptr;
        }
        if (!Create(root, options.createProfile, error, options.durable)) return nullptr;
    }
    std::unique_ptr<SimPhone> phone(new SimPhone());
    phone->root_ = root;
    IniFile description;
    description.Load((root / kPhoneFile).string());
    std::string why;
    if (auto profile = DeviceProfile::LoadFile((root / kProfileCopy).string(), &why)) {
        phone->profile_ = std::move(*profile);
    }
    phone->profile_.name = description.Get("phone", "profile").value_or(phone->profile_.name);

    auto* faults = (phone->faults_ = std::make_unique<sim::Faults>()).get();
    phone->handles_ = std::make_unique<HandleTable>();
    phone->registry_ = std::make_unique<SqliteRegistry>((root / kRegistryFile).string(), faults,
                                                        options.durable);
    phone->files_ = std::make_unique<PhoneFiles>(root, faults);
    phone->threads_ = std::make_unique<PhoneThreads>(*phone->handles_, faults);
    phone->system_ = std::make_unique<PhoneSystemInfo>(phone->profile_, faults);
    phone->provisioning_ = std::make_unique<RefusingProvisioning>();
    if (options.virtualTime) {
        auto clock = std::make_unique<VirtualClock>(options.startTick);
        phone->virtualClock_ = clock.get();
        if (!options.loop) {
            auto loop = std::make_unique<VirtualMessageLoop>(*clock);
            phone->virtualLoop_ = loop.get();
            phone->loop_ = std::move(loop);
        }
        phone->clock_ = std::move(clock);
    } else {
        phone->clock_ = std::make_unique<RealClock>();
        if (!options.loop) phone->loop_ = std::make_unique<RealMessageLoop>();
    }
    phone->activeLoop_ = options.loop ? options.loop : phone->loop_.get();
    auto netServices = net::NetServices::Create(*phone, error, true, options.durable);
    if (!netServices) return nullptr;
    auto* network = phone->net_ = &phone->Own(std::move(netServices));
    phone->AddServiceFiller([network](platform::Services& s) { network->Fill(s); });
    auto deviceServices = device::DeviceServices::Create(*phone, *network, error);
    if (!deviceServices) return nullptr;
    auto* devices = phone->device_ = &phone->Own(std::move(deviceServices));
    phone->AddServiceFiller([devices](platform::Services& s) { devices->Fill(s); });
    return phone;
}

SimPhone::~SimPhone() {
    if (installed_ && platform::IsInstalled() && platform::Sys().registry == registry_.get())
        platform::Uninstall();
    while (!owned_.empty()) owned_.pop_back();
    loop_.reset();  // before the clock it listens to
}

platform::Services SimPhone::Services() const {
    platform::Services s;
    s.registry = registry_.get();
    s.clock = clock_.get();
    s.loop = activeLoop_;
    s.threads = threads_.get();
    s.files = files_.get();
    s.system = system_.get();
    s.provisioning = provisioning_.get();
    for (const auto& fill : fillers_) fill(s);
    return s;
}

void SimPhone::Install() {
    platform::Install(Services());
    installed_ = true;
}

}  // namespace platform::sim
