#pragma once
// One page of a guided dialogue: a question-dialog call whose caption, text and soft keys
// are language keys, translated when the page is shown, with an optional drop-down list or
// edit line whose value is read back after the page, whichever key ended it.
// GUI thread only.
#include <string>
#include <vector>

#include "platform/Types.h"

class TWizardPage {
public:
    // A wizard page: previous (left) and next (right); closing counts as next.
    static TWizardPage Step(const char* caption, const char* text, bool first);
    // An error or notice inside a wizard: one right key "common.ok".
    static TWizardPage Notice(const char* caption, const char* text);

    // Shows the page; the result bits of the question dialog.
    int Show();
    // The left key ended the page (Previous on a wizard step), not the right key or a close.
    static bool IsLeft(int result);

    std::string Caption;   // language key; empty: no caption line
    std::string Text;      // language key
    std::string LeftKey;   // language key; empty: no left key
    std::string RightKey;  // language key; empty: no right key
    bool DefaultLeft = false;
    bool RightGoesForward = false;  // Next on the right: Return presses it, Escape Previous
    platform::HWND Owner = 0;  // 0: the main window

    bool HasList = false;
    std::vector<std::u16string> Items;  // shown as they are (already translated)
    int ItemIndex = 0;

    bool HasEdit = false;
    bool EditReadOnly = false;
    std::u16string EditValue;
};

// Translated list entries.
std::vector<std::u16string> TranslatedItems(std::initializer_list<const char*> keys);
