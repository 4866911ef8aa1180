#pragma once
// What the object base needs of the program-wide recorder of registry changes, so that
// every object's registry write is recorded before it is made. The settings layer's
// recorder implements it and installs itself while it exists; without one, changes are
// made unrecorded (tests, the companion's own builds).
#include <span>
#include <string>
#include <string_view>

class TZLVNChangeRecorder {
public:
    virtual ~TZLVNChangeRecorder() = default;

    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    virtual void RecordValue(const std::string& path) = 0;
    virtual void RecordValues(std::span<const std::string> paths) = 0;
    // False when some value below the key could not be read: its backup is not whole.
    virtual bool RecordKey(const std::string& keyPath) = 0;
    // Removes a key that no rollback is to give back. True when the key is gone.
    virtual bool RemoveKeyForGood(const std::string& keyPath) = 0;
    // Whether a change to the value may go ahead: it is one of the program's own
    // settings, or its earlier state is recorded.
    virtual bool Covers(std::string_view path) const = 0;
};

// The installed recorder; nullptr when there is none.
TZLVNChangeRecorder* ChangeRecorder();
void SetChangeRecorder(TZLVNChangeRecorder* recorder);
