// Paints every picture of the program's skin and writes the skin files:
//   zlvn_gfxgen <icons folder> <output folder> <contact sheet .png>
// <output folder>/base.gfx holds the pictures at design size, hires.gfx the same pictures
// at twice the size for high-DPI screens. Button states and battery colours are stored as
// XOR differences to the normal picture. The contact sheet shows every picture as the
// program reads it back (unpacked, decoded, XOR resolved).
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>

#include "tools/gfxgen/GfxWriter.h"
#include "ui/SkinFile.h"

namespace {

// One calm palette for every picture.
const QColor kTealDark(0x0C, 0x45, 0x52);
const QColor kTeal(0x15, 0x6B, 0x78);
const QColor kAccent(0x4F, 0xC4, 0xB6);
const QColor kMist(0xE6, 0xF2, 0xF1);
const QColor kWhite(0xFF, 0xFF, 0xFF);
const QColor kDisabledTile(0xC3, 0xCE, 0xD0);
const QColor kDisabledIcon(0xF3, 0xF6, 0xF6);
const QColor kGreen(0x3C, 0xB0, 0x6E);
const QColor kOrange(0xF0, 0x9A, 0x2E);
const QColor kRed(0xD9, 0x4B, 0x45);
// Fonts are requested by family name. Qt substitutes another family when this one is not
// installed, which would change the painted text.
const char kFontFamily[] = "DejaVu Sans";

// Set from the first command-line argument in main before any painter runs; icons are loaded from
// it on first use.
QString gIconFolder;
// Raw SVG text per icon name, read once. Recolouring works on a copy, so one file serves every
// colour.
std::map<QString, QByteArray> gIconCache;

// An icon of the folder, recoloured: icons are drawn in white (#FFFFFF) and use #ACCENT
// for a second colour.
void DrawIcon(QPainter& p, const QString& name, const QRectF& box, const QColor& color,
              const QColor& accent = kTeal, qreal rotation = 0) {
    // A missing icon file ends the program at once with status 1.
    auto cached = gIconCache.find(name);
    if (cached == gIconCache.end()) {
        QFile file(gIconFolder + "/" + name + ".svg");
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "icon %s missing\n", qPrintable(name));
            std::exit(1);
        }
        cached = gIconCache.emplace(name, file.readAll()).first;
    }
    QByteArray svg = cached->second;
    // The placeholders are replaced with the colours' #rrggbb names. The replacement is
    // case-sensitive, so an icon must spell them exactly #FFFFFF and #ACCENT.
    svg.replace("#FFFFFF", color.name().toLatin1());
    svg.replace("#ACCENT", accent.name().toLatin1());
    QSvgRenderer renderer(svg);
    // The box centre becomes the origin so the icon turns about its own middle. save and restore
    // keep the rotation from reaching later drawing.
    p.save();
    p.translate(box.center());
    p.rotate(rotation);
    renderer.render(&p, QRectF(-box.width() / 2, -box.height() / 2, box.width(), box.height()));
    p.restore();
}

void DrawText(QPainter& p, const QRectF& box, const QString& text, qreal pixelSize,
              const QColor& color, bool bold = true, Qt::Alignment align = Qt::AlignCenter) {
    QFont font(kFontFamily);
    // Sizes are in design units and the painter's scale enlarges them on the 2x pass. 8.91 rounds
    // to 9, and anything rounding to 0 still gets 1.
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    font.setBold(bold);
    p.setFont(font);
    p.setPen(color);
    p.drawText(box, align, text);
}

using Painter = std::function<void(QPainter&, const QSizeF&)>;

