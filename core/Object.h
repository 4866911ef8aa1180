#pragma once
// The family every long-lived engine object belongs to: names, the initialisation
// contract, logging tagged with the object's name, and registry changes that are
// recorded for rollback before they happen.
#include <cstdint>
#include <span>
#include <string>

#include "platform/Types.h"

enum TZLVNLogKind : uint8_t {
    lkInformation = 0,
    lkError = 1,
    lkFatal = 2,
    lkStatus = 3,
};

class TZLVNBase {
  public:
    TZLVNBase();
    virtual ~TZLVNBase();

    virtual void Init();
    // DisplayName, or Name while DisplayName is still "<unknown>".
    virtual std::string GetName() const;
    virtual void ClearFailed();
    virtual void SetFailed();

    std::string Name;
    std::string DisplayName;
    bool Failed = false;
};

class TZLVNBaseLog : public TZLVNBase {
  public:
    virtual void Log(const std::u16string& text, uint8_t kind, int32_t detail);
    virtual void LogInfo(const std::u16string& text, int32_t detail);
    virtual void LogStatus(const std::u16string& text, int32_t detail);
    // Writes "(error) " + englishText as information (detail 0), then text as an error.
    virtual void LogError(const std::u16string& englishText, const std::u16string& text,
                          int32_t detail);
    // Marks the object failed, then logs like LogError with kind fatal at detail 0.
    virtual void LogFatal(const std::u16string& englishText, const std::u16string& text);

    virtual void BeginRegistryUpdate();
    virtual void EndRegistryUpdate();
    // Each records the value's current state with the program-wide recorder, then
    // changes it; a value whose state could not be read is left unchanged. A failed
    // write is silent.
    virtual void RegWriteDWord(const std::string& path, uint32_t value);
    virtual void RegWriteString(const std::string& path, const std::string& value);
    virtual void RegWriteMultiString(const std::string& path, const std::string& value);
    virtual void RegWriteRaw(const std::string& path, platform::DWORD type, const void* data,
                             uint32_t size);
    virtual void RegDeleteValue(const std::string& path);
    // Deletes the key only when every value below it is backed up; false when the key is
    // still there.
    virtual bool RegDeleteKey(const std::string& path);
    // Deletes a key that no rollback is to give back (nothing is recorded). One that
    // cannot be deleted now stays owed: every rollback and the next start-up try again.
    virtual bool RegRemoveKeyForGood(const std::string& path);
    virtual void RecordValue(const std::string& path);
    // Records several values before a batch changes them: durable at once rather than
    // one by one as each is changed.
    virtual void RecordValues(std::span<const std::string> paths);
    // False when a value below the key could not be read, so its backup is not whole.
    virtual bool RecordKey(const std::string& path);
};

// The common base of engine objects. Constructors only set names and declare options;
// work that can fail belongs in Init, which reports failure with LogFatal.
class TZLVNObject : public TZLVNBaseLog {};

// Shows one line per lifecycle step (the splash window at start-up and shut-down).
class TZLVNStepDisplay {
  public:
    virtual ~TZLVNStepDisplay() = default;
    virtual void ShowStep(const std::u16string& line) = 0;
};

struct TZLVNObjectInfo {
    std::string Name;
    std::string DisplayName;
    // Create the program-wide instance if its slot is empty / free it and empty the slot.
    void (*CreateProc)() = nullptr;
    void (*DestroyProc)() = nullptr;
};
