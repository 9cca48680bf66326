// The effects window on a real display with real input: an effect chosen from the popup goes into the
// shown slot with its settings view, a setting moved there and the slot switched off stay in the chain
// and come back from its stored block, and a slot whose effect the popup does not offer keeps it. The
// EffectsWindowDisplay suite starts Xvfb and openbox and runs the OnEffectsWindowDisplay tests in a
// child of this program; run alone, without a display, those skip.
#include "TrackListStandIn.h"

#include "audio/items/CSoundEffectArraySpec.h"
#include "audio/items/ui/CEffectsUIWindow.h"
#include "core/threads/LXMutex.h"
#include "platform/media/EffectUnit.h"
#include "support/ui/AlertLog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <gtest/gtest.h>

#include <array>

namespace {

constexpr uint32_t kAmplifier = 1181;

const CSoundTraits kFloatStereo(CSampleType::kFloat32, 2, 44100);

TRackPtr<CPullChainedArray> NewChain()
{
    const TRackPtr<CSoundPullSocket> silence(new CSilencePullSocket(kFloatStereo, 44100));
    return TRackPtr<CPullChainedArray>(new CPullChainedArray(kFloatStereo, silence, 3));
}

template <class T>
T* Control(CEffectsUIWindow& window, uint32_t id)
{
    return qobject_cast<T*>(window.GetNibDialog()->FindHIView(THIViewID{id, 0}, true).Get());
}

// The track list's side of the track popup: two tracks, each with its chain.
class TwoTracks : public CEffectsUIWindow::TrackSwitcher {
public:
    TwoTracks(const CSoundEffectArraySpec& first, const CSoundEffectArraySpec& second)
        : fChains{first, second}
    {
    }
    int GetControlsState(const CSoundEffectSpec&) override { return fState; }
    TCFString GetTitle(const CSoundEffectSpec& at) override
    {
        return TCFString(at.GetArraySpec() == fChains[0] ? "Rain" : "Snow");
    }
    CSoundEffectSpec SwitchTrack(const CSoundEffectSpec&, int item) override
    {
        fPicked = item;
        fCurrent = item;
        return item >= 1 && item <= 2 ? CSoundEffectSpec(fChains[size_t(item - 1)], 0) : CSoundEffectSpec();
    }
    int AdjustTrackPopup(QMenu* menu) override
    {
        menu->addAction("1  Rain");
        menu->addAction("2  Snow");
        return fCurrent;
    }
    int fState = 1;
    int fCurrent = 1;
    int fPicked = 0;

private:
    std::array<CSoundEffectArraySpec, 2> fChains;
};

TEST(OnEffectsWindowDisplay, AnEffectChosenAndSwitchedOffStaysInTheChain)
{
    if (!OnX())
        GTEST_SKIP() << "needs an X display";
    UseChildDisplay("EFFECTS_WINDOW_DISPLAY");
    AlertLog alerts;
    CApplication app;
    app.InitializeApp();
    auto* document = new Project(app);
    LXMutex lock;
    const CSoundEffectArraySpec chain(NewChain(), &lock);
    CEffectsUIWindow::SetGlobalOwner(document);
    CEffectsUIWindow* window = CEffectsUIWindow::GetGlobal();
    ASSERT_EQ(window, CEffectsUIWindow::GetGlobal());

    // At the empty location the window stays hidden.
    window->ShowUIWindow();
    EXPECT_FALSE(window->IsShown());
    window->SwitchLocation(CSoundEffectSpec(chain, 0), TCFString("Rain"));
    window->ShowUIWindow();
    QWidget* shown = window->GetNibDialog()->GetMacWindow();
    ASSERT_TRUE(xdisplay::WaitUntilSettled(shown));
    auto* effect = Control<QComboBox>(*window, CEffectsUIWindow::kEffectID);
    EXPECT_EQ(effect->currentText(),
              TCFString(CEffectsUIWindow::kStringsList, CEffectsUIWindow::kNoEffect).Ref());
    EXPECT_FALSE(Control<QComboBox>(*window, CEffectsUIWindow::kTrackID)->isVisible());
    EXPECT_TRUE(Control<QPushButton>(*window, CEffectsUIWindow::kSlot1ID)->isChecked());
    xdisplay::Screenshot("effects-window-empty.png");
    document->SetChanged(false);

    // The amplifier, picked from the popup by typing its name.
    xdisplay::ClickMiddle(effect);
    RunEventsFor(400);
    xdisplay::TypeText("Simple amplifier");
    xdisplay::PressKey("Return");
    ASSERT_TRUE(xdisplay::WaitUntil([&] { return chain.GetSource(0); }));
    EXPECT_EQ(chain.GetSource(0)->GetAudioUnitComponent()->id, kAmplifier);
    EXPECT_EQ(effect->currentText(), "Simple amplifier");
    EXPECT_TRUE(document->GetChanged());
    EXPECT_TRUE(Control<QPushButton>(*window, CEffectsUIWindow::kSlot1ID)->font().bold());
    EXPECT_FALSE(Control<QPushButton>(*window, CEffectsUIWindow::kSlot2ID)->font().bold());
    ASSERT_NE(window->GetCurrentView(), nullptr);
    EXPECT_GE(shown->width(), window->GetMinimumWidth());

    // Its gain, moved with the keys in the settings view.
    document->SetChanged(false);
    auto* gain = window->GetCurrentView()->GetView()->findChild<QSlider*>("Amps gain (dB)");
    ASSERT_NE(gain, nullptr);
    ASSERT_TRUE(xdisplay::WaitUntilSettled(shown));
    xdisplay::ClickAt(gain, gain->width() / 4, gain->height() / 2);
    for (int i = 0; i < 3; ++i)
        xdisplay::PressKey("Left");
    ASSERT_TRUE(
        xdisplay::WaitUntil([&] { return chain.GetSource(0)->GetAudioUnit()->GetParameter(0) < -5.0f; }));
    const float setting = chain.GetSource(0)->GetAudioUnit()->GetParameter(0);
    EXPECT_TRUE(document->GetChanged());
    xdisplay::Screenshot("effects-window-amplifier.png");

    // Switched off.
    document->SetChanged(false);
    xdisplay::ClickMiddle(Control<QCheckBox>(*window, CEffectsUIWindow::kEnableID));
    ASSERT_TRUE(xdisplay::WaitUntil([&] { return chain.GetMuted(0); }));
    EXPECT_TRUE(document->GetChanged());
    EXPECT_EQ(chain.CountSources(true), 0);

    // Slot 2 and back: the first slot's view is kept for it.
    xdisplay::ClickMiddle(Control<QPushButton>(*window, CEffectsUIWindow::kSlot2ID));
    ASSERT_TRUE(xdisplay::WaitUntil([&] { return window->GetLocation().GetSlot() == 1; }));
    EXPECT_EQ(effect->currentIndex(), 0);
    EXPECT_TRUE(Control<QCheckBox>(*window, CEffectsUIWindow::kEnableID)->isChecked());
    xdisplay::ClickMiddle(Control<QPushButton>(*window, CEffectsUIWindow::kSlot1ID));
    ASSERT_TRUE(xdisplay::WaitUntil([&] { return window->GetLocation().GetSlot() == 0; }));
    EXPECT_EQ(window->CountEffectViews(), 1u);
    EXPECT_FALSE(Control<QCheckBox>(*window, CEffectsUIWindow::kEnableID)->isChecked());

    // What the window did is in the chain's stored block.
    std::vector<uint8_t> block;
    {
        const CSoundEffectsLoader saved(chain.GetChain());
        block.resize(size_t(saved.GetSaveDataSize()));
        saved.WriteSaveData(block.data());
    }
    const CSoundEffectArraySpec reopened(NewChain(), &lock);
    ASSERT_TRUE(
        CSoundEffectsLoader(block.data(), int64_t(block.size()), 3).FillChainedArray(reopened.GetChain()));
    ASSERT_TRUE(reopened.GetSource(0));
    EXPECT_EQ(reopened.GetSource(0)->GetAudioUnitComponent()->id, kAmplifier);
    EXPECT_FLOAT_EQ(reopened.GetSource(0)->GetAudioUnit()->GetParameter(0), setting);
    EXPECT_TRUE(reopened.GetMuted(0));

    // An effect that a project restored into slot 3, while slot 1 was shown: showing its slot keeps it,
    // settings and all, and the slot that lost its effect lost its view.
    const TRackPtr<CAudioUnitEffectSocket> restored = reopened.GetSource(0);
    reopened.SetSource(0, {});
    window->ClearEffectAt(CSoundEffectSpec(chain, 0), true);
    EXPECT_EQ(window->CountEffectViews(), 0u);
    chain.SetSource(2, restored);
    xdisplay::ClickMiddle(Control<QPushButton>(*window, CEffectsUIWindow::kSlot3ID));
    ASSERT_TRUE(xdisplay::WaitUntil([&] { return window->GetLocation().GetSlot() == 2; }));
    EXPECT_EQ(chain.GetSource(2).Get(), restored.Get());
    EXPECT_EQ(effect->currentText(), "Simple amplifier");
    EXPECT_FLOAT_EQ(chain.GetSource(2)->GetAudioUnit()->GetParameter(0), setting);
    xdisplay::Screenshot("effects-window-restored.png");

    // No effect, chosen from the popup, empties the slot.
    document->SetChanged(false);
    xdisplay::ClickMiddle(effect);
    RunEventsFor(400);
    xdisplay::PressKey("Home");
    xdisplay::PressKey("Return");
    ASSERT_TRUE(xdisplay::WaitUntil([&] { return !chain.GetSource(2); }));
    EXPECT_TRUE(document->GetChanged());
    EXPECT_FALSE(Control<QPushButton>(*window, CEffectsUIWindow::kSlot3ID)->font().bold());
    EXPECT_TRUE(alerts.messages.empty());

    // The track popup: shown disabled, then enabled, and a track picked there shows its chain.
    const CSoundEffectArraySpec snow(NewChain(), &lock);
    TwoTracks tracks(chain, snow);
    window->SetTrackSwitcher(&tracks);
    auto* trackPopup = Control<QComboBox>(*window, CEffectsUIWindow::kTrackID);
    EXPECT_TRUE(trackPopup->isVisible());
    EXPECT_FALSE(trackPopup->isEnabled());
    EXPECT_EQ(window->GetTitle().UTF8(), "Rain");
    tracks.fState = 2;
    window->DataChanged();
    EXPECT_TRUE(trackPopup->isEnabled());
    EXPECT_EQ(trackPopup->count(), 2);
    xdisplay::ClickMiddle(trackPopup);
    RunEventsFor(400);
    xdisplay::PressKey("Down");
    xdisplay::PressKey("Return");
    ASSERT_TRUE(xdisplay::WaitUntil([&] { return window->GetLocation().GetArraySpec() == snow; }));
    EXPECT_EQ(tracks.fPicked, 2);
    EXPECT_EQ(window->GetLocation().GetSlot(), 0);
    EXPECT_EQ(window->GetTitle().UTF8(), "Snow");
    EXPECT_EQ(trackPopup->currentIndex(), 1);
    xdisplay::Screenshot("effects-window-tracks.png");
    window->SetTrackSwitcher(nullptr);
    EXPECT_FALSE(trackPopup->isVisible());
    window->SwitchLocation(CSoundEffectSpec(chain, 2), TCFString("Rain"));

    // A chain that goes takes the window to the empty location, which hides it.
    window->EffectArrayDied(chain);
    EXPECT_FALSE(window->IsShown());
    EXPECT_EQ(window->CountEffectViews(), 0u);
    CEffectsUIWindow::DisposeGlobal();
    EXPECT_EQ(CEffectsUIWindow::PeekGlobal(), nullptr);
}

TEST(EffectsWindowDisplay, UnderXvfbWithAWindowManager)
{
    RunChildOnXvfb("OnEffectsWindowDisplay.*", "EFFECTS_WINDOW_DISPLAY", 3770,
                   {"Xvfb", "openbox", "xdotool"});
}

}  // namespace
