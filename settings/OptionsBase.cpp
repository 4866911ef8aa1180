/*
 * Stores options under normalised names in Items and maps each to a registry path below
 * RegistryRoot, where every dot becomes a key separator. Defining normalises the name and assigns
 * the default; Load overwrites values from the registry, grouped by key, and clears Modified; Save
 * writes back only modified options inside one registry batch. Strings travel as strings, every
 * other type as a DWORD.
 */
#include "settings/OptionsBase.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "core/RegistryHelpers.h"
#include "settings/OptionCatalog.h"

// e.g. "  a.b\n" becomes "A.B"; Name holds this form, so lookups ignore case and surrounding
// blanks.
std::string OptionNameOf(std::string_view path) {
    size_t first = 0;
    size_t last = path.size();
    while (first < last && static_cast<unsigned char>(path[first]) <= ' ') ++first;
    while (last > first && static_cast<unsigned char>(path[last - 1]) <= ' ') --last;
    std::string name(path.substr(first, last - first));
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return name;
}

// OptionKeyPath reads RegistryRoot on each call, so changing it moves every later read and write.
TZLVNOptionsBase::TZLVNOptionsBase() : RegistryRoot(kSettingsRoot) {
    Name = "OptionsBase";
}

TZLVNOptionsBase::~TZLVNOptionsBase() = default;

TZLVNOption* TZLVNOptionsBase::GetOption(const TZLVNOptionDef& row) {
    // Goes through the virtual FindOption, so on the options object it reaches the override that
    // never returns nullptr.
    return FindOption(row.Path);
}

// Pointers handed out by Define or FindOption dangle afterwards.
void TZLVNOptionsBase::ClearOptions() { Items.clear(); }

void TZLVNOptionsBase::Load() {
    LogInfo(u"Loading from registry", 2);
    // Read key by key, so that the reader looks each key up once; options are declared
    // by their owners, not by key.
    struct Pending {
        TZLVNOption* option;
        std::string path;
        size_t keyLength;
    };
    std::vector<Pending> pending;
    pending.reserve(Items.size());
    for (const std::unique_ptr<TZLVNOption>& option : Items) {
        // Items with an empty Name are neither read nor have Modified cleared.
        if (option->Name.empty()) continue;
        std::string path = OptionKeyPath(*option);
        // Everything before the last backslash is the key, the rest the value name; e.g. "R\A\B"
        // gives key "R\A".
        const size_t slash = path.rfind('\\');
        pending.push_back({option.get(), std::move(path), slash == std::string::npos ? 0 : slash});
    }
    // Groups items by key while keeping declaration order within a key, e.g. R\A\X, R\B\Y, R\A\Z
    // become R\A\X, R\A\Z, R\B\Y.
    std::stable_sort(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) {
        return std::string_view(a.path).substr(0, a.keyLength) <
               std::string_view(b.path).substr(0, b.keyLength);
    });
    TRegValueReader reader;
    for (const Pending& item : pending) {
        TZLVNOption* option = item.option;
        // The current value is the fallback; bool and integer options share the DWORD path.
        if (option->ValueType == otString)
            option->SetString(reader.ReadString(item.path, option->AsString));
        else
            option->SetDWord(reader.ReadDWord(item.path, option->AsDWord));
        // Cleared whether or not a value was found, so only changes made after Load are saved.
        option->Modified = false;
    }
}

void TZLVNOptionsBase::Save() {
    LogInfo(u"Saving to registry", 2);
    BeginRegistryUpdate();
    for (const std::unique_ptr<TZLVNOption>& option : Items) {
        if (option->Name.empty() || !option->Modified) continue;
        LogInfo(u"Saving: " + std::u16string(option->Name.begin(), option->Name.end()), 3);
        // Recorded writes: the recorder skips the settings root, so nothing of ours is
        // ever rolled back, but the batch still defers the flush to its end.
        if (option->ValueType == otString)
            RegWriteString(OptionKeyPath(*option), option->AsString);
        else
            RegWriteDWord(OptionKeyPath(*option), option->AsDWord);
        // Cleared per write, so a second Save writes nothing until the option changes again.
        option->Modified = false;
    }
    EndRegistryUpdate();
}

TZLVNOption* TZLVNOptionsBase::DefineIn(std::string_view path, uint8_t valueType,
                                        bool perProfile) {
    // No duplicate check: defining a path twice adds a second item that FindOption never returns.
    auto option = std::make_unique<TZLVNOption>();
    option->Name = OptionNameOf(path);
    option->ValueType = valueType;
    // Global records the scope only; the caller chooses which set holds the item.
    option->Global = !perProfile;
    Items.push_back(std::move(option));
    return Items.back().get();
}

TZLVNOption* TZLVNOptionsBase::DefineBool(std::string_view path, bool defaultValue,
                                          bool perProfile) {
    TZLVNOption* option = DefineIn(path, otBool, perProfile);
    option->SetBool(defaultValue);
    return option;
}

TZLVNOption* TZLVNOptionsBase::DefineDWord(std::string_view path, uint32_t defaultValue,
                                           bool perProfile) {
    TZLVNOption* option = DefineIn(path, otDWord, perProfile);
    option->SetDWord(defaultValue);
    return option;
}

TZLVNOption* TZLVNOptionsBase::DefineInteger(std::string_view path, int32_t defaultValue,
                                             bool perProfile) {
    TZLVNOption* option = DefineIn(path, otInteger, perProfile);
    option->SetInteger(defaultValue);
    return option;
}

TZLVNOption* TZLVNOptionsBase::DefineString(std::string_view path,
                                            const std::string& defaultValue, bool perProfile) {
    TZLVNOption* option = DefineIn(path, otString, perProfile);
    option->SetString(defaultValue);
    return option;
}

// Linear search on the normalised form, so "a.b" and " A.B" find the same item.
TZLVNOption* TZLVNOptionsBase::FindOption(std::string_view path) {
    const std::string name = OptionNameOf(path);
    for (const std::unique_ptr<TZLVNOption>& option : Items)
        if (option->Name == name) return option.get();
    return nullptr;
}

std::string TZLVNOptionsBase::OptionKeyPath(const TZLVNOption& option) const {
    std::string path = RegistryRoot + "\\" + option.Name;
    // Dots in RegistryRoot are replaced too; root "R" with Name "A.B" gives "R\A\B", whose last
    // part Load splits off as the value name.
    std::replace(path.begin(), path.end(), '.', '\\');
    return path;
}
