// Compositions rendered off screen, judged by the pixels of the frames read back.
#include "views/gl/PBRenderer.h"
#include "TestScene.h"
#include "views/gl/UOpenGL.h"

#include <gmock/gmock.h>

#include <stdexcept>

namespace {

using UQuartzComposer::PBRenderer;

// Gives each test a composition file and a fresh context, once with OpenGL and once with images.
// The scene must be registered before a renderer loads the file, since the file refers to it by
// name.
class RendererTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        UOpenGL::ForceUnavailable(!GetParam());
        if (GetParam() && !UOpenGL::IsAvailable())
            GTEST_SKIP() << "no OpenGL here";
        TwoBandsScene::Register();
        // The file's value of 12 replaces the 0.0 the scene publishes for "Level".
        path = TwoBandsScene::WriteFile(QStringLiteral("renderer-test.qtz"),
                                        QStringLiteral("# two bands\nscene TwoBands\ninput Level = 12\n"));
        // Made after the switch above, so that the context is of the kind the parameter asks for.
        context = std::make_unique<AVAGLContext>(AVDeviceList{}, nullptr, true);
    }
    void TearDown() override { UOpenGL::ForceUnavailable(false); }
    QString path;
    std::unique_ptr<AVAGLContext> context;
};

TEST_P(RendererTest, FramesReadBackTopRowFirstWithTheInputsApplied)
{
    PBRenderer renderer(path, 64, 32, context.get());
    ASSERT_TRUE(renderer.IsValid());
    EXPECT_EQ(renderer.GetTextureWidth(), 64u);
    EXPECT_EQ(renderer.GetTextureHeight(), 32u);
    EXPECT_NE(renderer.GetTextureName(), 0u);
    TCGImage frame = renderer.GetImage();
    ASSERT_TRUE(frame);
    const QImage& image = *frame.Get();
    ASSERT_EQ(image.size(), QSize(64, 32));
    EXPECT_FALSE(image.hasAlphaChannel());
    // Row 0 is blue, the scene's top half. An image read back upside down would have red here.
    EXPECT_EQ(image.pixelColor(3, 0), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(3, 31), QColor(Qt::red));
    // The file's first value: a green band 12 points long.
    EXPECT_EQ(image.pixelColor(10, 16), QColor(Qt::green));
    // Row 16 is the first of the lower half (32 / 2), and the band covers rows 14 to 17. At x = 20
    // the band of 12 points has ended, so the red shows.
    EXPECT_EQ(image.pixelColor(20, 16), QColor(Qt::red));

    renderer.SetNumberValueForInputKey(TCFNumber(40), TCFString("Level"));
    // The scene computes its outputs while it renders, so "Twice" (2 * 40 = 80) and "Time" (2.5)
    // are read after this update.
    EXPECT_TRUE(renderer.UpdateTextureForTime(2.5));
    EXPECT_EQ(renderer.GetImage().Get()->pixelColor(30, 16), QColor(Qt::green));
    TCFNumber twice;
    renderer.GetNumberValueForOutputKey(TCFString("Twice"), &twice);
    double value = 0;
    ASSERT_TRUE(twice.GetValueAs(kCFNumberFloat64Type, &value));
    EXPECT_EQ(value, 80);
    renderer.GetNumberValueForOutputKey(TCFString("Time"), &twice);
    twice.GetValueAs(kCFNumberFloat64Type, &value);
    EXPECT_EQ(value, 2.5);

    // A resize keeps the composition and its values; the same size again changes nothing.
    renderer.Resize(100, 20);
    EXPECT_EQ(renderer.GetImage().Get()->size(), QSize(100, 20));
    // The scene counts its renders in a static member, so the difference tells whether the second
    // Resize() drew again.
    const int renders = TwoBandsScene::renders;
    renderer.Resize(100, 20);
    EXPECT_EQ(TwoBandsScene::renders, renders);
    // At a height of 20 the band lies on rows 8 to 11, and it still reaches 40 points to the
    // right, so the value set before the resize survived.
    EXPECT_EQ(renderer.GetImage().Get()->pixelColor(30, 10), QColor(Qt::green));

    // Twice the pixels on a high-density screen.
    renderer.SetScale(2.0, 0.0);
    // Pixels double to 200 by 40, while Width() divides by the scale: 200 / 2 = 100.
    EXPECT_EQ(renderer.GetImage().Get()->size(), QSize(200, 40));
    EXPECT_EQ(renderer.GetImage().Width(), 100u);
}

