/*
 * Provides the option editors of the configuration view and picks one for each catalog row. List
 * editors map a choice index to a stored value through GetIndex and SetIndex. Text goes through
 * SetText, which runs the editor's Validate to trim the text and check it, returning "OK" or an
 * error key. On failure SetText shows the translated error and stores nothing; otherwise it stores
 * numbers as numbers. CreateEditorForOption takes the row's editor name, an entry of kOverrides or
 * a default by value type, then bounds MinValue and MaxValue by the stored type and marks options
 * whose names look secret.
 */
#include "ui/ConfigEditor.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "core/Questions.h"
#include "core/Translator.h"
#include "platform/Text.h"
#include "settings/Option.h"
#include "settings/OptionCatalog.h"
#include "ui/OptionValidation.h"
#include "sharing/ClientBlockList.h"

namespace {

// Validate's success value; any other result is a translation key for the error.
constexpr const char* kOK = "OK";

class TConfigEditorBoolean : public TConfigEditor {
public:
    TConfigEditorBoolean(const char* trueKey = "common.true", const char* falseKey = "common.false") {
        UsesEditBox = false;
        SetChoices({Translate(trueKey), Translate(falseKey)});
    }
    // Index 0 is the true text and 1 is the false text.
    int GetIndex(const TZLVNOption& option) override { return option.AsBool ? 0 : 1; }
    void SetIndex(TZLVNOption& option, int index) override {
        // Any index other than 0 or 1 leaves the option unchanged.
        if (index == 0 || index == 1) option.SetBool(index == 0);
    }
};

class TConfigEditorYesNo : public TConfigEditorBoolean {
public:
    TConfigEditorYesNo() : TConfigEditorBoolean("common.yes", "common.no") {}
};

class TConfigEditorEnableDisable : public TConfigEditorBoolean {
public:
    TConfigEditorEnableDisable() : TConfigEditorBoolean("common.enable", "common.disable") {}
};

// A list of fixed texts, each standing for a stored text.
class TConfigEditorTextList : public TConfigEditor {
public:
    TConfigEditorTextList(std::vector<std::u16string> shown, std::vector<std::string> stored)
        : stored_(std::move(stored)) {
        UsesEditBox = false;
        SetChoices(shown);
    }
    int GetIndex(const TZLVNOption& option) override {
        auto it = std::find(stored_.begin(), stored_.end(), option.AsString);
        // A stored value that is not in the list shows the first choice.
        return it == stored_.end() ? 0 : static_cast<int>(it - stored_.begin());
    }
    void SetIndex(TZLVNOption& option, int index) override {
        // `shown` and `stored` are matched by position; an index past `stored` is ignored.
        if (index >= 0 && index < static_cast<int>(stored_.size())) option.SetString(stored_[index]);
    }

private:
    std::vector<std::string> stored_;
};

class TConfigEditorKeepAliveMode : public TConfigEditorTextList {
public:
    TConfigEditorKeepAliveMode() : TConfigEditorTextList({u"Ping", u"HTTP GET"}, {"ping", "http"}) {}
    // Anything but "ping" is the web-page mode.
    int GetIndex(const TZLVNOption& option) override { return option.AsString == "ping" ? 0 : 1; }
};

class TConfigEditorNATName : public TConfigEditorTextList {
public:
    TConfigEditorNATName()
        : TConfigEditorTextList({u"Full", u"Short", u"Bus", u"Index", u"Alt-Index"},
                                {"full", "short", "bus", "index", "alt-index"}) {}
};

class TConfigEditorVibrateMS : public TConfigEditor {
public:
    TConfigEditorVibrateMS() {
        UsesEditBox = false;
        SetChoices({u"25 ms", u"50 ms", u"75 ms", u"100 ms", u"125 ms", u"150 ms"});
    }
    int GetIndex(const TZLVNOption& option) override {
        const uint32_t ms = option.AsDWord;
        // 75 gives index 2 ("75 ms"); 80 or 0 is not one of the steps and shows the first choice.
        return ms >= 25 && ms <= 150 && ms % 25 == 0 ? static_cast<int>(ms / 25 - 1) : 0;
    }
    void SetIndex(TZLVNOption& option, int index) override {
        // Index 3 stores (3 + 1) * 25 = 100.
        if (index >= 0 && index < 6) option.SetDWord(static_cast<uint32_t>((index + 1) * 25));
    }
};

// A whole number within the option's range. `belowKey` is the error for a value under
// the type's own minimum, `outsideKey` for any other value outside the range.
class TConfigEditorNumeric : public TConfigEditor {
public:
    TConfigEditorNumeric(const char* nanKey = "Config.Error_NAN", const char* rangeKey = nullptr,
                         int64_t low = INT64_MIN, int64_t high = INT64_MAX)
        : nanKey_(nanKey), rangeKey_(rangeKey), low_(low), high_(high) {
        AlignRight = true;
    }
    std::string Validate(std::string& text) override {
        // Trims `text` in place first, so both the check and the stored value use the trimmed
        // text.
        TConfigEditor::Validate(text);
        int64_t value = 0;
        if (!ParseWholeNumber(text, &value)) return nanKey_;
        // Checks run in this order: not a number, then the editor's own range with its own
        // message, then the stored type's range. For Port, "70000" gives Config.Error_Port before
        // the type range is looked at.
        if (rangeKey_ && (value < low_ || value > high_)) return rangeKey_;
        if (value < MinValue || value > MaxValue) return "Config.Error_Range";
        return kOK;
    }

private:
    const char* nanKey_;
    const char* rangeKey_;
    int64_t low_;
    int64_t high_;
};

class TConfigEditorNumericPositive : public TConfigEditorNumeric {
public:
    // Neither a number nor positive: one message for both, as the user sees one rule.
    TConfigEditorNumericPositive()
        : TConfigEditorNumeric("Config.Error_Positive", "Config.Error_Positive", 1, INT64_MAX) {
        AlignRight = false;
    }
};

class TConfigEditorAddress : public TConfigEditor {
public:
    std::string Validate(std::string& text) override {
        TConfigEditor::Validate(text);
        // Empty passes only for AddressOrEmpty, and blanks alone trim to empty.
        if (text.empty() && AllowEmpty) return kOK;
        return IsIPv4Address(text) ? kOK : "Config.Error_Address";
    }
    bool AllowEmpty = false;
};

class TConfigEditorText : public TConfigEditor {
public:
    explicit TConfigEditorText(bool plainName) : plainName_(plainName) {}
    std::string Validate(std::string& text) override {
        TConfigEditor::Validate(text);
        // MaxLength counts bytes, because `text` is UTF-8 here; a non-ASCII name reaches the limit
        // sooner.
        if (text.size() > MaxLength) return "Config.Error_TooLong";
        // Names must pass IsPlainName, while free text only has to be free of control characters.
        if (plainName_ ? !IsPlainName(text) : !HasNoControlCharacters(text))
            return "Config.Error_Characters";
        return kOK;
    }

private:
    bool plainName_;
};

// Hardware addresses separated by commas; each one checked, the list kept as typed.
class TConfigEditorMacList : public TConfigEditor {
public:
    std::string Validate(std::string& text) override {
        TConfigEditor::Validate(text);
        if (text.size() > MaxLength) return "Config.Error_TooLong";
        std::vector<TMacAddress> macs;
        // The parsed addresses are dropped; only whether the list parses matters.
        return ParseBlockList(text, &macs) ? kOK : "Config.Error_MacList";
    }
};

std::string Lower(std::string_view text) {
    std::string out(text);
    // tolower gets the byte as unsigned char, as it requires for values above 127.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Rows the catalog leaves without an editor although their value has a form, by row
// name: the editor to use and, where the value has a range of its own, that range.
struct TEditorOverride {
    std::string_view Row;
    std::string_view Editor;
    // Used only when Editor is "Numeric"; other editors keep their own range or the type's range.
    int64_t Min;
    int64_t Max;
    // 0 keeps the editor's default length.
    size_t MaxLength;
};

// BatteryTemperature takes the battery wizard's range: 0 or a typing error would switch
// the temperature check off. Adapter names and the DNS domain end up in registry key
// names and provisioning documents.
constexpr TEditorOverride kOverrides[] = {
    {"BatteryTemperature", "Temperature", 41, 100, 0},
    {"WifiTurnOffDelay", "Numeric", 0, 600000, 0},
    {"IntfIPAddress", "Address", 0, 0, 0},
    {"IntfSubnetMask", "Address", 0, 0, 0},
    {"DMZStatic", "AddressOrEmpty", 0, 0, 0},
    {"WifiShortName", "Name", 0, 0, 64},
    {"WifiFullName", "Name", 0, 0, 128},
    {"WifiBusName", "Name", 0, 0, 128},
    {"WifiDescription", "Name", 0, 0, 128},
    {"DNSDomain", "Name", 0, 0, 63},
    {"KeepAliveTarget", "Text", 0, 0, 1024},
    {"ClientsBlocked", "MacList", 0, 0, 4096},
    {"SessionDataCap", "Numeric", 0, 1048576, 0},
    {"SessionIdleOff", "Numeric", 0, 1440, 0},
};

}  // namespace

TConfigEditor::TConfigEditor() = default;
TConfigEditor::~TConfigEditor() = default;

void TConfigEditor::SetChoices(const std::vector<std::u16string>& texts) { Choices = texts; }

std::string TConfigEditor::Validate(std::string& text) {
    // Base rule for every editor: blanks are trimmed from both ends in place, and any text is
    // accepted.
    text = TrimBlanks(text);
    return kOK;
}

std::u16string TConfigEditor::GetText(const TZLVNOption& option) {
    return platform::FromUtf8(option.AsString);
}

bool TConfigEditor::SetText(TZLVNOption& option, const std::u16string& text, platform::HWND owner) {
    std::string value = platform::ToUtf8(text);
    const std::string key = Validate(value);
    // On failure the option keeps its value and the caller gets false.
    if (key != kOK) {
        ShowQuestion(owner, Translate(key), Translate("common.ok"), {}, true,
                     Translate("config.input_error"));
        return false;
    }
    // Numbers go in as numbers: the text path of the option reads 32-bit signed values
    // only, which would turn a large unsigned value into 0.
    int64_t number = 0;
    // For an otDWord row "4000000000" goes in through SetDWord; "-1", a non-number, or any row
    // type other than dword or integer falls through to SetString.
    if (option.ValueType == otDWord && ParseWholeNumber(value, &number) && number >= 0 &&
        number <= UINT32_MAX)
        option.SetDWord(static_cast<uint32_t>(number));
    else if (option.ValueType == otInteger && ParseWholeNumber(value, &number) &&
             number >= INT32_MIN && number <= INT32_MAX)
        option.SetInteger(static_cast<int32_t>(number));
    else
        option.SetString(value);
    return true;
}

// -1 means the base editor has no list, and SetIndex does nothing.
int TConfigEditor::GetIndex(const TZLVNOption&) { return -1; }
void TConfigEditor::SetIndex(TZLVNOption&, int) {}

std::unique_ptr<TConfigEditor> CreateEditorByName(std::string_view name) {
    if (name == "YesNo") return std::make_unique<TConfigEditorYesNo>();
    if (name == "EnableDisable") return std::make_unique<TConfigEditorEnableDisable>();
    if (name == "KeepAlive") return std::make_unique<TConfigEditorKeepAliveMode>();
    if (name == "NATName") return std::make_unique<TConfigEditorNATName>();
    if (name == "VibrateMS") return std::make_unique<TConfigEditorVibrateMS>();
    if (name == "Numeric") return std::make_unique<TConfigEditorNumeric>();
    if (name == "NumericPositive") return std::make_unique<TConfigEditorNumericPositive>();
    // Port takes 1..65535, Timeout at least 5, IPRange 1..255, Percentage 0..100 and Temperature
    // 41..100, each with its own message.
    if (name == "Port")
        return std::make_unique<TConfigEditorNumeric>("Config.Error_NAN", "Config.Error_Port", 1, 65535);
    if (name == "Timeout")
        return std::make_unique<TConfigEditorNumeric>("Config.Error_NAN", "Config.Error_Timeout", 5,
                                                      INT64_MAX);
    if (name == "IPRange")
        return std::make_unique<TConfigEditorNumeric>("Config.Error_NAN", "Config.Error_IPRange", 1, 255);
    if (name == "Percentage")
        return std::make_unique<TConfigEditorNumeric>("Config.Error_NAN", "Config.Error_Percentage", 0,
                                                      100);
    if (name == "Temperature")
        return std::make_unique<TConfigEditorNumeric>("Config.Error_NAN", "Config.Error_Temperature",
                                                      41, 100);
    if (name == "Address") return std::make_unique<TConfigEditorAddress>();
    if (name == "AddressOrEmpty") {
        auto editor = std::make_unique<TConfigEditorAddress>();
        editor->AllowEmpty = true;
        return editor;
    }
    if (name == "Name") return std::make_unique<TConfigEditorText>(true);
    if (name == "MacList") return std::make_unique<TConfigEditorMacList>();
    if (name == "Text") return std::make_unique<TConfigEditorText>(false);
    // Unknown or empty names get the base editor, which only trims.
    return std::make_unique<TConfigEditor>();
}

bool IsSecretOptionName(std::string_view name) {
    const std::string lower = Lower(name);
    // A case-insensitive substring match on the lowered name.
    for (const char* mark : {"phrase", "password", "secret", "key", "pin"}) {
        // find returns the first match only: "SimPin" has "pin" at 3, and 3 + 3 == 6 is the end,
        // so it is a secret; "PingTarget" has it at 0, not at the end, so it is not.
        const size_t at = lower.find(mark);
        if (at == std::string::npos) continue;
        // "pin" only as the end of a name: "Ping..." and "Mapping..." are no secrets.
        if (std::string_view(mark) == "pin" && at + 3 != lower.size()) continue;
        return true;
    }
    return false;
}

std::unique_ptr<TConfigEditor> CreateEditorForOption(const TZLVNOptionDef& row) {
    std::string_view name = row.EditorType;
    const TEditorOverride* over = nullptr;
    if (name.empty()) {
        // There is no break, so a later entry with the same row name would win.
        for (const TEditorOverride& o : kOverrides)
            if (o.Row == row.Name) over = &o;
        // A row with its own EditorType is never looked up, so it gets no override range or
        // length.
        if (over) name = over->Editor;
        else if (row.ValueType == otDWord || row.ValueType == otInteger) name = "Numeric";
        else if (row.ValueType == otString) name = "Text";
    }
    // A row with no editor name, no override and a type other than number or string still has an
    // empty name here and gets the base editor.
    std::unique_ptr<TConfigEditor> editor = CreateEditorByName(name);
    // Every number must fit the stored type, whatever the editor's own rule says.
    if (row.ValueType == otDWord) {
        editor->MinValue = 0;
        editor->MaxValue = UINT32_MAX;
    } else if (row.ValueType == otInteger) {
        editor->MinValue = INT32_MIN;
        editor->MaxValue = INT32_MAX;
    }
    // The override range is set after the type range and replaces it: WifiTurnOffDelay accepts
    // 0..600000.
    if (over && over->Editor == "Numeric") {
        editor->MinValue = over->Min;
        editor->MaxValue = over->Max;
    }
    if (over && over->MaxLength) editor->MaxLength = over->MaxLength;
    // Secret is set from the name alone, whatever the editor kind.
    editor->Secret = IsSecretOptionName(row.Name);
    return editor;
}
