// Soft-key menus on the three screen shapes, with the program's command menu in English
// and German: scaled like the bar, one font at every level, never outside the phone
// screen; soft keys that switch menus; keys whose menu shows nothing.
#include "kit/MenuPopup.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <functional>

#include "KitTestSupport.h"
#include "kit/Form.h"
#include "kit/Menu.h"
#include "kit/MenuBar.h"
#include "kit/Screen.h"

namespace {

// The main window's menu: Connect | Options, with Tools and Configuration below Options.
const std::vector<std::u16string> kEnglish{
    u"Connect", u"(", u"Profile 1", u"Profile 2", u")",
    u"Options", u"(",
        u"Tools", u"(", u"Crash recovery", u"Reset all settings", u"Show log",
            u"Save support info", u"-",
            u"Bluetooth", u"(", u"Switch mode", u"Switch discoverable",
                u"Connect to a PAN network", u")",
        u")",
        u"-",
        u"Configuration", u"(", u"Languages...", u"-", u"Cellular connection...",
            u"Wifi network...", u"-", u"IP range...", u"Battery...", u"Keep-Alive...", u"-",
            u"Advanced...", u"-", u"Port Mappings...", u")",
        u"-", u"About...", u"-", u"+Exit",
    u")"};
const std::vector<std::u16string> kGerman{
    u"Verbinden", u"(", u"Profil 1", u"Profil 2", u")",
    u"Optionen", u"(",
        u"Werkzeuge", u"(", u"Absturzwiederherstellung", u"Alle Einstellungen zurücksetzen",
            u"Protokoll anzeigen", u"Support-Informationen speichern", u"-",
            u"Bluetooth", u"(", u"Modus wechseln", u"Sichtbarkeit wechseln",
                u"Mit einem PAN-Netzwerk verbinden", u")",
        u")",
        u"-",
        u"Konfiguration", u"(", u"Sprachen …", u"-", u"Mobilfunkverbindung …",
            u"WLAN-Netzwerk …", u"-", u"IP-Bereich …", u"Akku …", u"Keep-alive …", u"-",
            u"Erweitert …", u"-", u"Portweiterleitungen …", u")",
        u"-", u"Über …", u"-", u"+Beenden",
    u")"};
// Rows of the Options level.
constexpr int kTools = 0, kConfiguration = 2;
// Row of Bluetooth in Tools.
constexpr int kBluetooth = 5;

// The phone screen above the soft-key bar, in global coordinates.
QRect MenuArea() {
    const platform::ScreenMetrics m = kit::PhoneScreenMetrics();
    return QRect(kit::PhoneScreenOrigin(), QSize(m.width, m.height - m.menuBarHeight));
}

// Runs `look` inside the menu loop once a menu is up, then closes whatever is still open.
// A menu that ends hands over to the next one only after its loop has returned, so the
// look waits a few rounds for a menu.
void InMenu(std::function<void(kit::MenuPopup&)> look, int rounds = 20) {
    QTimer::singleShot(0, [look, rounds] {
        kit::MenuPopup* popup = kit::MenuPopup::Current();
        if (!popup) {
            if (rounds > 0) InMenu(look, rounds - 1);
            else ADD_FAILURE() << "no menu open";
            return;
        }
        look(*popup);
        while (kit::MenuPopup* open = kit::MenuPopup::Current()) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(open, &escape);
        }
    });
}

