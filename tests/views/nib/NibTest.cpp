/*
 * Builds windows, container views and menus by name from the "Gallery" nib and checks their
 * titles, sizes, subview order and classes, and the error thrown when a nib or an entry in it is
 * not found. The remaining tests call helpers directly: AUGUI's aligned allocation and font
 * selection, and the pixel layout TImageCache renders into. Each test makes what it needs; the
 * count of opened nibs belongs to the whole process, so it is compared as a difference.
 */
#include "views/nib/TImageCache.h"
#include "views/nib/UIBCarbonRuntime.h"

#include "support/ErrorOf.h"

#include <QLabel>
#include <QLineEdit>
#include <gmock/gmock.h>

#include <cstdlib>

namespace {

// The parameter is a reference to five chars, four letters and the terminator, so a code of
// another length does not compile.
constexpr uint32_t Sig(const char (&code)[5])
{
    return uint32_t(platform::FourCharCode(code));
}

TEST(UIBCarbonRuntime, OpensANibOnceForAllItsWindows)
{
    const int before = UIBCarbonRuntime::OpenCount();
    auto first = UIBCarbonRuntime::CreateWindowFromNib(TCFString("Gallery"), TCFString("Panel"));
    auto second = UIBCarbonRuntime::CreateWindowFromNib(TCFString("Gallery"), TCFString("Boxed"));
    // At most one and not exactly one: if the nib was open before this test, neither call has to
    // open it.
    EXPECT_LE(UIBCarbonRuntime::OpenCount() - before, 1);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Disc name"));
}

TEST(UIBCarbonRuntime, AMissingNibThrowsEachTimeAndNamesStayInTheirFolder)
{
    // The second round shows that a failed open leaves nothing behind that changes the next
    // answer.
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_EQ(
            ErrorOf([] { UIBCarbonRuntime::CreateWindowFromNib(TCFString("NoSuchNib"), TCFString("W")); }),
            kErrResourceNotFound);
    EXPECT_EQ(
        ErrorOf([] { UIBCarbonRuntime::CreateWindowFromNib(TCFString("../nibs"), TCFString("Panel")); }),
        kErrResourceNotFound);
    // The nib exists and only the window is absent; the error is the same as for an absent nib.
    EXPECT_EQ(ErrorOf([] { UIBCarbonRuntime::CreateWindowFromNib(TCFString("Gallery"), TCFString("None")); }),
              kErrResourceNotFound);
}

TEST(UIBCarbonRuntime, AViewFromANibKeepsTheSubviewsInTheirOrder)
{
    TCFString title;
    const CHIView view =
        UIBCarbonRuntime::CreateContainerViewFromNib(TCFString("Gallery"), TCFString("Panel"), &title, 0);
    EXPECT_EQ(title, TCFString("Disc name"));
    EXPECT_EQ(view.Frame().Size(), (CGSize{320, 120}));
    std::vector<QString> names;
    for (CHIView child = view.GetFirstSubview(); child; child = child.GetNextView())
        names.push_back(child->objectName());
    EXPECT_THAT(names, testing::ElementsAre("okay", "name_1", "titl_1"));
    // The cast gives null for another widget class, so this checks the class as well as the ID.
    EXPECT_TRUE(qobject_cast<QLineEdit*>(view.FindSubview(THIViewID{Sig("name"), 1}, true).Get()));
}

TEST(UIBCarbonRuntime, ViewsOfOurClassesAreMadeFromTheirClassNames)
{
    CreateTView<TContainerViewClass>(nullptr, nullptr).Release();  // the class is registered
    const CHIView view =
        UIBCarbonRuntime::CreateContainerViewFromNib(TCFString("Gallery"), TCFString("Boxed"), nullptr, 0);
    const CHIView box = view.FindSubview(THIViewID{Sig("cont"), 1}, true);
    EXPECT_NE(GetTViewFromControl<TContainerView>(box, false), nullptr);
    EXPECT_TRUE(qobject_cast<QLabel*>(box.FindSubviewFlat(THIViewID{Sig("labl"), 1}, true).Get()));
}

TEST(UIBCarbonRuntime, AMenuOfANibOutlivesItsFile)
{
    const std::unique_ptr<QMenu> menu =
        UIBCarbonRuntime::CreateMenuFromNib(TCFString("Gallery"), TCFString("ViewMenu"));
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->title(), QStringLiteral("View"));
    // Fatal on a mismatch, because the next line indexes the second action.
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions().at(1)->text(), QStringLiteral("Sort by Name"));
}

TEST(AUGUI, AlignedBlocksAreZeroedAndFreedThroughTheirBlock)
{
    // Sizes below, just above and on a multiple of the 16-byte alignment.
    for (size_t size : {1u, 15u, 17u, 4096u}) {
        void* block = nullptr;
        auto* memory = static_cast<uint8_t*>(AUGUI::malloc_aligned(size, &block));
        ASSERT_NE(memory, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(memory) % 16, 0u);
        EXPECT_TRUE(std::all_of(memory, memory + size, [](uint8_t b) { return b == 0; }));
        EXPECT_NE(block, nullptr);
        // The block is what gets freed, not the aligned address, which may lie past the start of
        // the allocation.
        std::free(block);
    }
}

TEST(TImageCache, PreRendersIntoPremultipliedRowsOfFourBytes)
{
    QImage source(3, 2, QImage::Format_RGB32);
    source.fill(QColor(10, 20, 30));
    const CGImageRef rendered = TImageCache::PreRenderImage(source);
    ASSERT_TRUE(rendered);
    EXPECT_EQ(rendered->size(), QSize(3, 2));
    // Three pixels of four bytes make 12, so rows carry no padding.
    EXPECT_EQ(rendered->bytesPerLine(), 12);
    EXPECT_EQ(rendered->format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_EQ(rendered->pixelColor(2, 1), QColor(10, 20, 30));
    EXPECT_FALSE(TImageCache::PreRenderImage(QImage()));
}

TEST(AUGUI, TheRecordSizeAppliesOnlyWhenAddedToTheThemeFont)
{
    ControlFontStyleRec style;
    // kSize is set without kAddToThemeFont, so the 31 below has to be ignored until line two of
    // the flags is added.
    style.flags = ControlFontStyleRec::kFontIsThemeFont | ControlFontStyleRec::kSize;
    style.font = kThemeSystemFont;
    style.size = 31;
    const QFont theme = AUGUI::SetFontFromFontStyleRec(nullptr, style, kThemeSystemFont, 0);
    EXPECT_NE(theme.pointSize(), 31);
    style.flags |= ControlFontStyleRec::kAddToThemeFont;
    EXPECT_EQ(AUGUI::SetFontFromFontStyleRec(nullptr, style, kThemeSystemFont, 0).pointSize(), 31);
}

}  // namespace
