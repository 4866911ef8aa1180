/*
 * Decides what a host folder holds, makes a new phone in it, and opens an existing one. Create
 * writes the folders, seeds the registry from the profile, starts the services once so they store
 * what they derive, and writes phone.ini last; Open and Check go through LoadParts, which checks
 * phone.ini, the profile copy and the registry in that order and stops at the first problem with
 * one "path: what" line. Build then assembles the services over the checked parts, and Services()
 * gathers them, letting later services add theirs through fillers.
 */
#include "platform/sim/SimPhone.h"

#include <cerrno>
#include <cstdio>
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
#include "platform/sim/SqliteVfs.h"
#include "platform/sim/VirtualClock.h"
#include "platform/sim/VirtualMessageLoop.h"
#include "platform/sim/device/DeviceServices.h"
#include "platform/sim/net/NetServices.h"

namespace platform::sim {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPhoneFile = "phone.ini";
constexpr const char* kProfileCopy = "profile.phone";
constexpr const char* kNotAPhone = "missing, so the folder is not a phone (nothing was changed)";

// Returns whether the stream is still good after the flush, so a failed open or write gives false.
bool WriteText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out.flush());
}

// The three files that make a folder a phone, each checked before anything is built on it.
struct PhoneParts {
    std::string profileName;
    DeviceProfile profile;
    std::unique_ptr<SqliteRegistry> registry;
};

// Fills parts only as far as the checks pass, so a caller must ignore them on false; faults and
// durable go straight to the registry.
bool LoadParts(const fs::path& root, Faults* faults, bool durable, PhoneParts* parts,
               std::string* error) {
    auto fail = [&](const fs::path& file, const std::string& what) {
        if (error) *error = file.string() + ": " + what;
        return false;
    };
    std::error_code ec;
    const fs::path ini = root / kPhoneFile;
    IniFile description;
    std::string why;
    if (!fs::is_regular_file(ini, ec)) return fail(ini, kNotAPhone);
    // An empty reason from the reader still yields a line, "unreadable".
    if (!description.Load(ini.string(), &why)) return fail(ini, why.empty() ? "unreadable" : why);
    auto name = description.Get("phone", "profile");
    if (!name || name->empty()) return fail(ini, "names no profile ([phone] profile = NAME)");
    // The phone runs on its own copy, but a name that no profile has means the
    // description was not written by Create: something else changed the folder.
    if (!DeviceProfile::IsValidName(*name))
        return fail(ini, "names the profile '" + *name + "', which is not a profile name");
    if (!DeviceProfile::Exists(*name))
        return fail(ini, "names the profile '" + *name + "', which does not exist in " +
                             DeviceProfile::ProfileDirectory());
    parts->profileName = *name;

    const fs::path copy = root / kProfileCopy;
    if (!fs::is_regular_file(copy, ec)) return fail(copy, "missing");
    auto profile = DeviceProfile::LoadFile(copy.string(), &why);
    if (!profile) {
        // The reader names the file itself; keep only what is wrong.
        const std::string prefix = copy.string() + ": ";
        // For example the reason "ROOT/profile.phone: bad line" becomes "bad line", so fail adds
        // the path only once.
        if (why.rfind(prefix, 0) == 0) why.erase(0, prefix.size());
        return fail(copy, why);
    }
    // A phone's profile always describes the device; without it the phone would run with
    // no hardware at all.
    if (!profile->ini.Find("device")) return fail(copy, "damaged (no [device] section)");
    parts->profile = std::move(*profile);

    const fs::path db = root / SimPhone::kRegistryFile;
    // Opened with Mode::Existing, where CreateFiles uses Mode::CreateNew; an open failure ends the
    // load with the registry's own reason.
    parts->registry = std::make_unique<SqliteRegistry>(db.string(), faults, durable,
                                                       SqliteRegistry::Mode::Existing);
    if (!parts->registry->IsOpen()) return fail(db, parts->registry->OpenError());
    return true;
}

void RemoveContents(const fs::path& root) {
    std::error_code ec;
    // Errors are ignored, and the root folder itself stays.
    for (const auto& entry : fs::directory_iterator(root, ec)) fs::remove_all(entry.path(), ec);
}

}  // namespace

bool SimPhone::IsPhone(const fs::path& root) {
    std::error_code ec;
    return fs::is_regular_file(root / kPhoneFile, ec);
}

SimPhone::FolderKind SimPhone::Inspect(const fs::path& root) {
    std::error_code ec;
    // An error from status leaves a status that does not exist, so the path counts as missing.
    auto status = fs::status(root, ec);
    if (!fs::exists(status)) return FolderKind::Missing;
    if (!fs::is_directory(status)) return FolderKind::NotAFolder;
    if (IsPhone(root)) return FolderKind::Phone;
    // A folder whose emptiness cannot be read counts as not a phone, which Create and Open refuse.
    return fs::is_empty(root, ec) && !ec ? FolderKind::Empty : FolderKind::NotAPhone;
}

