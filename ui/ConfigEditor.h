#pragma once
// How the configuration editor shows and changes one option: an edit line or a drop-down
// list, the list's choices, conversion between the stored value and what is shown, and
// the check of typed text with one error key per kind of value. The catalog names the
// kind in each row's editor field; CreateEditorForOption picks the class from it.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Types.h"

class TZLVNOption;
struct TZLVNOptionDef;

class TConfigEditor {
public:
    TConfigEditor();
    virtual ~TConfigEditor();
    TConfigEditor(const TConfigEditor&) = delete;
    TConfigEditor& operator=(const TConfigEditor&) = delete;

    void SetChoices(const std::vector<std::u16string>& texts);

    // Trims `text` in place; "OK" or the language key of the error.
    virtual std::string Validate(std::string& text);
    virtual std::u16string GetText(const TZLVNOption& option);
    // Validates and stores; on an error shows it in a question owned by `owner` and
    // changes nothing.
    bool SetText(TZLVNOption& option, const std::u16string& text, platform::HWND owner);
    virtual int GetIndex(const TZLVNOption& option);
    virtual void SetIndex(TZLVNOption& option, int index);

    bool UsesEditBox = true;
    std::vector<std::u16string> Choices;
    bool AlignRight = false;
    // Shown masked in the edit line; the value is never written to the log.
    bool Secret = false;
    // Bounds of numeric editors (the option's own range) and the longest text accepted.
    int64_t MinValue = INT64_MIN;
    int64_t MaxValue = INT64_MAX;
    size_t MaxLength = 255;
};

// The editor of the family named `editorName`; the base editor for an empty or unknown name.
std::unique_ptr<TConfigEditor> CreateEditorByName(std::string_view editorName);
// The editor for a catalog row: its editor name, or the editor-side override for rows the
// catalog leaves as free text although the value is a number, an address or a name; the
// bounds of the row's value type and range; masking for secrets.
std::unique_ptr<TConfigEditor> CreateEditorForOption(const TZLVNOptionDef& row);
// Names that mark a secret: pass phrases, keys, passwords, PINs.
bool IsSecretOptionName(std::string_view name);
