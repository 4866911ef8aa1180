/*
 * Adapts the options store to the logger's settings interface: each method looks up Options()
 * afresh, and while there is none it does nothing or answers empty.
 */
#include "settings/LogOptions.h"

#include "settings/OptionCatalog.h"
#include "settings/Options.h"

void TZLVNLogOptions::Declare() {
    if (TZLVNOptions* options = Options()) {
        // Only the two rows of the Logger list are added, in that list's order.
        for (const TZLVNOptionDef* row : OptionsDeclaredBy("Logger")) options->AddOption(*row);
    }
}

bool TZLVNLogOptions::Present() const { return Options() != nullptr; }

std::optional<bool> TZLVNLogOptions::Save() const {
    if (TZLVNOptions* options = Options()) {
        if (TZLVNOption* save = options->GetOption(OptLogSave)) return save->AsBool;
    }
    return std::nullopt;
}

std::optional<int32_t> TZLVNLogOptions::Level() const {
    if (TZLVNOptions* options = Options()) {
        if (TZLVNOption* level = options->GetOption(OptLogLevel)) return level->AsInteger;
    }
    return std::nullopt;
}

TZLVNLogOptions& LogOptions() {
    static TZLVNLogOptions instance;
    return instance;
}
