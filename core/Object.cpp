#include "core/Object.h"

#include "core/ChangeRecorder.h"
#include "core/Logger.h"
#include "core/RegistryHelpers.h"
#include "platform/Text.h"

namespace {
const char kUnknownName[] = "<unknown>";
TZLVNChangeRecorder* gChangeRecorder = nullptr;
}  // namespace

TZLVNChangeRecorder* ChangeRecorder() { return gChangeRecorder; }

void SetChangeRecorder(TZLVNChangeRecorder* recorder) { gChangeRecorder = recorder; }

TZLVNBase::TZLVNBase() : Name(kUnknownName), DisplayName(kUnknownName) {}

TZLVNBase::~TZLVNBase() = default;

void TZLVNBase::Init() {}

std::string TZLVNBase::GetName() const { return DisplayName == kUnknownName ? Name : DisplayName; }

void TZLVNBase::ClearFailed() { Failed = false; }

void TZLVNBase::SetFailed() { Failed = true; }

// Before the logger exists (the options object is created first) and after it is gone,
// lines have nowhere to go and are dropped.
void TZLVNBaseLog::Log(const std::u16string& text, uint8_t kind, int32_t detail) {
    if (TZLVNLogger* logger = Logger()) logger->WriteFor(text, this, kind, detail);
}

void TZLVNBaseLog::LogInfo(const std::u16string& text, int32_t detail) {
    Log(text, lkInformation, detail);
}

void TZLVNBaseLog::LogStatus(const std::u16string& text, int32_t detail) {
    Log(text, lkStatus, detail);
}

void TZLVNBaseLog::LogError(const std::u16string& englishText, const std::u16string& text,
                            int32_t detail) {
    Log(u"(error) " + englishText, lkInformation, 0);
    Log(text, lkError, detail);
}

void TZLVNBaseLog::LogFatal(const std::u16string& englishText, const std::u16string& text) {
    SetFailed();
    Log(u"(fatal) " + englishText, lkInformation, 0);
    Log(text, lkFatal, 0);
}

// Without a recorder (tests, the companion's own builds) changes are made unrecorded.
void TZLVNBaseLog::BeginRegistryUpdate() {
    if (TZLVNChangeRecorder* recorder = ChangeRecorder()) recorder->BeginUpdate();
}

void TZLVNBaseLog::EndRegistryUpdate() {
    if (TZLVNChangeRecorder* recorder = ChangeRecorder()) recorder->EndUpdate();
}

namespace {

// Backup first: a value whose state the recorder could not read is left as it is, since
// no rollback could give it back. Without a recorder changes are made unrecorded.
bool Recorded(const std::string& path) {
    TZLVNChangeRecorder* recorder = ChangeRecorder();
    return !recorder || recorder->Covers(path);
}

}  // namespace

void TZLVNBaseLog::RegWriteDWord(const std::string& path, uint32_t value) {
    RecordValue(path);
    if (Recorded(path)) ::RegWriteDWord(path, value);
}

void TZLVNBaseLog::RegWriteString(const std::string& path, const std::string& value) {
    RecordValue(path);
    if (Recorded(path)) ::RegWriteString(path, value);
}

void TZLVNBaseLog::RegWriteMultiString(const std::string& path, const std::string& value) {
    RecordValue(path);
    if (Recorded(path)) ::RegWriteMultiString(path, value);
}

void TZLVNBaseLog::RegWriteRaw(const std::string& path, platform::DWORD type, const void* data,
                               uint32_t size) {
    RecordValue(path);
    if (Recorded(path)) ::RegWriteRaw(path, type, data, size);
}

void TZLVNBaseLog::RegDeleteValue(const std::string& path) {
    RecordValue(path);
    if (Recorded(path)) ::RegDeleteValue(path);
}

bool TZLVNBaseLog::RegDeleteKey(const std::string& path) {
    // A value missing from the backup would be lost for good with its key.
    if (!RecordKey(path)) {
        LogInfo(u"Key not removed, its backup is incomplete: " + platform::Widen(path), 0);
        return false;
    }
    if (::RegDeleteKey(path)) return true;
    LogInfo(u"Could not remove the key " + platform::Widen(path), 0);
    return false;
}

bool TZLVNBaseLog::RegRemoveKeyForGood(const std::string& path) {
    if (TZLVNChangeRecorder* recorder = ChangeRecorder()) return recorder->RemoveKeyForGood(path);
    return ::RegDeleteKey(path);
}

void TZLVNBaseLog::RecordValue(const std::string& path) {
    if (TZLVNChangeRecorder* recorder = ChangeRecorder()) recorder->RecordValue(path);
}

void TZLVNBaseLog::RecordValues(std::span<const std::string> paths) {
    if (TZLVNChangeRecorder* recorder = ChangeRecorder()) recorder->RecordValues(paths);
}

bool TZLVNBaseLog::RecordKey(const std::string& path) {
    TZLVNChangeRecorder* recorder = ChangeRecorder();
    return !recorder || recorder->RecordKey(path);
}