// Paints at `scale` times the design size; the drawing code works in design units.
TSkinBitmap Render(int width, int height, int scale, const QColor& background,
                   const Painter& paint) {
    // The image has the final pixel size: 66×66 at scale 2 is 132×132. The painter is scaled, so
    // paint always draws in design units and receives the design size.
    QImage image(width * scale, height * scale, QImage::Format_RGB32);
    image.fill(background);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.scale(scale, scale);
        paint(p, QSizeF(width, height));
    }
    TSkinBitmap bitmap;
    bitmap.Width = image.width();
    bitmap.Height = image.height();
    bitmap.Pixels.resize(static_cast<size_t>(bitmap.Width) * bitmap.Height);
    for (int y = 0; y < bitmap.Height; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        // Pixels are copied in the 0xAARRGGBB layout with alpha forced to 0xFF, making every
        // picture opaque, since the 24-bit BMP it becomes carries no alpha. main later compares
        // these words with the read-back ones.
        for (int x = 0; x < bitmap.Width; ++x)
            bitmap.Pixels[static_cast<size_t>(y) * bitmap.Width + x] = row[x] | 0xFF000000u;
    }
    return bitmap;
}

// ---- Buttons -------------------------------------------------------------------------

enum class ButtonState { Normal, Selected, Down, Disabled };

// What DrawTile hands back to the content painter: the icon and text colour, the second icon
// colour, and the offset of the pressed look.
struct ButtonLook {
    QColor icon;
    QColor accent;  // second colour of icons (the tile colour shows through)
    qreal shift;    // the pressed look moves the content down a little
};

// The tile is inset 2 design units on every side. Its corner radius is a fifth of the shorter
// side, 13.2 for a 66×66 button. Normal and Selected share the fill, and Selected adds an accent
// ring. Down is darker, has no shadow and shifts the content 1 unit. Disabled is grey with pale
// icons.
ButtonLook DrawTile(QPainter& p, const QSizeF& size, ButtonState state) {
    const qreal radius = qMin(size.width(), size.height()) * 0.2;
    const QRectF tile(2, 2, size.width() - 4, size.height() - 4);
    QLinearGradient fill(tile.topLeft(), tile.bottomLeft());
    ButtonLook look{kWhite, kTeal, 0};
    switch (state) {
        case ButtonState::Normal:
        case ButtonState::Selected:
            fill.setColorAt(0, kTeal);
            fill.setColorAt(1, kTealDark);
            break;
        case ButtonState::Down:
            fill.setColorAt(0, kTealDark.darker(125));
            fill.setColorAt(1, kTealDark);
            // The accent follows the tile's darker colour, so the icons' second colour still
            // blends with the tile.
            look.accent = kTealDark;
            look.shift = 1;
            break;
        case ButtonState::Disabled:
            fill.setColorAt(0, kDisabledTile.lighter(106));
            fill.setColorAt(1, kDisabledTile);
            look.icon = kDisabledIcon;
            look.accent = kDisabledTile;
            break;
    }
    p.setPen(Qt::NoPen);
    // A soft shadow under raised tiles.
    if (state != ButtonState::Down) {
        // A translucent copy of the tile, 1.2 units lower, is painted first so only its lower rim
        // shows below the tile.
        p.setBrush(QColor(0, 0, 0, 28));
        p.drawRoundedRect(tile.translated(0, 1.2), radius, radius);
    }
    p.setBrush(fill);
    p.drawRoundedRect(tile, radius, radius);
    if (state == ButtonState::Normal || state == ButtonState::Selected) {
        // A thin light edge along the top gives the tile some depth.
        QLinearGradient gloss(tile.topLeft(), tile.bottomLeft());
        gloss.setColorAt(0, QColor(255, 255, 255, 46));
        // The gloss fades out by the middle of the tile. The gradient keeps its end colour beyond
        // that point, so the lower half stays untouched.
        gloss.setColorAt(0.5, QColor(255, 255, 255, 0));
        p.setBrush(gloss);
        p.drawRoundedRect(tile, radius, radius);
    }
    if (state == ButtonState::Selected) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(kAccent, 2.5));
        // The 2.5-wide pen is centred on the path, so the ring falls on both sides of the tile
        // edge; the 0.25 inset moves it slightly inward.
        p.drawRoundedRect(tile.adjusted(0.25, 0.25, -0.25, -0.25), radius, radius);
    }
    return look;
}

struct Kind {
    QString icon;
    QString label;
};

