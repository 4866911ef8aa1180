// The companion parses registry paths with its own code; it must read every path as the
// program's helpers do, the final-backslash rule included.
#include <gtest/gtest.h>

#include "companion/CprogRegistry.h"
#include "core/RegistryHelpers.h"
#include "platform/Text.h"

namespace {

TEST(CompanionPathTest, ReadsEveryPathAsTheProgramDoes) {
    const char* const paths[] = {
        "HKLM\\Software\\Microsoft\\Shell\\Rai\\:MSCprog\\0",
        "HKLM\\System\\State\\Phone\\Status",
        "HKCU\\ControlPanel\\Notifications\\Options",
        "HKCR\\.txt\\Default",
        "HKLM\\Comm\\default",
        "hkcu\\Comm\\Name",
        "HKXX\\Comm\\Name",
        "HKCU\\Name",
        "HKCU\\",
        "HKLM\\Comm\\Adapter\\",
        "HKLM\\Comm\\Adapter\\\\",
        "HKLM\\Comm\\\\Parms\\Name",
        "\\",
        "",
    };
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        const TRegPath program = ParseRegPath(path);
        const cprog::ParsedPath companion = cprog::ParseRegPath(path);
        EXPECT_EQ(companion.root, program.Root);
        EXPECT_EQ(companion.keyPath, platform::Widen(program.KeyPath));
        EXPECT_EQ(companion.valueName, platform::Widen(program.ValueName));
    }
}

}  // namespace
