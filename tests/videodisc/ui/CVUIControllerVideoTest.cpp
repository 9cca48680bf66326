#include "videodisc/ui/CVUIControllerVideo.h"

#include "core/prefs/CVeskoPrefs.h"
#include "framework/views/CWindow.h"
#include "media/convert/probe/CFileInfo.h"
#include "platform/windowing/Events.h"
#include "support/Shell.h"
#include "support/ui/AlertLog.h"
#include "support/ui/GallerySupport.h"
#include "videodisc/UVeskoMediaAsset.h"
#include "videodisc/VeskoMediaAsset.h"
#include "videodisc/VeskoMediaAssetList.h"
#include "videodisc/disc/CVideoDisc.h"
#include "videodisc/ui/TMediaAssetTable.h"
#include "views/dnd/CDropArea.h"
#include "views/nib/UIBCarbonRuntime.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::FourCharCode;

// A grainy MPEG-2 program stream with sound, as a camcorder's transfer gives.
void MakeMovie(const fs::path& file, int seconds)
{
    ShellOutput("ffmpeg -v error -y -f lavfi -i testsrc2=size=352x240:rate=30000/1001 -f lavfi -i "
                "sine=frequency=330:sample_rate=48000 -vf noise=alls=18:allf=t -t " +
                std::to_string(seconds) + " -c:v mpeg2video -b:v 2M -c:a mp2 -f vob " + Quoted(file.string()));
}

// The main window's document as the video disc mode sees it: the real window nib, its buttons and
// drawer, and one video disc.
class Document : public CV5Document, public IVideoDiscModeHost {
public:
    Document()
    {
        const Rect bounds{40, 40, 40 + 630, 40 + 960};
        window = std::make_unique<CWindow>(&bounds, false, CWindow::kDocumentProc, false, false, nullptr);
        QWidget* holder = window->GetWidget();
        std::unique_ptr<QWidget> nib = UIBCarbonRuntime::CreateWindowFromNib(
            TCFString(QStringLiteral("VeskoMain")), TCFString(QStringLiteral("Main")));
        root = nib.release();
        root->setParent(holder);
        root->setWindowFlags(Qt::Widget);
        auto* layout = holder->layout() != nullptr ? holder->layout() : new QVBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(root);
        window->GetMacWindow()->setWindowTitle(QStringLiteral("Holiday"));
        disc = std::make_unique<CVideoDisc>(18);
        disc->SetDiscName(TCFString(QStringLiteral("Holiday")));
    }
    ~Document() override
    {
        if (controller) {
            controller->SwapOut(true);
            controller.reset();
        }
        disc.reset();
    }

    void Show()
    {
        controller = std::make_unique<CVUIControllerVideo>(*this, CVUIControllerVideo::kButtons);
        controller->SwapIn();
        window->GetMacWindow()->resize(960, 630);
        window->GetMacWindow()->show();
        QCoreApplication::processEvents();
    }

    // CV5Document
    CBureaucrat* GetControllerSupervisor() override { return nullptr; }
    CHIView GetHIView(const THIViewID& id, bool required) override
    {
        return CHIView(root).FindSubview(id, required);
    }
    void SetHIViewVisible(const THIViewID& id, bool visible) override
    {
        if (CHIView view = GetHIView(id, false))
            view.SetVisible(visible);
    }
    CPane* GetCenterPane() override { return nullptr; }
    CPane* GetCurrentContentPane() override { return nullptr; }
    CV5UIController* GetCurrentUIController() override { return controller.get(); }
    int32_t GetDiscSubtype() override { return disc->GetDiscSubtype(); }
    void UpdateWatermark(int32_t, bool) override {}
    void SetFillIndicatorDirty() override {}
    CWindow* GetDocumentWindow() override { return window.get(); }

    // IVideoDiscModeHost
    CDisc* GetDiscForType(int16_t type) override { return type == 18 ? disc.get() : nullptr; }

    std::unique_ptr<CWindow> window;
    QWidget* root = nullptr;
    std::unique_ptr<CVideoDisc> disc;
    std::unique_ptr<CVUIControllerVideo> controller;
};

class VideoWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        fBefore = gPrefs;
        gPrefs = &fPrefs;
        fPrefs.SetVideoFormat(3);
        fMovie = fs::path(fFolder.path().toStdString()) / "Beach Walk.mpg";
        MakeMovie(fMovie, 3);
        fInfo = std::make_unique<CFileInfo>(TFSSpec::FromPOSIXPath(fMovie.string()));
    }
    void TearDown() override
    {
        fDocument.reset();
        gPrefs = fBefore;
    }

    VeskoMediaAssetList& List() { return *fDocument->disc->GetAssets(true); }

    // `count` movie assets of the one file, appended.
    void AddMovies(int count)
    {
        for (int i = 0; i < count; ++i) {
            std::unique_ptr<VeskoMediaAsset> asset = UVeskoMediaAsset::CreateMediaAsset(*fInfo, false);
            ASSERT_TRUE(asset);
            asset->SetAssetDescription(1, TCFString(QStringLiteral("Clip %1").arg(List().GetNumItems() + 1)));
            List().InsertAsset(asset.release(), List().GetNumItems() + 1);
        }
        // The rows follow what the project holds.
        if (fDocument->controller)
            Table().UpdateTable();
    }
    std::vector<QString> Titles()
    {
        std::vector<QString> titles;
        for (int32_t i = 1; i <= List().GetNumItems(); ++i)
            titles.push_back(List().GetNthAsset(i)->GetAssetDescription(1).Ref());
        return titles;
    }
    TMediaAssetTable& Table() { return *fDocument->controller->GetAssetTable(); }
    QString Text(uint32_t signature)
    {
        auto* label = qobject_cast<QLabel*>(
            fDocument->controller->GetCustomGUI().FindSubview(THIViewID{signature, 0}, true).Get());
        return label != nullptr ? label->text() : QString();
    }

    CVeskoPrefs fPrefs{true};
    CVeskoPrefs* fBefore = nullptr;
    QTemporaryDir fFolder;
    fs::path fMovie;
    std::unique_ptr<CFileInfo> fInfo;
    std::unique_ptr<Document> fDocument = std::make_unique<Document>();
};

constexpr uint32_t Code(const char (&code)[5])
{
    return uint32_t(FourCharCode(code));
}

}  // namespace

TEST_F(VideoWindow, TheModeShowsTheKindTheNameAndASummaryThatFollowsTheList)
{
    fDocument->Show();
    EXPECT_EQ(Text(Code("Titl")), QStringLiteral("DVD-Video:"));
    EXPECT_EQ(Text(Code("Name")), QStringLiteral("Holiday"));
    const CHIView summary = fDocument->controller->GetCustomGUI().FindSubview(THIViewID{Code("Summ"), 0}, true);
    EXPECT_FALSE(summary.IsVisible()) << "an empty disc has no summary";

    AddMovies(2);
    fDocument->controller->UpdateSummary();
    EXPECT_TRUE(summary.IsVisible());
    EXPECT_TRUE(Text(Code("Summ")).startsWith(QStringLiteral("2 items, "))) << Text(Code("Summ")).toStdString();
    QWidget& window = *fDocument->window->GetMacWindow();
    for (const bool dark : {false, true}) {
        window.setPalette(gallery::Palette(dark));
        QCoreApplication::processEvents();
        gallery::Keep(gallery::Snapshot(window, 1.0), QStringLiteral("video-disc"), dark, 1.0);
    }
    Table().SelectCell(2, false, false);
    fDocument->controller->DoRemove();
    EXPECT_TRUE(Text(Code("Summ")).startsWith(QStringLiteral("1 item, "))) << Text(Code("Summ")).toStdString();

    // The format chosen in the drawer names the disc.
    fPrefs.SetVideoFormat(1);
    fDocument->controller->UpdateDiscTypeDisplay();
    EXPECT_EQ(Text(Code("Titl")), QStringLiteral("Video CD:"));

}

TEST_F(VideoWindow, DuplicatesGoRightAfterTheirAssetsAndStopAtTheLimit)
{
    fDocument->Show();
    AddMovies(5);
    Table().SelectCell(2, false, false);
    Table().SelectCell(3, true, false);
    fDocument->controller->DoDuplicate();
    EXPECT_EQ(Titles(), (std::vector<QString>{"Clip 1", "Clip 2", "Clip 2", "Clip 3", "Clip 3", "Clip 4", "Clip 5"}));

    // 97 assets take one more copy; 98 take none and say why.
    AddMovies(90);
    ASSERT_EQ(List().GetNumItems(), 97);
    Table().SelectCell(1, false, false);
    {
        AlertLog alerts;
        fDocument->controller->DoDuplicate();
        EXPECT_TRUE(alerts.messages.empty());
    }
    EXPECT_EQ(List().GetNumItems(), 98);
    EXPECT_EQ(List().GetNthAsset(2)->GetAssetDescription(1).Ref(), QStringLiteral("Clip 1"));
    AlertLog alerts;
    fDocument->controller->DoDuplicate();
    EXPECT_EQ(List().GetNumItems(), 98);
    ASSERT_EQ(alerts.messages.size(), 1u);
    EXPECT_TRUE(alerts.messages[0].contains(QStringLiteral("98"))) << alerts.messages[0].toStdString();
}

