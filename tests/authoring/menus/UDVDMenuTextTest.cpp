// Captions set in a theme's text layers, and the geometry of pages and buttons.
#include "authoring/menus/UDVDMenuPage.h"

#include "MenuFonts.h"
#include "platform/Errors.h"
#include "support/ErrorOf.h"
#include "support/Shell.h"

#include <QCoreApplication>
#include <QPainter>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace {

// Rect lists top, left, bottom, right, so this page is 480 high and 720 wide. Blank makes its
// image the same size, which lets layer coordinates be compared with pixel positions directly.
const Rect kPage{0, 0, 480, 720};

// The sample is the layer's own text, which sets the baseline; the caption to draw is passed
// separately. snprintf cuts a name or text that is too long to its array and still terminates it.
PSTextInfo Info(const char* font, int size, int16_t justification, const char* sample, Rect r)
{
    PSTextInfo info;
    std::snprintf(info.fontName.data(), info.fontName.size(), "%s", font);
    std::snprintf(info.text.data(), info.text.size(), "%s", sample);
    info.size = int16_t(size);
    info.justification = justification;
    info.color = 0xFF202020;
    info.top = r.top, info.left = r.left, info.bottom = r.bottom, info.right = r.right;
    return info;
}

QImage Blank()
{
    QImage world(kPage.right, kPage.bottom, QImage::Format_ARGB32);
    world.fill(Qt::white);
    return world;
}

// Draws one caption on a white page, so that whatever Ink finds afterwards came from DrawTextItem.
// The painter must end before the image it paints on is handed back.
QImage Drawn(const PSTextInfo& info, const char* text, bool shadow = false)
{
    NeedFonts();
    QImage world = Blank();
    QPainter painter(&world);
    UDVDMenu::DrawTextItem(painter, kPage, info, TCFString(text), shadow);
    painter.end();
    return world;
}