void Key(QWidget* target, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

// The phone screen with the form and every open menu level on it.
QImage Picture(kit::Form& form, const std::vector<kit::MenuPopup*>& levels) {
    QImage shot = form.grab().toImage();
    QPainter p(&shot);
    for (kit::MenuPopup* level : levels)
        p.drawPixmap(level->geometry().topLeft() - kit::PhoneScreenOrigin(), level->grab());
    return shot;
}

struct Shape {
    const char* name;
    int width, height, dpi, bar;
};

struct Case {
    Shape shape;
    bool german;
};

class SoftKeyMenus : public testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        const Shape& s = GetParam().shape;
        kittest::SetScreen(s.width, s.height, s.dpi, s.bar);
        form = std::make_unique<kit::Form>("MenuForm", u"Zelvanet");
        form->SetMenu(kit::Menu::FromTemplate(GetParam().german ? kGerman : kEnglish));
        form->Show();
    }
    std::string PictureName(const char* what) const {
        const Case& c = GetParam();
        return std::string("Menu-") + what + "-" + c.shape.name + (c.german ? "-de" : "-en") + ".png";
    }
    void Write(const QImage& shot, const char* what) const {
        const QString dir = QStringLiteral(ZLVN_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        EXPECT_TRUE(shot.save(QDir(dir).filePath(QString::fromStdString(PictureName(what)))));
    }

    std::unique_ptr<kit::Form> form;
};

// Every level inside the phone screen above the bar, in the one scaled font.
void ExpectOnScreen(const kit::MenuPopup& level) {
    SCOPED_TRACE(level.Rows().front()->Caption().size());
    EXPECT_TRUE(MenuArea().contains(level.geometry()))
        << "level at " << level.geometry().x() << "," << level.geometry().y() << " "
        << level.width() << "x" << level.height();
    EXPECT_EQ(level.font().pixelSize(), kit::ScaleToScreen(13));
    EXPECT_GE(level.RowHeight(), kit::ScaleToScreen(22));
    for (int row = 0; row < static_cast<int>(level.Rows().size()); ++row) {
        const QString full = QString::fromStdU16String(level.Rows()[row]->Caption());
        const QString shown = level.ShownText(row);
        EXPECT_EQ(shown, full) << "shown whole, on more lines where the screen is narrow";
        if (level.Rows()[row]->IsSeparator() || level.RowRect(row).isEmpty()) continue;
        const QRect needed = QFontMetrics(level.font()).boundingRect(
            QRect(0, 0, level.RowRect(row).width() - kit::ScaleToScreen(34), 1 << 16),
            Qt::TextWordWrap, full);
        EXPECT_GE(level.RowRect(row).height(), needed.height()) << full.toStdString();
        if (needed.height() >= 2 * QFontMetrics(level.font()).height()) {
            EXPECT_EQ(level.width(), MenuArea().width()) << "wrapped only at the screen's width";
        }
    }
}

TEST_P(SoftKeyMenus, EveryLevelStaysOnTheScreen) {
    std::vector<QImage> shots;
    InMenu([&](kit::MenuPopup& options) {
        ExpectOnScreen(options);
        // Opened from the right key: its right edge at the screen's.
        EXPECT_EQ(options.geometry().right(), MenuArea().right());
        EXPECT_EQ(options.geometry().bottom(), MenuArea().bottom());
        options.Activate(kTools);
        kit::MenuPopup* tools = kit::MenuPopup::Current();
        ASSERT_NE(tools, &options);
        ExpectOnScreen(*tools);
        tools->Activate(kBluetooth);
        kit::MenuPopup* bluetooth = kit::MenuPopup::Current();
        ASSERT_NE(bluetooth, tools);
        ExpectOnScreen(*bluetooth);
        shots.push_back(Picture(*form, {&options, tools, bluetooth}));
        // Tapping another row of Options closes Tools and opens Configuration.
        options.Activate(kConfiguration);
        kit::MenuPopup* config = kit::MenuPopup::Current();
        ASSERT_NE(config, &options);
        ExpectOnScreen(*config);
        EXPECT_EQ(config->Rows().size(), 12u);
        shots.push_back(Picture(*form, {&options, config}));
    });
    form->Bar()->PressKey(1);
    ASSERT_EQ(shots.size(), 2u);
    Write(shots[0], "tools");
    Write(shots[1], "config");
}

