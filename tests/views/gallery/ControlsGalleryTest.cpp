// The dividers, colour wells, theme buttons, file drop targets, watermarks, boxed texts, level meters
// and the themed list caption in their states, at 100% and 200% on light and dark palettes. The
// pictures go to QUILVAR_GALLERY_DIR when it is set.
#include "../controls/ThemeButtonHost.h"
#include "platform/windowing/DragDrop.h"
#include "support/ui/GallerySupport.h"
#include "views/controls/CThemedListCaption.h"
#include "views/controls/TBoxedStaticText.h"
#include "views/controls/TDividerViews.h"
#include "views/controls/UColorPicker.h"
#include "views/controls/V8VUMeterView.h"
#include "views/controls/V8WatermarkView.h"
#include "views/dnd/HIViewFSDropTarget.h"

#include <QLabel>
#include <QTemporaryDir>
#include <gmock/gmock.h>

#include <fstream>

namespace {

// The rows below are placed by fixed window coordinates. The widest end at x = 690 and the lowest
// at y = 715, so a new row or a wider view needs these sizes raised as well.
constexpr int kWidth = 700;
constexpr int kHeight = 720;

// A bevel button to carry a colour well.
class Bevel : public TViewPlus {
public:
    static constexpr const char* kClassID = "com.quilvar.gallery.Bevel";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("Test")),
                                              uint32_t(platform::FourCharCode("Bevl"))};
    explicit Bevel(QWidget* view) : TViewPlus(view, false) {}
    void Draw(const QRegion&, CGContext* context) override
    {
        // The colours are read from the palette at drawing time, so the same bevel suits the light
        // and the dark window.
        const QPalette& palette = GetView()->palette();
        QPainter& painter = context->Painter();
        painter.setPen(palette.color(QPalette::Mid));
        painter.setBrush(palette.color(QPalette::Button));
        // Half a point of inset puts the one-point pen on whole pixels at 100%: in a bevel 48 wide
        // the outline runs from 0.5 to 47.5 and fills pixel columns 0 and 47.
        painter.drawRoundedRect(Bounds().ToQRectF().adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
};

// A list header of three columns, the first sorted and the last pressed.
class Header : public QWidget {
public:
    explicit Header(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        CGContext context(painter);
        // The caption's Rect takes 16-bit coordinates in the order top, left, bottom, right, which
        // is why the height comes before the width below.
        const int16_t w = int16_t(width());
        const int16_t h = int16_t(height());
        // The background goes first, as the buttons are painted over it. At the width of 680 used
        // below, the columns run from 0 to 340, 340 to 510 and 510 to 680, so they meet without
        // gaps.
        fCaption.DrawListHeaderBackground(&context, Rect{0, 0, h, w}, false, false);
        fCaption.DrawListHeaderButton(&context, TCFString("Name"), Rect{0, 0, h, int16_t(w / 2)}, true,
                                      false);
        fCaption.DrawListHeaderButton(&context, TCFString("Size"),
                                      Rect{0, int16_t(w / 2), h, int16_t(w * 3 / 4)}, false, false);
        fCaption.DrawFilledListHeaderButton(&context, TCFString("Kind"), Rect{0, int16_t(w * 3 / 4), h, w},
                                            false, true);
    }

private:
    CThemedListCaption fCaption;
};

// Puts a small text into one pane of a divider, so that the pictures show where the pane begins.
// The pane is the label's parent and deletes it.
void Label(QWidget* pane, const char* text)
{
    auto* label = new QLabel(QString::fromLatin1(text), pane);
    label->move(8, 8);
    label->show();
}

// Creates a view of type T directly in the window, so `frame` is in window coordinates. T has to
// be named at the call, as no argument reveals it.
template <class T>
T* Make(QWidget& window, const TRect& frame)
{
    return CreateTViewPlus<T>(&frame, &window);
}

// The options travel as the control's value, not through a setter of their own.
TBoxedStaticText* Boxed(QWidget& window, const TRect& frame, const char* title, uint32_t options)
{
    auto* text = Make<TBoxedStaticText>(window, frame);
    text->GetCHIView().SetTitle(TCFString(title));
    // The maximum is raised before the value is set, so that the options, up to 0x110F in this
    // test, lie within the control's range.
    text->SetMaximum(0xFFFF);
    text->SetValue(int32_t(options));
    return text;
}

// Gives the meter one reading and then moves the time on by 10. The clock refers to the caller's
// `now`, so that variable must live as long as the meter may ask for the time. The count is taken
// from `levels`, so `clips` needs at least as many entries.
void Feed(V8VUMeterView* meter, uint32_t& now, std::vector<int32_t> levels, std::vector<int32_t> clips)
{
    meter->SetClock([&now] { return now; });
    meter->VUMeterTime(levels.data(), clips.data(), int32_t(levels.size()));
    now += 10;
}

// Each palette gets a fresh window with the views in six rows, put into their states by direct
// calls instead of real input. Both pictures of a pass come from that one window, so a held press
// or a drag highlight has to last until the second is taken.
TEST(Gallery, TheDividersWellsButtonsDropTargetsWatermarksLabelsMetersAndCaption)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string file = folder.filePath(QStringLiteral("Holiday 2026.mpg")).toStdString();
    std::ofstream(file) << "x";

    for (const bool darkMode : {false, true}) {
        QWidget window;
        window.setPalette(gallery::Palette(darkMode));
        window.setAutoFillBackground(true);
        window.resize(kWidth, kHeight);
        // The window is shown while still empty. Qt does not show a plain child added to a visible
        // parent by itself, so the labels, button hosts and list header each call show().
        window.show();

        // Row 1: the three dividers.
        auto* vertical = Make<TVerticalDividerView>(window, TRect(10, 10, 300, 130));
        Label(vertical->GetSubview1().Get(), "Formats");
        Label(vertical->GetSubview2().Get(), "Contents");
        vertical->SetSize1(110);
        auto* thin = Make<TThinVerticalDividerView>(window, TRect(320, 10, 180, 130));
        Label(thin->GetSubview1().Get(), "Left");
        Label(thin->GetSubview2().Get(), "Right");
        auto* horizontal = Make<THorizontalDividerView>(window, TRect(510, 10, 180, 130));
        Label(horizontal->GetSubview1().Get(), "Upper");
        Label(horizontal->GetSubview2().Get(), "Lower");

        // Row 2: colour wells and theme buttons.
        const TRGBColor colours[] = {
            {1.0f, 1.0f, 1.0f, 1.0f}, {0.24f, 0.44f, 0.71f, 1.0f}, {0.9f, 0.55f, 0.1f, 1.0f}};
        std::vector<CHIView> wells;
        for (int index = 0; index < 3; ++index) {
            auto* bevel = Make<Bevel>(window, TRect(10 + 56 * float(index), 150, 48, 28));
            // The first well is made without a colour, and the other two take theirs by index. The
            // second is therefore the blue of 0.24, 0.44, 0.71 that is sampled below.
            if (index > 0)
                UColorPicker::SetWellColor(bevel->GetCHIView(), colours[index]);
            else
                UColorPicker::MakeColorWell(bevel->GetCHIView());
            wells.push_back(bevel->GetCHIView());
        }
        std::vector<ThemeButtonHost*> buttons;
        for (int index = 0; index < 4; ++index) {
            auto* host = new ThemeButtonHost(&window);
            host->move(190 + 80 * index, 152);
            // The four hosts come out as off, on, off and on, with the last also inactive. The
            // third is pressed below, which adds a held state to the set.
            host->triangleOn = index % 2 == 1;
            host->checkBoxOn = index % 2 == 1;
            host->active = index != 3;
            host->show();
            buttons.push_back(host);
        }
        // The press begins 3 points inside the check box, with v before h in a Point, and is not
        // released until both pictures are taken.
        buttons[2]->tracker.Press(
            buttons[2], kThemeMiniCheckBox,
            Point{int16_t(ThemeButtonHost::kCheckBoxAt.v + 3), int16_t(ThemeButtonHost::kCheckBoxAt.h + 3)},
            ThemeButtonHost::kCheckBoxAt, false);

        // Row 3: drop targets, empty, holding a file, and highlighted under a drag.
        HIViewFSDropTarget* empty = HIViewFSDropTarget::Create(&window, TRect(10, 190, 680, 40));
        HIViewFSDropTarget* holding = HIViewFSDropTarget::Create(&window, TRect(10, 235, 680, 40));
        holding->SetFSSpec(TFSSpec::FromPOSIXPath(file));
        HIViewFSDropTarget* hovered = HIViewFSDropTarget::Create(&window, TRect(10, 280, 680, 40));
        // The drag only borrows this data through a raw pointer; the test keeps owning it to the
        // end of the pass.
        const std::unique_ptr<QMimeData> data = platform::MakeDragData(0, {file});
        auto drag = std::make_shared<DragContext>();
        drag->data = data.get();
        // No leave or drop follows, so the target is still highlighted when the pictures are
        // taken. A refused drag would leave nothing to show, so the test stops here.
        ASSERT_TRUE(hovered->DragEnter(drag));
        // Without a background fill of their own, the targets let the window's colour through, and
        // the checks below count what the targets draw.
        for (HIViewFSDropTarget* target : {empty, holding, hovered})
            target->GetView()->setAutoFillBackground(false);

        // Row 4: watermarks, boxed texts and meters.
        auto* busy = Boxed(window, TRect(10, 330, 200, 30), "Looking at the disc", 0);
        auto* square = Boxed(window, TRect(10, 370, 200, 30), "Square box with a shadow", 0x10F | 0x1000);
        auto* faded = Boxed(window, TRect(10, 410, 160, 24), "A title far too long for the little box", 0x20);
        auto* wrapped =
            Boxed(window, TRect(220, 330, 150, 110),
                  "A title that wraps over the lines of a taller box and ends in an ellipsis where it stops",
                  0x1000);
        // One clock serves the three meters: the first is fed at 1000, the second at 1010 and the
        // third at 1020, 1030 and 1040. It stands at 1050 when the pictures are taken.
        uint32_t now = 1000;
        std::vector<V8VUMeterView*> meters;
        for (int index = 0; index < 3; ++index)
            meters.push_back(Make<V8VUMeterView>(window, TRect(510 + 60 * float(index), 330, 44, 110)));
        Feed(meters[0], now, {0, 0}, {0, 0});
        Feed(meters[1], now, {CVUMeter::kFullScale, int32_t(0.4 * CVUMeter::kFullScale)}, {8, 0});
        // The third meter gets the same high levels twice and then a low pair, so its picture
        // follows a fall, while the other two show a first reading.
        Feed(meters[2], now, {int32_t(0.8 * CVUMeter::kFullScale), int32_t(0.6 * CVUMeter::kFullScale)},
             {0, 0});
        Feed(meters[2], now, {int32_t(0.8 * CVUMeter::kFullScale), int32_t(0.6 * CVUMeter::kFullScale)},
             {0, 0});
        Feed(meters[2], now, {int32_t(0.2 * CVUMeter::kFullScale), int32_t(0.1 * CVUMeter::kFullScale)},
             {0, 0});

        // Row 5: the list caption.
        auto* header = new Header(&window);
        header->setGeometry(10, 450, 680, 20);
        header->show();

        // Row 6: the watermarks of the two formats tabs.
        auto* dvd = Make<V8WatermarkView>(window, TRect(10, 475, 300, 240));
        dvd->UpdateWatermarkForTab(1, false);
        auto* device = Make<V8WatermarkView>(window, TRect(320, 475, 300, 240));
        device->UpdateWatermarkForTab(2, true);

        for (const qreal ratio : {1.0, 2.0}) {
            // The picture is read in device pixels, so the window coordinates below are multiplied
            // by the ratio before a pixel is looked up.
            const QImage picture = gallery::Snapshot(window, ratio);
            const QColor background = window.palette().color(QPalette::Window);
            // Whether anything other than the window's colour was drawn in a rectangle of the window.
            const auto drew = [&](const TRect& area) {
                // One pixel is sampled for each point, so at ratio 2 every other pixel is skipped:
                // point (10, 450) reads pixel (20, 900). The far edges are left out, which keeps a
                // neighbour that touches the area from counting.
                for (int y = int(area.MinY()); y < int(area.MaxY()); ++y)
                    for (int x = int(area.MinX()); x < int(area.MaxX()); ++x)
                        if (picture.pixelColor(int(x * ratio), int(y * ratio)) != background)
                            return true;
                return false;
            };
            const auto frameOf = [](TViewPlus* view) { return view->Frame(); };
            // Moves a rectangle from a view's own coordinates into the window's by adding the
            // origin of its frame. This works because the views sit directly in the window.
            const auto in = [](TViewPlus* view, const TRect& inner) {
                const TRect frame = view->Frame();
                return TRect(frame.MinX() + inner.MinX(), frame.MinY() + inner.MinY(), inner.Width(),
                             inner.Height());
            };
            EXPECT_TRUE(drew(in(vertical, vertical->CalcDividerRect())));
            // The thin divider is looked for in a strip one point wide, right after the first
            // pane. Its y of 40 becomes 50 in the window, below the pane labels.
            EXPECT_TRUE(drew(in(thin, TRect(thin->GetSubview1().Frame().MaxX(), 40, 1, 40))));
            EXPECT_TRUE(drew(in(horizontal, horizontal->CalcDividerRect())));
            // This is the middle of the second bevel: x is 10 + 56 + 24 = 90 and y is 150 + 14 =
            // 164.
            const QColor swatch = picture.pixelColor(int((10 + 56 + 24) * ratio), int(164 * ratio));
            // Comparing two channels leaves room for shading in the well, yet a neutral grey bevel
            // without its colour would fail, as its red and blue are equal.
            EXPECT_GT(swatch.blue(), swatch.red()) << "the blue well";
            for (ThemeButtonHost* host : buttons)
                EXPECT_TRUE(drew(TRect(float(host->x()), float(host->y()), 60, 24)));
            // These three areas are in window coordinates and tied to the frames above. The
            // highlight strip, for one, starts 2 points inside the hovered target at (10, 280), so
            // moving a target means moving its area too.
            EXPECT_TRUE(drew(TRect(182, 200, 300, 20))) << "the empty target's text";
            EXPECT_TRUE(drew(TRect(160, 245, 16, 20))) << "the held file's icon";
            EXPECT_TRUE(drew(TRect(12, 282, 4, 36))) << "the highlight";
            EXPECT_TRUE(drew(frameOf(dvd)));
            EXPECT_TRUE(drew(frameOf(device)));
            for (TBoxedStaticText* text : {busy, square, faded, wrapped})
                EXPECT_TRUE(drew(frameOf(text)));
            // The silent meter has to pass as well, so a meter must draw something even at level
            // 0.
            for (V8VUMeterView* meter : meters)
                EXPECT_TRUE(drew(frameOf(meter)));
            EXPECT_TRUE(drew(TRect(10, 450, 680, 20)));
            // The palette and the ratio go along with the name, as the same name is used for all
            // four pictures.
            gallery::Keep(picture, QStringLiteral("controls"), darkMode, ratio);
        }
        // Ends the press held since the buttons were made, while its host and the window still
        // exist.
        buttons[2]->tracker.Release(Point{0, 0});
    }
}

}  // namespace
