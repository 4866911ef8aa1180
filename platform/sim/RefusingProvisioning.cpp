/*
 * Refuses every provisioning request with E_FAIL and leaves the output untouched.
 */
#include "platform/sim/RefusingProvisioning.h"

namespace platform::sim {

HRESULT RefusingProvisioning::DMProcessConfigXML(std::u16string_view, DWORD, std::u16string*) {
    return E_FAIL;
}

}  // namespace platform::sim
