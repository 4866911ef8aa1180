#pragma once
// The provisioning engine: takes a "wap-provisioningdoc" document and answers with one.
#include <string>
#include <string_view>

#include "platform/Types.h"

namespace platform {

inline constexpr DWORD CFGFLAG_PROCESS = 0x0001;
inline constexpr DWORD CFGFLAG_METADATA = 0x0002;

class Provisioning {
public:
    virtual ~Provisioning() = default;
    // S_OK and the answer in `result`, or a failure code with `result` untouched.
    virtual HRESULT DMProcessConfigXML(std::u16string_view document, DWORD flags,
                                       std::u16string* result) = 0;
};

}  // namespace platform
