// The photo-disc layout of a volume while it is written, and the user's layout after.

#include "builders/CHFSBuilder.h"
#include "builders/UPhotoDiscLayout.h"
#include "core/LException.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Items are numbered from 1. The set drops their order, so the tests compare only which names a
// folder holds.
std::set<std::string> Names(CHFSBuilder& builder, CISODir* dir)
{
    std::set<std::string> names;
    for (int32_t i = 1; i <= dir->GetNumItems(); ++i) {
        TCFString name;
        builder.GetName(dir, i, name);
        names.insert(name.UTF8());
    }
    return names;
}

// The resources folder is declared before the builder and so outlives it.
class PhotoDisc : public testing::Test {
protected:
    // A failed ASSERT here is a fatal failure, after which GoogleTest skips the test body, so no
    // test runs with a null root.
    void SetUp() override
    {
        ASSERT_EQ(builder.AddDirectory(nullptr, TCFString("Holiday"), nullptr, &root), 0);
        ASSERT_EQ(builder.AddMemoryFile(root, TCFString("a.jpg"), {1, 2}), 0);
        ASSERT_EQ(builder.AddMemoryFile(root, TCFString("b.jpg"), {3}), 0);
        ASSERT_EQ(builder.AddDirectory(root, TCFString("Trip")), 0);
        WriteText(resources / "Slideshow.app" / "Contents" / "Info.plist", "<plist/>");
        WriteText(resources / "PhotoDiscBackground.png", "png");
        // Option 1 is one that the layout replaces: the first test sees it become 3 and come back
        // as 1, while an option of 2 is left alone.
        builder.SetBackgroundOption(1);
    }

    // Looked up anew at each call, because Apply and Restore can make and remove the folder, and a
    // kept pointer could outlive it.
    CISODir* Photos() { return root->GetSubDir(root->FindMacName(UPhotoDiscLayout::PhotoFolderName())); }

    TempFolder resources;
    CHFSBuilder builder{CHFSBuilder::kHFSPlusHybrid};
    CISODir* root = nullptr;
};

}  // namespace

TEST_F(PhotoDisc, WritingLayoutAndBack)
{
    UPhotoDiscLayout layout(resources.Path());
    layout.Apply(builder);
    EXPECT_EQ(Names(builder, root), (std::set<std::string>{"Photos", "Slideshow.app", "autorun.bat"}));
    EXPECT_EQ(Names(builder, Photos()), (std::set<std::string>{"a.jpg", "b.jpg", "Trip"}));
    EXPECT_EQ(builder.GetWindowsAutorunAppPath().UTF8(), "autorun.bat Photos");

    // Both flags start as the opposite of what is expected, and the second lookup expects the
    // reverse of the first, so a call that left them untouched would fail.
    bool mac = true;
    bool pc = false;
    ASSERT_EQ(builder.GetHybridFileSystems(root, root->FindMacName(TCFString("autorun.bat")), mac, pc), 0);
    EXPECT_FALSE(mac);
    EXPECT_TRUE(pc);
    ASSERT_EQ(builder.GetHybridFileSystems(root, root->FindMacName(TCFString("Slideshow.app")), mac, pc), 0);
    EXPECT_TRUE(mac);
    EXPECT_FALSE(pc);
    tISO9660Node batch;
    ASSERT_EQ(builder.GetNodeInfo(root, TCFString("autorun.bat"), batch), 0);
    EXPECT_EQ(UPhotoDiscLayout::BatchFileText().size(), 131u);
    EXPECT_EQ(builder.GetBackgroundOption(), 3);
    EXPECT_EQ(builder.GetBackgroundPictureSpec().GetName().UTF8(), "PhotoDiscBackground.png");
    EXPECT_TRUE(layout.MadePhotoFolder());

    layout.Restore(builder);
    EXPECT_EQ(Names(builder, root), (std::set<std::string>{"a.jpg", "b.jpg", "Trip"}));
    EXPECT_EQ(builder.GetBackgroundOption(), 1);

    // A write that stopped before its end is laid out afresh by the next one, and still undone whole.
    layout.Apply(builder);
    // There is no Restore between the two calls, so the second Apply meets a root that already
    // holds "Photos". It must neither move that folder into itself nor lose track of the three
    // items to bring back.
    layout.Apply(builder);
    EXPECT_EQ(Names(builder, Photos()), (std::set<std::string>{"a.jpg", "b.jpg", "Trip"}));
    layout.Restore(builder);
    EXPECT_EQ(Names(builder, root), (std::set<std::string>{"a.jpg", "b.jpg", "Trip"}));
}

