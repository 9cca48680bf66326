// The gain popup on a real display with real input: a press on a track's gain shows two sliders under
// the pointer, a drag changes the gains live, a release on them keeps the new gains (the track's sound
// follows, as sox measures), a release elsewhere puts them back, and Alt during the drag gives the fine
// scale; a lone slider moves only when its indicator is dragged. The GainDisplay and SliderDisplay
// suites start Xvfb and openbox and run the matching On… tests in a child of this program; run alone,
// without a display, those skip.
#include "TrackListStandIn.h"

#include "audio/items/ui/CGainSetter.h"
#include "audio/items/ui/CGainSlider.h"
#include "audio/items/ui/CGainSliderDir.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ui/XDisplay.h"

#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <regex>

namespace {

// How the track list reaches a track's gains.
class ItemGains : public CGainSetter {
public:
    explicit ItemGains(CSoundItem& item) : fItem(item) {}
    KGainArray GetGains() const override { return fItem.GetGains(); }
    void SetGains(const KGainArray& gains) override
    {
        fItem.SetGains(gains);
        ++fCalls;
    }
    int fCalls = 0;

private:
    CSoundItem& fItem;
};

// The RMS level in dB of each channel, as sox measures a file written from the item.
std::vector<double> ChannelLevels(CSoundItem& item, const std::string& path)
{
    WriteTrack(item, path);
    std::vector<double> levels;
    for (const char* channel : {"1", "2"}) {
        const std::string stats = ShellOutput("sox " + Quoted(path) + " -n remix " + channel + " stats 2>&1");
        std::smatch found;
        EXPECT_TRUE(std::regex_search(stats, found, std::regex("RMS lev dB +(-?[0-9.]+)"))) << stats;
        levels.push_back(std::stod(found[1]));
    }
    return levels;
}

QPoint Global(QWidget* widget, QPoint at)
{
    return widget->mapToGlobal(at) * widget->devicePixelRatioF();
}

// One step of a gesture while the sliders track the pointer. The tracking loop runs only between
// steps, so a step that waits for the sliders answers false and is tried again a little later; on its
// last try it reports what it found.
using Step = std::function<bool(CGainSlider& left, CGainSlider& right, bool lastTry)>;

void RunSteps(std::shared_ptr<std::vector<Step>> steps, size_t index, int tries)
{
    if (index >= steps->size())
        return;
    CGainSlider* left = CGainSliderDir::GetLeftSlider();
    CGainSlider* right = CGainSliderDir::GetRightSlider();
    if (!left || !right || !left->GetWidget() || !left->GetWidget()->isVisible()) {
        QTimer::singleShot(30, [=] { RunSteps(steps, index, tries); });
        return;
    }
    constexpr int kTries = 40;
    const bool done = (*steps)[index](*left, *right, tries + 1 >= kTries);
    if (done || tries + 1 >= kTries)
        QTimer::singleShot(100, [=] { RunSteps(steps, index + 1, 0); });
    else
        QTimer::singleShot(100, [=] { RunSteps(steps, index, tries + 1); });
}

// Presses at `at` of the cell, then plays the steps while the sliders are up.
void PressAndThen(QWidget* cell, QPoint at, std::vector<Step> steps)
{
    const QPoint press = Global(cell, at);
    RunTool("xdotool", {"mousemove", QString::number(press.x()), QString::number(press.y())});
    xdisplay::WaitUntil([cell] { return cell->underMouse(); }, 1500);
    auto shared = std::make_shared<std::vector<Step>>(std::move(steps));
    QTimer::singleShot(300, [shared] { RunSteps(shared, 0, 0); });
    QProcess::startDetached("xdotool", {"mousedown", "1"});
}

void MoveTo(QWidget* slider, QPoint at)
{
    const QPoint to = Global(slider, at);
    RunTool("xdotool", {"mousemove", QString::number(to.x()), QString::number(to.y())});
}

// The button comes up, then any key held with the press.
void Release(const char* key = nullptr)
{
    RunTool("xdotool", {"mouseup", "1"});
    if (key != nullptr)
        RunTool("xdotool", {"keyup", key});
}

// The point of a slider whose coarse value is `value` (what the pointer's height selects).
QPoint AtValue(CGainSlider& slider, int x, int32_t value)
{
    return QPoint(x, slider.GetVInset() + 5 + value);
}

// A track of sox's sound, and the levels sox measures of the file written from it before any change.
struct SoundTrack {
    explicit SoundTrack(const char* synth)
        : item(ItemOfSoxFile((folder / "track.wav").string(), synth)), setter(*item),
          untouched(Levels("untouched"))
    {
    }
    std::vector<double> Levels(const std::string& name)
    {
        return ChannelLevels(*item, (folder / (name + ".aif")).string());
    }
    TempFolder folder;
    TRackPtr<CSoundItem> item;
    ItemGains setter;
    std::vector<double> untouched;
};

// The track list's gain readout of a track, on the display: a press on it runs the gain popup.
struct GainReadout {
    explicit GainReadout(CGainSetter& setter)
    {
        app.InitializeApp();
        document = new Project(app);
        list = std::make_unique<TrackListStandIn>("0.0 dB | 0.0 dB");
        cell = list->cell;
        cell->pressed = [this, &setter](QPoint at) {
            CGainSliderDir popup(document);
            changed = popup.ItemSelected(Point{int16_t(at.y()), int16_t(at.x())}, at.x() < cell->width() / 2,
                                         &setter, cell);
            done = true;
        };
    }
    CApplication app;
    Project* document = nullptr;  // the application's
    std::unique_ptr<TrackListStandIn> list;
    PressCell* cell = nullptr;
    bool done = false;
    bool changed = false;
};

TEST(OnGainDisplay, DraggingTheSlidersChangesTheTracksGains)
{
    if (!OnX())
        GTEST_SKIP() << "needs an X display";
    UseChildDisplay("GAIN_DISPLAY");
    SoundTrack track("synth 4 pinknoise synth 4 sine mix 330 vol 0.3");
    GainReadout readout(track.setter);
    ASSERT_TRUE(readout.list->settled);
    TRackPtr<CSoundItem>& item = track.item;
    PressCell* cell = readout.cell;

    // Equal channels: the pointer lands between the sliders, and a drag down moves both to -6 dB.
    PressAndThen(cell, QPoint(60, 20),
                 {[](CGainSlider& left, CGainSlider&, bool) {
                      EXPECT_DOUBLE_EQ(left.GetDbValue(), 0.0);
                      EXPECT_EQ(left.GetValue(), 12);
                      xdisplay::Screenshot("gain-popup.png");
                      MoveTo(left.GetWidget(), AtValue(left, 40, 16));
                      MoveTo(left.GetWidget(), AtValue(left, 40, 18));
                      return true;
                  },
                  [](CGainSlider& left, CGainSlider& right, bool last) {
                      if (left.GetDbValue() != -6.0 || right.GetDbValue() != -6.0) {
                          EXPECT_FALSE(last) << left.GetDbValue() << " " << right.GetDbValue();
                          return false;
                      }
                      xdisplay::Screenshot("gain-popup-dragged.png");
                      Release();
                      return true;
                  }});
    ASSERT_TRUE(xdisplay::WaitUntil([&] { return readout.done; }, 15000));
    EXPECT_TRUE(readout.changed);
    EXPECT_GT(track.setter.fCalls, 2);  // live while dragging
    EXPECT_NEAR(item->GetGains()[0], 0.5012, 1e-4);
    EXPECT_NEAR(item->GetGains()[1], 0.5012, 1e-4);
    const std::vector<double> halved = track.Levels("halved");
    EXPECT_NEAR(halved[0] - track.untouched[0], -6.0, 0.05);
    EXPECT_NEAR(halved[1] - track.untouched[1], -6.0, 0.05);

    // A left channel above the scale: pressing the right half and dragging the right slider alone
    // leaves the left gain exactly as it was.
    KGainArray loud = item->GetGains();
    loud[0] = 8.0;  // +18.06 dB
    item->SetGains(loud);
    readout.done = false;
    PressAndThen(cell, QPoint(150, 20),
                 {[](CGainSlider& left, CGainSlider& right, bool) {
                      EXPECT_EQ(left.GetValue(), -1);
                      EXPECT_NEAR(left.GetDbValue(), 18.06, 0.01);
                      EXPECT_EQ(right.GetValue(), 18);
                      MoveTo(right.GetWidget(), AtValue(right, 20, 21));
                      MoveTo(right.GetWidget(), AtValue(right, 20, 24));
                      return true;
                  },
                  [](CGainSlider& left, CGainSlider& right, bool last) {
                      if (right.GetDbValue() != -12.0) {
                          EXPECT_FALSE(last) << right.GetDbValue();
                          return false;
                      }
                      EXPECT_NEAR(left.GetDbValue(), 18.06, 0.01);
                      xdisplay::Screenshot("gain-popup-above-scale.png");
                      Release();
                      return true;
                  }});
    ASSERT_TRUE(xdisplay::WaitUntil([&] { return readout.done; }, 15000));
    EXPECT_TRUE(readout.changed);
    EXPECT_EQ(item->GetGains()[0], 8.0);
    EXPECT_NEAR(item->GetGains()[1], 0.2512, 1e-4);

    // Dragged off the sliders and released there: the gains before the press come back.
    readout.done = false;
    PressAndThen(cell, QPoint(150, 20),
                 {[](CGainSlider&, CGainSlider& right, bool) {
                      MoveTo(right.GetWidget(), AtValue(right, 20, 40));
                      return true;
                  },
                  [](CGainSlider&, CGainSlider& right, bool last) {
                      if (right.GetDbValue() != -28.0) {
                          EXPECT_FALSE(last) << right.GetDbValue();
                          return false;
                      }
                      MoveTo(right.GetWidget(), AtValue(right, 200, 40));
                      return true;
                  },
                  [](CGainSlider&, CGainSlider& right, bool last) {
                      // Outside every zone the slider is back where it started.
                      if (right.GetDbValue() != -12.0) {
                          EXPECT_FALSE(last) << right.GetDbValue();
                          return false;
                      }
                      Release();
                      return true;
                  }});
    ASSERT_TRUE(xdisplay::WaitUntil([&] { return readout.done; }, 15000));
    EXPECT_FALSE(readout.changed);
    EXPECT_EQ(item->GetGains()[0], 8.0);
    EXPECT_NEAR(item->GetGains()[1], 0.2512, 1e-4);

    // Alt gives the fine scale. The window manager keeps a press with Alt for itself, so the user presses
    // first and then holds Alt: the indicator stays where it is, and from there each pixel of the drag is
    // a tenth of a decibel. The left channel, off that scale too, keeps its gain.
    readout.done = false;
    PressAndThen(cell, QPoint(150, 20),
                 {[](CGainSlider&, CGainSlider& right, bool) {
                      EXPECT_FALSE(right.IsFine());
                      EXPECT_EQ(right.GetValue(), 24);
                      RunTool("xdotool", {"keydown", "alt"});
                      return true;
                  },
                  [](CGainSlider& left, CGainSlider& right, bool last) {
                      if (!right.IsFine() || !left.IsFine()) {
                          EXPECT_FALSE(last) << "not fine";
                          return false;
                      }
                      EXPECT_EQ(right.GetValue(), 24);
                      EXPECT_NEAR(right.GetDbValue(), -12.0, 1e-9);
                      EXPECT_EQ(left.GetValue(), -1);
                      MoveTo(right.GetWidget(), AtValue(right, 20, 27));
                      MoveTo(right.GetWidget(), AtValue(right, 20, 31));
                      return true;
                  },
                  [](CGainSlider& left, CGainSlider& right, bool last) {
                      if (right.GetValue() != 31) {
                          EXPECT_FALSE(last) << right.GetValue();
                          return false;
                      }
                      EXPECT_NEAR(right.GetDbValue(), -12.7, 1e-9);
                      EXPECT_NEAR(left.GetDbValue(), 18.06, 0.01);
                      xdisplay::Screenshot("gain-popup-fine.png");
                      Release("alt");
                      return true;
                  }});
    ASSERT_TRUE(xdisplay::WaitUntil([&] { return readout.done; }, 15000));
    EXPECT_TRUE(readout.changed);
    EXPECT_EQ(item->GetGains()[0], 8.0);
    EXPECT_NEAR(item->GetGains()[1], CGainSlider::DbToGain(-12.7), 1e-9);
    const std::vector<double> finer = track.Levels("finer");
    EXPECT_NEAR(finer[1] - track.untouched[1], -12.7, 0.05);
}

// What a host of a lone slider does with what it broadcasts: the value the user drags to is the left
// channel's gain.
class LeftGainFromSlider : public CBureaucrat {
public:
    LeftGainFromSlider(CGainSlider& slider, CGainSetter& setter) : fSlider(slider), fSetter(setter)
    {
        DependUpon(&slider);
    }
    void ProviderChanged(CCollaborator* provider, int32_t reason, void* info) override
    {
        if (provider != &fSlider)
            return CBureaucrat::ProviderChanged(provider, reason, info);
        reasons.push_back(reason);
        KGainArray gains = fSetter.GetGains();
        gains[0] = CGainSlider::DbToGain(fSlider.GetDbValue());
        fSetter.SetGains(gains);
    }
    std::vector<int32_t> reasons;

private:
    CGainSlider& fSlider;
    CGainSetter& fSetter;
};

// A slider of its own takes a press only on its indicator: a click elsewhere on the track leaves the value
// alone, and a drag of the indicator moves it with the pointer, pressed, moved and released.
TEST(OnSliderDisplay, OnlyADragOfTheIndicatorMovesTheSlider)
{
    if (!OnX())
        GTEST_SKIP() << "needs an X display";
    UseChildDisplay("SLIDER_DISPLAY");
    SoundTrack track("synth 3 pinknoise vol 0.3");
    TRackPtr<CSoundItem>& item = track.item;

    CApplication app;
    app.InitializeApp();
    const Rect bounds{200, 300, 400, 420};
    CWindow window(&bounds, false, CWindow::kDocumentProc, true, true, nullptr);
    window.SetTitle(TCFString(QStringLiteral("Slider")));
    auto* slider = new CGainSlider;
    slider->IGainSlider(&window, &window, 20, 20, true, &track.setter);
    slider->SetModes(false, false);
    slider->InitDbValue(0.0, CGainSlider::kTopDecibels);
    slider->Show();
    slider->Activate();
    LeftGainFromSlider host(*slider, track.setter);
    window.Select();
    ASSERT_TRUE(xdisplay::WaitUntilSettled(window.GetMacWindow()));
    QWidget* widget = slider->GetWidget();
    ASSERT_NE(widget, nullptr);
    xdisplay::Screenshot("slider.png");

    Rect knob{};
    slider->CalcIndicatorRect(&knob);
    const QPoint onKnob((knob.left + knob.right) / 2, (knob.top + knob.bottom) / 2);
    // Well below the indicator, where 0 dB would become -60 dB if a click on the track moved it.
    xdisplay::ClickAt(widget, onKnob.x(), onKnob.y() + 60);
    // The indicator 30 pixels down: 30 steps of 1 dB.
    const auto at = [widget](QPoint local) {
        const QPoint global = Global(widget, local);
        return QStringList{QString::number(global.x()), QString::number(global.y())};
    };
    QProcess::startDetached("xdotool",
                            QStringList{"mousemove"} + at(onKnob) +
                                QStringList{"sleep", "0.3", "mousedown", "1", "sleep", "0.5", "mousemove"} +
                                at(onKnob + QPoint(0, 15)) + QStringList{"sleep", "0.3", "mousemove"} +
                                at(onKnob + QPoint(0, 30)) + QStringList{"sleep", "0.5", "mouseup", "1"});
    ASSERT_TRUE(xdisplay::WaitUntil(
        [&] { return !host.reasons.empty() && host.reasons.back() == CSlider::kSliderReleased; }, 15000));
    // The click on the track, which came first, broadcast nothing: the press on the indicator did.
    EXPECT_EQ(host.reasons.front(), CSlider::kSliderPressed);
    EXPECT_GE(host.reasons.size(), 3u);
    EXPECT_EQ(slider->GetValue(), 42);
    EXPECT_DOUBLE_EQ(slider->GetDbValue(), -30.0);
    RunEventsFor(200);
    xdisplay::Screenshot("slider-dragged.png");
    EXPECT_NEAR(item->GetGains()[0], CGainSlider::DbToGain(-30), 1e-9);
    EXPECT_EQ(item->GetGains()[1], 1.0);
    const std::vector<double> lowered = track.Levels("lowered");
    EXPECT_NEAR(lowered[0] - track.untouched[0], -30.0, 0.05);
    EXPECT_NEAR(lowered[1] - track.untouched[1], 0.0, 0.01);
}

TEST(GainDisplay, UnderXvfbWithAWindowManager)
{
    RunChildOnXvfb("OnGainDisplay.*", "GAIN_DISPLAY", 3760, {"Xvfb", "openbox", "xdotool", "sox"});
}

TEST(SliderDisplay, UnderXvfbWithAWindowManager)
{
    RunChildOnXvfb("OnSliderDisplay.*", "SLIDER_DISPLAY", 3768, {"Xvfb", "openbox", "xdotool", "sox"});
}

}  // namespace
