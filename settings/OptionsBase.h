#pragma once
// A set of declared options living below one registry key: the application-wide set of
// the options object, or one sharing profile.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Object.h"
#include "settings/Option.h"

struct TZLVNOptionDef;

// The program's own settings key. The recorder never records anything below it.
inline constexpr std::string_view kSettingsRoot = "HKLM\\Software\\Quarnel\\Zelvanet";

class TZLVNOptionsBase : public TZLVNObject {
public:
    TZLVNOptionsBase();
    ~TZLVNOptionsBase() override;

    // FindOption(row.Path); in a plain set, nullptr when the row is not declared here.
    virtual TZLVNOption* GetOption(const TZLVNOptionDef& row);
    virtual void ClearOptions();
    // Reads every option from the registry; a missing value keeps the current one.
    virtual void Load();
    // Writes the modified options (recorded writes, inside one batch).
    virtual void Save();
    virtual TZLVNOption* DefineBool(std::string_view path, bool defaultValue, bool perProfile);
    virtual TZLVNOption* DefineDWord(std::string_view path, uint32_t defaultValue,
                                     bool perProfile);
    virtual TZLVNOption* DefineInteger(std::string_view path, int32_t defaultValue,
                                       bool perProfile);
    virtual TZLVNOption* DefineString(std::string_view path, const std::string& defaultValue,
                                      bool perProfile);
    // The first option whose Name is the trimmed, upper-cased path, or nullptr.
    virtual TZLVNOption* FindOption(std::string_view path);

    // RegistryRoot + "\" + Name, with every '.' of the whole path turned into '\'.
    std::string OptionKeyPath(const TZLVNOption& option) const;

    std::string RegistryRoot;
    std::vector<std::unique_ptr<TZLVNOption>> Items;

protected:
    TZLVNOption* DefineIn(std::string_view path, uint8_t valueType, bool perProfile);
};

// Trimmed (spaces and control characters at both ends) and upper-cased (ASCII letters).
std::string OptionNameOf(std::string_view path);
