/*
 * Runs the built tools as child processes and checks exit codes, output and the phone folder's
 * files. Run forks, sends the child's stdout and stderr to files in the test folder, points HOME
 * at a private folder, sets or clears ZELVANET_PHONE and execs the program named by
 * ZLVN_DEVICE_PATH or ZLVN_CPROG_PATH. Device adds --phone so the device tool works on the
 * fixture's phone. Each test first creates a phone with that tool, then drives the companion or
 * the tool's reg, create, profiles, fail, battery, client and status commands. Refusals are proved
 * harmless by comparing registry.db bytes, or a Tree snapshot of the whole folder, before and
 * after.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sim/SimPhone.h"
#include "platform/sim/net/NetServices.h"
#include "platform/sim/net/PhoneNetwork.h"

namespace {

namespace fs = std::filesystem;

struct Result {
    // Stays -1 when the child was ended by a signal instead of exiting.
    int exit = -1;
    std::string out, err;
};

std::string Slurp(const fs::path& path) {
    // Read in binary mode so byte comparisons of registry.db and output see the exact bytes.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every entry below `root` with its bytes and modification time, but for the files the
// test's own runs write their output to. The registry's shared-memory index (-shm) counts
// by name only: SQLite rebuilds it whenever a first connection opens the database.
std::map<std::string, std::string> Tree(const fs::path& root) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).string();
        if (name == "out" || name == "err") continue;
        // The modification time is part of every entry, so a file rewritten with the same bytes
        // still counts as changed.
        const auto mtime = std::to_string(fs::last_write_time(entry.path()).time_since_epoch().count());
        // Folders carry only their time; their contents appear as entries of their own, since the
        // iteration recurses.
        if (!entry.is_regular_file()) entries[name] = "<folder> " + mtime;
        else if (name.ends_with("-shm")) entries[name] = "<index>";
        else entries[name] = Slurp(entry.path()) + " " + mtime;
    }
    return entries;
}

class ToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zlvn-tools-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // The phone folder is only named here; each test makes it with the create command or
        // expects it not to exist.
        phone_ = dir_ / "phone";
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs a program with ZELVANET_PHONE and HOME pointing into the test folder.
    Result Run(const char* program, std::vector<std::string> args, const fs::path& phoneEnv = {}) {
        pid_t pid = fork();
        if (pid == 0) {
            // Both output files are truncated on each run, so every Result holds only that run's
            // output.
            int out = open((dir_ / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int err = open((dir_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, 1);
            dup2(err, 2);
            setenv("HOME", (dir_ / "home").c_str(), 1);
            // With XDG_DATA_HOME unset, the default phone must be looked for under
            // HOME/.local/share, the path the no-variable cases expect.
            unsetenv("XDG_DATA_HOME");
            if (phoneEnv.empty()) unsetenv("ZELVANET_PHONE");
            else setenv("ZELVANET_PHONE", phoneEnv.c_str(), 1);
            std::vector<char*> argv{const_cast<char*>(program)};
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(program, argv.data());
            // Reached only when execv fails; _exit leaves the child without running the test
            // process's exit handlers, and 127 is the exit code the parent sees.
            _exit(127);
        }
        int status = 0;
        // The output files are read only after the child has ended, so they hold all it wrote.
        waitpid(pid, &status, 0);
        return Result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(dir_ / "out"),
                      Slurp(dir_ / "err")};
    }
    Result Device(std::vector<std::string> args) {
        // The phone option goes first, ahead of the command, so every call through Device targets
        // phone_.
        args.insert(args.begin(), {"--phone", phone_.string()});
        return Run(ZLVN_DEVICE_PATH, args);
    }

    fs::path dir_, phone_;
};

TEST_F(ToolsTest, CompanionRegistersItselfAndMarksThePhone) {
    ASSERT_EQ(Run(ZLVN_DEVICE_PATH, {"create", phone_.string()}).exit, 0);
    // Before the companion runs, its entry is absent and get exits with 1.
    ASSERT_EQ(Device({"reg", "get", "HKLM\\Software\\Microsoft\\Shell\\Rai\\:MSCprog\\1"}).exit, 1);
    // A second run must leave the same two registry values, not add another entry.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        Result r = Run(ZLVN_CPROG_PATH, {}, phone_);
        EXPECT_EQ(r.exit, 0);
        EXPECT_EQ(r.out + r.err, "");
        EXPECT_EQ(Device({"reg", "dump", "HKLM\\Software\\Microsoft\\Shell\\Rai"}).out,
                  "[HKLM\\Software\\Microsoft\\Shell\\Rai]\n"
                  "[HKLM\\Software\\Microsoft\\Shell\\Rai\\:MSCprog]\n"
                  "    0 = \"MSCprog\"\n"
                  "    1 = \"zlvn_cprog.exe\"\n");
        // Status is also read back on each run, as the companion writes it.
        EXPECT_EQ(Device({"reg", "get", "HKLM\\System\\State\\Phone\\Status"}).out, "160\n");
    }
}

// The shell starts the companion by its name alone: an argument is refused before
// anything is written, and a folder that holds no sound phone is never made into one.
TEST_F(ToolsTest, CompanionRefusesArgumentsAndFoldersWithoutAPhone) {
    ASSERT_EQ(Run(ZLVN_DEVICE_PATH, {"create", phone_.string()}).exit, 0);
    // Byte image of the registry taken once; each refused call must leave it exactly so.
    const std::string registry = Slurp(phone_ / "registry.db");
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"-h"}, {"--bogus"}, {"x", "y"}, {""}, {"two\nlines"}}) {
        SCOPED_TRACE(args[0]);
        Result r = Run(ZLVN_CPROG_PATH, args, phone_);
        EXPECT_EQ(r.exit, 2);
        EXPECT_EQ(r.out, "");
        // rfind with position 0 only matches at the start, so this checks that stderr begins with
        // the message.
        EXPECT_EQ(r.err.rfind("zlvn_cprog: takes no arguments", 0), 0u) << r.err;
        // Exactly one newline: the refusal is a single line even when the argument itself holds a
        // newline.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(Slurp(phone_ / "registry.db") == registry) << "nothing written";
    }

    fs::create_directory(dir_ / "empty");
    fs::create_directory(dir_ / "notes");
    std::ofstream(dir_ / "notes" / "notes.txt") << "mine";
    std::ofstream(dir_ / "file") << "x";
    // A real phone is made, then its phone.ini is overwritten to name a profile that does not
    // exist.
    ASSERT_EQ(Run(ZLVN_DEVICE_PATH, {"create", (dir_ / "damaged").string()}).exit, 0);
    std::ofstream(dir_ / "damaged" / "phone.ini") << "[phone]\nprofile = nosuch\n";
    const fs::path home = dir_ / "home" / ".local" / "share" / "zelvanet" / "phone";
    struct Case {
        const char* what;
        fs::path phone;  // ZELVANET_PHONE; empty: not set
        std::string said;
    } const cases[] = {
        {"none set", {}, "no phone in " + home.string() + " (ZELVANET_PHONE is not set)"},
        {"missing folder", dir_ / "missing", "no phone in " + (dir_ / "missing").string()},
        {"empty folder", dir_ / "empty", "no phone in " + (dir_ / "empty").string()},
        {"a file", dir_ / "file", (dir_ / "file").string() + ": not a folder"},
        {"not a phone", dir_ / "notes", (dir_ / "notes" / "phone.ini").string() + ": missing"},
        {"damaged phone", dir_ / "damaged",
         (dir_ / "damaged" / "phone.ini").string() + ": names the profile 'nosuch'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The snapshot covers the whole test folder, so a phone made anywhere in it, including the
        // default under home, would show up.
        const auto before = Tree(dir_);
        Result r = Run(ZLVN_CPROG_PATH, {}, c.phone);
        EXPECT_EQ(r.exit, 1);
        EXPECT_EQ(r.err.rfind("zlvn_cprog: " + c.said, 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(Tree(dir_) == before) << "no phone made, nothing written";
    }
}

// Without ZELVANET_PHONE the companion works on the per-user phone, as the program does.
TEST_F(ToolsTest, CompanionWithoutTheVariableUsesTheDefaultPhone) {
    // phone_ is moved to the default location so Device still reaches the phone the companion
    // used.
    phone_ = dir_ / "home" / ".local" / "share" / "zelvanet" / "phone";
    ASSERT_EQ(Run(ZLVN_DEVICE_PATH, {"create", phone_.string()}).exit, 0);
    Result r = Run(ZLVN_CPROG_PATH, {});
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(Device({"reg", "get", "HKLM\\Software\\Microsoft\\Shell\\Rai\\:MSCprog\\0"}).out,
              "MSCprog\n");
}

TEST_F(ToolsTest, RegistryValuesRoundTripThroughTheTool) {
    ASSERT_EQ(Run(ZLVN_DEVICE_PATH, {"create", phone_.string(), "--profile", "generic"}).exit, 0);
    struct Case {
        std::vector<std::string> set;
        std::string path, printed;
    };
    const Case cases[] = {
        {{"--dword", "4294967295"}, "HKLM\\Comm\\T\\Max", "4294967295\n"},
        {{"--dword", "0x1F"}, "HKCU\\ControlPanel\\Notifications\\Options", "31\n"},
        {{"--string", "h\xC3\xB6me"}, "HKLM\\Comm\\Tcpip\\parms\\DNSDomain", "h\xC3\xB6me\n"},
        {{"--string", ""}, "HKLM\\Comm\\T\\Default", "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::vector<std::string> args{"reg", "set", c.path};
        args.insert(args.end(), c.set.begin(), c.set.end());
        ASSERT_EQ(Device(args).exit, 0);
        Result got = Device({"reg", "get", c.path});
        EXPECT_EQ(got.exit, 0);
        EXPECT_EQ(got.out, c.printed);
    }
    // The value set under the name Default is listed with an empty name and empty text.
    EXPECT_EQ(Device({"reg", "dump", "HKLM\\Comm\\T"}).out,
              "[HKLM\\Comm\\T]\n    Max = -1 :: 0xFFFFFFFF\n     = \"\"\n");
    EXPECT_EQ(Device({"reg", "delete", "HKLM\\Comm\\T\\Max"}).exit, 0);
    EXPECT_EQ(Device({"reg", "get", "HKLM\\Comm\\T\\Max"}).exit, 1);
    // Deleting a value that is already gone exits with 1, as a miss, not 2.
    EXPECT_EQ(Device({"reg", "delete", "HKLM\\Comm\\T\\Max"}).exit, 1);
    // --key removes the key itself, after which dumping it fails.
    EXPECT_EQ(Device({"reg", "delete", "--key", "HKLM\\Comm\\T"}).exit, 0);
    EXPECT_EQ(Device({"reg", "dump", "HKLM\\Comm\\T"}).exit, 1);
}

TEST_F(ToolsTest, BadArgumentsGiveOneLineAndExit2) {
    ASSERT_EQ(Run(ZLVN_DEVICE_PATH, {"create", phone_.string()}).exit, 0);
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"--colour"},
        {"reg"},
        {"reg", "fetch", "HKLM\\A\\B"},
        {"reg", "get"},
        {"reg", "set", "HKLM\\A\\B"},
        {"reg", "set", "HKLM\\A\\B", "--dword", "-1"},
        {"reg", "set", "HKLM\\A\\B", "--dword", "4294967296"},
        {"reg", "set", "HKLM\\A\\B", "--dword", "12abc"},
        {"reg", "set", "HKLM\\A\\B", "--dword", "1", "--string", "x"},
        {"reg", "get", "HKLM\\A\\B", "extra"},
        {"create"},
        {"create", "x", "--profile", "../generic"},
        {"profiles", "x"},
    };
    for (const auto& args : cases) {
        std::string joined;
        for (const auto& a : args) joined += a + " ";
        SCOPED_TRACE(joined);
        // create and the empty list are run without --phone; the rest go through Device.
        Result r = args.size() && args[0] == "create" ? Run(ZLVN_DEVICE_PATH, args) : Device(args);
        EXPECT_EQ(r.exit, 2);
        EXPECT_EQ(r.err.find("zlvn-device: "), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"reg", "--help"}, {"reg", "get", "--help"}, {"create", "--help"}}) {
        Result r = Device(args);
        EXPECT_EQ(r.exit, 0);
        EXPECT_NE(r.out.find("usage: zlvn-device"), std::string::npos);
    }
    // An explicit phone folder must hold a phone; nothing is made there.
    Result r = Run(ZLVN_DEVICE_PATH, {"--phone", (dir_ / "none").string(), "reg", "get", "HKLM\\Y\\Z"});
    EXPECT_EQ(r.exit, 1);
    EXPECT_FALSE(fs::exists(dir_ / "none"));
}

TEST_F(ToolsTest, CreateRefusesAnExistingPhoneAndListsProfiles) {
    EXPECT_EQ(Run(ZLVN_DEVICE_PATH, {"create", phone_.string()}).exit, 0);
    Result again = Run(ZLVN_DEVICE_PATH, {"create", phone_.string()});
    EXPECT_EQ(again.exit, 1);
    EXPECT_NE(again.err.find("already holds a phone"), std::string::npos);
    EXPECT_EQ(Run(ZLVN_DEVICE_PATH, {"create", (dir_ / "p2").string(), "--profile", "nosuch"}).exit,
              1);
    Result list = Run(ZLVN_DEVICE_PATH, {"profiles"});
    EXPECT_EQ(list.exit, 0);
    // Each profile is printed as its name, a tab and its description.
    EXPECT_NE(list.out.find("generic\tGeneric Touch Phone, 240x320 @96 DPI\n"), std::string::npos);
}

TEST_F(ToolsTest, RefusalsExitWith2AndChangeNothing) {
    ASSERT_EQ(Run(ZLVN_DEVICE_PATH, {"create", phone_.string()}).exit, 0);
    // This client is joined first so that the later join with the same MAC address is a duplicate
    // to refuse.
    ASSERT_EQ(Device({"client", "join", "laptop", "--mac", "00:11:22:33:44:55"}).exit, 0);
    const std::vector<std::vector<std::string>> cases = {
        {"reg", "set", "HKCU\\Foo", "--dword", "1"},
        {"reg", "set", "HKCU\\", "--dword", "1"},
        {"reg", "set", "HKLM", "--dword", "1"},
        {"reg", "set", "HKXX\\A\\B", "--dword", "1"},
        {"reg", "set", "Software\\A\\B", "--dword", "1"},
        {"reg", "set", "HKLM\\A\\\\B", "--dword", "1"},
        {"reg", "set", "HKLM\\A\\B\\", "--dword", "1"},
        {"reg", "set", "HKLM\\A\\B", "--dword", "010"},
        {"reg", "set", "HKLM\\A\\B", "--dword", " 5"},
        {"reg", "set", "HKLM\\A\\B", "--dword", "5 "},
        {"reg", "set", "HKLM\\A\\B", "--dword", "0x"},
        {"reg", "set", "HKLM\\A\\B", "--dword", "0x100000000"},
        {"reg", "set", "HKLM\\A\\B", "--dword", "+5"},
        {"reg", "set", "HKLM\\A\\na\xEFve", "--dword", "1"},
        {"reg", "set", "HKLM\\A\\B", "--string", "caf\xE9"},
        {"reg", "set", "HKLM\\A\\B", "--string", "\xC0\xAF"},
        {"reg", "set", "HKLM\\A\\B", "--multi", ""},
        {"reg", "set", "HKLM\\A\\B", "--multi", "a", "--string", "b"},
        {"reg", "set", "HKLM\\A\\B", "--binary", "abc"},
        {"reg", "set", "HKLM\\A\\B", "--binary", "zz"},
        {"reg", "get", "HKLM\\Software"},
        {"reg", "delete", "--key", "HKLM"},
        {"reg", "dump", "HKEY_LOCAL_MASHINE"},
        {"fail", "NoSuchCall"},
        {"fail", "NAT0:NoSuchCall"},
        {"client", "join", "pc", "--mac", "00:00:00:00:00:00"},
        {"client", "join", "pc", "--mac", "FF:FF:FF:FF:FF:FF"},
        {"client", "join", "pc", "--mac", "01:00:5E:00:00:01"},
        {"client", "join", "pc", "--mac", "00:11:22:33:44:55"},
        {"client", "join", "caf\xE9"},
        // Names the phone's registry does not take.
        {"reg", "set", "HKLM\\A\nB\\C", "--dword", "1"},
        {"reg", "set", "HKLM\\A\\B\tC", "--dword", "1"},
        {"reg", "set", "HKLM\\" + std::string(300, 'k') + "\\V", "--dword", "1"},
        {"reg", "set", "HKLM\\A\\" + std::string(70000, 'v'), "--dword", "1"},
        {"reg", "set", "HKLM\\A\\B\x1b", "--string", "x"},
    };
    const std::string before = Slurp(phone_ / "registry.db");
    for (const auto& args : cases) {
        std::string joined;
        for (const auto& a : args) joined += a + " ";
        SCOPED_TRACE(joined);
        Result r = Device(args);
        EXPECT_EQ(r.exit, 2) << r.err;
        EXPECT_EQ(r.err.find("zlvn-device: "), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // Compared after every case, so any one refusal that writes is caught.
        EXPECT_TRUE(Slurp(phone_ / "registry.db") == before) << "a refusal writes nothing";
    }
}

// Names and texts holding control characters, stored before the registry refused such
// names or given as data, are shown escaped: each key and value keeps one line.
TEST_F(ToolsTest, DumpShowsEachKeyAndValueOnALineOfItsOwn) {
    ASSERT_EQ(Run(ZLVN_DEVICE_PATH, {"create", phone_.string()}).exit, 0);
    ASSERT_EQ(Device({"reg", "set", "HKLM\\Comm\\T\\Text", "--string", "two\nlines"}).exit, 0);
    {
        sqlite3* db = nullptr;
        // Rows are added straight into the registry database, bypassing the tool, which refuses
        // such names.
        ASSERT_EQ(sqlite3_open((phone_ / "registry.db").c_str(), &db), SQLITE_OK);
        for (const char* sql :
             {"INSERT INTO keys(parent, name, path) SELECT id, 'a' || char(10) || 'b', path || "
              "'\\a' || char(10) || 'b' FROM keys WHERE path = 'hklm\\comm\\t'",
              "INSERT INTO vals(key, name, folded, type, data) SELECT id, 'v' || char(9) || 'w', "
              "'v' || char(9) || 'w', 4, x'05000000' FROM keys WHERE path = 'hklm\\comm\\t'"})
            ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        sqlite3_close(db);
    }
    Result dump = Device({"reg", "dump", "HKLM\\Comm\\T"});
    EXPECT_EQ(dump.exit, 0);
    // Control characters are printed as <U+XXXX> so each key and value stays on one line.
    EXPECT_EQ(dump.out,
              "[HKLM\\Comm\\T]\n"
              "    Text = \"two<U+000A>lines\"\n"
              "    v<U+0009>w = 5 :: 0x5\n"
              "[HKLM\\Comm\\T\\a<U+000A>b]\n");
    // Such a key can still be cleaned away.
    EXPECT_EQ(Device({"reg", "delete", "--key", "HKLM\\Comm\\T\\a\nb"}).exit, 0);
    EXPECT_EQ(Device({"reg", "delete", "HKLM\\Comm\\T\\v\tw"}).exit, 0);
    EXPECT_EQ(Device({"reg", "dump", "HKLM\\Comm\\T"}).out,
              "[HKLM\\Comm\\T]\n    Text = \"two<U+000A>lines\"\n");
}

TEST_F(ToolsTest, RootsTypesAndKeysAreWrittenExactly) {
    ASSERT_EQ(Run(ZLVN_DEVICE_PATH, {"create", phone_.string()}).exit, 0);
    struct Case {
        std::vector<std::string> set;
        std::string written, readAs, printed;
    } const cases[] = {
        {{"--dword", "7"}, "hkcu\\Foo\\Bar", "HKEY_CURRENT_USER\\Foo\\Bar", "7\n"},
        {{"--dword", "0x0000001f"}, "HKEY_CLASSES_ROOT\\x\\y", "HKCR\\x\\y", "31\n"},
        {{"--dword", "10"}, "HKLM\\Comm\\T\\Ten", "HKLM\\Comm\\T\\Ten", "10\n"},
        {{"--dword", "0"}, "HKLM\\Comm\\T\\Zero", "HKLM\\Comm\\T\\Zero", "0\n"},
        {{"--string", "-h"}, "HKLM\\Comm\\T\\Dash", "HKLM\\Comm\\T\\Dash", "-h\n"},
        {{"--multi", "a", "--multi", "b c"}, "HKLM\\Comm\\T\\List", "HKLM\\Comm\\T\\List", "a\nb c\n"},
        {{"--binary", "00ff10"}, "HKLM\\Comm\\T\\Raw", "HKLM\\Comm\\T\\Raw", "00ff10\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        std::vector<std::string> args{"reg", "set", c.written};
        args.insert(args.end(), c.set.begin(), c.set.end());
        // On failure the set is run again only to show its stderr in the message.
        ASSERT_EQ(Device(args).exit, 0) << Device(args).err;
        Result got = Device({"reg", "get", c.readAs});
        EXPECT_EQ(got.exit, 0);
        EXPECT_EQ(got.out, c.printed);
    }
    EXPECT_EQ(Device({"reg", "get", "HKLM\\Foo\\Bar"}).exit, 1) << "HKCU stays out of HKLM";
    Result hkcu = Device({"reg", "dump", "HKCU"});
    EXPECT_EQ(hkcu.out.rfind("[HKCU]\n", 0), 0u);
    // The dump of HKCU shows the Foo key with Bar as both decimal and hex.
    EXPECT_NE(hkcu.out.find("[HKCU\\Foo]\n    Bar = 7 :: 0x7\n"), std::string::npos) << hkcu.out;
    EXPECT_EQ(hkcu.out.find("Comm"), std::string::npos);

    EXPECT_EQ(Device({"reg", "delete", "--key", "HKLM\\Software"}).exit, 0);
    EXPECT_EQ(Device({"reg", "dump", "HKLM\\Software"}).exit, 1);
}

TEST_F(ToolsTest, FaultsBatteryAndStatusReadBackAsGiven) {
    ASSERT_EQ(Run(ZLVN_DEVICE_PATH, {"create", phone_.string()}).exit, 0);
    Result list = Device({"fail", "--list"});
    EXPECT_EQ(list.exit, 0);
    // The list holds one call name per line.
    EXPECT_NE(list.out.find("\nGetIfTable\n"), std::string::npos);
    for (const char* call : {"GetIfTable", "NAT0:SetNATEnabled", "UFN1:0x0012C01C",
                             "LoadLibrary:btdrt.dll", "Wi-Fi:RemoveAdHoc:Zelvanet"}) {
        SCOPED_TRACE(call);
        // Each name form shown here, plain or with a prefix before a colon, is accepted for
        // switching a fault off.
        EXPECT_EQ(Device({"fail", call, "--off"}).exit, 0);
    }

    // A read-only look at the phone changes nothing in it.
    const std::string before = Slurp(phone_ / "registry.db");
    EXPECT_EQ(Device({"status"}).exit, 0);
    // Status is checked to leave registry.db byte-for-byte unchanged.
    EXPECT_TRUE(Slurp(phone_ / "registry.db") == before) << "status only reads";

    ASSERT_EQ(Device({"battery", "60"}).exit, 0);
    EXPECT_NE(Device({"status"}).out.find("battery:      60%"), std::string::npos);

    {
        // A name that reached the phone in Latin-1, not through the tool.
        platform::sim::SimPhone::Options options;
        options.virtualTime = true;
        // The phone must already exist; opening it must not create one.
        options.createIfMissing = false;
        std::string error;
        auto phone = platform::sim::SimPhone::Open(phone_, options, &error);
        ASSERT_NE(phone, nullptr) << error;
        platform::sim::net::ClientState client;
        // A name that the tool would refuse, as the refusal cases show, joined directly through
        // the network object.
        client.name = "caf\xE9";
        client.mac = {0x00, 0x0B, 0x6C, 0x01, 0x02, 0x03};
        ASSERT_TRUE(phone->Net().Network().JoinClient(client, &error)) << error;
    }
    Result json = Device({"status", "--json"});
    EXPECT_EQ(json.exit, 0);
    EXPECT_NE(json.out.find("\"name\":\"caf\\u00e9\""), std::string::npos) << json.out;
    // Every byte of the JSON is checked to be below 0x80.
    for (unsigned char c : json.out) EXPECT_LT(c, 0x80) << "only ASCII and valid UTF-8 here";
}

}  // namespace
