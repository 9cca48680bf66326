// Items of the media browser dropped on the copy modes, or added with its Add button: a disc of the
// DVD-Video source over a VIDEO_TS folder made by dvdauthor, and a disc folder and a disc image from
// the file browser. The drop names its items by ids that this process issued; a source that has gone,
// a token that no drag issued and a DVD-Video item without a VIDEO_TS folder are turned away.
#include "CopyDocument.h"

#include "browser/dvd/CDVDVideoServer.h"
#include "browser/ui/drags/UMediaBrowser.h"
#include "browser/ui/dvd/CMediaBrowserDVDVideoSource.h"
#include "browser/ui/files/CMBFileBrowserSource.h"
#include "core/types/UFSSpec.h"
#include "dvdcopy/CQuilvarCache.h"
#include "dvdcopy/ui/CVUIControllerQuilvarDisc.h"
#include "dvdcopy/ui/CVUIControllerQuilvarFolder.h"
#include "dvdcopy/ui/CVUIControllerQuilvarImage.h"
#include "support/Shell.h"

#include <gtest/gtest.h>

#include <memory>

namespace fs = std::filesystem;

namespace {

// The one volume whose discs the DVD-Video server lists; none while empty.
std::string& ListedVolume()
{
    static std::string volume;
    return volume;
}

// The DVD-Video source, with the say over ejecting that a disc in a drive would have.
class DVDSource : public CMediaBrowserDVDVideoSource {
public:
    bool ItemCanBeEjected(Int64 item) override
    {
        return ejectable && CMediaBrowserDVDVideoSource::GetObjectsFromItemID(item, nullptr, nullptr, nullptr,
                                                                              nullptr, nullptr);
    }
    bool ejectable = false;
};

class CopyMediaBrowserDrop : public testing::Test {
protected:
    CopyMediaBrowserDrop()
    {
        UMediaBrowserDragData::InstallItemsProvider();
        // Only the discs the tests make are listed, never the machine's own volumes.
        CDVDVideoServer::SetVolumeFilter([](const std::string& path) { return path == ListedVolume(); });
    }
    ~CopyMediaBrowserDrop() override
    {
        fSource.reset();
        CDVDVideoServer::DeleteDVDServer();
        CDVDVideoServer::SetVolumeFilter(nullptr);
        ListedVolume().clear();
        UMediaBrowserItems::SetBrowser(nullptr);
    }

    // Puts the disc's VIDEO_TS folder in `folder` and lets a new DVD-Video source see it.
    void AddDisc(const fs::path& folder)
    {
        fs::create_directories(folder);
        fs::copy(GeneratedDisc(2, 6) / "VIDEO_TS", folder / "VIDEO_TS", fs::copy_options::recursive);
        CDVDVideoServer::GetDVDServer()->CheckNow();
        fSource = std::make_unique<DVDSource>();
        fSource->SpendTime({});
    }
    Int64 Disc() const
    {
        return fSource->GetItemID(CMediaBrowserDVDVideoSource::kRootListID, STableIndex(0));
    }
    Int64 Title(long n) const { return fSource->GetItemID(Disc(), STableIndex(n)); }

    std::unique_ptr<CMediaBrowserDropData> Drop(CMediaBrowserSource& source, Int64 id) const
    {
        return std::make_unique<CMediaBrowserDropData>(
            std::vector<SMediaBrowserEntry>{UMediaBrowserDragData::EntryFor(&source, id)});
    }
    CVUIControllerQuilvar* Mode() const { return copy.Current<CVUIControllerQuilvar>(); }
    // The VIDEO_TS folder of the first item of the mode on show; empty without one.
    std::string Opened() const
    {
        CQuilvarCache* cache = Mode() != nullptr ? Mode()->GetQuilvarCache() : nullptr;
        if (cache == nullptr || cache->SourceCount() == 0)
            return {};
        return fs::path(cache->GetVideoTSSpec(0).GetPOSIXPath()).lexically_normal().string();
    }

