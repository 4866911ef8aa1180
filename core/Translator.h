#pragma once
// Language lookups for engine code. The engine never includes ui/: the languages object
// implements this interface and start-up installs it; engine tests install a fake.
// UI thread only.
#include <string>

class TZLVNTranslator {
  public:
    virtual ~TZLVNTranslator() = default;
    // Text of the current language for a key such as "status.ready". With quiet false a
    // missing key gives "E: " + key; with quiet true it gives "TRANSLATION ERROR".
    virtual std::u16string Translate(const std::string& key, bool quiet) = 0;
};

// The installed translator (not owned), or nullptr.
inline TZLVNTranslator*& TranslatorSlot() {
    static TZLVNTranslator* translator = nullptr;
    return translator;
}
inline TZLVNTranslator* Translator() { return TranslatorSlot(); }
inline void SetTranslator(TZLVNTranslator* translator) { TranslatorSlot() = translator; }

// Before a translator is installed every key reads as missing, as with no language files.
inline std::u16string Translate(const std::string& key, bool quiet = false) {
    if (TZLVNTranslator* translator = Translator()) return translator->Translate(key, quiet);
    if (quiet) return u"TRANSLATION ERROR";
    std::u16string text = u"E: ";
    for (unsigned char c : key) text.push_back(c);
    return text;
}