TEST_P(RendererTest, KeysAreSetAndReadAndUnknownKeysAreRefused)
{
    PBRenderer renderer(path, 32, 32, context.get());
    ASSERT_TRUE(renderer.IsValid());
    // The value comes first and the key second; both are strings here, so the compiler would not
    // notice a swap.
    renderer.SetStringValueForInputKey(TCFString("Disc 1"), TCFString("Name"));
    TCFString name;
    renderer.GetStringValueForInputKey(TCFString("Name"), &name);
    EXPECT_EQ(name.Ref(), QStringLiteral("Disc 1"));
    TCFNumber level;
    renderer.GetNumberValueForInputKey(TCFString("Level"), &level);
    double value = 0;
    level.GetValueAs(kCFNumberFloat64Type, &value);
    EXPECT_EQ(value, 12);

    // An empty image sends nothing; a real one is kept.
    TCGImage picture;
    // The scene publishes no input called "Missing". No exception follows, because the empty image
    // is not passed on.
    renderer.SetCGImageValueForInputKey(TCGImage(), TCFString("Missing"));
    renderer.GetCGImageValueForInputKey(TCFString("Picture"), &picture);
    // The scene publishes "Picture" without a value, and the getter answers that with an empty
    // image.
    EXPECT_FALSE(picture);
    const TCGImage dot(QImage(2, 2, QImage::Format_RGB32));
    renderer.SetCGImageValueForInputKey(dot, TCFString("Picture"));
    renderer.GetCGImageValueForInputKey(TCFString("Picture"), &picture);
    EXPECT_TRUE(picture.SameAs(dot));

    try {
        // The scene has no such input, so the call must throw; FAIL() is reached if it returns.
        // The message has to contain the key, so that a log tells which one was wrong.
        renderer.SetNumberValueForInputKey(TCFNumber(1), TCFString("Volume"));
        FAIL() << "an unknown key was taken";
    } catch (const std::runtime_error& failure) {
        EXPECT_THAT(failure.what(), testing::HasSubstr("Volume"));
    }
    // "Level" is an input. Inputs and outputs are looked up apart, so asking for it as an output
    // throws.
    EXPECT_THROW(renderer.GetStringValueForOutputKey(TCFString("Level"), &name), std::runtime_error);
}

TEST_P(RendererTest, ARendererThatCannotBeMadeDoesNothing)
{
    const QString unknownScene =
        TwoBandsScene::WriteFile(QStringLiteral("renderer-unknown.qtz"), QStringLiteral("scene Nowhere\n"));
    // The scene is known here, but the file sets an input it does not publish. One bad value is
    // enough to make the whole renderer invalid.
    const QString badValue = TwoBandsScene::WriteFile(QStringLiteral("renderer-bad.qtz"),
                                                      QStringLiteral("scene TwoBands\ninput Volume = 3\n"));
    struct Case {
        QString path;
        uint32_t width;
        uint32_t height;
        AVGLContext* context;
    };
    // Each case breaks one thing in an otherwise valid call: a side of 15 in either direction, no
    // context, an empty path, a file that does not exist, an unknown scene, a bad input value.
    for (const Case& failing :
         {Case{path, 15, 100, context.get()}, Case{path, 100, 15, context.get()},
          Case{path, 100, 100, nullptr}, Case{QString(), 100, 100, context.get()},
          Case{QStringLiteral("/nonexistent/x.qtz"), 100, 100, context.get()},
          Case{unknownScene, 100, 100, context.get()}, Case{badValue, 100, 100, context.get()}}) {
        // The constructor does not throw for these; IsValid() is how a caller learns of the
        // failure.
        PBRenderer renderer(failing.path, failing.width, failing.height, failing.context);
        EXPECT_FALSE(renderer.IsValid()) << failing.path.toStdString() << " " << failing.width;
        EXPECT_FALSE(renderer.UpdateTextureForTime(1.0));
        EXPECT_EQ(renderer.GetTextureWidth(), 0u);
        EXPECT_FALSE(renderer.GetImage());
        // An invalid renderer must leave the caller's variable as it was, so a value of 7 goes in
        // and has to come out again. With a valid renderer an unknown key throws instead.
        TCFNumber untouched(7);
        renderer.GetNumberValueForOutputKey(TCFString("Twice"), &untouched);
        int kept = 0;
        untouched.GetValueAs(kCFNumberIntType, &kept);
        EXPECT_EQ(kept, 7);
    }
}

TEST_P(RendererTest, TextureCoordinatesAreTexelsForRectanglesAndUnitsFor2D)
{
    PBRenderer renderer(path, 320, 240, context.get());
    ASSERT_TRUE(renderer.IsValid());
    EXPECT_EQ(renderer.GetTextureCoordSMin(), 0.0f);
    EXPECT_EQ(renderer.GetTextureCoordTMin(), 0.0f);
    // Which target is used is left open here, so callers should take the maximum from the
    // renderer: 320 and 240 texels for a rectangle texture, 1 and 1 for a 2D one.
    if (renderer.GetTextureTarget() == gl::kTextureRectangle) {
        EXPECT_EQ(renderer.GetTextureCoordSMax(), 320.0f);
        EXPECT_EQ(renderer.GetTextureCoordTMax(), 240.0f);
    } else {
        EXPECT_EQ(renderer.GetTextureTarget(), gl::kTexture2D);
        EXPECT_EQ(renderer.GetTextureCoordSMax(), 1.0f);
        EXPECT_EQ(renderer.GetTextureCoordTMax(), 1.0f);
    }
    // The on-screen context draws the texture over its viewport.
    QWidget window;
    window.resize(160, 120);
    context->SetDrawable(&window);
    context->UpdateBoundsQT(Rect{0, 0, 120, 160});
    // The source rectangle is in pixels of the texture for either target. 320 by 240 is drawn at
    // half size into the 160 by 120 viewport.
    context->DrawTexture(renderer.GetTexture(), QRectF(0, 0, 320, 240), QRectF(0, 0, 160, 120));
    context->SwapBuffers();
    const QImage front = context->GetFrontBuffer();
    ASSERT_EQ(front.size(), QSize(160, 120));
    // Row 10 lies in the upper half and row 110 in the lower, so the frame arrives upright. x =
    // 100 keeps clear of the green band, which is about 6 points long at half size.
    EXPECT_EQ(front.pixelColor(100, 10), QColor(Qt::blue));
    EXPECT_EQ(front.pixelColor(100, 110), QColor(Qt::red));
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutOpenGL, RendererTest, testing::Bool(),
                         [](const auto& info) { return info.param ? "OpenGL" : "Images"; });

}  // namespace
