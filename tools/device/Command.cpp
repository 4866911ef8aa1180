/*
 * Keeps the process-wide command table, which each command's CommandRegistrar fills during static
 * initialization, and gives commands the shared Context services: finding the phone folder,
 * creating the default phone on first use, opening it, and reporting errors with their exit codes.
 * A command usually checks for help with WantsHelp, parses its arguments, then calls OpenPhone, or
 * EnsurePhone when it only touches the phone's files. Both OpenPhone and EnsurePhone print their
 * own error, so a command can return kFailed at once when they fail.
 */
#include "tools/device/Command.h"

#include <map>
#include <ostream>

#include "platform/sim/SimPhone.h"

namespace devicetool {
namespace {

// Being a function-local static, the map is built on its first call, so registrars in other files
// that run during static initialization never reach it before it exists.
std::map<std::string, Command>& Table() {
    static std::map<std::string, Command> table;
    return table;
}

}  // namespace

void CommandTable::Add(Command command) {
    std::string name = command.name;
    // The name is copied before the move because command is emptied by it; a second command with
    // the same name replaces the first.
    Table()[name] = std::move(command);
}

const Command* CommandTable::Find(const std::string& name) {
    auto it = Table().find(name);
    // The pointer stays valid after later Adds because std::map never moves its elements on
    // insert.
    return it == Table().end() ? nullptr : &it->second;
}

std::vector<const Command*> CommandTable::All() {
    std::vector<const Command*> all;
    // The map is ordered by key, so the list comes out sorted by command name.
    for (const auto& [name, command] : Table()) all.push_back(&command);
    return all;
}

std::filesystem::path Context::PhoneRoot() const {
    return phoneOption ? *phoneOption : platform::sim::SimPhone::ChosenRoot();
}

// A folder that holds a phone is accepted only when Check reports nothing. A missing or empty
// folder is made into a phone from the generic profile only when it is the default root.
bool Context::EnsurePhone(std::string* error) const {
    using platform::sim::SimPhone;
    std::filesystem::path root = PhoneRoot();
    switch (SimPhone::Inspect(root)) {
        case SimPhone::FolderKind::Phone:
            *error = SimPhone::Check(root);
            return error->empty();
        case SimPhone::FolderKind::Missing:
        case SimPhone::FolderKind::Empty:
            // A folder named with --phone is never created here; it falls through to the error
            // below.
            if (phoneOption) break;
            if (!SimPhone::Create(root, "generic", error)) return false;
            err << "zlvn-device: made a new phone in " << root.string() << " from profile generic\n";
            return true;
        case SimPhone::FolderKind::NotAPhone:
        case SimPhone::FolderKind::NotAFolder: break;
    }
    // A folder with a phone's parts but one of them missing says which one.
    *error = SimPhone::Check(root);
    std::error_code ec;
    if (error->empty() || !std::filesystem::is_directory(root, ec) || std::filesystem::is_empty(root, ec))
        *error = root.string() + " is not a phone (make one with: zlvn-device create DIR)";
    return false;
}

std::unique_ptr<platform::sim::SimPhone> Context::OpenPhone() const {
    std::string error;
    if (!EnsurePhone(&error)) {
        Failed(error);
        return nullptr;
    }
    platform::sim::SimPhone::Options options;
    // EnsurePhone has already made or checked the phone, so Open must not create one at this
    // point.
    options.createIfMissing = false;
    auto phone = platform::sim::SimPhone::Open(PhoneRoot(), options, &error);
    if (!phone) Failed(error);
    return phone;
}

int Context::BadArguments(const std::string& message) const {
    err << "zlvn-device: " << message << "\n";
    return kBadArguments;
}

int Context::Failed(const std::string& message) const {
    err << "zlvn-device: " << message << "\n";
    return kFailed;
}

void PrintUsage(std::ostream& out, const Command& command) {
    out << "usage: zlvn-device [--phone DIR] " << command.synopsis << "\n\n" << command.help << "\n";
}

bool WantsHelp(const Context& ctx, const Command& command, const std::vector<std::string>& args) {
    bool asked = false;
    // The loop stops at the first help flag.
    for (size_t i = 0; i < args.size() && !asked; ++i) {
        // The text after a value option is data, even when it reads "-h".
        if (args[i] == "--string" || args[i] == "--multi") {
            // Skipping the value means "reg set PATH --string -h" stores the text "-h" rather than
            // printing usage.
            ++i;
            continue;
        }
        asked = args[i] == "--help" || args[i] == "-h";
    }
    if (!asked) return false;
    PrintUsage(ctx.out, command);
    return true;
}

}  // namespace devicetool
