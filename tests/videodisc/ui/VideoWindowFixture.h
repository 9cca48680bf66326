// The main window's document as the video disc mode sees it, for the mode's tests: the real window nib
// with its buttons and drawer, one video disc, and movies made by ffmpeg.
#pragma once

#include "videodisc/ui/CVUIControllerVideo.h"

#include "core/prefs/CVeskoPrefs.h"
#include "framework/views/CWindow.h"
#include "media/convert/probe/CFileInfo.h"
#include "platform/windowing/Events.h"
#include "support/Shell.h"
#include "support/ui/AlertLog.h"
#include "support/ui/ChooserAnswerer.h"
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

namespace videowindow {

namespace fs = std::filesystem;
using platform::FourCharCode;

// A grainy MPEG-2 program stream with sound, as a camcorder's transfer gives.
inline void MakeMovie(const fs::path& file, int seconds)
{
    // Runs ffmpeg and waits for its output, overwriting a file of that name. The path is quoted
    // because the fixture's file name contains a space.
    ShellOutput("ffmpeg -v error -y -f lavfi -i testsrc2=size=352x240:rate=30000/1001 -f lavfi -i "
                "sine=frequency=330:sample_rate=48000 -vf noise=alls=18:allf=t -t " +
                std::to_string(seconds) + " -c:v mpeg2video -b:v 2M -c:a mp2 -f vob " +
                Quoted(file.string()));
}

// The main window's document as the video disc mode sees it: the real window nib, its buttons and
// drawer, and one video disc.
class Document : public CV5Document, public IVideoDiscModeHost {
public:
    // Builds the window, its contents and the disc, but no controller. A test can therefore fill
    // the disc first and call Show when it is ready.
    Document()
    {
        // The order is top, left, bottom, right, so the window is 960 wide and 630 high, the size
        // Show sets again.
        const Rect bounds{40, 40, 40 + 630, 40 + 960};
        window = std::make_unique<CWindow>(&bounds, false, CWindow::kDocumentProc, false, false, nullptr);
        QWidget* holder = window->GetWidget();
        std::unique_ptr<QWidget> nib = UIBCarbonRuntime::CreateWindowFromNib(
            TCFString(QStringLiteral("VeskoMain")), TCFString(QStringLiteral("Main")));
        // Ownership passes to Qt: once the parent is set, the holder deletes this widget, and the
        // member is a plain pointer to it.
        root = nib.release();
        root->setParent(holder);
        // The nib gives a top-level window; with plain widget flags it is laid out as a child of
        // the holder.
        root->setWindowFlags(Qt::Widget);
        // A widget can have one layout at a time, so a new one is made just when the holder has
        // none.
        auto* layout = holder->layout() != nullptr ? holder->layout() : new QVBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(root);
        window->GetMacWindow()->setWindowTitle(QStringLiteral("Holiday"));
        disc = std::make_unique<CVideoDisc>(18);
        disc->SetDiscName(TCFString(QStringLiteral("Holiday")));
    }
    // The controller was given a reference to this document, so it is swapped out and destroyed
    // while the window and the disc still exist. The disc goes next, ahead of the window.
    ~Document() override
    {
        if (controller) {
            controller->SwapOut(true);
            controller.reset();
        }
        disc.reset();
    }

    // Needed before anything that uses the controller, such as the fixture's Table and Text. The
    // events are processed at the end so that pending layout and show events are handled before
    // the test looks at the views.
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
    // The search starts at the nib's root widget, not at the window around it.
    CHIView GetHIView(const THIViewID& id, bool required) override
    {
        return CHIView(root).FindSubview(id, required);
    }
    void SetHIViewVisible(const THIViewID& id, bool visible) override
    {
        // A view that is not there is skipped silently, because the lookup does not require it.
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
    CDisc* GetDiscForType(int16_t type) override { return type == servedType ? disc.get() : nullptr; }

    std::unique_ptr<CWindow> window;
    QWidget* root = nullptr;
    std::unique_ptr<CVideoDisc> disc;
    // The disc type whose disc the document has.
    int16_t servedType = 18;
    // Null until Show.
    std::unique_ptr<CVUIControllerVideo> controller;
};

// Gives each test its own preferences, a three second movie in a temporary folder and a fresh
// document that is not yet shown.
class VideoWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The document already exists here, as it is built with the fixture's members. Its
        // controller comes later, with Show, and so starts under these preferences.
        fBefore = gPrefs;
        gPrefs = &fPrefs;
        fPrefs.SetVideoFormat(3);
        fMovie = fs::path(fFolder.path().toStdString()) / "Beach Walk.mpg";
        MakeMovie(fMovie, 3);
        fInfo = std::make_unique<CFileInfo>(TFSSpec::FromPOSIXPath(fMovie.string()));
    }
    void TearDown() override
    {
        // The document goes first, so that its controller is swapped out while the test's
        // preferences are still installed.
        fDocument.reset();
        gPrefs = fBefore;
    }

    VeskoMediaAssetList& List() { return *fDocument->disc->GetAssets(true); }

    // `count` movie assets of the one file, appended.
    void AddMovies(int count)
    {
        for (int i = 0; i < count; ++i) {
            std::unique_ptr<VeskoMediaAsset> asset = UVeskoMediaAsset::CreateMediaAsset(*fInfo, false);
            // A failure here leaves this helper, not the test that called it.
            ASSERT_TRUE(asset);
            asset->SetAssetDescription(1, TCFString(QStringLiteral("Clip %1").arg(List().GetNumItems() + 1)));
            // The position is one past the end, and the list takes over the asset. With two assets
            // present, the next one is titled Clip 3 and inserted at 3.
            List().InsertAsset(asset.release(), List().GetNumItems() + 1);
        }
        // The rows follow what the project holds.
        if (fDocument->controller)
            Table().UpdateTable();
    }
    // Reads the disc's list, counted from 1, and not the rows of the table.
    std::vector<QString> Titles()
    {
        std::vector<QString> titles;
        for (int32_t i = 1; i <= List().GetNumItems(); ++i)
            titles.push_back(List().GetNthAsset(i)->GetAssetDescription(1).Ref());
        return titles;
    }
    TMediaAssetTable& Table() { return *fDocument->controller->GetAssetTable(); }
    // The text of the label with this signature and id 0, or an empty string when the view found
    // is not a label.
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
    // Built along with the fixture and destroyed in TearDown, before the other members go.
    std::unique_ptr<Document> fDocument = std::make_unique<Document>();
};

// Takes exactly four characters; the fifth element is the terminating zero, and a literal of
// another length does not compile.
constexpr uint32_t Code(const char (&code)[5])
{
    return uint32_t(FourCharCode(code));
}

}  // namespace videowindow
