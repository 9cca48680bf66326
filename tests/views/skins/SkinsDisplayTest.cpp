// Skinned buttons and segments under real mouse input. The SkinsDisplay suite starts Xvfb and openbox
// and runs the OnSkinsDisplay tests in a child of this program on the X platform; run on their own,
// without a display, those skip.
#include "../RealMouse.h"
#include "views/skins/TSegmentView.h"
#include "views/skins/V6Button.h"

#include <QTest>
#include <gmock/gmock.h>

namespace {

constexpr uint32_t Sig(const char (&code)[5])
{
    return uint32_t(platform::FourCharCode(code));
}

constexpr uint32_t kRewind = Sig("Rwnd");
constexpr uint32_t kPlay = Sig("Play");
constexpr uint32_t kForward = Sig("FFwd");
constexpr uint32_t kSticky = Sig("Stck");
constexpr uint32_t kSegment = Sig("Segm");
constexpr uint32_t kLook = Sig("Look");
constexpr uint32_t kAtOnce = Sig("Now!");

// Counts the commands that reach the window.
class Commands : public views::ViewEventHandler {
public:
    explicit Commands(QWidget* window) { Install(window, {{ev::kClassCommand, kEventCommandProcess}}); }
    OSStatus HandleEvent(views::HICallRef, TCarbonEvent& event) override
    {
        HICommandExtended command;
        event.GetParameter(ev::kParamDirectObject, command);
        ++heard[command.commandID];
        return noErr;
    }
    int Count(uint32_t command) { return heard[command]; }
    void Clear() { heard.clear(); }
    std::map<uint32_t, int> heard;
};

V6Button* Button(QWidget& window, const TRect& frame, const char* skin, uint32_t command)
{
    auto* button = CreateTViewPlus<V6Button>(&frame, &window);
    button->GetCHIView().SetDescriptor(TCFString(skin));
    button->GetCHIView().SetCommandID(command);
    return button;
}

TEST(OnSkinsDisplay, ButtonsAndSegmentsFollowTheRealMouse)
{
    if (!OnX())
        GTEST_SKIP() << "needs an X display";
    UseChildDisplay("SKINS_DISPLAY");
    QWidget window;
    window.resize(420, 200);
    Commands commands(&window);
    V6Button* plain = Button(window, TRect(20, 20, 44, 28), "SkinRewind", kRewind);
    V6Button* repeat = Button(window, TRect(90, 16, 36, 36), "SkinPlay", kPlay);
    CV6Button(repeat->GetCHIView()).SetTrackCommand(kForward);
    V6Button* sticky = Button(window, TRect(150, 20, 44, 28), "SkinRewind", kSticky);
    CV6Button(sticky->GetCHIView()).SetIsSticky(true);
    V6Button* look = Button(window, TRect(220, 20, 44, 28), "SkinRewind", 0);
    CV6Button(look->GetCHIView()).SetHiliteCommand(kLook);
    V6Button* atOnce = Button(window, TRect(290, 20, 44, 28), "SkinRewind", kAtOnce);
    CV6Button(atOnce->GetCHIView()).SetImmediateAction(true);
    const TRect segmentsFrame(20, 100, 300, 26);
    auto* segments = CreateTViewPlus<TSegmentView>(&segmentsFrame, &window);
    segments->GetCHIView().SetMaximum(3);
    segments->GetCHIView().SetValue(1);
    segments->GetCHIView().SetCommandID(kSegment);
    SegmentContent texts;
    texts.strings = {TCFString("Data"), TCFString("Video"), TCFString("Audio")};
    segments->SetContent(cd::kSegmentStrings, texts);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(xdisplay::WaitUntilSettled(&window));

    // A plain click sends the button's command; a press let go outside its shape sends nothing.
    Xdo(At(plain->GetView(), {22, 14}) + QStringList{"click", "1"});
    EXPECT_EQ(commands.Count(kRewind), 1);
    Xdo(At(plain->GetView(), {22, 14}) + QStringList{"mousedown", "1"});
    EXPECT_EQ(plain->GetCHIView().GetHilite(), V6Button::kButtonPart);
    Xdo(At(plain->GetView(), {22, 80}));
    EXPECT_EQ(plain->GetCHIView().GetHilite(), 0);
    Xdo({"mouseup", "1"});
    EXPECT_EQ(commands.Count(kRewind), 1);

    // Held, the repeating button sends its track command tick after tick and no click; a quick click
    // is a plain one.
    Xdo(At(repeat->GetView(), {18, 18}) + QStringList{"mousedown", "1", "sleep", "1.5", "mouseup", "1"});
    EXPECT_GE(commands.Count(kForward), 10);
    EXPECT_EQ(commands.Count(kPlay), 0);
    EXPECT_EQ(repeat->GetCHIView().GetHilite(), 0);
    const int repeated = commands.Count(kForward);
    Xdo(At(repeat->GetView(), {18, 18}) + QStringList{"click", "1"});
    EXPECT_EQ(commands.Count(kPlay), 1);
    EXPECT_EQ(commands.Count(kForward), repeated);
    // Dragged out while held, it keeps repeating but ends without a click.
    Xdo(At(repeat->GetView(), {18, 18}) + QStringList{"mousedown", "1", "sleep", "0.8"} +
        At(repeat->GetView(), {18, 90}) + QStringList{"mouseup", "1"});
    EXPECT_GT(commands.Count(kForward), repeated);
    EXPECT_EQ(commands.Count(kPlay), 1);

    // The sticky button stays pressed after its click, until its owner lets it go.
    Xdo(At(sticky->GetView(), {22, 14}) + QStringList{"click", "1"});
    EXPECT_EQ(commands.Count(kSticky), 1);
    EXPECT_EQ(sticky->GetCHIView().GetHilite(), V6Button::kButtonPart);
    sticky->GetCHIView().Hilite(0);

    // A pressed look that lasts sends the hilite command: once when it has lasted, again when it goes
    // (dragged out) and once more at the release. Released at once, nothing.
    Xdo(At(look->GetView(), {22, 14}) + QStringList{"click", "1"});
    EXPECT_EQ(commands.Count(kLook), 0);
    Xdo(At(look->GetView(), {22, 14}) + QStringList{"mousedown", "1", "sleep", "0.8"} +
        At(look->GetView(), {22, 90}) + QStringList{"sleep", "0.2", "mouseup", "1"});
    EXPECT_EQ(commands.Count(kLook), 3);

    // An immediate button acts on the press, shows no pressed face after it, and reports no click.
    Xdo(At(atOnce->GetView(), {22, 14}) + QStringList{"mousedown", "1"});
    EXPECT_EQ(commands.Count(kAtOnce), 1);
    EXPECT_EQ(atOnce->GetCHIView().GetHilite(), 0);
    Xdo({"mouseup", "1"});
    EXPECT_EQ(commands.Count(kAtOnce), 1);

    // A segment is picked by a click; the separator between two picks none.
    const std::vector<float> lefts = segments->FillLefts();
    Xdo(At(segments->GetView(), {int(lefts[1]) + 10, 13}) + QStringList{"click", "1"});
    EXPECT_EQ(segments->GetCHIView().GetValue(), 2);
    EXPECT_EQ(commands.Count(kSegment), 1);
    Xdo(At(segments->GetView(), {int(lefts[2]) - 1, 13}) + QStringList{"click", "1"});
    EXPECT_EQ(segments->GetCHIView().GetValue(), 2);
    EXPECT_EQ(commands.Count(kSegment), 1);
    Xdo(At(segments->GetView(), {int(lefts[2]) + 10, 13}) + QStringList{"click", "1"});
    EXPECT_EQ(segments->GetCHIView().GetValue(), 3);
    xdisplay::Screenshot(QStringLiteral("skins"));
}

TEST(SkinsDisplay, UnderXvfbWithAWindowManager)
{
    RunChildOnXvfb("OnSkinsDisplay.*", "SKINS_DISPLAY", 730, {"Xvfb", "openbox", "xdotool"});
}

}  // namespace
