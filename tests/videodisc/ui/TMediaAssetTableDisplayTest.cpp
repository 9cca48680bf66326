// The asset table in a real window under Xvfb, with files dragged onto it as a file manager drags
// them: into the middle of a slideshow row, and into the top quarter of a movie row. The
// AssetTableDisplay suite runs the OnAssetTableDisplay test in a child on Xvfb and openbox.
#include "videodisc/ui/TMediaAssetTable.h"

#include "core/LException.h"
#include "media/convert/probe/CFileInfo.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ui/AlertLog.h"
#include "support/ui/RealDrags.h"
#include "support/ui/XDisplay.h"
#include "videodisc/UVeskoMediaAsset.h"
#include "videodisc/VeskoMediaAsset.h"
#include "videodisc/VeskoMediaAssetList.h"
#include "videodisc/ui/TMediaAssetCell.h"
#include "videodisc/ui/TMediaAssetTableStorage.h"
#include "views/events/ViewEventTarget.h"
#include "views/toolkit/UViews.h"

#include <QApplication>
#include <QTimer>

#include <filesystem>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

using realdrag::DragFrom;
using realdrag::Xdo;

// What the video disc window does with a drop on its table: the files go in where the drop landed.
class DropToTable {
public:
    DropToTable(QWidget* window, TMediaAssetTable* table) : fTable(table)
    {
        fHandler.Install(window, {{ev::kClassCommand, kEventCommandProcess}});
    }
    OSStatus Handle(views::HICallRef, TCarbonEvent& event)
    {
        HICommandExtended command;
        event.GetParameter(ev::kParamDirectObject, command);
        EventParamValue value;
        if (command.commandID != TViewPlus::kDropCommand ||
            event.GetParameter(ev::kParamDropData, ev::kTypeDropData, value) != noErr)
            return eventNotHandledErr;
        const auto data = std::get<std::shared_ptr<CDropData>>(value);
        std::vector<TFSSpec> files = data->files;
        ++drops;
        EXPECT_FALSE(files.empty());
        try {
            fTable->DoAddTFSSpecList(files, data->insertionIndex, 98, nullptr, 0, nullptr, false);
        } catch (const LException& failure) {
            ADD_FAILURE() << "the drop failed with " << failure.GetErrorCode();
        }
        return noErr;
    }
    int drops = 0;

private:
    TMediaAssetTable* fTable = nullptr;
    views::TViewEventHandler<DropToTable> fHandler{this, &DropToTable::Handle};
};

std::string Picture(const TempFolder& folder, const std::string& name, int seed)
{
    const fs::path file = folder / name;
    ShellOutput("convert -size 400x300 -seed " + std::to_string(seed) +
                " plasma:fractal -attenuate 0.5 +noise Gaussian " + Quoted(file.string()));
    return file.string();
}

