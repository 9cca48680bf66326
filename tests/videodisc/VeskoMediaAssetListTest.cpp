#include "videodisc/VeskoMediaAssetList.h"
#include "AssetFixtures.h"
#include "authoring/menus/UDVDMenuPage.h"
#include "core/types/CArray.h"
#include "media/convert/probe/CFileInfo.h"
#include "support/ErrorOf.h"
#include "support/TestFiles.h"
#include "videodisc/UVeskoMediaAsset.h"
#include "videodisc/VeskoMediaAsset.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace AssetFixtures;

namespace {

// A tape asset as far as the list's counts care: its kind only.
class TapeAsset : public VeskoMediaAsset {
public:
    TapeAsset() { SetAssetType(kMediaAssetCamcorder); }
    void InitializeWithFileInfo(CFileInfo&) override {}
    int64_t GetEstimatedSize(TMediaSettingsSystem&) override { return 7; }
    int32_t GetDurationSeconds() override { return 60; }
};

// A music folder as far as the menu cares: its kind only.
class MusicFolderAsset : public TapeAsset {
public:
    MusicFolderAsset() { SetAssetType(kMediaAssetMusicFolder); }
};

// Records the positions the list reports for changed items.
class ItemListener : public CCollaborator {
public:
    void ProviderChanged(CCollaborator*, int32_t message, void* info) override
    {
        if (message == kArrayItemChanged)
            changed.push_back(*static_cast<int32_t*>(info));
    }
    std::vector<int32_t> changed;
};

class MediaAssetListTest : public ::testing::Test {
protected:
    ~MediaAssetListTest() override { fList.DisposeAllAssets(); }

    VeskoMediaAsset* AddPicture(const std::string& name, int32_t position)
    {
        if (!std::filesystem::exists(fFolder / name))
            MakePicture(fFolder / name);
        std::unique_ptr<CFileInfo> info = Probe(fFolder / name);
        VeskoMediaAsset* asset = UVeskoMediaAsset::CreateMediaAsset(*info, false).release();
        fList.InsertAsset(asset, position);
        return asset;
    }
    std::vector<TCFString> Titles(const VeskoMediaAssetList& list) const
    {
        std::vector<TCFString> titles;
        for (int32_t i = 1; i <= list.GetNumItems(); ++i)
            titles.push_back(list.GetNthAsset(i)->GetAssetDescription(1));
        return titles;
    }