TEST_F(VideoWindow, DrawerChoicesMarkTheDiscChangedOnlyWhenTheyChangeSomething)
{
    fDocument->Show();
    CVUIControllerVideo& controller = *fDocument->controller;
    const auto choose = [&](uint32_t control, int32_t value) {
        fDocument->disc->SetChanged(false);
        controller.GetFormatsDrawerSubview(control, true).SetValue(value);
        EXPECT_EQ(controller.ProcessHICommand(control), 0);
        return fDocument->disc->WasChanged(false);
    };
    EXPECT_FALSE(choose(videocmd::kEncoderQuality, fPrefs.GetEncoderQuality())) << "the quality it had";
    EXPECT_TRUE(choose(videocmd::kEncoderQuality, 3));
    EXPECT_EQ(fPrefs.GetEncoderQuality(), 3);
    EXPECT_FALSE(choose(videocmd::kTVFormat, 2)) << "the TV system never marks the project";
    EXPECT_EQ(fPrefs.GetTVFormat(), 2);
    EXPECT_TRUE(choose(videocmd::kAutoPlay, 1));
    EXPECT_TRUE(fPrefs.GetVideoAutoPlay());

    // "No menu" in the theme popup turns the on-disc menu off, once.
    fPrefs.SetMakeOnDiscMenu(true);
    EXPECT_TRUE(choose(videocmd::kThemeMenu, 1));
    EXPECT_FALSE(fPrefs.GetMakeOnDiscMenu());
    EXPECT_FALSE(choose(videocmd::kThemeMenu, 1));
    // A control that is not in the drawer is a fault of the window, not a silent no.
    EXPECT_EQ(controller.ProcessHICommand(Code("Zzzz")), kEventNotHandledErr);
}

TEST_F(VideoWindow, RenamingTheDiscRenamesAListOfTheSameName)
{
    fDocument->Show();
    List().SetAssetListName(TCFString(QStringLiteral("Holiday")));
    TCFString name(QStringLiteral("Summer"));
    EXPECT_EQ(fDocument->controller->CommitInlineEditData(name, nullptr, true), 0);
    EXPECT_EQ(fDocument->disc->GetDiscName().Ref(), QStringLiteral("Summer"));
    EXPECT_EQ(List().GetAssetListName().Ref(), QStringLiteral("Summer"));
    // A list named otherwise keeps its name.
    List().SetAssetListName(TCFString(QStringLiteral("Menu title")));
    TCFString again(QStringLiteral("Autumn"));
    fDocument->controller->CommitInlineEditData(again, nullptr, true);
    EXPECT_EQ(List().GetAssetListName().Ref(), QStringLiteral("Menu title"));
}

TEST_F(VideoWindow, BackspaceRemovesTheSelectionUnlessCommandAndOptionAreHeld)
{
    fDocument->Show();
    AddMovies(3);
    Table().SelectCell(2, false, false);
    EventRecord event;
    event.modifiers = cmdKey | optionKey;
    fDocument->controller->DoKeyDown(8, 0x33, event);
    EXPECT_EQ(List().GetNumItems(), 3);
    event.modifiers = cmdKey;
    fDocument->controller->DoKeyDown(8, 0x33, event);
    EXPECT_EQ(Titles(), (std::vector<QString>{"Clip 1", "Clip 3"}));
}

TEST_F(VideoWindow, ADropWithoutAPlaceGoesAfterTheLastRow)
{
    fDocument->Show();
    AddMovies(5);
    const fs::path other = fs::path(fFolder.path().toStdString()) / "Harbour.mpg";
    MakeMovie(other, 2);
    CDropData drop;
    drop.kind = flavors::kFiles;
    drop.files.push_back(TFSSpec::FromPOSIXPath(other.string()));
    fDocument->controller->DoSimulateDrop(&drop, 0);
    EXPECT_EQ(drop.insertionIndex, 6);
    ASSERT_EQ(List().GetNumItems(), 6);
    ASSERT_NE(List().GetNthAsset(6)->GetFileInfo(), nullptr);
    EXPECT_EQ(List().GetNthAsset(6)->GetFileInfo()->GetFSSpec().GetPOSIXPath(), other.string());
    // A flavour the disc does not take only beeps.
    CDropData text;
    text.kind = flavors::kText;
    fDocument->controller->DoSimulateDrop(&text, 0);
    EXPECT_EQ(List().GetNumItems(), 6);
}
