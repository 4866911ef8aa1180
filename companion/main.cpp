// zlvn_cprog: started by the shell in place of the phone application while zelvanet
// shares the cellular line. It renews its own registration, marks the phone state and
// ends at once, so the phone screen never comes up. Always exits with 0.
#include <cstdio>
#include <string>

#include "companion/CprogRegistry.h"
#include "platform/sim/SimPhone.h"
#include "platform/sim/SqliteRegistry.h"

int main() {
    const std::filesystem::path root = platform::sim::SimPhone::ChosenRoot();
    using platform::sim::SimPhone;
    std::string error;
    const auto kind = SimPhone::Inspect(root);
    if (kind == SimPhone::FolderKind::Missing || kind == SimPhone::FolderKind::Empty) {
        if (!SimPhone::Create(root, "generic", &error)) return 0;
    } else if (error = SimPhone::Check(root); !error.empty()) {
        // Never write into a folder that is not a sound phone.
        std::fprintf(stderr, "zlvn_cprog: %s\n", error.c_str());
        return 0;
    }
    platform::sim::SqliteRegistry registry((root / SimPhone::kRegistryFile).string(), nullptr, true,
                                           platform::sim::SqliteRegistry::Mode::Existing);
    cprog::RegWriteString(registry, "HKLM\\Software\\Microsoft\\Shell\\Rai\\:MSCprog\\0", "MSCprog");
    cprog::RegWriteString(registry, "HKLM\\Software\\Microsoft\\Shell\\Rai\\:MSCprog\\1",
                          "zlvn_cprog.exe");
    cprog::RegWriteDWord(registry, "HKLM\\System\\State\\Phone\\Status", 160);
    return 0;
}