    SavedHome fSavedHome;
    PrivateHome fHome;
    AlertsSeen alerts;
    CopyDocument copy;
    fs::path fMovies = UFSSpec::GetMoviesFolder(true).GetPOSIXPath();
    std::unique_ptr<DVDSource> fSource;
};

}  // namespace

// A title or the whole disc, dragged or added with Add: the copy mode takes the disc's VIDEO_TS folder
// as its source, whatever copy mode was on show.
TEST_F(CopyMediaBrowserDrop, ADiscOfTheDVDVideoSourceBecomesTheSourceOfTheFolderCopy)
{
    AddDisc(fMovies);
    ASSERT_EQ(fSource->GetNumItems(Disc()), 2);
    const std::string videoTS = (fMovies / "VIDEO_TS").lexically_normal().string();
    struct Case {
        int16_t mode;
        bool list;
    };
    for (const Case& each : {Case{kDiscTypeCopyFolder, false}, Case{kDiscTypeCopyImage, true}}) {
        SCOPED_TRACE(each.mode);
        copy.fDocument->SetDiscType(each.mode);
        Mode()->DoClear();
        ASSERT_EQ(Opened(), "");
        const std::unique_ptr<CMediaBrowserDropData> drop = Drop(*fSource, each.list ? Disc() : Title(1));
        EXPECT_TRUE(Mode()->DropContainerDropFilter(drop.get()));
        Mode()->DoSimulateDrop(drop.get(), 0);
        EXPECT_EQ(copy.fDocument->GetDiscType(), kDiscTypeCopyFolder);
        EXPECT_EQ(Opened(), videoTS);
        EXPECT_TRUE(Mode()->HasValidSource());
    }
    EXPECT_TRUE(alerts.fTexts.empty()) << alerts.fTexts.front().toStdString();
}

// The file browser's items give their own files: a folder holding a disc goes to the folder copy and a
// disc image made by genisoimage to the image copy.
TEST_F(CopyMediaBrowserDrop, FilesOfTheFileBrowserOpenInTheModeOfTheirKind)
{
    const fs::path shelf = copy.fWork / "shelf";
    const fs::path disc = GeneratedDisc(2, 6);
    fs::create_directories(shelf / "Holiday");
    fs::copy(disc / "VIDEO_TS", shelf / "Holiday" / "VIDEO_TS", fs::copy_options::recursive);
    ShellOutput("genisoimage -quiet -dvd-video -udf -V HOLIDAY -o " + Quoted(shelf / "holiday.iso") + " " +
                Quoted(disc) + " 2>&1");
    CMBFileBrowserSource files(TFSSpec::FromPOSIXPath(shelf.string()));
    const Int64 list = 0;  // the shown folder
    ASSERT_EQ(files.GetNumItems(list), 2);
    copy.fDocument->SetDiscType(kDiscTypeCopyFolder);
    for (long i = 0; i < 2; ++i) {
        const Int64 item = files.GetItemID(list, STableIndex(i));
        const bool image = files.GetItemTitle(item).Ref().endsWith(QStringLiteral(".iso"));
        SCOPED_TRACE(files.GetItemTitle(item).Ref().toStdString());
        const std::unique_ptr<CMediaBrowserDropData> drop = Drop(files, item);
        EXPECT_TRUE(Mode()->DropContainerDropFilter(drop.get()));
        Mode()->DoSimulateDrop(drop.get(), 0);
        if (image) {
            EXPECT_EQ(copy.fDocument->GetDiscType(), kDiscTypeCopyImage);
            EXPECT_NE(copy.Current<CVUIControllerQuilvarImage>(), nullptr);
            EXPECT_TRUE(Mode()->HasValidSource());
        } else {
            EXPECT_EQ(copy.fDocument->GetDiscType(), kDiscTypeCopyFolder);
            EXPECT_EQ(Opened(), (shelf / "Holiday" / "VIDEO_TS").string());
        }
    }
}

