// The boxed static text's nib options and layout, the watermark of the formats tabs and the themed
// list caption, judged by what they draw.
#include "views/controls/CThemedListCaption.h"
#include "views/controls/TBoxedStaticText.h"
#include "views/controls/V8WatermarkView.h"
#include "views/formats/FormatsServices.h"

#include <QImage>
#include <gmock/gmock.h>

namespace {

// Checks a boxed text, a watermark view and a list caption through option values, rectangles,
// pictures and sampled pixels. Render fills a picture with magenta and draws the view without its
// window background, so a pixel that is still magenta was left bare by the view. The boxed text
// tests that need a view get it from MakeBoxedText, which passes the option bits as the control's
// value. The watermark test carries one view through a chain of updates and installs a subtype
// table for its last step, and the caption test paints into a picture with no view at all.
QImage Render(QWidget* view)
{
    QImage picture(view->size(), QImage::Format_ARGB32);
    picture.fill(Qt::magenta);
    view->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    return picture;
}

TBoxedStaticText* MakeBoxedText(QWidget& window, const char* title, const TRect& frame, uint32_t options)
{
    // The option bits are stored as the control's value, so the maximum is raised first to leave
    // room for sixteen of them.
    auto* text = CreateTViewPlus<TBoxedStaticText>(&frame, &window);
    text->GetCHIView().SetTitle(TCFString(title));
    text->SetMaximum(0xFFFF);
    text->SetValue(int32_t(options));
    return text;
}

TEST(BoxedText, NibPropertiesSetColoursAndOptions)
{
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, QVariant>> properties;
        uint32_t value;
        uint32_t expected;
        OSStatus result;
    };
    // The expected result follows the alignment property: both rows without Marv.ALIG give -5603,
    // although the second still sets 0x1000. With right alignment no starting bit survives, 0x425
    // becoming 0x200 alone, while the centring row ends with the 0x10A it began with.
    const Case cases[] = {
        {"no properties", {}, 0x0, 0x0, -5603},
        {"the whole bounds without alignment", {{"Marv.BGBX", true}}, 0x0, 0x1000, -5603},
        {"alignment clears the whole bounds", {{"Marv.BGBX", true}, {"Marv.ALIG", "LEFT"}}, 0x0, 0x20, noErr},
        {"right alignment", {{"Marv.ALIG", "RITE"}}, 0x425, 0x200, noErr},
        {"anything else centres", {{"Marv.ALIG", "MIDL"}}, 0x10A, 0x10A, noErr},
    };
    for (const Case& test : cases) {
        QWidget window;
        TBoxedStaticText* text = MakeBoxedText(window, "Busy", TRect(0, 0, 100, 30), test.value);
        // With the maximum back at 0, AwakeFromNib has to raise it itself for the check on
        // GetMaximum below to hold; the 0xFFFF from MakeBoxedText would satisfy that check anyway.
        text->SetMaximum(0);
        for (const auto& [name, value] : test.properties)
            text->GetView()->setProperty(name, value);
        EXPECT_EQ(text->AwakeFromNib(), test.result) << test.what;
        EXPECT_EQ(uint32_t(text->GetValue()), test.expected) << test.what;
        EXPECT_GE(uint32_t(text->GetMaximum()), test.expected) << test.what;
        EXPECT_EQ(text->TextColor(), TRGBColor(1.0f, 1.0f, 1.0f, 1.0f)) << test.what;
    }
    QWidget window;
    TBoxedStaticText* text = MakeBoxedText(window, "Busy", TRect(0, 0, 100, 30), 0);
    // A colour property may be a string of four comma-separated components from 0 to 1, or a
    // QColor; one of each is set here.
    text->GetView()->setProperty("Marv.FCOL", "0.1, 0.2, 0.3, 1");
    text->GetView()->setProperty("Marv.BCOL", QColor(255, 0, 0));
    text->AwakeFromNib();
    EXPECT_EQ(text->TextColor(), TRGBColor(0.1f, 0.2f, 0.3f, 1.0f));
    EXPECT_EQ(text->BoxColor(), TRGBColor(1.0f, 0.0f, 0.0f, 1.0f));
}

