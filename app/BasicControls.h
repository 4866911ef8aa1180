#pragma once
// The controls of the basic one-screen face, created by the main window with their names,
// captions and design geometry; the basic user interface object re-parents and lays them
// out when it initialises. GUI thread only.
namespace kit {
class Form;
}

// Creates the panels, skinned buttons, labels and the five statistics pages as children of
// `mainForm` (found later by name).
void CreateBasicControls(kit::Form& mainForm);
