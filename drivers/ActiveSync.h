#pragma once
// ActiveSync's synchronisation state, and ending a running synchronisation before the
// USB function changes under it. Main thread only.
#include "platform/Types.h"

bool IsActiveSyncSynchronizing();
// Asks the shell to end a running synchronisation. With `wait`, keeps the user interface
// responsive until it has ended or `limitMs` has passed (0: no limit); the last wait
// may overrun the limit by up to 250 ms. True when nothing is synchronising any more
// (or, without `wait`, when the request was accepted).
bool StopActiveSync(bool wait, platform::DWORD limitMs);