TEST_P(SoftKeyMenus, ATallLevelScrollsToEveryRow) {
    std::vector<std::u16string> tall{u"Connect", u"("};
    for (int i = 1; i <= 24; ++i) tall.push_back(u"Profile " + std::u16string(1, u'A' + i - 1));
    tall.push_back(u")");
    form->SetMenu(kit::Menu::FromTemplate(tall));
    int picked = -1;
    form->GetMenu()->onClick = [&](kit::MenuItem& item) { picked = item.Index(); };
    QImage shot;
    InMenu([&](kit::MenuPopup& level) {
        ExpectOnScreen(level);
        EXPECT_TRUE(level.Scrolls());
        EXPECT_EQ(level.height(), MenuArea().height());
        EXPECT_TRUE(level.RowRect(23).isEmpty()) << "the last row starts out of view";
        for (int i = 0; i < 23; ++i) Key(&level, Qt::Key_Down);
        EXPECT_EQ(level.CurrentRow(), 23);
        EXPECT_FALSE(level.RowRect(23).isEmpty()) << "the current row is scrolled into view";
        EXPECT_TRUE(level.RowRect(0).isEmpty());
        shot = Picture(*form, {&level});
        Key(&level, Qt::Key_Return);
    });
    form->Bar()->PressKey(0);
    EXPECT_EQ(picked, 24);
    Write(shot, "tall");
}

INSTANTIATE_TEST_SUITE_P(
    Phones, SoftKeyMenus,
    testing::Values(Case{{"240x320", 240, 320, 96, 26}, false},
                    Case{{"240x320", 240, 320, 96, 26}, true},
                    Case{{"480x640", 480, 640, 192, 52}, false},
                    Case{{"480x640", 480, 640, 192, 52}, true},
                    Case{{"320x240", 320, 240, 96, 26}, false},
                    Case{{"320x240", 320, 240, 96, 26}, true}),
    [](const testing::TestParamInfo<Case>& info) {
        return std::string("s") + info.param.shape.name + (info.param.german ? "_de" : "_en");
    });

TEST(SoftKeyMenu, TheOtherSoftKeySwitchesMenusAndTheSameOneCloses) {
    kit::Form form("MenuForm", u"Zelvanet");
    form.SetMenu(kit::Menu::FromTemplate(kEnglish));
    form.Show();
    std::vector<std::u16string> opened;
    auto note = [&](kit::MenuPopup& level) { opened.push_back(level.Rows().front()->Caption()); };
    // Connect open; F2 opens Options; there F2 closes it.
    InMenu([&](kit::MenuPopup& level) {
        note(level);
        Key(&level, Qt::Key_F2);
        InMenu([&](kit::MenuPopup& next) {
            note(next);
            Key(&next, Qt::Key_F2);
        });
    });
    form.Bar()->PressKey(0);
    EXPECT_EQ(opened, (std::vector<std::u16string>{u"Profile 1", u"Tools"}));
    EXPECT_EQ(kit::MenuPopup::Current(), nullptr);

    // From a submenu, F1 ends the whole menu and goes on to the left key's command.
    form.SetMenu(kit::Menu::FromTemplate({u"Home", u"Options", u"(", u"Tools", u"(", u"Show log",
                                          u")", u")"}));
    int home = 0;
    form.GetMenu()->Item(0)->onClick = [&](kit::MenuItem&) { ++home; };
    InMenu([&](kit::MenuPopup& level) {
        level.Activate(0);
        ASSERT_NE(kit::MenuPopup::Current(), &level);
        Key(kit::MenuPopup::Current(), Qt::Key_F1);
    });
    form.Bar()->PressKey(1);
    EXPECT_EQ(home, 1);
    EXPECT_EQ(kit::MenuPopup::Current(), nullptr);
}

