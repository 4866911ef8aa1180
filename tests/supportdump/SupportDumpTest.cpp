// The support information file on the simulated phone: its byte format and layout, the
// registry renderings, secrets kept out of it, and a notice that tells the truth.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/Logger.h"
#include "core/Questions.h"
#include "core/RegistryHelpers.h"
#include "core/Translator.h"
#include "interfaces/Interfaces.h"
#include "platform/Files.h"
#include "platform/Platform.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "settings/Options.h"
#include "sharing/SupportDump.h"
#include "tests/support/TestPhone.h"

namespace {

// Texts come out as their keys, so assertions compare against keys such as
// "save_support_info.content".
class KeyTranslator : public TZLVNTranslator {
public:
    std::u16string Translate(const std::string& key, bool) override { return platform::Widen(key); }
};

class RecordedQuestions : public TZLVNQuestionService {
public:
    // Records every question and answers each one with 0.
    int Ask(const TZLVNQuestion& q) override {
        Asked.push_back(q);
        return 0;
    }
    std::vector<TZLVNQuestion> Asked;
};

constexpr char kOwnKey[] = "HKCU\\Software\\Quarnel\\Zelvanet";
// A Wi-Fi network under the program's profiles, where the secrets test puts a key, a phrase and a
// plain name.
constexpr char kProfileKey[] = "HKLM\\Software\\Quarnel\\Zelvanet\\Profiles\\Cellular to Wifi\\Wifi\\Network";

class SupportDumpTest : public ::testing::Test {
protected:
    // The phone member is built before this body runs, so these objects are created on the
    // installed phone; translator and question service come first, and Options are loaded before
    // Interfaces()->Init.
    SupportDumpTest() {
        SetTranslator(&translator);
        SetQuestionService(&questions);
        CreateOptions();
        CreateLogger();
        CreateInterfaces();
        Options()->Load();
        Interfaces()->Init();
    }
    ~SupportDumpTest() override {
        // Reverse order of the constructor; the phone member is destroyed only after this body, so
        // teardown still runs on it.
        DestroyInterfaces();
        DestroyLogger();
        DestroyOptions();
        SetQuestionService(nullptr);
        SetTranslator(nullptr);
    }

    // The file's lines; fails the test when the format is not a byte-order mark and then
    // UTF-16LE lines each ended by CR LF.
    std::vector<std::u16string> ReadSupportFile() {
        std::string bytes;
        if (!platform::Sys().files->ReadFile(ProgramFilePath(kSupportFileName), &bytes)) {
            ADD_FAILURE() << "no support.txt";
            return {};
        }
        // An odd byte count cannot be whole UTF-16 units.
        EXPECT_EQ(bytes.size() % 2, 0u);
        std::u16string text;
        // Each two bytes form one unit, low byte first, so FF FE becomes U+FEFF.
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            text.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8));
        EXPECT_TRUE(bytes.starts_with(std::string("\xFF\xFE", 2))) << "editors need the mark";
        // Exactly one mark is stripped; a second one fails the next check.
        if (text.starts_with(u"\xFEFF")) text.erase(0, 1);
        EXPECT_FALSE(text.starts_with(u"\xFEFF")) << "one mark only";
        EXPECT_TRUE(text.ends_with(u"\r\n"));
        std::vector<std::u16string> lines;
        for (size_t pos = 0; pos < text.size();) {
            const size_t end = text.find(u"\r\n", pos);
            // Text after the last CR LF is not a line and is dropped.
            if (end == std::u16string::npos) break;
            lines.push_back(text.substr(pos, end - pos));
            pos = end + 2;
        }
        return lines;
    }

    static size_t IndexOf(const std::vector<std::u16string>& lines, const std::u16string& line) {
        // Gives lines.size() for an absent line, so EXPECT_LT against the size checks presence,
        // and an order check between two indices also fails when the first line is absent.
        return static_cast<size_t>(std::find(lines.begin(), lines.end(), line) - lines.begin());
    }

    TestPhone phone;
    KeyTranslator translator;
    RecordedQuestions questions;
    TZLVNSupportDump dump;
};

