#pragma once
// One live option value, kept in four representations so that any caller can read it as
// a boolean, an unsigned or signed number, or a text. Every setter updates all four and
// marks the option modified; loading and saving clear the mark.
#include <cstdint>
#include <string>

class TZLVNOption {
public:
    TZLVNOption();
    virtual ~TZLVNOption();

    // Copies every field except Modified.
    virtual void CopyFrom(const TZLVNOption& other);

    void SetBool(bool value);
    void SetDWord(uint32_t value);
    void SetInteger(int32_t value);
    // AsBool is an exact match with TrueText; the numbers come from a signed decimal
    // parse, or 1/0 by AsBool when the text is not a number.
    void SetString(const std::string& value);

    std::string Name;  // upper-cased, trimmed catalog path, e.g. LOGGER\LEVEL
    uint8_t ValueType = 0;  // TZLVNOptionType
    bool Global = false;
    bool Modified = false;
    bool AsBool = false;
    uint32_t AsDWord = 0;
    int32_t AsInteger = 0;
    std::string AsString;
    std::string TrueText = "True";
    std::string FalseText = "False";
};
