// The colour well with a test answerer in place of the desktop's colour dialog.
#include "views/controls/UColorPicker.h"
#include "views/hiview/TViewRegistrar.h"

#include <QImage>
#include <gmock/gmock.h>

namespace {

// Tests a colour well by sending its view commands while an answerer replaces the dialog. The
// fixture's answerer records the start colour and prompt and returns the answer a test has
// prepared, where an empty one means cancel. A confirmed pick changes the colour and lets the
// command reach the window; a cancel does neither.
constexpr uint32_t kPickCommand = uint32_t(platform::FourCharCode("HiCo"));

// Counts the commands that travel on to the window.
class WindowCommands {
public:
    explicit WindowCommands(QWidget* window)
    {
        fHandler.Install(window, {{ev::kClassCommand, kEventCommandProcess}});
    }
    int heard = 0;

private:
    // Returning noErr marks the event as handled, by Carbon convention.
    OSStatus Heard(views::HICallRef, TCarbonEvent&)
    {
        ++heard;
        return noErr;
    }
    // The handler keeps a pointer to this object, so the object has to stay where it is while
    // installed.
    views::TViewEventHandler<WindowCommands> fHandler{this, &WindowCommands::Heard};
};

class ColorWell : public testing::Test {
protected:
    void SetUp() override
    {
        window.resize(100, 60);
        const TRect frame(10, 10, 40, 24);
        well = CreateTView<TContainerViewClass>(&frame, &window);
        well.SetCommandID(kPickCommand);
        UColorPicker::SetAnswerer([this](const QColor& start, CGPoint, const TCFString& prompt) {
            asked.push_back(start);
            prompts.push_back(prompt.Ref());
            return answer;
        });
    }
    // The answerer holds a pointer to the fixture and must not outlive it.
    void TearDown() override { UColorPicker::SetAnswerer({}); }

    QColor SwatchPixel()
    {
        QImage picture(well->size(), QImage::Format_ARGB32);
        // The well is 40 by 24, so (20, 12) is its middle. The black ground shows up if the well
        // paints nothing there.
        picture.fill(Qt::black);
        well->render(&picture);
        return picture.pixelColor(20, 12);
    }

    QWidget window;
    CHIView well;
    std::optional<QColor> answer;
    std::vector<QColor> asked;
    std::vector<QString> prompts;
};

TEST_F(ColorWell, AWellNeverSetShowsOpaqueWhite)
{
    UColorPicker::MakeColorWell(well);
    EXPECT_EQ(UColorPicker::GetWellColor(well), TRGBColor(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(SwatchPixel(), QColor(Qt::white));
    // Making a well of a view that already is one gives back the existing attachment.
    EXPECT_EQ(UColorPicker::GetColorWellAttachment(well), UColorPicker::MakeColorWell(well));
}

TEST_F(ColorWell, AConfirmedPickIsOpaqueAndTheCommandGoesOnToTheWindow)
{
    WindowCommands commands(&window);
    UColorPicker::SetWellColor(well, TRGBColor(0.25f, 0.5f, 0.75f, 0.5f));
    UColorPicker::SetWellPrompt(well, TCFString("Highlight colour"));
    // The alpha of 12345 is there to be ignored: the stored colour must come out with alpha 1.
    answer = QColor::fromRgba64(0, 32768, 65535, 12345);
    well.SendCommand(-1);
    ASSERT_EQ(asked.size(), 1u);
    // The picker starts from the colour at 16 bits, opaque.
    EXPECT_EQ(asked[0].rgba64().red(), uint16_t(0.25f * 65535));
    // The well's own alpha is 0.5, yet the picker is given full alpha. Red is cut, not rounded:
    // 0.25 * 65535 = 16383.75 becomes 16383.
    EXPECT_EQ(asked[0].rgba64().alpha(), 65535);
    EXPECT_EQ(prompts[0], QStringLiteral("Highlight colour"));
    const TRGBColor picked = UColorPicker::GetWellColor(well);
    EXPECT_FLOAT_EQ(picked.green, 32768 / 65535.0f);
    EXPECT_FLOAT_EQ(picked.blue, 1.0f);
    EXPECT_FLOAT_EQ(picked.alpha, 1.0f);
    EXPECT_EQ(commands.heard, 1);
    EXPECT_EQ(SwatchPixel().blue(), 255);
}

TEST_F(ColorWell, ACancelKeepsTheColourAndConsumesTheCommand)
{
    WindowCommands commands(&window);
    const TRGBColor before(0.1f, 0.2f, 0.3f, 1.0f);
    UColorPicker::SetWellColor(well, before);
    // No answer was prepared, so the picker reports a cancel. The -1 sends the view's own command.
    well.SendCommand(-1);
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(UColorPicker::GetWellColor(well), before);
    EXPECT_EQ(commands.heard, 0);
    // Another command of the view's is none of the well's business.
    well.SendCommand(int32_t(platform::FourCharCode("othr")));
    // The count stays at 1 from the cancel above, so this command opened no picker.
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(commands.heard, 1);
}

}  // namespace
