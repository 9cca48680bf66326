/*
 * Checks the image pool by counting how often it really goes looking for a skin. The pool is
 * static and shared by the tests, so each one flushes it first and compares LookupCount with its
 * value at the start.
 */
#include "views/images/UCGImagePool.h"

#include <gmock/gmock.h>

namespace {

TEST(UCGImagePool, LoadsEachSkinOnceAndShareIt)
{
    UCGImagePool::Flush();
    const int before = UCGImagePool::LookupCount();
    const TCGImage first = UCGImagePool::GetImage(TCFString("GaugeFill.png"));
    const TCGImage second = UCGImagePool::GetImage(TCFString("GaugeFill.png"));
    ASSERT_TRUE(first);
    // The same address, not just equal pixels: both holders share one image.
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_EQ(UCGImagePool::LookupCount() - before, 1);
    EXPECT_EQ(first.Width(), 8u);
    EXPECT_EQ(first.Get()->pixelColor(0, 0), QColor(61, 111, 180));
    EXPECT_EQ(first.Get()->format(), QImage::Format_RGBA8888_Premultiplied);
}

TEST(UCGImagePool, AMissingSkinIsLookedForOnceUntilFlushed)
{
    UCGImagePool::Flush();
    const int before = UCGImagePool::LookupCount();
    EXPECT_FALSE(UCGImagePool::GetImage(TCFString("Missing.png")));
    EXPECT_FALSE(UCGImagePool::GetImage(TCFString("Missing.png")));
    // A miss is remembered like a hit, so the second request does not look again until Flush
    // forgets it.
    EXPECT_EQ(UCGImagePool::LookupCount() - before, 1);
    UCGImagePool::Flush();
    EXPECT_FALSE(UCGImagePool::GetImage(TCFString("Missing.png")));
    EXPECT_EQ(UCGImagePool::LookupCount() - before, 2);
    // An empty name gives no image and costs no lookup.
    EXPECT_FALSE(UCGImagePool::GetImage(TCFString()));
    EXPECT_EQ(UCGImagePool::LookupCount() - before, 2);
}

TEST(UCGImagePool, AFolderInTheNameOrBesideItFindsTheSameSkin)
{
    UCGImagePool::Flush();
    const int before = UCGImagePool::LookupCount();
    const TCGImage inName = UCGImagePool::GetImage(TCFString("Gallery/Well.svg"));
    const TCGImage beside = UCGImagePool::GetImage(TCFString("Well.svg"), TCFString("Gallery"));
    ASSERT_TRUE(inName);
    EXPECT_EQ(inName.Get(), beside.Get());
    EXPECT_EQ(inName.Scale(), 2.0);  // a drawing is rasterised for dense screens
    EXPECT_EQ(inName.Width(), 48u);
    // 48 units at a scale of 2 make 96 pixels.
    EXPECT_EQ(inName.Get()->width(), 96);
    // Both spellings come down to one key, so the second request was answered without a lookup.
    EXPECT_EQ(UCGImagePool::LookupCount() - before, 1);
    // Another folder argument is another key, but the folder in the name is where it looks.
    EXPECT_TRUE(UCGImagePool::GetImage(TCFString("Gallery/Well.svg"), TCFString("Other")));
    EXPECT_FALSE(UCGImagePool::GetImage(TCFString("../nibs/Gallery/Panel.ui")));
}

}  // namespace
