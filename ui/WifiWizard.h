#pragma once
// The ad-hoc network the phone creates for its clients: how it is set up, its name, its
// WEP key from a pass phrase (shown once on its own page and put on the clipboard, nowhere
// else), the key index, and the channel where a vendor driver takes one. GUI thread only.
#include <string>
#include <vector>

class TZLVNSetup;

class TWifiWizard {
public:
    TWifiWizard(TZLVNSetup& setup, bool inWizard) : setup_(setup), inWizard_(inWizard) {}
    void Run();

    // 6 to 32 characters: a letter A-Z first (either case), then letters, digits and "_".
    static bool IsValidNetworkName(const std::u16string& name);
    // A network name from the phone's stored networks the options can carry: 1 to 32
    // characters without control characters, backslash or < > & " '.
    static bool IsUsableStoredName(const std::string& name);
    // The trimmed pass phrase and its key when the phrase is 8-bit text without control
    // characters and gives a valid WEP key; false otherwise (nothing is set).
    static bool PhraseAndKey(const std::u16string& typed, std::string* phrase, std::string* key);

private:
    enum class Step { Mode, Adhoc, Name, Encryption, Phrase, Key, KeyIndex, Channel, Done };

    Step Mode();
    Step Adhoc();
    Step Name();
    // The manual entry; `fromList`: reached from the name list (Previous shows it again).
    Step ManualName(const std::u16string& start, bool fromList);
    Step Encryption();
    Step Phrase();
    Step Key();
    Step KeyIndex();
    Step Channel();
    Step AfterEncryptionSettings();

    TZLVNSetup& setup_;
    bool inWizard_;
    bool vendorDriver_ = false;
};
