#include "settings/OptionsBase.h"

#include <algorithm>

#include "settings/OptionCatalog.h"
#include "settings/RegistryHelpers.h"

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

TZLVNOptionsBase::TZLVNOptionsBase() : RegistryRoot(kSettingsRoot) {
    Name = "OptionsBase";
}

TZLVNOptionsBase::~TZLVNOptionsBase() = default;

TZLVNOption* TZLVNOptionsBase::GetOption(const TZLVNOptionDef& row) {
    return FindOption(row.Path);
}

void TZLVNOptionsBase::ClearOptions() { Items.clear(); }

void TZLVNOptionsBase::Load() {
    LogInfo(u"Loading from registry", 2);
    // Options of one key follow each other: the reader looks each key up once.
    TRegValueReader reader;
    for (const std::unique_ptr<TZLVNOption>& option : Items) {
        if (option->Name.empty()) continue;
        const std::string path = OptionKeyPath(*option);
        if (option->ValueType == otString)
            option->SetString(reader.ReadString(path, option->AsString));
        else
            option->SetDWord(reader.ReadDWord(path, option->AsDWord));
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
        option->Modified = false;
    }
    EndRegistryUpdate();
}

TZLVNOption* TZLVNOptionsBase::DefineIn(std::string_view path, uint8_t valueType,
                                        bool perProfile) {
    auto option = std::make_unique<TZLVNOption>();
    option->Name = OptionNameOf(path);
    option->ValueType = valueType;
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

TZLVNOption* TZLVNOptionsBase::FindOption(std::string_view path) {
    const std::string name = OptionNameOf(path);
    for (const std::unique_ptr<TZLVNOption>& option : Items)
        if (option->Name == name) return option.get();
    return nullptr;
}

std::string TZLVNOptionsBase::OptionKeyPath(const TZLVNOption& option) const {
    std::string path = RegistryRoot + "\\" + option.Name;
    std::replace(path.begin(), path.end(), '.', '\\');
    return path;
}