// The box of the pixels that are not white (top, left, bottom, right exclusive), or nothing.
std::optional<Rect> Ink(const QImage& world, int fromX = 0, int toX = -1)
{
    if (toX < 0)
        toX = world.width();
    // The limits start inverted, so the first inked pixel sets all four; if none is found, bottom
    // stays -1 and the result is empty.
    int top = world.height(), left = world.width(), bottom = -1, right = -1;
    // The mask drops alpha, and any shade short of pure white counts, so the soft edges of glyphs
    // belong to the box.
    for (int y = 0; y < world.height(); ++y)
        for (int x = fromX; x < toX; ++x)
            if ((world.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) {
                // The far edges are exclusive: a single pixel at x 5, y 7 gives top 7, left 5,
                // bottom 8, right 6.
                top = std::min(top, y), bottom = std::max(bottom, y + 1);
                left = std::min(left, x), right = std::max(right, x + 1);
            }
    if (bottom < 0)
        return std::nullopt;
    return Rect{int16_t(top), int16_t(left), int16_t(bottom), int16_t(right)};
}

TEST(UDVDMenuText, CaptionsOfOneLayerShareTheSampleTextsBaseline)
{
    const PSTextInfo info = Info("DejaVu Sans", 28, 0, "Menu", Rect{100, 100, 160, 400});
    // "H" stands on the baseline; the descender of "g" reaches below it.
    const auto plain = Ink(Drawn(info, "HHH"));
    const auto low = Ink(Drawn(info, "ggg"));
    ASSERT_TRUE(plain && low);
    EXPECT_LT(plain->bottom, low->bottom);
    // Only the first third of the width of "HHH" is searched, about one letter, so the "g" cannot
    // lower the box and the "H" is measured alone.
    const auto capital = Ink(Drawn(info, "Hg"), 0, plain->left + (plain->right - plain->left) / 3);
    ASSERT_TRUE(capital);
    EXPECT_EQ(plain->bottom, capital->bottom);
    EXPECT_EQ(plain->top, capital->top);

    // The sample text itself sits in the middle of the rectangle.
    const auto sample = Ink(Drawn(info, "Menu"));
    ASSERT_TRUE(sample);
    // The middle of 100 and 160 is 130; one pixel is allowed for rounding.
    EXPECT_NEAR(130, (sample->top + sample->bottom) / 2.0, 1.0);
    NeedFonts();
    QImage world = Blank();
    QPainter painter(&world);
    // The adjustment counts upwards from the rectangle's bottom edge, 160. Since "H" stands on the
    // baseline and Ink's bottom is exclusive, 160 minus the adjustment must be exactly the bottom
    // of "HHH".
    const int32_t adjust = UDVDMenu::GetTextItemVerticalAdjust(painter, kPage, info);
    EXPECT_EQ(160 - adjust, plain->bottom);
    // Without a sample text the baseline is the rectangle's bottom edge.
    PSTextInfo noSample = info;
    noSample.text[0] = 0;
    EXPECT_EQ(0, UDVDMenu::GetTextItemVerticalAdjust(painter, kPage, noSample));
}

// Without an application object there are no fonts: a clear error, not a crash.
TEST(UDVDMenuText, NoTextWithoutTheFontMachinery)
{
    // An application object made earlier in the process would supply the fonts, and the error
    // could not be provoked, so the test is skipped rather than failed.
    if (QCoreApplication::instance() != nullptr)
        GTEST_SKIP() << "an application object already exists in this process";
    QImage world = Blank();
    QPainter painter(&world);
    EXPECT_EQ(int32_t(kErrNilPointer), ErrorOf([&] {
                  UDVDMenu::DrawTextItem(painter, kPage,
                                         Info("DejaVu Sans", 20, 0, "x", Rect{10, 10, 40, 200}),
                                         TCFString("Chapter"), false);
              }));
}

TEST(UDVDMenuText, AlignmentShadowAndWhatIsNotDrawn)
{
    const Rect r{200, 100, 250, 500};
    struct Case {
        int16_t justification;
        int expectLeft, expectRight;  // -1: not checked
    };
    // 0 aligns to the left edge at 100, 1 to the right edge at 500 and 2 centres on 300; 7 stands
    // for an unknown value, which must fall back to the left.
    for (const Case& c : {Case{0, 100, -1}, Case{1, -1, 500}, Case{2, -1, -1}, Case{7, 100, -1}}) {
        SCOPED_TRACE(c.justification);
        const auto ink = Ink(Drawn(Info("DejaVu Sans", 24, c.justification, "Chapter", r), "Chapter"));
        ASSERT_TRUE(ink);
        if (c.expectLeft >= 0) {
            // Glyphs carry some blank space at their sides, so the ink need not touch the edge
            // exactly.
            EXPECT_NEAR(c.expectLeft, ink->left, 3);
        }
        if (c.expectRight >= 0) {
            EXPECT_NEAR(c.expectRight, ink->right, 3);
        }
        if (c.justification == 2) {
            EXPECT_NEAR(300, (ink->left + ink->right) / 2.0, 2);
        }
    }

    PSTextInfo shadowed = Info("DejaVu Sans", 24, 0, "Chapter", r);
    shadowed.shadowEnabled = 1;
    shadowed.shadowOffsetX = 4;
    shadowed.shadowOffsetY = -5;  // counted upwards: the shadow falls below
    shadowed.shadowColor = 0x64FF0000;
    const QImage with = Drawn(shadowed, "Chapter", true);
    const QImage without = Drawn(shadowed, "Chapter", false);
    const auto a = Ink(with), b = Ink(without);
    ASSERT_TRUE(a && b);
    // The shadow widens the box only on the right, by its offset of 4. If the plain caption spans
    // 100 to 190, the shadowed one ends at 194, and 194 - 90 is 104, which is 100 + 4.
    EXPECT_EQ(b->left + 4, a->right - (b->right - b->left));
    EXPECT_EQ(b->bottom + 5, a->bottom);
    bool red = false;
    // An exact opaque red must occur: the top byte 0x64 of the shadow colour does not thin it.
    // Used as alpha over white it would give about 255, 155, 155.
    for (int y = a->top; y < a->bottom; ++y)
        for (int x = a->left; x < a->right; ++x)
            red = red || with.pixel(x, y) == qRgb(255, 0, 0);
    EXPECT_TRUE(red);

    // An empty text, rectangle or font name draws nothing.
    EXPECT_FALSE(Ink(Drawn(shadowed, "")));
    // Top and bottom are both 200, so the rectangle has no height although it is 400 wide.
    EXPECT_FALSE(Ink(Drawn(Info("DejaVu Sans", 24, 0, "x", Rect{200, 100, 200, 500}), "Chapter")));
    EXPECT_FALSE(Ink(Drawn(Info("", 24, 0, "x", r), "Chapter")));
}

// Themes name the fonts of another system; the font the system's font configuration stands in for it
// is the one drawn, with the face its PostScript name asks for.
TEST(UDVDMenuText, FontsMissingHereAreTheConfiguredStandIns)
{
    const Rect r{100, 50, 180, 650};
    for (const auto& [asked, pattern] : std::array<std::pair<const char*, const char*>, 3>{
             {{"Helvetica", "Helvetica"}, {"Helvetica-Bold", "Helvetica:bold"}, {"Times", "Times"}}}) {
        SCOPED_TRACE(asked);
        // Only the first family name is wanted, as fc-match may know several for one font; the
        // single quotes keep the shell away from the braces.
        const std::string family = ShellOutput(std::string("fc-match -f '%{family[0]}' '") + pattern + "'");
        ASSERT_FALSE(family.empty());
        PSTextInfo given = Info(asked, 30, 0, "Quilvar", r);
        PSTextInfo installed = Info(family.c_str(), 30, 0, "Quilvar", r);
        // The reader takes the face from the PostScript name.
        if (std::string(asked).find("Bold") != std::string::npos)
            given.style = installed.style = PSTextInfo::kTextBold;
        // Size, sample, rectangle and style agree on both sides, so any differing pixel means that
        // another font or face was drawn.
        EXPECT_TRUE(Drawn(installed, "Quilvar Menu") == Drawn(given, "Quilvar Menu"))
            << "stand-in " << family;
    }
}

TEST(UDVDMenuGeometry, RectanglesInTheDVDFrame)
{
    struct Case {
        Rect in;
        bool pal;
        Rect page;
        Rect out;
    };
    const Rect ntsc{0, 0, 480, 720}, pal{0, 0, 576, 720}, doubled{0, 0, 960, 1440};
    // The rectangle is scaled to the frame, grown by one pixel on each side, then held 2 pixels
    // inside the frame. From the doubled page, 100 to 150 becomes 50 to 75, then 49 to 76; on the
    // PAL frame it becomes 120 to 180, then 119 to 181. One lying outside collapses onto the
    // limit, and an inverted one gets its bottom and right raised to its top and left.
    for (const Case& c : {
             Case{{0, 0, 480, 720}, false, ntsc, {2, 2, 478, 718}},
             Case{{0, 0, 576, 720}, true, pal, {2, 2, 574, 718}},
             Case{{100, 200, 150, 300}, false, ntsc, {99, 199, 151, 301}},
             Case{{100, 200, 150, 300}, false, doubled, {49, 99, 76, 151}},
             // A 720 x 480 theme on a PAL frame is stretched downwards.
             Case{{100, 200, 150, 300}, true, ntsc, {119, 199, 181, 301}},
             Case{{470, 710, 479, 719}, false, ntsc, {469, 709, 478, 718}},
             Case{{500, 730, 600, 800}, false, ntsc, {478, 718, 478, 718}},
             Case{{50, 60, 40, 50}, false, ntsc, {49, 59, 49, 59}},
         }) {
        Rect r = c.in;
        UDVDMenu::ScaleRectToDVD(r, c.pal, c.page);
        EXPECT_EQ(c.out, r) << c.in.top << "," << c.in.left << "," << c.in.bottom << "," << c.in.right
                            << " gives " << r.top << "," << r.left << "," << r.bottom << "," << r.right;
    }

    struct Fit {
        Rect media;
        int w, h;
        Rect out;
    };
    // The media keeps its shape and is centred in the box: 720 x 480 in 200 x 200 leaves bands of
    // 33 above and below. 500 x 375 has the shape of 160 x 120 and fills it, as does media without
    // any size, which has no shape to keep.
    for (const Fit& f : {
             Fit{{0, 0, 480, 720}, 200, 200, {33, 0, 167, 200}},
             Fit{{0, 0, 720, 480}, 200, 200, {0, 33, 200, 167}},
             Fit{{0, 0, 375, 500}, 160, 120, {0, 0, 120, 160}},
             Fit{{10, 10, 10, 10}, 160, 120, {0, 0, 120, 160}},
         }) {
        const Rect got = UDVDMenu::GetCorrectedMediaRect(f.media, f.w, f.h);
        EXPECT_EQ(f.out, got) << got.top << "," << got.left << "," << got.bottom << "," << got.right;
    }
}

}  // namespace