// Maps each half of a profile set name to its icon file and short label. A set is drawn as a
// profile only when both halves are listed here.
const std::map<QString, Kind> kKinds = {
    {"3g", {"cellular", "3G"}}, {"4g", {"cellular", "4G"}},         {"wifi", {"wifi", "Wi-Fi"}},
    {"usb", {"usb", "USB"}},    {"bluetooth", {"bluetooth", "BT"}}, {"vpn", {"vpn", "VPN"}},
};

Painter ButtonPainter(const QString& set, ButtonState state) {
    return [set, state](QPainter& p, const QSizeF& size) {
        ButtonLook look = DrawTile(p, size, state);
        p.translate(look.shift, look.shift);
        const qreal w = size.width(), h = size.height();
        // dash > 0 rules out names with no dash or starting with one. "3g-wifi" splits into 3g and
        // wifi, giving the cellular icon labelled 3G and the wifi icon labelled Wi-Fi.
        const int dash = set.indexOf('-');
        if (dash > 0 && kKinds.count(set.left(dash)) && kKinds.count(set.mid(dash + 1))) {
            // A profile: source icon, arrow, target icon, with the kinds' short names.
            const Kind& source = kKinds.at(set.left(dash));
            const Kind& target = kKinds.at(set.mid(dash + 1));
            // For a 66-unit button, each icon is 22.44 wide, sits 11.22 from the top, and is
            // centred at 16.5 or 49.5. The arrow is a 9.9 square at the icons' mid-height. The
            // labels start at 36.96 and are drawn at 8.91 units.
            const qreal icon = w * 0.34;
            const qreal top = h * 0.17;
            DrawIcon(p, source.icon, QRectF(w * 0.25 - icon / 2, top, icon, icon), look.icon,
                     look.accent);
            DrawIcon(p, "arrow",
                     QRectF(w * 0.5 - w * 0.075, top + icon * 0.5 - w * 0.075, w * 0.15, w * 0.15),
                     look.icon, look.accent);
            DrawIcon(p, target.icon, QRectF(w * 0.75 - icon / 2, top, icon, icon), look.icon,
                     look.accent);
            // Each short name centred under its icon.
            const qreal labelTop = top + icon + h * 0.05;
            DrawText(p, QRectF(0, labelTop, w * 0.5, h * 0.2), source.label, h * 0.135, look.icon);
            DrawText(p, QRectF(w * 0.5, labelTop, w * 0.5, h * 0.2), target.label, h * 0.135,
                     look.icon);
            return;
        }
        // Every other set draws the icon of its own name. The four directions are the exception:
        // they share the chevron, turned 180° for left, −90° for up and 90° for down, with right
        // as drawn. The icon is 56% of the shorter side, 23.52 for a 42×55 button.
        QString icon = set;
        qreal rotation = 0;
        if (set == "left") icon = "chevron", rotation = 180;
        if (set == "right") icon = "chevron";
        if (set == "up") icon = "chevron", rotation = -90;
        if (set == "down") icon = "chevron", rotation = 90;
        const qreal side = qMin(w, h) * 0.56;
        DrawIcon(p, icon, QRectF((w - side) / 2, (h - side) / 2, side, side), look.icon,
                 look.accent, rotation);
    };
}

// ---- Battery gauge ------------------------------------------------------------------