TEST(OnAssetTableDisplay, FilesDraggedIntoASlideshowRowJoinItAndAboveAMovieRowGoBeforeIt)
{
    if (!OnX())
        GTEST_SKIP() << "needs an X display";
    UseChildDisplay("ASSET_TABLE_DISPLAY");
    ASSERT_EQ(UViews::Initialize(), noErr);
    AlertLog alerts;
    TempFolder folder;
    const fs::path movie = folder / "Birthday party.mpg";
    ShellOutput("ffmpeg -v error -y -f lavfi -i testsrc2=size=352x240:rate=25 -f lavfi -i "
                "sine=frequency=440:sample_rate=48000 -vf noise=alls=20:allf=t -t 3 -c:v mpeg2video "
                "-b:v 2M -c:a mp2 -f vob " +
                Quoted(movie.string()));
    std::vector<TFSSpec> first;
    for (int i = 1; i <= 3; ++i)
        first.push_back(TFSSpec::FromPOSIXPath(Picture(folder, "Beach " + std::to_string(i) + ".jpg", i)));
    first.push_back(TFSSpec::FromPOSIXPath(movie.string()));
    const std::vector<std::string> dragged = {Picture(folder, "Sunset.jpg", 21),
                                              Picture(folder, "Dunes.jpg", 22)};

    VeskoMediaAssetList list;
    {
        QWidget window;
        window.setWindowTitle(QStringLiteral("Asset table"));
        window.resize(720, 420);
        auto* const area = new QWidget(&window);
        area->setGeometry(10, 10, 560, 400);
        auto* const table =
            UTableView::CreateTableView<TMediaAssetTable>(CHIView(area), THIViewID{'VTbL', 0}, false);
        table->SetTableStorage(new TMediaAssetTableStorage(table, &list), true);
        auto* const source = new realdrag::FileSource(&window, dragged, QStringLiteral("Two pictures"));
        source->setGeometry(590, 10, 120, 80);
        DropToTable drops(&window, table);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(xdisplay::WaitUntilSettled(&window));
        xdisplay::Screenshot(QStringLiteral("asset-table-empty.png"));

        table->DoAddTFSSpecList(first, -1, 98, nullptr, 0, nullptr, false);
        ASSERT_EQ(list.GetNumItems(), 2);
        ASSERT_TRUE(list.GetNthAsset(1)->IsSlideShowAsset());
        RunEventsFor(300);
        xdisplay::Screenshot(QStringLiteral("asset-table-rows.png"));

        QWidget* const view = table->GetView();
        const auto rowPoint = [&](int32_t row, double fraction) {
            const TRect frame = table->GetCell(row)->Frame();
            return QPoint(int(frame.MinX() + 200), int(frame.MinY() + frame.Height() * fraction));
        };

        // Into the middle of the slideshow row: the pictures join the slideshow. Held there, the row
        // shows that it takes them.
        QTimer::singleShot(2500,
                           [] { xdisplay::Screenshot(QStringLiteral("asset-table-drop-into-row.png")); });
        Xdo(DragFrom(source, QPoint(60, 40), view, rowPoint(1, 0.5), 6, 3.0), 800);
        ASSERT_TRUE(xdisplay::WaitUntil([&] { return drops.drops == 1; }));
        EXPECT_EQ(list.GetNumItems(), 2);
        EXPECT_EQ(list.GetNthAsset(1)->GetNumberOfItems(), 5);

        // Into the top quarter of the movie row: a new slideshow before it.
        Xdo(DragFrom(source, QPoint(60, 40), view, rowPoint(2, 0.1)), 800);
        ASSERT_TRUE(xdisplay::WaitUntil([&] { return drops.drops == 2; }));
        ASSERT_EQ(list.GetNumItems(), 3);
        EXPECT_TRUE(list.GetNthAsset(2)->IsSlideShowAsset());
        EXPECT_EQ(list.GetNthAsset(2)->GetNumberOfItems(), 2);
        EXPECT_TRUE(list.GetNthAsset(3)->IsMPEGAsset());
        RunEventsFor(300);
        xdisplay::Screenshot(QStringLiteral("asset-table-after-drops.png"));

        // With Alt held, songs come as rows of their own, and one picture dropped on a song becomes its
        // artwork instead of starting a slideshow.
        const fs::path songFile = folder / "Lullaby.mp3";
        ShellOutput(
            "ffmpeg -v error -y -f lavfi -i anoisesrc=color=pink:amplitude=0.2:sample_rate=44100 -ac 2 "
            "-t 2 " +
            Quoted(songFile.string()));
        Xdo({"keydown", "alt"}, 200);
        std::vector<TFSSpec> songs{TFSSpec::FromPOSIXPath(songFile.string())};
        table->DoAddTFSSpecList(songs, -1, 98, nullptr, 0, nullptr, false);
        ASSERT_EQ(list.GetNumItems(), 4);
        EXPECT_TRUE(list.GetNthAsset(4)->IsSoundFileAsset());
        const bool hadArtwork = list.GetNthAsset(4)->HasNonGenericPreview();
        std::vector<TFSSpec> artwork{TFSSpec::FromPOSIXPath(dragged.front())};
        table->DoAddTFSSpecList(artwork, 4, 98, nullptr, 0, nullptr, false);
        Xdo({"keyup", "alt"}, 200);
        EXPECT_EQ(list.GetNumItems(), 4);
        EXPECT_FALSE(hadArtwork);
        EXPECT_TRUE(list.GetNthAsset(4)->HasNonGenericPreview());

        // A single click on the movie's picture brings the frame slider once the double-click time has
        // passed; a click elsewhere takes it away; a double click never shows it.
        const auto subview = [&](int32_t row, uint32_t signature) {
            return table->GetCell(row)->GetCHIView().FindSubview(THIViewID{signature, 0}, true).Get();
        };
        xdisplay::ClickMiddle(subview(3, assetcell::kPicture));
        EXPECT_TRUE(xdisplay::WaitUntil([&] { return table->GetThumbnailSlider() != nullptr; }));
        xdisplay::Screenshot(QStringLiteral("asset-table-slider.png"));
        xdisplay::ClickAt(&window, 650, 300);
        EXPECT_TRUE(xdisplay::WaitUntil([&] { return table->GetThumbnailSlider() == nullptr; }));
        Xdo(QStringList{"mousemove"} + realdrag::At(subview(3, assetcell::kPicture), QPoint(30, 30)) +
                QStringList{"click", "--repeat", "2", "--delay", "80", "1"},
            QApplication::doubleClickInterval() + 400);
        EXPECT_EQ(table->GetThumbnailSlider(), nullptr);

        // The title of a selected row is renamed in place.
        xdisplay::ClickMiddle(subview(3, assetcell::kDescription3));
        RunEventsFor(QApplication::doubleClickInterval() + 200);
        xdisplay::ClickAt(subview(3, assetcell::kTitle), 10, 8);
        EXPECT_TRUE(xdisplay::WaitUntil([&] { return table->IsInlineEditing(); }));
        xdisplay::PressKey(QStringLiteral("ctrl+a"));
        xdisplay::TypeText(QStringLiteral("Party at the lake"));
        xdisplay::PressKey(QStringLiteral("Return"));
        EXPECT_TRUE(xdisplay::WaitUntil([&] {
            return list.GetNthAsset(3)->GetAssetDescription(1).Ref() == QStringLiteral("Party at the lake");
        }));

        table->SetTableMode(assettable::kListMode);
        RunEventsFor(300);
        xdisplay::Screenshot(QStringLiteral("asset-table-list-mode.png"));
        EXPECT_TRUE(alerts.messages.empty());
    }
    list.DisposeAllAssets();
}

TEST(AssetTableDisplay, UnderXvfbWithAWindowManager)
{
    RunChildOnXvfb("OnAssetTableDisplay.*", "ASSET_TABLE_DISPLAY", 3950, {"Xvfb", "openbox", "xdotool"});
}

}  // namespace