TEST_F(SupportDumpTest, TheFileHoldsTheSectionsInOrder) {
    RegWriteDWord(std::string(kOwnKey) + "\\Zero", 0);
    RegWriteDWord(std::string(kOwnKey) + "\\AllOnes", 0xFFFFFFFF);
    RegWriteDWord(std::string(kOwnKey) + "\\Small", 0x1F);
    // Thirteen bytes, two strings each ended by NUL; the test expects the line to show only
    // "first".
    RegWriteMultiString(std::string(kOwnKey) + "\\Multi", std::string("first\0second\0", 13));
    const uint8_t raw[] = {1, 2, 3};
    // A raw three-byte value; the test expects it to get no line at all.
    RegWriteRaw(std::string(kOwnKey) + "\\Binary", 3, raw, 3);
    RegWriteString(std::string(kOwnKey) + "\\Sub\\Name", "text");

    EXPECT_TRUE(dump.SaveSupportInfo({}, 0));
    const std::vector<std::u16string> lines = ReadSupportFile();
    ASSERT_GE(lines.size(), 10u);
    // The log section is its header, an empty line, the log lines and another empty line, so an
    // empty log gives two empty lines in a row.
    EXPECT_EQ(std::vector<std::u16string>(lines.begin(), lines.begin() + 5),
              (std::vector<std::u16string>{u"--- LOG ---", u"", u"", u"--- CELL LINES ---", u""}))
        << "an empty log list: two empty lines before the cellular lines";
    EXPECT_LT(IndexOf(lines, u"Cellular Line"), IndexOf(lines, u"--- NETWORK ---"));
    EXPECT_LT(IndexOf(lines, u"--- NETWORK ---"), IndexOf(lines, u"--- REGISTRY ---"));
    EXPECT_EQ(lines.back(), u"--- EOF ---");
    const std::u16string own = u"- HKCU\\Software\\Quarnel\\Zelvanet -";
    const size_t title = IndexOf(lines, own);
    ASSERT_LT(title + 2, lines.size());
    EXPECT_EQ(lines[title + 1], u"");
    EXPECT_EQ(lines[title + 2], u"[HKCU\\Software\\Quarnel\\Zelvanet]");
    // DWORDs show signed decimal then hex, so 0xFFFFFFFF reads -1 and 0x1F reads 31; the subkey
    // gets its own bracketed header.
    for (const char16_t* expected : {u"    Zero = 0 :: 0x0", u"    AllOnes = -1 :: 0xFFFFFFFF",
                                     u"    Small = 31 :: 0x1F", u"    Multi = \"first\"",
                                     u"[HKCU\\Software\\Quarnel\\Zelvanet\\Sub]", u"    Name = \"text\""}) {
        SCOPED_TRACE(platform::Narrow(expected));
        EXPECT_LT(IndexOf(lines, expected), lines.size());
    }
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::u16string& l) { return l.starts_with(u"    Binary"); }),
              0)
        << "a binary value has no line";
    for (const char16_t* key : {u"- HKLM\\Software\\Quarnel\\Zelvanet -", u"- HKLM\\Comm -",
                                u"- HKCU\\Software\\Microsoft\\InternetSharing -",
                                u"- HKCU\\ControlPanel\\PhoneExtendFunction -"})
        EXPECT_LT(IndexOf(lines, key), lines.size()) << platform::Narrow(key);
    // The save asks exactly one question, with the content text, the caption and no right key.
    ASSERT_EQ(questions.Asked.size(), 1u);
    EXPECT_EQ(questions.Asked[0].Text, u"save_support_info.content");
    EXPECT_EQ(questions.Asked[0].Caption, u"save_support_info.caption");
    EXPECT_EQ(questions.Asked[0].RightKey, u"");
}

TEST_F(SupportDumpTest, SecretsNeverReachTheFile) {
    RegWriteString(std::string(kProfileKey) + "\\Key", "0123456789abc");
    RegWriteString(std::string(kProfileKey) + "\\Phrase", "correct horse");
    RegWriteString(std::string(kProfileKey) + "\\Name", "ZLVN");
    RegWriteString("HKLM\\Comm\\VpnLink\\Parms\\Password", "vpn-pass-99");
    // An empty secret and a DWORD secret test how masking treats a value with no text and a
    // number.
    RegWriteString("HKLM\\Comm\\Cellular\\GPRS\\Secret", "");
    RegWriteDWord("HKLM\\Comm\\Cellular\\GPRS\\PskHint", 1234);
    // The first line repeats the registry key's value; the second holds an EapPassword attribute
    // next to one that is not secret.
    const std::vector<std::u16string> log = {
        u"Creating network ZLVN with key 0123456789abc",
        u"<parm name=\"EapPassword\" value=\"eap-secret\"/><parm name=\"Port\" value=\"8080\"/>"};

    ASSERT_TRUE(dump.SaveSupportInfo(log, 0));
    const std::vector<std::u16string> lines = ReadSupportFile();
    for (const char16_t* secret : {u"0123456789abc", u"correct horse", u"vpn-pass-99", u"eap-secret", u"1234"})
        for (const std::u16string& line : lines)
            EXPECT_EQ(line.find(secret), std::u16string::npos) << platform::Narrow(line);
    // Secret values become "***", quoted for strings and bare for the DWORD, an empty one stays
    // "", and the plain Name and Port pass through.
    for (const char16_t* shown : {u"    Key = \"***\"", u"    Phrase = \"***\"", u"    Password = \"***\"",
                                  u"    Secret = \"\"", u"    PskHint = ***", u"    Name = \"ZLVN\"",
                                  u"Creating network ZLVN with key ***",
                                  u"<parm name=\"EapPassword\" value=\"***\"/><parm name=\"Port\" value=\"8080\"/>"})
        EXPECT_LT(IndexOf(lines, shown), lines.size()) << platform::Narrow(shown);
}