// Geometry the basic screen relies on: the fill is copied from the coloured picture
// onto the empty one from the bottom (vertical) or the left (horizontal), 7 to 51 pixels.
Painter BatteryPainter(bool vertical, const QColor* level) {
    // level points to one of the colour constants, or is null for the empty gauge. The coloured
    // pictures differ from the empty one only within the inside rectangle, which is what keeps
    // their XOR against it mostly zero.
    return [vertical, level](QPainter& p, const QSizeF&) {
        QRectF body = vertical ? QRectF(2, 4, 24, 51) : QRectF(0, 2, 51, 24);
        QRectF cap = vertical ? QRectF(9, 0.5, 10, 5) : QRectF(49.5, 9, 5, 10);
        // On the vertical gauge the body is 24×51 at (2, 4). The inside is inset 3 to (5, 7) with
        // size 18×45, so it spans y 7 to 52 in design units, with the cap above it.
        QRectF inside = body.adjusted(3, 3, -3, -3);
        p.setPen(Qt::NoPen);
        p.setBrush(kTealDark);
        p.drawRoundedRect(cap, 1.5, 1.5);
        p.drawRoundedRect(body, 5, 5);
        p.setBrush(kMist);
        p.drawRoundedRect(inside, 3, 3);
        if (level) {
            // The gradient runs across the fill direction: left to right on the vertical gauge,
            // top to bottom on the horizontal one. A strip copied from the fill end therefore has
            // the same shading as the full gauge.
            QLinearGradient fill(inside.topLeft(),
                                 vertical ? inside.topRight() : inside.bottomLeft());
            fill.setColorAt(0, level->lighter(112));
            fill.setColorAt(1, level->darker(108));
            p.setBrush(fill);
            p.drawRoundedRect(inside, 3, 3);
        }
        // Scale marks at a quarter, half and three quarters.
        p.setBrush(QColor(255, 255, 255, level ? 120 : 0));
        // Filled gauges get marks in translucent white; the empty gauge gets faint dark-teal marks
        // instead.
        if (!level) p.setBrush(QColor(0x0C, 0x45, 0x52, 40));
        for (int i = 1; i <= 3; ++i) {
            // Marks are 1 unit thick, inset 3 from the inside's sides and centred on the quarter
            // lines. On the vertical gauge they are measured from the bottom.
            if (vertical)
                p.drawRect(QRectF(inside.left() + 3,
                                  inside.bottom() - inside.height() * i / 4 - 0.5,
                                  inside.width() - 6, 1));
            else
                p.drawRect(QRectF(inside.left() + inside.width() * i / 4 - 0.5, inside.top() + 3, 1,
                                  inside.height() - 6));
        }
    };
}

// ---- Strips, splash and About -------------------------------------------------------

Painter StripPainter(bool top) {
    // Both strips share the left-to-right gradient. The white sheen sits along the top of the top
    // strip and the bottom of the bottom strip. The 2-unit accent line lies on the inner edge of
    // each: the bottom of the top strip and the top of the bottom strip.
    return [top](QPainter& p, const QSizeF& size) {
        QLinearGradient fill(0, 0, size.width(), 0);
        fill.setColorAt(0, kTealDark);
        fill.setColorAt(1, kTeal);
        p.fillRect(QRectF(QPointF(0, 0), size), fill);
        QLinearGradient shade(0, 0, 0, size.height());
        shade.setColorAt(0, QColor(255, 255, 255, top ? 30 : 0));
        shade.setColorAt(1, QColor(255, 255, 255, top ? 0 : 30));
        p.fillRect(QRectF(QPointF(0, 0), size), shade);
        p.fillRect(QRectF(0, top ? size.height() - 2 : 0, size.width(), 2), kAccent);
    };
}

Painter SplashPainter(bool startup) {
    return [startup](QPainter& p, const QSizeF& size) {
        const qreal band = 122;  // the status line sits below, on white
        QLinearGradient fill(0, 0, 0, band);
        fill.setColorAt(0, startup ? kTeal : kTeal.darker(115));
        fill.setColorAt(1, kTealDark);
        p.fillRect(QRectF(0, 0, size.width(), band), fill);
        p.fillRect(QRectF(0, band, size.width(), 2), kAccent);
        // Faint rings behind the mark.
        p.setPen(QPen(QColor(255, 255, 255, 22), 1.2));
        p.setBrush(Qt::NoBrush);
        // Rings of radius 30, 50, 70 and 90 around the logo centre, at (100, 48) on the 200-wide
        // splash. The larger rings run past the band.
        for (int r = 30; r <= 90; r += 20) p.drawEllipse(QPointF(size.width() / 2, 48), r, r);
        DrawIcon(p, "logo", QRectF(size.width() / 2 - 28, 18, 56, 56), kWhite, kTeal);
        DrawText(p, QRectF(0, 78, size.width(), 26), "Zelvanet", 21, kWhite);
        // The shutdown splash also differs in its darker top colour; only it carries the quit icon
        // in the top right corner.
        if (!startup) {
            DrawIcon(p, "quit", QRectF(size.width() - 24, 8, 16, 16), QColor(255, 255, 255, 170));
        }
    };
}

