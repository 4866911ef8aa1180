#pragma once
// The controls of the basic one-screen face, created by the main window with their names,
// captions and design geometry; the basic user interface object re-parents and lays them
// out when it initialises. GUI thread only.
namespace kit {
class Form;
}

#include <vector>

namespace kit {
class Control;
}

// Creates the panels, skinned buttons and labels as children of `mainForm` (found later by
// name).
void CreateBasicControls(kit::Form& mainForm);
// Creates the six statistics pages, hidden, as children of `mainForm`; built when the
// statistics are first shown, as most starts never show them. Returns them in order.
std::vector<kit::Control*> CreateStatisticsPages(kit::Form& mainForm);