TEST(SecretNameTest, NamesThatMarkASecret) {
    const struct {
        const char16_t* Name;
        bool Secret;
    } cases[] = {
        {u"Key", true},          {u"NetworkKey", true},  {u"WEPKey", true},    {u"key1", true},
        {u"PSK", true},          {u"PreSharedKey", true}, {u"Password", true}, {u"EapPassword", true},
        {u"Phrase", true},       {u"SharedSecret", true}, {u"PPP_Credentials", true},
        {u"KeyIndex", false},    {u"Keyboard", false},   {u"Enabled", false}, {u"DhcpServer", false},
        {u"Name", false},
    };
    // Both senses are covered: KeyIndex and Keyboard contain "Key" and still must not count as
    // secret.
    for (const auto& c : cases) EXPECT_EQ(IsSecretName(c.Name), c.Secret) << platform::Narrow(c.Name);
}

TEST_F(SupportDumpTest, AFileThatCannotBeWrittenIsReportedAsNotSaved) {
    ASSERT_TRUE(dump.SaveSupportInfo({u"first run"}, 0));
    // Count 1: only the next file write fails.
    phone.Faults().Set("WriteFile", 1);
    EXPECT_FALSE(dump.SaveSupportInfo({u"second run"}, 0));
    ASSERT_EQ(questions.Asked.size(), 2u);
    EXPECT_EQ(questions.Asked[1].Text, u"save_support_info.failed");
    // A failed save must leave no support file, so the first run's file cannot be read as the
    // second's.
    EXPECT_FALSE(platform::Sys().files->FileExists(ProgramFilePath(kSupportFileName)))
        << "the old file is gone, not passed off as the new one";

    ASSERT_TRUE(dump.SaveSupportInfo({u"third run"}, 0));
    const std::vector<std::u16string> lines = ReadSupportFile();
    ASSERT_GE(lines.size(), 3u);
    // Index 2 follows "--- LOG ---" and its empty line, so the log starts with the third run's
    // line.
    EXPECT_EQ(lines[2], u"third run");
    // The failure does not stick: a later save asks the content question again.
    EXPECT_EQ(questions.Asked.back().Text, u"save_support_info.content");
}

TEST_F(SupportDumpTest, UnreadableValuesAndKeysGiveNoValueLines) {
    RegWriteDWord(std::string(kOwnKey) + "\\A", 1);
    std::vector<std::u16string> lines;
    dump.DumpRegistryKey(u"HKCU\\No\\Such\\Key", lines);
    // A missing key still gets its bracketed header, and nothing else.
    EXPECT_EQ(lines, std::vector<std::u16string>{u"[HKCU\\No\\Such\\Key]"});
    lines.clear();
    // kAlways makes every value read fail until Clear, which follows at once so only this dump is
    // affected.
    phone.Faults().Set("RegQueryValue", platform::sim::Faults::kAlways);
    dump.DumpRegistryKey(platform::Widen(kOwnKey), lines);
    phone.Faults().Clear();
    // Value lines are indented four spaces; none may appear when every read fails.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::u16string& l) { return l.starts_with(u"    "); }), 0);
}

TEST_F(SupportDumpTest, ProgramFilePathPlacesPlainNamesInTheProgramFolder) {
    const std::u16string folder = platform::Sys().files->ProgramFolder();
    // A plain name is appended straight to the program folder; a name starting with a backslash is
    // used unchanged.
    EXPECT_EQ(ProgramFilePath(u"support.txt"), folder + u"support.txt");
    EXPECT_EQ(ProgramFilePath(u"\\Temp\\x.txt"), u"\\Temp\\x.txt");
}

}  // namespace
