#pragma once
// Layouts are designed in units of a 240 x 320 portrait screen at 96 DPI. These turn
// design units into pixels of the screen at hand (metrics from the installed
// SystemInfo, read again on every call).
namespace kit {
class Control;
}

// Width >= height; a square screen counts as landscape.
bool IsLandscape();
// The DPI used for all scaling: the device DPI, lowered where the screen would offer
// fewer than 240 x 320 (portrait) or 320 x 240 (landscape) design units.
int GetScreenDPI();
int ScaleX(int v);
int ScaleY(int v);
int GetLogicalScreenWidth();
int GetLogicalScreenHeight();
// Scales position, size, font and list columns of `control` and, after it, of all its
// children, honouring align and anchors.
void ScaleControlTree(kit::Control* control);
