#pragma once
// A provisioning engine that refuses every document; stands in until the phone's
// own engine is present.
#include "platform/Provisioning.h"

namespace platform::sim {

class RefusingProvisioning : public Provisioning {
public:
    HRESULT DMProcessConfigXML(std::u16string_view document, DWORD flags,
                               std::u16string* result) override;
};

}  // namespace platform::sim