TEST_F(PhotoDisc, PhotosFolderGoesOnlyWhenOursAndEmpty)
{
    // The user's own "Photos" is reused, keeps its items and stays.
    CISODir* own = nullptr;
    ASSERT_EQ(builder.AddDirectory(root, TCFString("Photos"), nullptr, &own), 0);
    ASSERT_EQ(builder.AddMemoryFile(own, TCFString("old.jpg"), {9}), 0);
    UPhotoDiscLayout reuse(resources.Path());
    // The folder was there before, so Restore takes out the three items that Apply moved in and
    // leaves "old.jpg" and the folder itself.
    reuse.Apply(builder);
    EXPECT_FALSE(reuse.MadePhotoFolder());
    EXPECT_EQ(Names(builder, Photos()), (std::set<std::string>{"a.jpg", "b.jpg", "Trip", "old.jpg"}));
    reuse.Restore(builder);
    EXPECT_EQ(Names(builder, root), (std::set<std::string>{"a.jpg", "b.jpg", "Trip", "Photos"}));
    EXPECT_EQ(Names(builder, Photos()), (std::set<std::string>{"old.jpg"}));

    // Ours, but something was put in it meanwhile: kept with that item.
    ASSERT_EQ(builder.Remove(root, TCFString("Photos")), 0);
    // A fresh layout object, so nothing remembered from the reuse case can decide the outcome.
    UPhotoDiscLayout made(resources.Path());
    made.Apply(builder);
    EXPECT_TRUE(made.MadePhotoFolder());
    // Added between Apply and Restore, so it is in "Photos" without having come from the root.
    // Restore moves the other three back and must not remove the folder around this one.
    ASSERT_EQ(builder.AddMemoryFile(Photos(), TCFString("new.jpg"), {7}), 0);
    made.Restore(builder);
    EXPECT_EQ(Names(builder, root), (std::set<std::string>{"a.jpg", "b.jpg", "Trip", "Photos"}));
    EXPECT_EQ(Names(builder, Photos()), (std::set<std::string>{"new.jpg"}));
}

TEST_F(PhotoDisc, ChosenBackgroundStaysAndBuilderFailuresRaise)
{
    builder.SetBackgroundOption(2);
    UPhotoDiscLayout layout(resources.Path());
    layout.Apply(builder);
    EXPECT_EQ(builder.GetBackgroundOption(), 2);
    layout.Restore(builder);
    EXPECT_EQ(builder.GetBackgroundOption(), 2);

    // An item of the user's named like a file in "Photos" cannot move in: the write stops.
    CISODir* own = nullptr;
    ASSERT_EQ(builder.AddDirectory(root, TCFString("Photos"), nullptr, &own), 0);
    ASSERT_EQ(builder.AddMemoryFile(own, TCFString("a.jpg"), {9}), 0);
    UPhotoDiscLayout clash(resources.Path());
    EXPECT_THROW(clash.Apply(builder), LException);
    // Apply may have moved some items before it met the clash, so Restore is called after the
    // throw as well and must bring the root back to its four names.
    clash.Restore(builder);
    EXPECT_EQ(Names(builder, root), (std::set<std::string>{"a.jpg", "b.jpg", "Trip", "Photos"}));
}