    TempFolder fFolder;
    VeskoMediaAssetList fList;
};

TEST_F(MediaAssetListTest, KeepsTheUsersOrderAndAppendsBeyondTheEnd)
{
    VeskoMediaAsset* b = AddPicture("b.png", 1);
    VeskoMediaAsset* a = AddPicture("a.png", 1);
    AddPicture("c.png", 99);
    EXPECT_EQ(Titles(fList), (std::vector<TCFString>{"a", "b", "c"}));
    EXPECT_EQ(fList.FindIndexOf(b), 2);
    EXPECT_EQ(fList.FindIndexOf(nullptr), 0);
    EXPECT_EQ(fList.GetNthAsset(0), nullptr);
    EXPECT_EQ(fList.GetNthAsset(4), nullptr);

    fList.MoveItemToIndex(1, 3);
    EXPECT_EQ(Titles(fList), (std::vector<TCFString>{"b", "c", "a"}));
    EXPECT_EQ(fList.FindIndexOf(a), 3);
}

// The menu's preview shows what the disc's menu will: each asset's title on its button, in the list's
// order, and the music buttons only once a music folder is among the assets.
TEST_F(MediaAssetListTest, TheMenuPreviewShowsEachAssetsTitleAndMusicButtonsOnlyForSongs)
{
    AddPicture("Harbour at Dawn.png", 1);
    AddPicture("Night Train.png", 2);
    UDVDMenu::PreviewContent movies = fList.MenuPreviewContent(TCFString("Holiday"));
    EXPECT_EQ(movies.title, TCFString("Holiday"));
    EXPECT_EQ(movies.buttonTitles, (std::vector<TCFString>{"Harbour at Dawn", "Night Train"}));
    EXPECT_FALSE(movies.songs);

    fList.InsertAsset(new MusicFolderAsset, 3);
    const UDVDMenu::PreviewContent withSongs = fList.MenuPreviewContent(TCFString("Holiday"));
    EXPECT_EQ(withSongs.buttonTitles.size(), 3u);
    EXPECT_TRUE(withSongs.songs);
}

TEST_F(MediaAssetListTest, CountsChangesForTheSectorCacheAndTheSavedState)
{
    VeskoMediaAsset* picture = AddPicture("a.png", 1);
    AddPicture("b.png", 2);
    EXPECT_EQ(fList.GetChangeCount(), 2);
    EXPECT_EQ(fList.GetSavedStateChangeCount(), 2);

    fList.MoveItemToIndex(1, 2);  // a move is no change of what is saved
    EXPECT_EQ(fList.GetChangeCount(), 3);
    EXPECT_EQ(fList.GetSavedStateChangeCount(), 2);

    auto* tape = new TapeAsset;  // tapes are not saved: their coming and going changes nothing saved
    fList.InsertAsset(tape, 1);
    delete fList.RemoveAsset(1);
    EXPECT_EQ(fList.GetChangeCount(), 5);
    EXPECT_EQ(fList.GetSavedStateChangeCount(), 2);

    ItemListener listener;
    listener.DependUpon(&fList);
    picture->SetAssetDescription(1, "renamed");  // the picture is at position 2 after the move
    EXPECT_EQ(listener.changed, std::vector<int32_t>{2});
    EXPECT_EQ(fList.GetChangeCount(), 6);
    EXPECT_EQ(fList.GetSavedStateChangeCount(), 3);

    fList.DisposeAsset(1);
    EXPECT_EQ(fList.GetChangeCount(), 8);
    EXPECT_EQ(fList.GetSavedStateChangeCount(), 4);
}

TEST_F(MediaAssetListTest, SumsSizesAndDurations)
{
    fList.InsertAsset(new TapeAsset, 1);
    fList.InsertAsset(new TapeAsset, 1);
    TMediaSettingsSystem settings;
    EXPECT_EQ(fList.GetEstimatedSize(settings), 14);
    EXPECT_EQ(fList.GetDurationSeconds(), 120);
    EXPECT_EQ(fList.GetNumberOfMovieItems(), 0);
}

TEST_F(MediaAssetListTest, RoundTripsItsAssetsNameAndBitRate)
{
    AddPicture("a.png", 1);
    AddPicture("b.png", 2);
    fList.SetAssetListName("Summer");
    fList.SetMaxVideoBitRate(6000000);
    CCFDictionary saved;
    fList.Save(saved.GetMutableDictionaryRef(true));

    VeskoMediaAssetList read;
    read.InitializeWithDictionary(saved.GetDictionaryRef());
    EXPECT_EQ(Titles(read), Titles(fList));
    EXPECT_EQ(read.GetAssetListName(), TCFString("Summer"));
    EXPECT_EQ(read.GetMaxVideoBitRate(), 6000000);
    read.DisposeAllAssets();

    VeskoMediaAssetList empty;
    empty.InitializeWithDictionary(CCFDictionary().GetDictionaryRef());
    EXPECT_TRUE(empty.GetAssetListName().IsEmpty());
    EXPECT_EQ(empty.GetMaxVideoBitRate(), 0);
}

TEST_F(MediaAssetListTest, AssetsWhoseFileIsGoneAreKeptInPlaceAndSavedBack)
{
    AddPicture("first.png", 1);
    AddPicture("second.png", 2);
    AddPicture("third.png", 3);
    std::filesystem::remove(fFolder / "second.png");  // gone while the project is open: it still saves
    CCFDictionary saved;
    fList.Save(saved.GetMutableDictionaryRef(true));

    // The project is opened while the file is away: two assets, and the window can name the third.
    VeskoMediaAssetList opened;
    opened.InitializeWithDictionary(saved.GetDictionaryRef());
    EXPECT_EQ(Titles(opened), (std::vector<TCFString>{"first", "third"}));
    EXPECT_EQ(opened.GetMissingAssetNames(), std::vector<TCFString>{"second.png"});

    // The user removes the first asset and saves; the missing one keeps its place after nothing.
    opened.DisposeAsset(1);
    CCFDictionary resaved;
    opened.Save(resaved.GetMutableDictionaryRef(true));
    opened.DisposeAllAssets();

    MakePicture(fFolder / "second.png");  // the file is back
    VeskoMediaAssetList reopened;
    reopened.InitializeWithDictionary(resaved.GetDictionaryRef());
    EXPECT_EQ(Titles(reopened), (std::vector<TCFString>{"second", "third"}));
    EXPECT_EQ(reopened.GetNumberOfMissingAssets(), 0);
    reopened.DisposeAllAssets();
}

// An entry of a kind this program does not know, or one that no 32-bit kind can be, is told apart from
// one whose file is gone: its file is in place, so the user is told the entry is damaged. Both are kept.
TEST_F(MediaAssetListTest, EntriesOfUnknownKindsAreDamagedNotMissing)
{
    AddPicture("first.png", 1);
    AddPicture("second.png", 2);
    AddPicture("third.png", 3);
    AddPicture("fourth.png", 4);
    std::filesystem::remove(fFolder / "fourth.png");
    CCFDictionary saved;
    fList.Save(saved.GetMutableDictionaryRef(true));
    CFArrayRef assets = nullptr;
    ASSERT_TRUE(saved.GetArray(MediaAssetListKeys::kAssets, assets));
    CFMutableArrayRef edited = CFArrayCreateMutableCopy(0, assets);
    for (const auto& [index, type] : {std::pair{1, int64_t(-1)}, std::pair{2, int64_t(1) << 31}}) {
        CCFDictionary entry(
            CFDictionaryCreateMutableCopy(AsCFDictionary(CFArrayGetValueAtIndex(edited, index))));
        entry.SetInt64(MediaAssetKeys::kAssetType, type);
        CFArraySetValueAtIndex(edited, index, entry.GetDictionaryRef());
    }
    saved.SetArray(MediaAssetListKeys::kAssets, edited);
    CFRelease(edited);

    VeskoMediaAssetList opened;
    opened.InitializeWithDictionary(saved.GetDictionaryRef());
    EXPECT_EQ(Titles(opened), std::vector<TCFString>{"first"});
    EXPECT_EQ(opened.GetDamagedAssetNames(), (std::vector<TCFString>{"second.png", "third.png"}));
    EXPECT_EQ(opened.GetMissingAssetNames(), std::vector<TCFString>{"fourth.png"});
    CCFDictionary resaved;
    opened.Save(resaved.GetMutableDictionaryRef(true));
    ASSERT_TRUE(resaved.GetArray(MediaAssetListKeys::kAssets, assets));
    EXPECT_EQ(CFArrayGetCount(assets), 4);
    opened.DisposeAllAssets();
}

TEST_F(MediaAssetListTest, ADamagedAssetsArrayFailsButKeepsWhatCameBefore)
{
    AddPicture("a.png", 1);
    CCFDictionary saved;
    fList.Save(saved.GetMutableDictionaryRef(true));
    CFArrayRef assets = nullptr;
    ASSERT_TRUE(saved.GetArray(MediaAssetListKeys::kAssets, assets));
    CFMutableArrayRef damaged = CFArrayCreateMutableCopy(0, assets);
    CFStringRef junk = CFStringCreate("junk");
    CFArrayAppendValue(damaged, junk);
    CFRelease(junk);
    saved.SetArray(MediaAssetListKeys::kAssets, damaged);
    CFRelease(damaged);

    VeskoMediaAssetList read;
    EXPECT_EQ(ErrorOf([&] { read.InitializeWithDictionary(saved.GetDictionaryRef()); }), -208);
    EXPECT_EQ(read.GetNumItems(), 1);
    read.DisposeAllAssets();
}

}  // namespace