void Tap(const QPoint& global) {
    QWidget* target = kit::MenuPopup::Current();
    ASSERT_NE(target, nullptr);
    QMouseEvent press(QEvent::MouseButtonPress, target->mapFromGlobal(global), global,
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

QPoint Centre(const kit::MenuPopup& level, int row) {
    return level.mapToGlobal(level.RowRect(row).center());
}

TEST(SoftKeyMenu, TapsReachTheLevelOrKeyUnderThem) {
    kittest::SetScreen(320, 240, 96, 26);
    kit::Form form("MenuForm", u"Zelvanet");
    form.SetMenu(kit::Menu::FromTemplate(kEnglish));
    form.Show();
    int ran = 0;
    form.GetMenu()->onClick = [&](kit::MenuItem&) { ++ran; };
    std::vector<std::u16string> opened;
    InMenu([&](kit::MenuPopup& options) {
        options.Activate(kTools);
        kit::MenuPopup* tools = kit::MenuPopup::Current();
        const QPoint config = Centre(options, kConfiguration);
        ASSERT_FALSE(tools->geometry().contains(config));
        // A tap on the parent level while Tools is open: Tools closes, Configuration opens.
        Tap(config);
        ASSERT_NE(kit::MenuPopup::Current(), tools);
        opened.push_back(kit::MenuPopup::Current()->Rows().front()->Caption());
        // A tap on the left key: the menu ends and Connect opens.
        const QPoint leftKey = form.Bar()->mapToGlobal(QPoint(10, form.Bar()->height() / 2));
        Tap(leftKey);
        InMenu([&](kit::MenuPopup& connect) {
            opened.push_back(connect.Rows().front()->Caption());
            // A tap beside every level ends the menu without a command.
            Tap(kit::PhoneScreenOrigin() + QPoint(300, 5));
        });
    });
    form.Bar()->PressKey(1);
    EXPECT_EQ(opened, (std::vector<std::u16string>{u"Languages...", u"Profile 1"}));
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(kit::MenuPopup::Current(), nullptr);
}

TEST(SoftKeyMenu, AKeyWhoseMenuShowsNothingOpensNothing) {
    kit::Form form("MenuForm", u"Zelvanet");
    form.SetMenu(kit::Menu::FromTemplate({u"Connect", u"(", u" ", u" ", u"-", u")", u"Options",
                                          u"(", u"Tools", u"(", u"Show log", u")", u"Exit", u")"}));
    form.Show();
    kit::Menu& menu = *form.GetMenu();
    menu.Item(1)->SetVisible(false);
    menu.Item(2)->SetVisible(false);  // only the separator is left
    bool opened = false;
    // Should a menu open anyway, this closes it so that the test ends.
    QTimer::singleShot(0, [&] {
        if (kit::MenuPopup* level = kit::MenuPopup::Current()) {
            opened = true;
            Key(level, Qt::Key_Escape);
        }
    });
    form.Bar()->PressKey(0);
    kittest::PumpUntil([] { return false; }, 20);
    EXPECT_FALSE(opened);
    EXPECT_FALSE(form.Bar()->KeyWorks(0));

    // Disabled commands still show (greyed); a submenu row with nothing visible cannot open.
    menu.Item(6)->SetVisible(false);  // Show log
    menu.Item(7)->SetEnabled(false);  // Exit
    EXPECT_TRUE(form.Bar()->KeyWorks(1));
    InMenu([&](kit::MenuPopup& level) {
        EXPECT_EQ(level.Rows().size(), 2u);
        level.Activate(0);
        EXPECT_EQ(kit::MenuPopup::Current(), &level) << "Tools shows nothing";
        level.Activate(1);
        EXPECT_EQ(kit::MenuPopup::Current(), &level) << "Exit is disabled";
        EXPECT_EQ(level.CurrentRow(), -1);
    });
    form.Bar()->PressKey(1);
}

TEST(SoftKeyMenu, APopupAtAPointIsMovedOntoTheScreen) {
    struct Spot {
        QPoint offset;  // from the phone screen's top-left corner
    };
    const Spot spots[] = {{{-50, -50}}, {{230, 10}}, {{10, 290}}, {{235, 290}}};
    auto menu = kit::Menu::FromTemplate({u"Remove", u"Refresh"});
    for (const Spot& spot : spots) {
        SCOPED_TRACE(spot.offset.x() * 1000 + spot.offset.y());
        InMenu([&](kit::MenuPopup& level) { ExpectOnScreen(level); });
        kit::MenuPopup::Exec(menu->Items(), kit::PhoneScreenOrigin() + spot.offset,
                             kit::MenuPopup::Anchor::TopLeft);
    }
}

}  // namespace
