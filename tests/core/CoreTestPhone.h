#pragma once
// The fixture of the core tests: a test phone with the options object and the logger
// created as start-up creates them, and a few helpers around the log file.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "LogCapture.h"
#include "core/Logger.h"
#include "platform/Files.h"
#include "platform/Platform.h"
#include "platform/sim/PhoneFiles.h"
#include "settings/OptionCatalog.h"
#include "settings/Options.h"
#include "tests/support/TestSupport.h"

class CoreTestPhone : public ::testing::Test {
  protected:
    CoreTestPhone() {
        CreateOptions();
        CreateLogger();
    }
    ~CoreTestPhone() override {
        DestroyLogger();
        DestroyOptions();
    }

    // A fresh logger (queuing again) over fresh options and an empty log file.
    void RestartLogger() {
        DestroyLogger();
        DestroyOptions();
        CreateOptions();
        CreateLogger();
        DeleteLogFile();
    }

    static void SetOption(const TZLVNOptionDef& row, int32_t value) {
        Options()->GetOption(row)->SetInteger(value);
    }

    std::u16string LogPath() const { return Logger()->FileName; }
    std::string LogHostPath() { return phone.Phone().Files().HostPath(LogPath())->string(); }
    std::string ReadLog() {
        std::string bytes;
        platform::Sys().files->ReadFile(LogPath(), &bytes);
        return bytes;
    }
    void WriteLogFile(const std::string& bytes) {
        platform::Sys().files->WriteFile(LogPath(), bytes);
    }
    void DeleteLogFile() { platform::Sys().files->DeleteFile(LogPath()); }
    bool LogFileExists() { return platform::Sys().files->FileExists(LogPath()); }

    void AdvanceBy(uint64_t ms) { phone.AdvanceBy(ms); }
    // Returns once a worker's cross-thread send waits in the main thread's queue.
    void WaitUntilSendIsQueued() {
        while (phone.Loop().PendingCountForTesting() == 0) std::this_thread::yield();
    }

    TestPhone phone;
};
