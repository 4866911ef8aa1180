/*
 * A gtest fixture for the settings tests that runs on a simulated phone and installs CountingFiles
 * as the platform's file service, so code under test writes through a wrapper that counts per path
 * and can be made to fail. The constructor takes the registry and file pointers from phone, wraps
 * the phone's files, and installs the new services. The helper methods use phoneFiles directly, so
 * files a test prepares or inspects never show up in the counts. The destructor tears down
 * options, the registry recorder and the profile namer, then checks and undoes any flush
 * suspension left behind.
 */
#pragma once
// The test phone with a file system wrapper that counts writes, for the settings tests.
// Leaves no program-wide object behind.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "core/RegistryHelpers.h"
#include "platform/Platform.h"
#include "platform/Text.h"
#include "platform/sim/PhoneFiles.h"
#include "platform/sim/SimPhone.h"
#include "platform/sim/SqliteRegistry.h"
#include "settings/Options.h"
#include "settings/ProfileNamer.h"
#include "settings/RegistryRecorder.h"
#include "tests/support/TestSupport.h"

// Forwards to the phone's files and counts successful writes and synced appends per
// file name.
class CountingFiles : public platform::Files {
public:
    // Holds only a reference, so the inner files must outlive the wrapper; in SettingsPhone the
    // wrapper is declared after phone and so is destroyed first.
    explicit CountingFiles(platform::Files& inner) : inner_(inner) {}
    std::u16string ProgramFolder() override { return inner_.ProgramFolder(); }
    bool ReadFile(std::u16string_view p, std::string* b) override { return inner_.ReadFile(p, b); }
    bool WriteFile(std::u16string_view p, std::string_view b) override {
        // The check comes before the inner call, so a forced failure writes nothing and counts
        // nothing.
        if (failWrites) return false;
        bool ok = inner_.WriteFile(p, b);
        // The count is keyed by the path exactly as passed in, and a write the inner files reject
        // is not counted.
        if (ok) ++writes[std::u16string(p)];
        return ok;
    }
    bool ReplaceFile(std::u16string_view p, std::string_view b) override {
        if (failWrites) return false;
        bool ok = inner_.ReplaceFile(p, b);
        if (ok) ++writes[std::u16string(p)];
        return ok;
    }
    // Plain appends pass straight through: they ignore failWrites and are not counted; only synced
    // appends reach the appends map.
    bool AppendFile(std::u16string_view p, std::string_view b) override {
        return inner_.AppendFile(p, b);
    }
    bool AppendFileSynced(std::u16string_view p, std::string_view b) override {
        if (failWrites) return false;
        bool ok = inner_.AppendFileSynced(p, b);
        if (ok) ++appends[std::u16string(p)];
        return ok;
    }
    bool DeleteFile(std::u16string_view p) override { return inner_.DeleteFile(p); }
    bool FileExists(std::u16string_view p) override { return inner_.FileExists(p); }
    bool DirectoryExists(std::u16string_view p) override { return inner_.DirectoryExists(p); }
    bool CreateDirectory(std::u16string_view p) override { return inner_.CreateDirectory(p); }
    std::vector<std::u16string> ListDirectories(std::u16string_view f) override {
        return inner_.ListDirectories(f);
    }
    std::vector<std::u16string> ListFiles(std::u16string_view f,
                                          std::u16string_view pat) override {
        return inner_.ListFiles(f, pat);
    }
    std::unique_ptr<platform::FileReader> OpenForRead(std::u16string_view p) override {
        return inner_.OpenForRead(p);
    }

    // Counts both WriteFile and ReplaceFile, so a test cannot tell from this map which one was
    // used.
    std::map<std::u16string, int> writes;
    std::map<std::u16string, int> appends;
    bool failWrites = false;

private:
    platform::Files& inner_;
};

class SettingsPhone : public ::testing::Test {
protected:
    // Members are built in declaration order, so phone exists before its registry and files are
    // taken here.
    SettingsPhone() : registry(&phone.Registry()), phoneFiles(&phone.Phone().Files()) {
        files = std::make_unique<CountingFiles>(*phoneFiles);
        // Starts from the current services and swaps in only the file service, so the other
        // services stay as they were.
        platform::Services services = platform::Sys();
        services.files = files.get();
        platform::Install(services);
    }

    ~SettingsPhone() override {
        DestroyOptions();
        DestroyRegistryRecorder();
        SetProfileNamer(nullptr);
        // The check runs first so a leak fails the test; the loop then resumes every leftover
        // suspension so it does not carry into the next test.
        EXPECT_EQ(FlushSuspendCount(), 0u) << "a test left flushing suspended";
        while (FlushSuspendCount() > 0) ResumeRegFlush();
    }

    // The name is appended as is, with no separator added.
    std::u16string ProgramFile(const std::u16string& name) {
        return phoneFiles->ProgramFolder() + name;
    }
    // The result of ReadFile is not checked, so a failed read returns whatever bytes holds.
    std::string ReadProgramFile(const std::u16string& name) {
        std::string bytes;
        phoneFiles->ReadFile(ProgramFile(name), &bytes);
        return bytes;
    }
    // ASSERT_TRUE in a void helper ends only this helper; the calling test keeps running unless it
    // checks for the fatal failure.
    void WriteProgramFile(const std::u16string& name, const std::string& bytes) {
        ASSERT_TRUE(phoneFiles->WriteFile(ProgramFile(name), bytes));
    }

    TestPhone phone;
    platform::sim::SqliteRegistry* registry;
    platform::sim::PhoneFiles* phoneFiles;
    std::unique_ptr<CountingFiles> files;
};
