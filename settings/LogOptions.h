#pragma once
// The logger's settings as the options hold them; CreateOptions installs them.
#include "core/Logger.h"

class TZLVNLogOptions : public TZLVNLogSettings {
public:
    void Declare() override;
    bool Present() const override;
    std::optional<bool> Save() const override;
    std::optional<int32_t> Level() const override;
};

// The one instance CreateOptions installs.
TZLVNLogOptions& LogOptions();