Painter AboutLogoPainter() {
    return [](QPainter& p, const QSizeF& size) {
        DrawIcon(p, "logo", QRectF(14, 7, 48, 48), kTeal, kWhite);
        DrawText(p, QRectF(70, 6, size.width() - 72, 34), "Zelvanet", 28, kTealDark, true,
                 Qt::AlignLeft | Qt::AlignVCenter);
        p.fillRect(QRectF(72, 42, 44, 3), kAccent);
    };
}

// Draws the mark in a strip `length` units long and 35 high, with the icon at the left and the
// name in the space after it.
void PaintMakerMark(QPainter& p, qreal length) {
    DrawIcon(p, "quarnel", QRectF(6, 5, 25, 25), kTeal);
    DrawText(p, QRectF(36, 0, length - 38, 35), "Quarnel", 19, kTealDark.lighter(120), true,
             Qt::AlignLeft | Qt::AlignVCenter);
}

Painter MakerPainter(bool horizontal) {
    return [horizontal](QPainter& p, const QSizeF& size) {
        if (horizontal) {
            PaintMakerMark(p, size.width());
            return;
        }
        // The same mark turned to read from bottom to top.
        p.translate(0, size.height());
        p.rotate(-90);
        PaintMakerMark(p, size.height());
    };
}

// ---- The whole skin -----------------------------------------------------------------

struct Picture {
    // base is empty, or the name of an earlier picture this one is XOR-stored against.
    std::string name;
    std::string base;
    int width;
    int height;
    QColor background;
    Painter paint;
};

// The order matters because WriteGfxFile refuses a base it has not yet written. The empty gauge
// comes before its colours, and each -normal button before its other states. The list holds 103
// pictures: 2 strips, 8 battery gauges, 22 button sets in 4 states each, and 5 About and splash
// pictures.
std::vector<Picture> AllPictures() {
    std::vector<Picture> pictures;
    pictures.push_back({"dialog\\top", "", 240, 20, kWhite, StripPainter(true)});
    pictures.push_back({"dialog\\bottom", "", 240, 20, kWhite, StripPainter(false)});

    const QColor* levels[3] = {&kGreen, &kOrange, &kRed};
    const char* levelNames[3] = {"green", "orange", "red"};
    for (bool vertical : {true, false}) {
        const std::string section = vertical ? "battery\\vertical\\" : "battery\\horizontal\\";
        const int w = vertical ? 28 : 55, h = vertical ? 55 : 28;
        pictures.push_back(
            {section + "empty", "", w, h, kWhite, BatteryPainter(vertical, nullptr)});
        for (int i = 0; i < 3; ++i)
            pictures.push_back({section + levelNames[i], section + "empty", w, h, kWhite,
                                BatteryPainter(vertical, levels[i])});
    }

    struct Set {
        const char* name;
        int width;
        int height;
    };
    const Set sets[] = {
        {"unknown", 66, 66},
        {"quit", 66, 66},
        {"3g-wifi", 66, 66},
        {"3g-usb", 66, 66},
        {"3g-bluetooth", 66, 66},
        {"4g-usb", 66, 66},
        {"4g-bluetooth", 66, 66},
        {"wifi-usb", 66, 66},
        {"usb-wifi", 66, 66},
        // Pairs the profile naming does not produce yet: ready when it learns them.
        {"4g-wifi", 66, 66},
        {"wifi-bluetooth", 66, 66},
        {"usb-bluetooth", 66, 66},
        {"vpn-wifi", 66, 66},
        {"vpn-usb", 66, 66},
        {"vpn-bluetooth", 66, 66},
        {"statistics", 55, 55},
        {"stop", 55, 55},
        {"back", 55, 55},
        {"left", 42, 55},
        {"right", 42, 55},
        {"up", 55, 42},
        {"down", 55, 42},
    };
    // -normal comes first, so it is written before the three states stored against it.
    const std::pair<const char*, ButtonState> states[] = {
        {"-normal", ButtonState::Normal},
        {"-selected", ButtonState::Selected},
        {"-down", ButtonState::Down},
        {"-disabled", ButtonState::Disabled},
    };
    for (const Set& set : sets) {
        const std::string normal = std::string("buttons\\") + set.name + "-normal";
        for (const auto& [suffix, state] : states) {
            const std::string name = std::string("buttons\\") + set.name + suffix;
            // Every state except normal is stored as an XOR against the set's normal picture.
            pictures.push_back({name, name == normal ? "" : normal, set.width, set.height, kWhite,
                                ButtonPainter(set.name, state)});
        }
    }

    pictures.push_back({"about\\logo", "", 230, 62, kWhite, AboutLogoPainter()});
    pictures.push_back({"about\\qn-logo-horizontal", "", 140, 35, kWhite, MakerPainter(true)});
    pictures.push_back({"about\\qn-logo-vertical", "", 25, 140, kWhite, MakerPainter(false)});
    pictures.push_back({"splash\\startup", "", 200, 150, kWhite, SplashPainter(true)});
    pictures.push_back({"splash\\shutdown", "", 200, 150, kWhite, SplashPainter(false)});
    return pictures;
}