fs::path SimPhone::ChosenRoot() {
    // For example with ZELVANET_PHONE and XDG_DATA_HOME unset and HOME=/home/u, the root is
    // /home/u/.local/share/zelvanet/phone; without HOME it is relative to the current folder.
    if (const char* phone = std::getenv("ZELVANET_PHONE"); phone && *phone) return phone;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        return fs::path(data) / "zelvanet" / "phone";
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : ".") / ".local" / "share" / "zelvanet" / "phone";
}

bool SimPhone::Create(const fs::path& root, std::string_view profileName, std::string* error,
                      bool durable) {
    // A profile that does not load ends creation before the folder is looked at.
    auto profile = DeviceProfile::Load(profileName, error);
    return profile && Create(root, *profile, error, durable);
}

bool SimPhone::Create(const fs::path& root, const DeviceProfile& profile, std::string* error,
                      bool durable) {
    auto fail = [&](const std::string& what) {
        if (error) *error = what;
        return false;
    };
    switch (Inspect(root)) {
        case FolderKind::Phone: return fail(root.string() + " already holds a phone");
        case FolderKind::NotAFolder: return fail(root.string() + ": not a folder");
        case FolderKind::NotAPhone:
            return fail(root.string() + ": not empty and not a phone; nothing was made there");
        case FolderKind::Missing:
        case FolderKind::Empty: break;
    }
    std::error_code ec;
    fs::create_directories(root, ec);
    if (ec) return fail("cannot create " + root.string() + ": " + ec.message());
    if (!CreateFiles(root, profile, error, durable)) {
        // Clearing the contents leaves no phone.ini, so Inspect sees the folder as empty again; a
        // root created above stays.
        RemoveContents(root);
        return false;
    }
    return true;
}

bool SimPhone::CreateFiles(const fs::path& root, const DeviceProfile& profile, std::string* error,
                           bool durable) {
    auto fail = [&](const std::string& what) {
        if (error) *error = what;
        return false;
    };
    std::error_code ec;
    // The two phone folders come first; a failure creating either stops before the registry
    // exists.
    fs::create_directories(root / "Program Files" / "Zelvanet", ec);
    if (!ec) fs::create_directories(root / "Windows", ec);
    if (ec) return fail("cannot create " + root.string() + ": " + ec.message());

    const fs::path db = root / kRegistryFile;
    auto registry =
        std::make_unique<SqliteRegistry>(db.string(), nullptr, durable, SqliteRegistry::Mode::CreateNew);
    if (!registry->IsOpen()) return fail(db.string() + ": " + registry->OpenError());
    // Each seed names a value in RegPath form: "HKLM\Software\A\Default" sets the unnamed value of
    // HKLM\Software\A.
    for (const RegistrySeed& seed : profile.registry) {
        RegPath path = ParseRegPath(FromUtf8(seed.path));
        HKEY key = 0;
        if (registry->CreateKey(path.root, path.keyPath, &key) != ERROR_SUCCESS)
            return fail("cannot create key for " + seed.path);
        LONG rc = registry->SetValue(key, path.valueName, seed.type,
                                     reinterpret_cast<const BYTE*>(seed.bytes.data()),
                                     static_cast<DWORD>(seed.bytes.size()));
        // The key is closed before the write is checked, so a failed SetValue does not leave it
        // open.
        registry->CloseKey(key);
        if (rc != ERROR_SUCCESS) return fail("cannot write " + seed.path);
    }
    if (!WriteText(root / kProfileCopy, profile.source))
        return fail("cannot write " + (root / kProfileCopy).string());
    // The services write what they derive from the profile (the adapters' TCP/IP keys,
    // the hardware state values, the saved world) when they first start: start them
    // once here, so that opening the phone later only reads.
    {
        Options quiet;
        // Virtual time keeps this start from building a real loop or using the host's clock; this
        // phone is destroyed at the end of the block.
        quiet.virtualTime = true;
        quiet.durable = durable;
        DeviceProfile own = profile;
        // Build takes the registry, so the services write into this same database; a failure
        // leaves its reason in error.
        auto phone = Build(root, std::move(own), std::move(registry), quiet, error);
        if (!phone) return false;
        // The local-machine root is flushed so the services' writes are stored before this phone
        // goes away.
        phone->Registry().FlushKey(Registry::HKEY_LOCAL_MACHINE);
    }
    // A new phone's registry.db holds everything by itself: checks of the folder look at it.
    if (!SqliteVfs::CheckpointAll(db.c_str())) return fail(db.string() + ": cannot be written");
    // phone.ini last: a folder counts as a phone only once everything else is in place.
    if (!WriteText(root / kPhoneFile, "[phone]\nprofile = " + profile.name + "\n"))
        return fail("cannot write " + (root / kPhoneFile).string());
    return true;
}