TEST(BoxedText, OptionsChooseTheFont)
{
    EXPECT_EQ(TBoxedStaticText::ThemeFontOfOptions(0), 2);
    EXPECT_EQ(TBoxedStaticText::ThemeFontOfOptions(0x40), 1);
    // 0xC0 is 0x40 and 0x80 together and has a font of its own, so neither bit simply wins over
    // the other.
    EXPECT_EQ(TBoxedStaticText::ThemeFontOfOptions(0xC0), 0);
    EXPECT_EQ(TBoxedStaticText::ThemeFontOfOptions(0x80), 4);
    EXPECT_EQ(TBoxedStaticText::ThemeFontOfOptions(0x800), 109);
}

TEST(BoxedText, TheBoxFollowsTheTextWithinTheView)
{
    const TRect bounds(0, 0, 200, 40);
    const TRect text(70, 14, 60, 12);
    // The box is the text grown by 10 points at each side and 6 above and below: 70 - 10 = 60, 14
    // - 6 = 8, 60 + 20 = 80 and 12 + 12 = 24.
    EXPECT_EQ(TBoxedStaticText::BoxRect(0, bounds, text), TRect(60, 8, 80, 24));
    // Wider and taller than the view: clamped to it.
    EXPECT_EQ(TBoxedStaticText::BoxRect(0, bounds, TRect(-20, 0, 240, 40)), TRect(0, 0, 200, 40));
    // 0x1000 takes the whole bounds and leaves the text's rectangle out of account.
    EXPECT_EQ(TBoxedStaticText::BoxRect(0x1000, bounds, text), TRect(0, 0, 200, 40));
    // Extensions by 6 points: down, up, left, right.
    EXPECT_EQ(TBoxedStaticText::BoxRect(0x1, bounds, text), TRect(60, 8, 80, 30));
    // Extending up or left moves the origin as well as the size, so the opposite edge stays put:
    // the top goes from 8 to 2 and the height from 24 to 30, and the bottom is still at 32.
    EXPECT_EQ(TBoxedStaticText::BoxRect(0x2, bounds, text), TRect(60, 2, 80, 30));
    EXPECT_EQ(TBoxedStaticText::BoxRect(0x4, bounds, text), TRect(54, 8, 86, 24));
    EXPECT_EQ(TBoxedStaticText::BoxRect(0x8, bounds, text), TRect(60, 8, 86, 24));
}

TEST(BoxedText, DrawsWhiteTextOnADarkRoundedBox)
{
    QWidget window;
    window.resize(400, 200);
    // 0x1000 spreads the box over the whole view, so the box's corner can be looked for at pixel
    // (0, 0). The four extension bits added in 0x100F make the corners square, and 0x10 draws no
    // box.
    TBoxedStaticText* plain = MakeBoxedText(window, "Copying the disc", TRect(0, 0, 300, 40), 0x1000);
    TBoxedStaticText* square = MakeBoxedText(window, "Copying the disc", TRect(0, 50, 300, 40), 0x100F);
    TBoxedStaticText* none = MakeBoxedText(window, "Copying the disc", TRect(0, 100, 300, 40), 0x10);
    window.show();
    const QImage rounded = Render(plain->GetView());
    const QImage corners = Render(square->GetView());
    const QImage bare = Render(none->GetView());
    // The box colour fills the middle; a rounded corner leaves the view's corner alone, a plain
    // rectangle covers it.
    const QColor box = rounded.pixelColor(4, 20);
    EXPECT_LT(std::abs(box.red() - 77), 20);
    EXPECT_EQ(rounded.pixelColor(0, 0), QColor(Qt::magenta));
    EXPECT_NE(corners.pixelColor(0, 0), QColor(Qt::magenta));
    EXPECT_EQ(bare.pixelColor(4, 20), QColor(Qt::magenta));
    // Some white text in the middle.
    int white = 0;
    // Magenta has a lightness of about 127, so bare background cannot pass for white text here.
    for (int x = 60; x < 240; ++x)
        for (int y = 10; y < 30; ++y)
            white += rounded.pixelColor(x, y).lightness() > 200 ? 1 : 0;
    EXPECT_GT(white, 20);
}

