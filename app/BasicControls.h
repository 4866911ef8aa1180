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

namespace kit {
class Panel;
}

// Until the basic user interface object exists: the face's panels go into `container`,
// get their skin pictures, and the profile and quit buttons stand in a 3 x 2 grid, so that
// the window shows what it will look like. The quit button posts a close request.
void PlaceBasicControlsProvisionally(kit::Form& mainForm, kit::Panel* container);