std::string SimPhone::Check(const fs::path& root) {
    PhoneParts parts;
    std::string error;
    // No faults and a durable registry, and nothing is built over the parts, so only the folder's
    // files are read.
    if (!LoadParts(root, nullptr, true, &parts, &error)) return error;
    return {};
}

std::unique_ptr<SimPhone> SimPhone::Open(const fs::path& root, const Options& options,
                                         std::string* error) {
    auto fail = [&](const std::string& what) -> std::unique_ptr<SimPhone> {
        if (error) *error = what;
        return nullptr;
    };
    switch (Inspect(root)) {
        case FolderKind::Missing:
        case FolderKind::Empty:
            if (!options.createIfMissing) return fail(root.string() + ": no phone here");
            // After creating, control falls through to the same LoadParts as an existing phone, so
            // a new phone is opened from its files.
            if (!Create(root, options.createProfile, error, options.durable)) return nullptr;
            if (options.announceCreation)
                std::fprintf(stderr, "%s: made a new phone in %s from profile %s\n",
                             program_invocation_short_name, root.c_str(),
                             options.createProfile.c_str());
            break;
        case FolderKind::NotAFolder: return fail(root.string() + ": not a folder");
        case FolderKind::NotAPhone:
            return fail((root / kPhoneFile).string() + ": " + kNotAPhone);
        case FolderKind::Phone: break;
    }
    PhoneParts parts;
    if (!LoadParts(root, nullptr, options.durable, &parts, error)) return nullptr;
    // The name from phone.ini replaces whatever name the profile copy carries.
    parts.profile.name = parts.profileName;
    return Build(root, std::move(parts.profile), std::move(parts.registry), options, error);
}

std::unique_ptr<SimPhone> SimPhone::Build(const fs::path& root, DeviceProfile profile,
                                          std::unique_ptr<SqliteRegistry> registry,
                                          const Options& options, std::string* error) {
    std::unique_ptr<SimPhone> phone(new SimPhone());
    phone->root_ = root;
    phone->profile_ = std::move(profile);
    // The fault set is made first because the registry, files, threads and system info all take
    // it.
    auto* faults = (phone->faults_ = std::make_unique<sim::Faults>()).get();
    phone->handles_ = std::make_unique<HandleTable>();
    phone->registry_ = std::move(registry);
    phone->registry_->SetFaults(faults);
    phone->files_ = std::make_unique<PhoneFiles>(root, faults);
    // The thread service shares the phone's handle table.
    phone->threads_ = std::make_unique<PhoneThreads>(*phone->handles_, faults);
    phone->system_ = std::make_unique<PhoneSystemInfo>(phone->profile_, faults);
    phone->provisioning_ = std::make_unique<RefusingProvisioning>();
    // The clock comes before the loop because the virtual loop is built on it; a loop from options
    // replaces only the phone's own loop, while the clock stays the phone's.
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
    // activeLoop_ is what Services() and Loop() hand out; loop_ stays empty when the process gave
    // a loop.
    phone->activeLoop_ = options.loop ? options.loop : phone->loop_.get();
    // The network services come before the device services, which are built over them; either
    // failing returns null with its reason in error, and the partly built phone is destroyed.
    auto netServices = net::NetServices::Create(*phone, error, true, options.durable);
    if (!netServices) return nullptr;
    auto* network = phone->net_ = &phone->Own(std::move(netServices));
    // Each filler adds its group's entries when Services() runs, after the phone's own ones.
    phone->AddServiceFiller([network](platform::Services& s) { network->Fill(s); });
    auto deviceServices = device::DeviceServices::Create(*phone, *network, error);
    if (!deviceServices) return nullptr;
    auto* devices = phone->device_ = &phone->Own(std::move(deviceServices));
    phone->AddServiceFiller([devices](platform::Services& s) { devices->Fill(s); });
    return phone;
}

SimPhone::~SimPhone() {
    // Uninstalls only when the installed services still hold this phone's registry, so destroying
    // this phone after another was installed leaves that one in place; owned services then go from
    // the back, in reverse order of Own, the devices before the network they were built over.
    if (installed_ && platform::IsInstalled() && platform::Sys().registry == registry_.get())
        platform::Uninstall();
    while (!owned_.empty()) owned_.pop_back();
    loop_.reset();  // before the clock it listens to
}

// A fresh set is built on each call, so a filler added later shows in the next call.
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
    // installed_ lets the destructor uninstall only after this phone has installed its services.
    installed_ = true;
}

}  // namespace platform::sim
