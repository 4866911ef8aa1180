#pragma once
// The status line at the top of the connection panel. The session reports "Ready" for as
// long as it runs, yet a running session whose cellular line has dropped shares nothing:
// then the line says that the session waits for its source. GUI thread only.
#include <cstdint>
#include <string>

class TZLVNInterface;

// `state` and `statusText` as the session reported them; `source` may be null.
std::u16string SessionHeaderText(uint8_t state, const std::u16string& statusText,
                                 const TZLVNInterface* source);