// What cannot be resolved or copied is refused by the drop area and opens nothing when added: a source
// that has gone since the drag began, a token that no drag of the browser issued, a forged one, and the
// DVD-Video source's items that have no VIDEO_TS folder (its list of discs, and a disc whose folder
// has been taken away meanwhile).
TEST_F(CopyMediaBrowserDrop, GoneSourcesForgedTokensAndDVDItemsWithoutAVIDEO_TSAreRefused)
{
    AddDisc(fMovies);
    copy.fDocument->SetDiscType(kDiscTypeCopyFolder);
    std::vector<std::unique_ptr<CDropData>> refused;

    {
        auto gone = std::make_unique<DVDSource>();
        gone->SpendTime({});
        const Int64 title = gone->GetItemID(
            gone->GetItemID(CMediaBrowserDVDVideoSource::kRootListID, STableIndex(0)), STableIndex(0));
        refused.push_back(Drop(*gone, title));
        ASSERT_TRUE(Mode()->DropContainerDropFilter(refused.back().get())) << "while its source is there";
    }
    auto forged = std::make_unique<CDropData>();
    forged->kind = flavors::kMediaBrowserItems;
    forged->tokens = {platform::IssueDragToken(), 0x5eedf00dULL};
    refused.push_back(std::move(forged));
    refused.push_back(Drop(*fSource, CMediaBrowserDVDVideoSource::kRootListID));
    const Int64 title = Title(0);
    refused.push_back(Drop(*fSource, title));
    fs::rename(fMovies / "VIDEO_TS", fMovies / "Moved");

    for (size_t i = 0; i < refused.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(Mode()->DropContainerDropFilter(refused[i].get()));
        Mode()->DoSimulateDrop(refused[i].get(), 0);
        EXPECT_EQ(Opened(), "");
        EXPECT_EQ(copy.fDocument->GetDiscType(), kDiscTypeCopyFolder);
    }
}

// The disc mode takes only a disc that its source can eject, and opens it as the volume it is the root
// of; a folder elsewhere is no disc to it.
TEST_F(CopyMediaBrowserDrop, TheDiscModeTakesOnlyAnEjectableDiscAtTheRootOfItsVolume)
{
    const fs::path volume = copy.fWork / "volume";
    SmallFileSystem mounted(volume, "64m");
    if (!mounted.Mounted())
        GTEST_SKIP() << "no file system can be mounted here";
    ListedVolume() = volume.string();
    AddDisc(volume);
    ASSERT_EQ(fSource->GetNumItems(Disc()), 2);
    copy.fDocument->SetDiscType(kDiscTypeCopyDisc);
    ASSERT_NE(copy.Current<CVUIControllerQuilvarDisc>(), nullptr);

    std::unique_ptr<CMediaBrowserDropData> drop = Drop(*fSource, Title(0));
    EXPECT_FALSE(Mode()->DropContainerDropFilter(drop.get())) << "a disc that cannot be ejected";
    Mode()->DoSimulateDrop(drop.get(), 0);
    EXPECT_EQ(copy.fDocument->GetDiscType(), kDiscTypeCopyDisc);
    EXPECT_FALSE(Mode()->HasValidSource());

    fSource->ejectable = true;
    EXPECT_TRUE(Mode()->DropContainerDropFilter(drop.get()));
    Mode()->DoSimulateDrop(drop.get(), 0);
    // No drive holds the volume, so the document copies it as the folder it also is.
    EXPECT_EQ(Opened(), (volume / "VIDEO_TS").string());

    // A disc that lies in a folder is not a volume's, ejectable or not.
    copy.fDocument->SetDiscType(kDiscTypeCopyFolder);
    Mode()->DoClear();
    copy.fDocument->SetDiscType(kDiscTypeCopyDisc);
    ListedVolume().clear();
    fSource.reset();
    CDVDVideoServer::DeleteDVDServer();
    AddDisc(fMovies);
    fSource->ejectable = true;
    drop = Drop(*fSource, Title(0));
    EXPECT_TRUE(Mode()->DropContainerDropFilter(drop.get()));
    Mode()->DoSimulateDrop(drop.get(), 0);
    EXPECT_EQ(copy.fDocument->GetDiscType(), kDiscTypeCopyDisc);
    EXPECT_FALSE(Mode()->HasValidSource());
}
