/*
 * Implements the setters, each of which rewrites all four views from one input, plus a copy that
 * keeps this option's modified mark.
 */
#include "settings/Option.h"

#include <charconv>

namespace {

// A whole signed decimal number within 32 bits, or false.
bool ParseSignedDecimal(const std::string& text, int32_t* value) {
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars takes no leading plus, so one is skipped here; "+-5" is then refused rather than
    // read as -5.
    if (first != last && *first == '+') {
        ++first;
        if (first != last && *first == '-') return false;
    }
    // Out-of-range or trailing text fails: "2147483648" and "12a" both return false.
    auto [end, error] = std::from_chars(first, last, *value, 10);
    return error == std::errc() && end == last;
}

}  // namespace

TZLVNOption::TZLVNOption() = default;
TZLVNOption::~TZLVNOption() = default;

void TZLVNOption::CopyFrom(const TZLVNOption& other) {
    const bool modified = Modified;
    *this = other;
    Modified = modified;
}

void TZLVNOption::SetBool(bool value) {
    Modified = true;
    AsBool = value;
    AsDWord = value ? 1 : 0;
    AsInteger = value ? 1 : 0;
    AsString = value ? TrueText : FalseText;
}

void TZLVNOption::SetDWord(uint32_t value) {
    Modified = true;
    AsBool = value != 0;
    AsDWord = value;
    // Wraps: SetDWord(4000000000) gives AsInteger and AsString -294967296.
    AsInteger = static_cast<int32_t>(value);
    AsString = std::to_string(AsInteger);
}

void TZLVNOption::SetInteger(int32_t value) {
    Modified = true;
    // Unlike SetDWord, negatives read false: SetInteger(-1) gives AsBool false and AsDWord
    // 0xFFFFFFFF.
    AsBool = value > 0;
    AsDWord = static_cast<uint32_t>(value);
    AsInteger = value;
    AsString = std::to_string(value);
}

void TZLVNOption::SetString(const std::string& value) {
    Modified = true;
    AsBool = value == TrueText;
    int32_t number = 0;
    if (!ParseSignedDecimal(value, &number)) number = AsBool ? 1 : 0;
    AsInteger = number;
    AsDWord = static_cast<uint32_t>(number);
    AsString = value;
}
