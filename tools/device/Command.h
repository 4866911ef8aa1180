#pragma once
// The command table of zlvn-device. A command is one file that registers itself:
//
//   static const devicetool::CommandRegistrar kBattery{{
//       "battery", "battery [PERCENT]", "Shows or sets the battery charge.", RunBattery}};
//
// Exit codes: 0 done, 1 failed or not found, 2 bad arguments (one line on stderr).
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::sim {
class SimPhone;
}

namespace devicetool {

inline constexpr int kOk = 0;
inline constexpr int kFailed = 1;
inline constexpr int kBadArguments = 2;

struct Context {
    std::ostream& out;
    std::ostream& err;
    std::optional<std::filesystem::path> phoneOption;  // --phone DIR

    // --phone, else $ZELVANET_PHONE, else the per-user default phone.
    std::filesystem::path PhoneRoot() const;
    // A phone named with --phone must exist; the default one is created on first use.
    bool EnsurePhone(std::string* error) const;
    // The whole phone with every service, on real time; null (and a line on err) on failure.
    std::unique_ptr<platform::sim::SimPhone> OpenPhone() const;

    // "zlvn-device: MESSAGE" on err; returns kBadArguments.
    int BadArguments(const std::string& message) const;
    // "zlvn-device: MESSAGE" on err; returns kFailed.
    int Failed(const std::string& message) const;
};

struct Command {
    std::string name;
    std::string synopsis;  // "reg get PATH"; one line per form
    std::string help;      // what it does, shown by --help
    std::function<int(Context&, const std::vector<std::string>& args)> run;
};

class CommandTable {
public:
    static void Add(Command command);
    static const Command* Find(const std::string& name);
    static std::vector<const Command*> All();  // by name
};

struct CommandRegistrar {
    explicit CommandRegistrar(Command command) { CommandTable::Add(std::move(command)); }
};

// True when args hold --help or -h; prints the command's usage then.
bool WantsHelp(const Context& ctx, const Command& command, const std::vector<std::string>& args);
void PrintUsage(std::ostream& out, const Command& command);

}  // namespace devicetool
