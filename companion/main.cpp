// zlvn_cprog: started by the shell in place of the phone application while zelvanet
// shares the cellular line. It renews its own registration, marks the phone state and
// ends at once, so the phone screen never comes up.
//
// The shell starts it by name alone, so anything else is a person at a terminal: an
// argument (even --help) is refused with exit 2, and a folder that holds no sound phone
// with one line and exit 1; it never makes a phone, and writes nothing in either case.
// Once it has a phone it ends with 0 whatever its writes gave, as on the phone.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "companion/CprogRegistry.h"
#include "platform/sim/SimPhone.h"
#include "platform/sim/SqliteRegistry.h"

namespace {

using platform::sim::SimPhone;

constexpr int kNoPhone = 1;
constexpr int kArguments = 2;

// A stray argument shown on one line, whatever bytes it holds.
std::string OneLine(const char* text) {
    std::string out;
    for (; *text; ++text) {
        const unsigned char c = static_cast<unsigned char>(*text);
        out.push_back(c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c));
    }
    return out;
}

// Why `root` cannot be used; empty when it holds a sound phone.
std::string Refusal(const std::filesystem::path& root) {
    const char* chosen = std::getenv("ZELVANET_PHONE");
    const std::string unset = chosen && *chosen ? "" : " (ZELVANET_PHONE is not set)";
    switch (SimPhone::Inspect(root)) {
        case SimPhone::FolderKind::Missing:
        case SimPhone::FolderKind::Empty: return "no phone in " + root.string() + unset;
        case SimPhone::FolderKind::NotAFolder: return root.string() + ": not a folder" + unset;
        case SimPhone::FolderKind::NotAPhone:
        case SimPhone::FolderKind::Phone: break;
    }
    return SimPhone::Check(root);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        std::fprintf(stderr, "zlvn_cprog: takes no arguments (was given '%s')\n",
                     OneLine(argv[1]).c_str());
        return kArguments;
    }
    const std::filesystem::path root = SimPhone::ChosenRoot();
    if (const std::string refused = Refusal(root); !refused.empty()) {
        std::fprintf(stderr, "zlvn_cprog: %s\n", refused.c_str());
        return kNoPhone;
    }
    platform::sim::SqliteRegistry registry((root / SimPhone::kRegistryFile).string(), nullptr, true,
                                           platform::sim::SqliteRegistry::Mode::Existing);
    cprog::RegWriteString(registry, "HKLM\\Software\\Microsoft\\Shell\\Rai\\:MSCprog\\0", "MSCprog");
    cprog::RegWriteString(registry, "HKLM\\Software\\Microsoft\\Shell\\Rai\\:MSCprog\\1",
                          "zlvn_cprog.exe");
    cprog::RegWriteDWord(registry, "HKLM\\System\\State\\Phone\\Status", 160);
    return 0;
}