TEST(BoxedText, AnOverlongTitleFadesOnOneLineOrWrapsInATallView)
{
    QWidget window;
    window.resize(400, 200);
    const char* longTitle = "The disc in the drive cannot be read right now";
    // Title, width and options are the same for both views, so the height alone decides between
    // fading and wrapping.
    TBoxedStaticText* shortView = MakeBoxedText(window, longTitle, TRect(0, 0, 120, 24), 0x10);
    TBoxedStaticText* tallView = MakeBoxedText(window, longTitle, TRect(0, 30, 120, 120), 0x10);
    window.show();
    const QImage faded = Render(shortView->GetView());
    const QImage wrapped = Render(tallView->GetView());
    // How far the pixels of a band are from the background, summed.
    const auto inked = [](const QImage& picture, int top, int bottom, int left, int right) {
        // Magenta has no green, so the sum is simply the green of the band's pixels: a fully white
        // one adds 255, and 2000 is about eight of those.
        int ink = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                ink += std::abs(picture.pixelColor(x, y).green() - QColor(Qt::magenta).green());
        return ink;
    };
    // The fade leaves the last points nearly bare; the wrap fills several lines.
    EXPECT_GT(inked(faded, 0, 24, 0, 60), 2000);
    // The last three columns must hold less than a quarter of the ink of three columns near the
    // start, over the same 24 rows.
    EXPECT_LT(inked(faded, 0, 24, 117, 120) * 4, inked(faded, 0, 24, 30, 33));
    EXPECT_GT(inked(wrapped, 0, 30, 0, 120), 2000);
    EXPECT_GT(inked(wrapped, 30, 60, 0, 120), 2000);
}

// In a box, a title that fills the view keeps clear of the box's left edge, on one line and wrapped.
TEST(BoxedText, AnOverlongTitleInABoxKeepsClearOfItsEdge)
{
    QWidget window;
    window.resize(400, 200);
    const char* longTitle = "Wrapped words of a title far too long for its box";
    // The low frame keeps the title on one line and the tall one wraps it, so both layouts are
    // covered.
    for (const TRect& frame : {TRect(0, 0, 120, 24), TRect(0, 30, 120, 120)}) {
        TBoxedStaticText* view = MakeBoxedText(window, longTitle, frame, 0x100F);
        window.show();
        const QImage picture = Render(view->GetView());
        // 0x100F fills the view to its square corners, so one pixel near the left edge gives the
        // colour that the four leftmost columns must match exactly. Rounded corners would count as
        // touched.
        const QColor box = picture.pixelColor(2, picture.height() / 2);
        int touched = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < 4; ++x)
                touched += picture.pixelColor(x, y) != box;
        EXPECT_EQ(touched, 0) << frame.Height();
    }
}

// Subtypes below 10 are in the DVD tab, the rest in the device tab.
class TwoTabs : public CDiscSubtypeTable {
public:
    int32_t TabFromDiscSubType(int32_t subtype) const override { return subtype < 10 ? 1 : 2; }
    int32_t IndexInTabFromDiscSubType(int32_t subtype) const override { return subtype % 10; }
    int32_t CountSubtypes(int32_t) const override { return 10; }
    // Here n counts from one, while the index below counts from zero: the first subtype of tab 2
    // is (2 - 1) * 10 + 1 - 1 = 10, the same as index 0 in that tab.
    int32_t NthSubtype(int32_t n, int32_t tab) const override { return (tab - 1) * 10 + n - 1; }
    int32_t GetSubtypeFromIndexInTab(int32_t tab, int32_t index) const override
    {
        return (tab - 1) * 10 + index;
    }
    bool IsLegacySubtype(int32_t, int32_t*) const override { return false; }
    TCFString GetFormatsTabName(int32_t) const override { return TCFString(); }
    TCFString GetSubtypeName(int32_t) const override { return TCFString(); }
};

