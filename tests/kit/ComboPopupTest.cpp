// The open list of a drop-down: entries longer than the closed box are shown whole (the
// list grows to the longest, up to the window's width) and the list stays inside the
// window above the soft-key bar wherever the box sits.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QFontMetrics>

#include "KitTestSupport.h"
#include "kit/ComboBox.h"
#include "kit/Form.h"
#include "kit/Menu.h"

namespace {

const char16_t* const kEntries[] = {
    u"Alle verfügbaren Netzwerke",
    u"Nur Zugriffspunkte (Infrastrukturnetzwerke)",
    u"Nur Computer-zu-Computer-Netzwerke (Ad-hoc)",
};

TEST(ComboPopup, FitsItsLongestEntryAndStaysInsideTheWindow) {
    kittest::SetScreen(240, 320, 96);
    const struct {
        const char* where;
        int left, top, width;
    } places[] = {{"top left", 4, 4, 120}, {"bottom right", 150, 260, 86}, {"full width", 4, 120, 232}};
    for (const auto& place : places) {
        SCOPED_TRACE(place.where);
        kit::Form form("ComboForm", u"Zelvanet");
        form.SetMenu(kit::Menu::FromTemplate({u"OK", u"Cancel"}));
        auto* combo = new kit::ComboBox(&form, "cbCombo");
        combo->SetBounds(place.left, place.top, place.width, 22);
        for (const char16_t* entry : kEntries) combo->Add(entry);
        form.Show();

        combo->showPopup();
        QWidget* popup = combo->view()->window();
        ASSERT_NE(popup, &form);
        ASSERT_TRUE(popup->isVisible());
        const QRect area = combo->PopupArea();
        EXPECT_TRUE(area.contains(popup->geometry()))
            << popup->geometry().x() << "," << popup->geometry().y() << " " << popup->width()
            << "x" << popup->height() << " in " << area.x() << "," << area.y() << " "
            << area.width() << "x" << area.height();
        int widest = 0;
        const QFontMetrics fm(combo->view()->font());
        for (const char16_t* entry : kEntries)
            widest = std::max(widest, fm.horizontalAdvance(QString::fromStdU16String(entry)));
        EXPECT_GE(popup->width(), std::min(widest, area.width()))
            << "as wide as the longest entry, or the window";
        combo->hidePopup();
    }
}

}  // namespace
