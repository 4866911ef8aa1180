// zlvn_cprog: started by the shell in place of the phone application while zelvanet
// shares the cellular line. It renews its own registration, marks the phone state and
// ends at once, so the phone screen never comes up. Always exits with 0.
#include <string>

#include "companion/CprogRegistry.h"
#include "platform/sim/SimPhone.h"
#include "platform/sim/SqliteRegistry.h"

int main() {
    const std::filesystem::path root = platform::sim::SimPhone::ChosenRoot();
    std::string error;
    if (!platform::sim::SimPhone::IsPhone(root) &&
        !platform::sim::SimPhone::Create(root, "generic", &error))
        return 0;
    platform::sim::SqliteRegistry registry((root / platform::sim::SimPhone::kRegistryFile).string());
    cprog::RegWriteString(registry, "HKLM\\Software\\Microsoft\\Shell\\Rai\\:MSCprog\\0", "MSCprog");
    cprog::RegWriteString(registry, "HKLM\\Software\\Microsoft\\Shell\\Rai\\:MSCprog\\1",
                          "zlvn_cprog.exe");
    cprog::RegWriteDWord(registry, "HKLM\\System\\State\\Phone\\Status", 160);
    return 0;
}
