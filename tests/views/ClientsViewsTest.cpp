// The clients view over a sharing session on the simulated phone, and the join code whose
// picture a QR reader from the distribution must read back to the exact join text.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/RegistryHelpers.h"
#include "core/Translator.h"
#include "kit/Form.h"
#include "kit/ListView.h"
#include "kit/Menu.h"
#include "kit/QrPicture.h"
#include "platform/Text.h"
#include "platform/sim/net/NetServices.h"
#include "platform/sim/net/PhoneNetwork.h"
#include "settings/OptionCatalog.h"
#include "settings/Options.h"
#include "tests/views/SharingSession.h"
#include "tests/views/ViewsFixture.h"
#include "ui/ClientsForm.h"
#include "ui/JoinCodeForm.h"
#include "ui/SessionStops.h"
#include "wifi/JoinCode.h"

using namespace viewstest;

namespace {

// Fixture for the clients view tests. On destruction it drops the session stops before the test's
// phone goes away.
class ClientsViewsTest : public ViewsTest {
protected:
    ClientsViewsTest() {
        // The block test reads GetOption(OptClientsBlocked)->AsString without a null check, so the
        // option is added here when it is missing. Checking first keeps it from being added twice.
        if (!Options()->GetOption(OptClientsBlocked)) Options()->AddOption(OptClientsBlocked);
    }
    // The session's stops live with the phone's loop: gone with this test's phone.
    ~ClientsViewsTest() override { DestroySessionStops(); }
};

// Two clients join: the laptop through the session helper, and idle-tablet straight on the
// simulated network with a rate of zero. Only the laptop moves traffic, so it must sort first.
TEST_F(ClientsViewsTest, ListsEachClientNewestActivityFirstAndShowsABlockedOneAsBlocked) {
    ASSERT_TRUE(StartSharing(phone));
    ASSERT_TRUE(JoinClient(phone, "laptop", 5000));
    platform::sim::net::ClientState idle;
    idle.name = "idle-tablet";
    idle.rate = 0;
    ASSERT_TRUE(phone.Phone().Net().Network().JoinClient(idle, nullptr));
    // Time passes on the simulated phone before the first refresh, so the laptop's traffic is
    // already counted when the view orders the rows.
    phone.AdvanceBy(5000);

    TClientsForm view;
    view.Form().Show();
    view.RefreshClients();
    ASSERT_EQ(view.lvClients->RowCount(), 2);
    EXPECT_EQ(view.lvClients->Cell(0, 0), u"laptop") << "the client moving traffic comes first";
    EXPECT_EQ(view.lvClients->Cell(0, 1).substr(0, 10), u"192.168.3.");
    // Column 2 is checked only by length: 17 characters fit six two-digit hex pairs with five
    // separators.
    EXPECT_EQ(view.lvClients->Cell(0, 2).size(), 17u);
    EXPECT_EQ(view.lvClients->Cell(0, 3).substr(0, 6), u"0:00:0") << "h:mm:ss on the network";
    EXPECT_EQ(view.lvClients->Cell(1, 0), u"idle-tablet");
    EXPECT_EQ(view.lvClients->Cell(1, 4), u"0 B");
    // A second refresh two seconds later gives the view a second sample. The rate in column 6 is
    // derived from the two samples, so it can no longer read "0 B/s".
    phone.AdvanceBy(2000);
    view.RefreshClients();
    EXPECT_NE(view.lvClients->Cell(0, 6), u"0 B/s") << "a rate once two samples are there";
    Snapshot(view.Form(), "clients-view");

    // The hardware address is read before blocking because a later refresh may reorder the rows.
    // The blocked row is then found again by this address.
    const std::u16string mac = view.lvClients->Cell(1, 2);
    view.lvClients->SetSelected(1);
    ASSERT_TRUE(view.miBlock->Click());
    // With one client blocked, the option string is exactly that client's address.
    EXPECT_EQ(platform::Widen(Options()->GetOption(OptClientsBlocked)->AsString), mac)
        << "the block list is the program's own setting";
    // The session hands the list to the phone's sharing service.
    RegWriteMultiString("HKLM\\Comm\\ConnectionSharing\\BlockedHardwareAddresses", platform::Narrow(mac));
    phone.AdvanceBy(2000);
    view.RefreshClients();
    ASSERT_EQ(view.lvClients->RowCount(), 2) << "blocked, not hidden";
    // Rows are located by the address in column 2, since blocking may change their order. The
    // blocked row then shows the translated blocked text in place of its address.
    const int blockedRow = view.lvClients->Cell(0, 2) == mac ? 0 : 1;
    EXPECT_EQ(view.lvClients->Cell(blockedRow, 1), Translate("clients.blocked"));

    view.lvClients->SetSelected(blockedRow);
    ASSERT_TRUE(view.miUnblock->Click());
    // Unblocking the only blocked client leaves the option empty.
    EXPECT_EQ(Options()->GetOption(OptClientsBlocked)->AsString, "");
}

// What zbarimg reads from the picture, without its line end.
std::string Decoded(const QImage& picture, const std::string& name) {
    // The shape name is part of the file name, so each screen shape writes its own file.
    const std::filesystem::path file = std::filesystem::temp_directory_path() / ("zlvn-qr-" + name + ".png");
    EXPECT_TRUE(picture.save(QString::fromStdString(file.string()), "PNG"));
    std::string out;
    // --raw prints only the decoded payload and -q drops status lines. If popen fails, the result
    // stays empty and the caller's comparison fails.
    if (FILE* pipe = popen(("zbarimg --raw -q '" + file.string() + "' 2>/dev/null").c_str(), "r")) {
        char buffer[512];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    // The picture file is removed whether or not decoding succeeded.
    std::filesystem::remove(file);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

TEST_F(ClientsViewsTest, JoinCodeReadsBackAsTheExactJoinTextAtEveryScreenShape) {
    // Decoded shells out to zbarimg, so the test is skipped rather than failed when zbarimg is
    // absent.
    if (std::system("command -v zbarimg >/dev/null 2>&1") != 0) GTEST_SKIP() << "zbarimg is not installed";
    // Each case pairs a network with the join text it must produce. Backslash, semicolon, comma,
    // colon and double quote each get a backslash: "a;b,c:d" becomes "a\;b\,c\:d". An open network
    // gets T:nopass and no P field, even when a key is passed.
    struct Case {
        const char* Name;
        bool Encrypted;
        const char* Key;
        const char* Expected;
    } const cases[] = {
        {"Zelvanet", true, "0123456789", "WIFI:T:WEP;S:Zelvanet;P:0123456789;;"},
        {"a;b,c:d", true, "k\\e\"y;", "WIFI:T:WEP;S:a\\;b\\,c\\:d;P:k\\\\e\\\"y\\;;;"},
        {"\"quoted\" \\ net", true, "x:y,z", "WIFI:T:WEP;S:\\\"quoted\\\" \\\\ net;P:x\\:y\\,z;;"},
        {"open;net", false, "ignored", "WIFI:T:nopass;S:open\\;net;;"},
    };
    for (const ScreenShape& shape : kScreenShapes) {
        SetScreen(shape.width, shape.height, shape.dpi);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(shape.name) + " " + c.Name);
            const std::string text = WifiJoinText(c.Name, c.Encrypted, c.Key);
            EXPECT_EQ(text, c.Expected);
            TJoinCodeForm form(c.Name, text);
            form.Form().Show();
            // Pending events are handled so the form is laid out before the QR module size and
            // picture are read.
            ProcessEvents();
            EXPECT_EQ(form.lblJoinName->Caption(), platform::FromUtf8(c.Name));
            EXPECT_GE(form.qrJoin->ModuleSize(), 2) << "big enough to read";
            EXPECT_EQ(Decoded(form.qrJoin->Rendered(), shape.name), text);
            // Only the second case, the one with the most escapes, is snapshotted once per shape.
            if (&c == &cases[1]) Snapshot(form.Form(), std::string("join-code-") + shape.name);
        }
    }
}

}  // namespace