// Replaces any existing file. A file that cannot be opened or written leaves the stream failed, so
// false covers both cases.
bool WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Reads a written skin back the way the program does and returns its pictures.
std::vector<std::pair<std::string, TSkinBitmap>> ReadBack(const std::string& bytes) {
    // Uses the program's own index reader, unpacker, BMP decoder and XOR, in file order. A record
    // that does not unpack or decode is skipped, which main notices as a count mismatch. Resolved
    // pictures are kept by name, so each picture is XORed against its base's real look.
    TSkinMemoryFile file(bytes);
    std::vector<TSkinFileRecord> records;
    std::vector<std::pair<std::string, TSkinBitmap>> result;
    if (ReadSkinIndex(file, &records) != TSkinReadResult::Ok) return result;
    std::map<std::string, TSkinBitmap> decoded;
    for (const TSkinFileRecord& record : records) {
        auto data = UnpackSkinData(file, record.DataOffset, record.PackedSize, record.DataSize);
        if (!data) continue;
        auto bitmap = DecodeSkinBmp(*data, record.Width, record.Height);
        if (!bitmap) continue;
        if (!record.BaseName.empty() && decoded.count(record.BaseName))
            XorSkinBitmap(*bitmap, decoded.at(record.BaseName));
        decoded[record.Name] = *bitmap;
        result.emplace_back(record.Name, *bitmap);
    }
    return result;
}

QImage ToImage(const TSkinBitmap& bitmap) {
    // The QImage at first only wraps the bitmap's pixel buffer, 4 bytes per pixel. copy() gives it
    // its own pixels, so it stays valid after the bitmap is gone.
    return QImage(reinterpret_cast<const uchar*>(bitmap.Pixels.data()), bitmap.Width, bitmap.Height,
                  bitmap.Width * 4, QImage::Format_RGB32)
        .copy();
}

