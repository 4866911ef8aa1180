#pragma once
// Shell services outside the window system: ending an ActiveSync session and starting
// a process (the cabinet installer).
#include <string_view>

#include "platform/Types.h"

namespace platform {

class Shell {
public:
    virtual ~Shell() = default;
    // Asks the running synchronisation to end; S_OK when the request was accepted. The
    // synchronisation ends some time later (`HKLM\System\State\ActiveSync\Synchronizing`
    // goes to 0).
    virtual HRESULT ActiveSyncStop() = 0;
    // Starts a program with a command line and waits for its end. False (last error set)
    // when it cannot be started; `exitCode` may be null.
    virtual bool RunProcess(std::u16string_view path, std::u16string_view commandLine,
                            DWORD* exitCode) = 0;
};

}  // namespace platform
