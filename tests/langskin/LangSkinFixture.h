#pragma once
// A test phone whose UI language and screen the test sets, with helpers that put
// language and skin files into its program folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/Platform.h"
#include "platform/SystemInfo.h"
#include "platform/Text.h"
#include "tests/support/TestSupport.h"
#include "tools/gfxgen/GfxWriter.h"
#include "ui/Lang.h"

class TestSystemInfo : public platform::SystemInfo {
  public:
    platform::WORD uiLanguage = 0x0409;
    platform::ScreenMetrics metrics;

    bool GetOEMInfo(std::u16string* text) override {
        *text = u"Test phone";
        return true;
    }
    platform::WORD GetUserDefaultUILanguage() override { return uiLanguage; }
    platform::ScreenMetrics GetScreenMetrics() override { return metrics; }
    platform::HANDLE LoadWaitCursor() override { return 0; }
    void SetCursor(platform::HANDLE) override {}
    void ShowCursor(bool) override {}
    void ReleaseCapture() override {}
    void DestroyCursor(platform::HANDLE) override {}
    bool SetClipboardText(const std::u16string&) override { return true; }
    std::u16string GetClipboardText() override { return {}; }
};

class LangSkinTest : public ::testing::Test {
  protected:
    LangSkinTest() { platform::Sys().system = &system; }

    // A phone path below the program folder ("english\\english.lang").
    std::u16string ProgramPath(const std::u16string& relative) {
        return platform::Sys().files->ProgramFolder() + relative;
    }
    void PutFile(const std::u16string& relative, const std::string& bytes) {
        std::u16string path = ProgramPath(relative);
        size_t slash = path.find_last_of(u'\\');
        platform::Sys().files->CreateDirectory(path.substr(0, slash));
        ASSERT_TRUE(platform::Sys().files->WriteFile(path, bytes));
    }

    TestPhone phone;
    TestSystemInfo system;
};

// A language file image from "section", {{"key", u"text"}, ...} lists.
std::string LangImage(const std::vector<TLangSourceSection>& sections);

// A picture of one colour.
TSkinBitmap Solid(int width, int height, uint32_t rgb);
std::string GfxImage(const std::vector<TGfxPicture>& pictures);