TEST(Watermark, TheFormatsTabChoosesThePicture)
{
    QWidget window;
    const TRect frame(0, 0, 300, 200);
    auto* view = CreateTViewPlus<V8WatermarkView>(&frame, &window);
    window.show();
    view->UpdateWatermarkForTab(1, true);
    EXPECT_TRUE(view->GetHasBackground());
    const TCGImage dvd = view->GetBackgroundImage();
    ASSERT_TRUE(dvd);
    EXPECT_FLOAT_EQ(view->GetBackgroundImageAlpha(), 0.2f);
    // The same tab again with the other flag changes only the alpha.
    view->UpdateWatermarkForTab(1, false);
    EXPECT_TRUE(view->GetBackgroundImage().SameAs(dvd));
    EXPECT_FLOAT_EQ(view->GetBackgroundImageAlpha(), 0.6f);
    view->UpdateWatermarkForTab(2, false);
    EXPECT_FALSE(view->GetBackgroundImage().SameAs(dvd));
    // Hidden first, so that being visible afterwards can only come from the update, which shows
    // the view even for a tab without a picture.
    view->Hide();
    view->UpdateWatermarkForTab(3, false);
    EXPECT_TRUE(view->IsVisible());
    EXPECT_FALSE(view->GetHasBackground());
    EXPECT_FALSE(view->GetBackgroundImage());
    // Subtypes go through the application's table; without it no subtype has a watermark.
    view->UpdateWatermark(5, false);
    EXPECT_FALSE(view->GetHasBackground());
    const TwoTabs table;
    CDiscSubtypeTable::Install(&table);
    // Subtype 5 is below 10, so the table puts it in tab 1 and the picture kept from the first
    // update must come back.
    view->UpdateWatermark(5, false);
    EXPECT_TRUE(view->GetBackgroundImage().SameAs(dvd));
    // The table is a local object installed by its address, so it has to be taken out before the
    // function returns.
    CDiscSubtypeTable::Install(nullptr);
}

TEST(ListCaption, TheSortColumnIsHighlightedAndShowsItsArrow)
{
    QImage picture(300, 20, QImage::Format_ARGB32);
    picture.fill(Qt::magenta);
    {
        // The inner block ends the painter before any pixel is read from the picture.
        QPainter painter(&picture);
        CGContext context(painter);
        CThemedListCaption caption;
        // A Rect is given as top, left, bottom, right, so this one is 300 wide and 20 high.
        const Rect all{0, 0, 20, 300};
        caption.DrawListHeaderBackground(&context, all, false, false);
        caption.DrawListHeaderButton(&context, TCFString("Name"), Rect{0, 0, 20, 150}, true, false);
        caption.DrawListHeaderButton(&context, TCFString("Size"), Rect{0, 150, 20, 300}, false, false);
    }
    const QColor sorted = picture.pixelColor(100, 10);
    const QColor plain = picture.pixelColor(250, 10);
    EXPECT_NE(picture.pixelColor(250, 10), QColor(Qt::magenta));
    // Blue less red measures the tint rather than the brightness, so a sort column that was merely
    // darker or lighter would not pass.
    EXPECT_GT(sorted.blue() - sorted.red(), plain.blue() - plain.red());
    // The separator at each column's right edge, the arrow 12 points from the sort column's edge.
    EXPECT_LT(picture.pixelColor(298, 10).lightness(), plain.lightness());
    EXPECT_LT(picture.pixelColor(142, 9).lightness(), 100);
    EXPECT_GT(picture.pixelColor(120, 9).lightness(), 150);
}

}  // namespace
