#pragma once
// What the automation's scripts read off the running program: forms and menu items by
// name, the texts of lists and labels, the session's state and figures, the slots'
// profiles and numbers from the environment. GUI thread only.
#include <string>

#include "platform/Types.h"

namespace kit {
class Control;
class Form;
class ListView;
class MenuItem;
}  // namespace kit
struct TZLVNTCPIPStatistics;

namespace automation {

std::string Utf8(const std::u16string& text);
// A shown top-level form of that name, the most recently made first.
kit::Form* VisibleForm(const std::string& name);
kit::MenuItem* MainMenuItem(const char* name);
std::string Rows(const kit::ListView& list, const char* separator = "; ");
// The captions of a page's labels in their order, empty ones left out.
std::string LabelTexts(kit::Control& page);
// The formatted figures; the row's byte counts while nothing has formatted them.
std::string Figures(const TZLVNTCPIPStatistics& stats);
std::string Address(const TZLVNTCPIPStatistics& stats);
// The NAT view's mappings as the driver walk gives them: "N mappings (TCP a:p -> r:p out, …)".
std::string NatViewSummary();
bool SessionRunning();
bool SessionIdle();
platform::DWORD EnvMs(const char* name, platform::DWORD fallback);
// The profile name a quick-start slot (1 to 5) holds; empty when none.
std::string SlotProfile(int slot);

}  // namespace automation