bool WriteContactSheet(const QString& path,
                       const std::vector<std::pair<std::string, TSkinBitmap>>& normal,
                       const std::vector<std::pair<std::string, TSkinBitmap>>& hires) {
    // Flow layout: pictures left to right, wrapping at the sheet width; the normal set
    // first, then the high-resolution set.
    const int sheetWidth = 1100, pad = 10, labelH = 13;
    // A cell is as wide as its picture or its label, whichever is wider. A row is as tall as its
    // tallest picture plus the 13-pixel label line.
    std::vector<std::pair<QString, QImage>> cells;
    for (const auto& [name, bitmap] : normal)
        cells.emplace_back(QString::fromStdString(name), ToImage(bitmap));
    for (const auto& [name, bitmap] : hires)
        cells.emplace_back(QString::fromStdString(name) + " (2x)", ToImage(bitmap));
    QFont font(kFontFamily);
    font.setPixelSize(10);
    QFontMetrics metrics(font);
    struct Place {
        int x, y;
    };
    std::vector<Place> places;
    int x = pad, y = pad, rowHeight = 0;
    for (const auto& [label, image] : cells) {
        const int w = qMax(image.width(), metrics.horizontalAdvance(label));
        // x > pad keeps the first cell of a row on that row even if it is wider than the sheet, so
        // the layout always advances.
        if (x + w + pad > sheetWidth && x > pad) {
            x = pad;
            y += rowHeight + pad;
            rowHeight = 0;
        }
        places.push_back({x, y});
        x += w + pad;
        rowHeight = qMax(rowHeight, image.height() + labelH);
    }
    // The height is known only after layout: the last row's top, plus its height, plus a margin.
    QImage sheet(sheetWidth, y + rowHeight + pad, QImage::Format_RGB32);
    sheet.fill(QColor(0xCF, 0xD6, 0xD8));
    QPainter p(&sheet);
    p.setFont(font);
    p.setPen(QColor(0x33, 0x33, 0x33));
    for (size_t i = 0; i < cells.size(); ++i) {
        // The label baseline sits 10 pixels below the cell top, and the picture starts below the
        // 13-pixel label line.
        p.drawText(QPoint(places[i].x, places[i].y + 10), cells[i].first);
        p.drawImage(QPoint(places[i].x, places[i].y + labelH), cells[i].second);
    }
    p.end();
    // QImage::save picks the image format from the file name's extension.
    return sheet.save(path);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr,
                     "usage: zlvn_gfxgen <icons folder> <output folder> <contact sheet .png>\n");
        return 2;
    }
    // When no platform is set, the offscreen platform is used so the generator runs without a
    // window system. An explicit QT_QPA_PLATFORM is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application object must exist before fonts and painting are used.
    QGuiApplication app(argc, argv);
    gIconFolder = QString::fromLocal8Bit(argv[1]);
    const std::string outputFolder = argv[2];

    std::vector<std::pair<std::string, TSkinBitmap>> readBack[2];
    // Each scale paints every picture afresh and writes its own file. Scale 1 gives base.gfx, and
    // scale 2 gives hires.gfx with the same names at double the pixel size.
    for (int scale : {1, 2}) {
        std::vector<TGfxPicture> pictures;
        // The painters run inside Render, so icons are first loaded during the scale-1 pass.
        for (const Picture& picture : AllPictures())
            pictures.push_back(
                {picture.name, picture.base,
                 Render(picture.width, picture.height, scale, picture.background, picture.paint)});
        bool ok = false;
        const std::string bytes = WriteGfxFile(pictures, &ok);
        const std::string path = outputFolder + (scale == 1 ? "/base.gfx" : "/hires.gfx");
        // ok is false when a base is missing or of another size. Either that or a failed write
        // ends the run with status 1, and a file written in an earlier pass stays on disk.
        if (!ok || !WriteFile(path, bytes)) {
            std::fprintf(stderr, "%s: cannot be written\n", path.c_str());
            return 1;
        }
        // The bytes just written are read back and compared, in order, with the unXORed originals.
        // This checks packing, BMP coding and XOR together, and the first mismatch ends the run
        // with status 1.
        readBack[scale - 1] = ReadBack(bytes);
        if (readBack[scale - 1].size() != pictures.size()) {
            std::fprintf(stderr, "%s: does not read back\n", path.c_str());
            return 1;
        }
        for (size_t i = 0; i < pictures.size(); ++i) {
            if (readBack[scale - 1][i].second.Pixels != pictures[i].Picture.Pixels) {
                std::fprintf(stderr, "%s: picture %s differs after reading back\n", path.c_str(),
                             pictures[i].Name.c_str());
                return 1;
            }
        }
    }
    // The contact sheet is drawn from the read-back pictures, not the rendered ones, so it shows
    // what the program reads.
    if (!WriteContactSheet(QString::fromLocal8Bit(argv[3]), readBack[0], readBack[1])) {
        std::fprintf(stderr, "%s: cannot be written\n", argv[3]);
        return 1;
    }
    return 0;
}
