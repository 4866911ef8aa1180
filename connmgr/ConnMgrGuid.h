#pragma once
// The connection manager's destination networks are named by GUIDs, which the registry
// keeps as braced texts. The text comes from the registry, so anything else than the one
// exact form is refused rather than guessed at.
#include <optional>
#include <string_view>

#include "platform/ConnMgr.h"

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with hexadecimal digits of either case;
// nullopt for any other text.
std::optional<platform::GUID> ParseConnectionGuid(std::string_view text);
