#include "app/CQuilvarDoc.h"

#include "app/CCancelDiscZivaDLOG.h"
#include "app/CCompletionNotices.h"
#include "app/CZivaCommonApp.h"
#include "app/MainModeControllers.h"
#include "core/Log.h"

#include "core/CProgressIndicator.h"
#include "core/Failure.h"
#include "core/LException.h"
#include "core/ScopeExit.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/ui/UMessenger.h"
#include "disc/CDisc.h"
#include "disc/DiscTypes.h"
#include "disc/UDiscImage.h"
#include "dvdcopy/CQuilvarDisc.h"
#include "dvdcopy/QuilvarAlerts.h"
#include "dvdcopy/ui/CQuilvarProgressSheet.h"
#include "dvdcopy/ui/CVUIControllerQuilvarBatch.h"
#include "dvdcopy/ui/CVUIControllerQuilvarBinCue.h"
#include "dvdcopy/ui/CVUIControllerQuilvarCompilation.h"
#include "dvdcopy/ui/CVUIControllerQuilvarDisc.h"
#include "dvdcopy/ui/CVUIControllerQuilvarFolder.h"
#include "dvdcopy/ui/CVUIControllerQuilvarImage.h"
#include "dvdcopy/ui/QuilvarUIStrings.h"
#include "export/device/Q2Exporter.h"
#include "export/device/UQ2Exporter.h"
#include "framework/app/CApplication.h"
#include "framework/app/CBartender.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "framework/views/CWindow.h"
#include "mainwindow/CThermometerPane.h"
#include "platform/Errors.h"
#include "platform/Log.h"
#include "platform/windowing/Choosers.h"
#include "platform/windowing/WindowNotice.h"
#include "recording/CDemoRecorder.h"
#include "recording/WriteOptions.h"
#include "videodisc/VeskoMediaAssetList.h"
#include "videodisc/disc/CVideoDisc.h"
#include "videodisc/ui/CVUIControllerDVDAlbum.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <utility>

using namespace quilvarlabels;

namespace {

// A save that failed for a reason the error can tell in words.
constexpr int16_t kImageNotSavedList = 8188;
constexpr int16_t kImageNotSavedWhy = 1;   // ^0 the image's name, ^1 the reason
constexpr int16_t kFolderNotSavedWhy = 2;  // ^0 the folder's name, ^1 the reason

// The save chooser's pop-up of what a copy becomes: a disc image, or a folder that holds its VIDEO_TS
// folder. The typed name follows the choice, with ".iso" for an image only.
class SaveFormatChoice : public CNavEventHandler {
public:
    QWidget* MakeCustomArea(QWidget* parent) override
    {
        auto* area = new QWidget(parent);
        auto* row = new QHBoxLayout(area);
        row->setContentsMargins(0, 0, 0, 0);
        auto* label = new QLabel(TCFString(kQuilvarLabelsList, kSaveFormatLabel).Ref(), area);
        auto* menu = new QComboBox(area);
        menu->setObjectName(QStringLiteral("saveFormat"));
        menu->addItem(TCFString(kQuilvarLabelsList, kSaveFormatImage).Ref());
        menu->addItem(TCFString(kQuilvarLabelsList, kSaveFormatFolder).Ref());
        label->setBuddy(menu);
        row->addWidget(label);
        row->addWidget(menu);
        row->addStretch(1);
        QObject::connect(menu, &QComboBox::currentIndexChanged, area, [this, parent](int index) {
            fFolder = index == 1;
            auto* field = parent->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (field == nullptr)
                return;
            QString name = field->text();
            const QString extension = QStringLiteral(".iso");
            if (fFolder && name.endsWith(extension, Qt::CaseInsensitive))
                name.chop(extension.size());
            else if (!fFolder && !name.isEmpty() && !name.endsWith(extension, Qt::CaseInsensitive))
                name += extension;
            field->setText(name);
        });
        // The chooser names its button Open while the name is a folder's; a folder being saved is saved.
        if (auto* field = parent->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            if (auto* buttons = parent->findChild<QDialogButtonBox*>())
                QObject::connect(field, &QLineEdit::textChanged, area, [this, buttons] {
                    if (QPushButton* save = buttons->button(QDialogButtonBox::Save); save && fFolder)
                        save->setText(QFileDialog::tr("&Save"));
                });
        return area;
    }
    bool SavesFolder() const override { return fFolder; }

private:
    bool fFolder = false;
};

// A note of two texts: what happened and what to do.
// Of the device export's names: the line of the window that names the target (^0) and its preset
// (^1), and that there is nothing to export and what to do.
constexpr int16_t kNothingToExportIndex = 21;
constexpr int16_t kNothingToExportWhyIndex = 22;
// Of the device texts: the progress pane's text of an export.
constexpr int16_t kExportingIndex = 12;
// The subtype of the mode that exports video files.
constexpr int32_t kVideoFilesSubtype = 30;
constexpr int16_t kVideoFilesType = kDiscTypeVideoDVD;
constexpr THIViewID kRecorderNameView{uint32_t(platform::FourCharCode("6ReP")), 0};
constexpr THIViewID kEjectView{uint32_t(platform::FourCharCode("6Rdz")), 0};
constexpr THIViewID kDeviceTargetView{uint32_t(platform::FourCharCode("Q2eX")), 0};

constexpr int32_t cmdAddSource = 25006;
constexpr int32_t cmdRemoveSource = 25007;

// Each of these refuses or reports a failure: none is a mere notice.
void PostLabel(int16_t index, const TCFString& param = TCFString(), int16_t alertType = kAlertStopAlert)
{
    AlertParams params;
    params[0] = param;
    UMessenger::PostMessage(kQuilvarLabelsList, index, params, alertType);
}

bool IsCancelCode(int32_t code)
{
    return code == kErrUserCanceled || code == kErrQuietCancel;
}

std::unique_ptr<CV5UIController> MakeImage23(CV5Document& document, const ModeControllerRole&)
{
    return std::make_unique<CVUIControllerQuilvarImage>(document, kDiscTypeCopyImage);
}

std::unique_ptr<CV5UIController> MakeDisc22(CV5Document& document, const ModeControllerRole&)
{
    return std::make_unique<CVUIControllerQuilvarDisc>(document, kDiscTypeCopyDisc);
}

std::unique_ptr<CV5UIController> MakeFolder24(CV5Document& document, const ModeControllerRole&)
{
    return std::make_unique<CVUIControllerQuilvarFolder>(document, kDiscTypeCopyFolder);
}

std::unique_ptr<CV5UIController> MakeBinCue(CV5Document& document, const ModeControllerRole&)
{
    return std::make_unique<CVUIControllerQuilvarBinCue>(document);
}

std::unique_ptr<CV5UIController> MakeBatch31(CV5Document& document, const ModeControllerRole&)
{
    return std::make_unique<CVUIControllerQuilvarBatch>(document, kDiscTypeCopyTitles);
}

std::unique_ptr<CV5UIController> MakeVideo(CV5Document& document, const ModeControllerRole& role)
{
    return std::make_unique<CVUIControllerVideo>(document,
                                                 std::span<const uint32_t>(role.buttons, role.buttonCount));
}

// The video files for a device: a list of movies, kept as the video disc keeps them, in a table of
// its own.
std::unique_ptr<CV5UIController> MakeDeviceFiles(CV5Document& document, const ModeControllerRole& role)
{
    return std::make_unique<CVUIControllerVideo>(document,
                                                 std::span<const uint32_t>(role.buttons, role.buttonCount),
                                                 kDiscTypeVideoDVD, videoviews::kDeviceTableSignature);
}

std::unique_ptr<CV5UIController> MakeDVDAlbum(CV5Document& document, const ModeControllerRole& role)
{
    return std::make_unique<CVUIControllerDVDAlbum>(
        document, std::span<const uint32_t>(role.buttons, role.buttonCount));
}

std::unique_ptr<CV5UIController> MakeCompilation32(CV5Document& document, const ModeControllerRole&)
{
    return std::make_unique<CVUIControllerQuilvarCompilation>(document, kDiscTypeCompilation);
}

// The same kinds of job, made into files for a device.
std::unique_ptr<CV5UIController> MakeDisc26(CV5Document& document, const ModeControllerRole&)
{
    return std::make_unique<CVUIControllerQuilvarDisc>(document, kDiscTypeCopyDiscToDevice);
}

std::unique_ptr<CV5UIController> MakeImage27(CV5Document& document, const ModeControllerRole&)
{
    return std::make_unique<CVUIControllerQuilvarImage>(document, kDiscTypeCopyImageToDevice);
}

std::unique_ptr<CV5UIController> MakeFolder28(CV5Document& document, const ModeControllerRole&)
{
    return std::make_unique<CVUIControllerQuilvarFolder>(document, kDiscTypeCopyFolderToDevice);
}

std::unique_ptr<CV5UIController> MakeBatch33(CV5Document& document, const ModeControllerRole&)
{
    return std::make_unique<CVUIControllerQuilvarBatch>(document, kDiscTypeBatchToDevice);
}

std::unique_ptr<CV5UIController> MakeCompilation34(CV5Document& document, const ModeControllerRole&)
{
    return std::make_unique<CVUIControllerQuilvarCompilation>(document, kDiscTypeExportToDevice);
}

}  // namespace

void InstallQuilvarModeControllers()
{
    SetModeControllerMaker(EModeController::kQuilvarBatch31, MakeBatch31);
    SetModeControllerMaker(EModeController::kQuilvarCompilation32, MakeCompilation32);
    SetModeControllerMaker(EModeController::kQuilvarDisc22, MakeDisc22);
    SetModeControllerMaker(EModeController::kQuilvarImage23, MakeImage23);
    SetModeControllerMaker(EModeController::kQuilvarFolder, MakeFolder24);
    SetModeControllerMaker(EModeController::kQuilvarBinCue, MakeBinCue);
    SetModeControllerMaker(EModeController::kVideo, MakeVideo);
    SetModeControllerMaker(EModeController::kDVDAlbum, MakeDVDAlbum);
    SetModeControllerMaker(EModeController::kQuilvarDisc26, MakeDisc26);
    SetModeControllerMaker(EModeController::kQuilvarImage27, MakeImage27);
    SetModeControllerMaker(EModeController::kQuilvarFolder28, MakeFolder28);
    SetModeControllerMaker(EModeController::kQuilvarBatch33, MakeBatch33);
    SetModeControllerMaker(EModeController::kQuilvarCompilation34, MakeCompilation34);
    SetModeControllerMaker(EModeController::kQuilvarDeviceFiles, MakeDeviceFiles);
}

void UninstallQuilvarModeControllers()
{
    for (const EModeController role :
         {EModeController::kQuilvarDisc22, EModeController::kQuilvarImage23, EModeController::kQuilvarFolder,
          EModeController::kQuilvarBinCue, EModeController::kQuilvarBatch31,
          EModeController::kQuilvarCompilation32, EModeController::kVideo, EModeController::kDVDAlbum,
          EModeController::kQuilvarDisc26, EModeController::kQuilvarImage27,
          EModeController::kQuilvarFolder28, EModeController::kQuilvarBatch33,
          EModeController::kQuilvarCompilation34, EModeController::kQuilvarDeviceFiles})
        SetModeControllerMaker(role, nullptr);
}

CQuilvarDoc::CQuilvarDoc() = default;

CQuilvarDoc::~CQuilvarDoc()
{
    // A field being edited commits when it loses the focus: that happens now, while the modes can still
    // reach this document, and not while the window is taken apart.
    if (QWidget* window = GetWindowWidget())
        if (QWidget* focus = window->focusWidget())
            focus->clearFocus();
}

CVUIControllerQuilvar* CQuilvarDoc::GetCurrentQuilvarController()
{
    return dynamic_cast<CVUIControllerQuilvar*>(GetCurrentUIController());
}

CQuilvarDeviceDisc* CQuilvarDoc::GetQuilvarDeviceDisc()
{
    return dynamic_cast<CQuilvarDeviceDisc*>(GetDisc());
}

bool CQuilvarDoc::GetChanged()
{
    // The video files for a device are a list to export, not a project to keep.
    return dynamic_cast<CVUIControllerVideo*>(GetCurrentUIController()) != nullptr &&
           !IsQuilvarDeviceDiscType() && CVeskoDoc::GetChanged();
}

void CQuilvarDoc::UpdateMenus()
{
    CVeskoDoc::UpdateMenus();
    gBartender->DisableCmd(cmdSaveAs);
    CVUIControllerQuilvar* controller = GetCurrentQuilvarController();
    const bool withSource = controller != nullptr && controller->HasValidSource() && !fWriting;
    // A video disc with items can be saved as an image too; its own controller runs Clear.
    if (auto* video = dynamic_cast<CVUIControllerVideo*>(GetCurrentUIController())) {
        const VeskoMediaAssetList* assets = video->GetAssetList();
        if (assets != nullptr && assets->GetNumItems() > 0 && !fWriting) {
            gBartender->EnableCmd(cmdSaveAsImage);
            gBartender->EnableCmd(cmdSaveAs);
        } else {
            gBartender->DisableCmd(cmdSaveAsImage);
        }
        return;
    }
    if (withSource) {
        gBartender->EnableCmd(cmdSaveAsImage);
        gBartender->EnableCmd(cmdClear);
    } else {
        gBartender->DisableCmd(cmdSaveAsImage);
        gBartender->DisableCmd(cmdClear);
    }
}

void CQuilvarDoc::DoRecorderChanged()
{
    CVeskoDoc::DoRecorderChanged();
    if (CVUIControllerQuilvar* const controller = GetCurrentQuilvarController();
        controller != nullptr && !fWriting)
        controller->UpdateSummary();
}

void CQuilvarDoc::DoCommand(int32_t command)
{
    CVUIControllerQuilvar* controller = GetCurrentQuilvarController();
    switch (command) {
    case cmdSaveAsImage: SaveAsImageCommand(false); return;
    case cmdAddSource:
        if (controller != nullptr && !fWriting)
            controller->DoSelectSource();
        return;
    case cmdClear:
    case cmdRemoveSource:
        if (controller != nullptr && !fWriting)
            controller->ClearUndoably();
        return;
    default: CVeskoDoc::DoCommand(command);
    }
}

void CQuilvarDoc::OpenFile(const TFSSpec& spec)
{
    if (fWriting || !spec.IsValid())
        return;
    if (IsProjectFile(spec)) {
        OpenDisc(spec);
        return;
    }
    const QFileInfo info(QString::fromStdString(spec.GetPOSIXPath()));
    // What comes from outside (the command line, the desktop) is a copy of its own, whatever mode was
    // on show; a mode that lists several sources takes another only from the user's own Open.
    const auto* const app = dynamic_cast<CZivaCommonApp*>(gApplication);
    const bool fromOutside = app != nullptr && app->IsOpeningDocuments();
    const int16_t type = KindFor(spec, fromOutside ? int16_t(0) : GetDiscType());
    if (type == kVideoFilesType) {
        // A video file joins the list of the mode that makes video files for a device.
        SetDiscType(type);
        auto* video = dynamic_cast<CVUIControllerVideo*>(GetCurrentUIController());
        if (video == nullptr)
            LException::Throw(kErrNilPointer);
        std::vector<TFSSpec> files{spec};
        video->DoAddTFSSpecList(files, -1, true, nullptr, false);
        return;
    }
    auto* controller =
        type != 0 ? dynamic_cast<CVUIControllerQuilvar*>(GetUIControllerForType(type)) : nullptr;
    if (controller == nullptr) {
        // Nothing is switched for what no mode of this version copies.
        PostLabel(kNotACopySource, TCFString(info.fileName()));
        LException::Throw(kErrQuietCancel);
    }
    RefreshContentsPane(false, true);
    {
        // The kind is switched for this source: none goes along from the kind before.
        const bool before = std::exchange(fCarrying, true);
        ScopeExit opening([&] { fCarrying = before; });
        SetDiscType(type);
    }
    if (!controller->OpenFSSpec(spec))
        LException::Throw(kErrQuietCancel);
    SetSource(spec);
}

int16_t CQuilvarDoc::KindFor(const TFSSpec& spec, int16_t current)
{
    const QFileInfo info(QString::fromStdString(spec.GetPOSIXPath()));
    TFSSpec folder = spec;
    const bool copyMode = dynamic_cast<CVUIControllerQuilvar*>(GetUIControllerForType(current)) != nullptr;
    if (info.isDir() && CVUIControllerQuilvarDisc::IsDisc(spec) &&
        CQuilvarCache::NormalizeVideoTSSpec(&folder))
        // A disc in a drive is copied from its drive, which the write flow may need to free.
        return IsQuilvarDeviceDiscType() ? int16_t(kDiscTypeCopyDiscToDevice) : int16_t(kDiscTypeCopyDisc);
    if (info.isDir() && CQuilvarCache::NormalizeVideoTSSpec(&folder)) {
        // The folder copy, unless a mode that takes folders is on show.
        const bool takesFolders = current == kDiscTypeCopyFolder || current == kDiscTypeCopyFolderToDevice ||
                                  current == 31 || current == 32 || current == 33 || current == 34;
        if (takesFolders && copyMode)
            return current;
        return IsQuilvarDeviceDiscType() ? int16_t(kDiscTypeCopyFolderToDevice)
                                         : int16_t(kDiscTypeCopyFolder);
    }
    if (info.isFile() && UDiscImage::IsDiskImageSpec(spec)) {
        // A batch or a compilation on show takes the image as one more source.
        const bool takesImages =
            current == kDiscTypeCopyTitles || current == 32 || current == 33 || current == 34;
        if (takesImages && copyMode)
            return current;
        return IsQuilvarDeviceDiscType() ? int16_t(kDiscTypeCopyImageToDevice) : int16_t(kDiscTypeCopyImage);
    }
    // In the device modes any other file is a video file to make into the device's kind.
    if (info.isFile() && IsQuilvarDeviceDiscType())
        return kVideoFilesType;
    return 0;
}

int32_t CQuilvarDoc::WriteCD(tWriteOptions* options)
{
    if (!IsQuilvarDeviceDiscType())
        return CVeskoDoc::WriteCD(options);
    try {
        DoQuilvarDeviceExport();
    } catch (const LException& error) {
        if (error.GetErrorCode() == kErrQuietCancel || error.GetErrorCode() == kErrUserCanceled)
            return kErrQuietCancel;
        throw;
    }
    return kNoErr;
}

void CQuilvarDoc::SetDiscType(int16_t type)
{
    // The source of a copy of one source goes along to the kind chosen next, when that kind takes it
    // and has no source of its own yet.
    const int16_t previous = GetDiscType();
    CVUIControllerQuilvar* const before = GetCurrentQuilvarController();
    const bool single =
        previous == kDiscTypeCopyDisc || previous == kDiscTypeCopyImage || previous == kDiscTypeCopyFolder;
    const TFSSpec carried = single && before != nullptr && before->HasValidSource() ? GetSource() : TFSSpec();
    CVeskoDoc::SetDiscType(type);
    UpdateDeviceExportFormatSummary();
    if (fCarrying || fWriting || !carried.IsValid() || GetDiscType() == previous)
        return;
    CVUIControllerQuilvar* const after = GetCurrentQuilvarController();
    if (after == nullptr || after->HasValidSource() || KindFor(carried, GetDiscType()) != GetDiscType())
        return;
    const bool wasCarrying = std::exchange(fCarrying, true);
    try {
        if (after->OpenFSSpec(carried))
            SetSource(carried);
    } catch (...) {
        LogCaught();
        // The source stays with the kind it came from; the new kind shows empty.
    }
    fCarrying = wasCarrying;
}

void CQuilvarDoc::SourcesChanged()
{
    if (CVUIControllerQuilvar* const controller = GetCurrentQuilvarController();
        controller != nullptr && controller->GetDiscType() == GetDiscType() && !controller->HasVideoTSSpec())
        // Only the mode on show speaks for its kind of disc; one being swapped in or out does not.
        ForgetSource();
    AdjustWindowTitle();
}

void CQuilvarDoc::CancelWriteAndThen(std::function<void()> action)
{
    if (!fWriting) {
        action();
        return;
    }
    fZivaCancelled = true;
    if (fCurrentProgress != nullptr)
        fCurrentProgress->Cancel();
    fAfterWrite.push_back(std::move(action));
}

void CQuilvarDoc::RunAfterWrite()
{
    std::vector<std::function<void()>> actions;
    actions.swap(fAfterWrite);
    for (const std::function<void()>& action : actions) {
        try {
            action();
        } catch (...) {
            ReportHandlerException(std::current_exception());
        }
    }
}

VeskoMediaAssetList* CQuilvarDoc::GetAssetList()
{
    CDisc* disc = GetDisc();
    if (disc == nullptr || disc->GetDiscSubtype() != kVideoFilesSubtype)
        return nullptr;
    auto* video = dynamic_cast<CVideoDisc*>(disc);
    return video != nullptr ? video->GetAssets(false) : nullptr;
}

VeskoMediaAsset* CQuilvarDoc::GetPreviewAsset()
{
    VeskoMediaAssetList* list = GetAssetList();
    return list != nullptr && list->GetNumItems() > 0 ? list->GetNthAsset(1) : nullptr;
}

std::vector<IQuilvarJob*> CQuilvarDoc::GetQuilvarJobs()
{
    std::vector<IQuilvarJob*> jobs;
    if (CVUIControllerQuilvar* controller = GetCurrentQuilvarController())
        for (const std::unique_ptr<CQuilvarItem>& item : controller->GetQuilvarItemList())
            jobs.push_back(item.get());
    return jobs;
}

void CQuilvarDoc::MarkDeviceSummaryCurrent()
{
    fSummaryCurrent = true;
    SetFillIndicatorDirty();
}

void CQuilvarDoc::UpdateDeviceExportFormatSummary()
{
    const bool device = IsQuilvarDeviceDiscType();
    SetHIViewVisible(kRecorderNameView, !device);
    if (device)
        SetHIViewVisible(kEjectView, false);
    SetHIViewVisible(kDeviceTargetView, device);
    if (!device)
        return;
    auto* button = qobject_cast<QAbstractButton*>(GetHIView(kDeviceTargetView, false).Get());
    if (button == nullptr)
        return;
    UQ2Exporter::Initialize();
    TCFString text;
    if (Q2Exporter* exporter = UQ2Exporter::GetSelectedExporter(false))
        text = exporter->GetName(true);
    button->setText(text.Ref());
}

void CQuilvarDoc::UpdateFillIndicator()
{
    // A device disc's fill is the size its files are estimated at: the summary sets it. While an
    // export runs, or just after the sheet computed it, the summary is taken as it stands.
    if (GetQuilvarDeviceDisc() != nullptr && UQ2Exporter::GetSelectedExporter(false) != nullptr) {
        int64_t duration = 0;
        int64_t size = 0;
        try {
            UQ2Exporter::GetSummary(this, false, duration, size,
                                    !(fSummaryCurrent || UQ2Exporter::IsExporting()));
        } catch (const LException&) {
            // A source that cannot be read now shows no estimate; exporting it tells why.
        }
        fSummaryCurrent = false;
    }
    CVeskoDoc::UpdateFillIndicator();
}

bool CQuilvarDoc::HasDeviceExportData()
{
    const VeskoMediaAssetList* list = GetAssetList();
    const CQuilvarDeviceDisc* disc = GetQuilvarDeviceDisc();
    return (list != nullptr && list->GetNumItems() > 0) || (disc != nullptr && disc->HasData());
}

void CQuilvarDoc::CreateWindowContents()
{
    CVeskoDoc::CreateWindowContents();
    if (auto* button = qobject_cast<QAbstractButton*>(GetHIView(kDeviceTargetView, false).Get()))
        QObject::connect(button, &QAbstractButton::clicked, button, [this] {
            try {
                DoQuilvarDeviceRecorderSelectButtonClicked();
            } catch (...) {
                ReportHandlerException(std::current_exception());
            }
        });
    UpdateDeviceExportFormatSummary();
}

void CQuilvarDoc::DoQuilvarDeviceRecorderSelectButtonClicked()
{
    if (fWriting)
        return;
    UQ2Exporter::RunSettingsSheet(*this, GetWindowWidget(), false, false);
    UpdateDeviceExportFormatSummary();
    SetFillIndicatorDirty();
}

void CQuilvarDoc::RunExport(const std::function<void(CProgressIndicator*)>& exportWith)
{
    const uint32_t menus = gBartender != nullptr ? gBartender->GetMenuBarState() : 0;
    if (gBartender != nullptr)
        gBartender->SetMenuBarState(0);
    fZivaCancelled = false;
    const bool wasWriting = std::exchange(fWriting, true);
    const bool wasExporting = std::exchange(fExporting, true);
    const auto restore = [&] {
        fWriting = wasWriting;
        fExporting = wasExporting;
        fCurrentProgress = nullptr;
        if (gBartender != nullptr)
            gBartender->SetMenuBarState(menus);
    };
    CThermometerPane* pane = nullptr;
    try {
        DisableUIForWriting();
        RefreshContentsPane(false, true);
        pane = static_cast<CThermometerPane*>(CreateV5ThermometerPane(false));
        pane->SetIndString(q2::kMoreNamesList, kExportingIndex);
        fCurrentProgress = pane;
        pane->Update();
        exportWith(pane);
        PlayBing(true);
        if (CDisc* disc = GetDisc())
            disc->DoneWriting();
        RefreshContentsPane(false, true);
        restore();
        UpdateDeviceExportFormatSummary();
        SetFillIndicatorDirty();
        DoneWriting();
    } catch (...) {
        DeactivateCancelZivaButton();
        RefreshContentsPane(false, true);
        restore();
        DoneWriting();
        throw;
    }
}

void CQuilvarDoc::DoQuilvarDeviceExport()
{
    if (fWriting)
        return;
    if (!HasDeviceExportData()) {
        AlertParams params;
        params[0] = TCFString(q2::kNamesList, kNothingToExportIndex);
        params[1] = TCFString(q2::kNamesList, kNothingToExportWhyIndex);
        UMessenger::PresentAlert(kNoteAlertID, 1, params);
        return;
    }
    // The choices come first, so that the window shows the export's progress only once it runs.
    UQ2Exporter::Initialize();
    const bool confirmed = UQ2Exporter::RunSettingsSheet(*this, GetWindowWidget(), true, false);
    UpdateDeviceExportFormatSummary();
    if (!confirmed)
        return;
    const std::vector<IQuilvarJob*> jobs = GetQuilvarJobs();
    Q2Exporter* exporter = UQ2Exporter::GetSelectedExporter(false);
    // The window tells of the export itself, in front of the user or through the desktop.
    const bool notices = exporter != nullptr && exporter->GetShowNotifications();
    if (exporter != nullptr)
        exporter->SetShowNotifications(false);
    ScopeExit restoreNotices([&] {
        if (exporter != nullptr)
            exporter->SetShowNotifications(notices);
    });
    RunExport([&](CProgressIndicator* progress) {
        if (!UQ2Exporter::ExportWithSelectedExporter(*this, progress, jobs))
            QApplication::beep();
        fJobSeen = IsWindowInFront(ShownWindow());
    });
    if (exporter == nullptr)
        return;
    const Q2Exporter::Outcome& made = exporter->GetLastOutcome();
    if (!made.notHandedOver.empty()) {
        // The files are there; only the application meant to take them never got them.
        PostLabel(kDeviceNotHandedOver, made.notHandedOver.front().GetName(), kAlertCautionAlert);
        return;
    }
    // The notice offers to show the file made, or the first of several.
    if (made.written.size() == 1)
        CCompletionNotices::Get().PostJobEnded(ShownWindow(), fJobSeen, kNoticeExportFinished,
                                               made.written.front().GetName().Ref(),
                                               made.written.front().GetPOSIXPath());
    else if (!made.written.empty())
        CCompletionNotices::Get().PostJobEnded(ShownWindow(), fJobSeen, kNoticeExportsFinished,
                                               QString::number(made.written.size()),
                                               made.written.front().GetPOSIXPath());
}

void CQuilvarDoc::DoQuilvarExport(uint32_t format, bool tivo, std::vector<TFSSpec>& files,
                                  const TFSSpec* destination)
{
    if (fWriting)
        return;
    RunExport([&](CProgressIndicator* progress) {
        Q2Exporter::ExportFilesToFormat(format, tivo, files, progress, destination);
    });
}

void CQuilvarDoc::DoCancelQuilvarExport()
{
    if (!fExporting || fCurrentProgress == nullptr)
        return;
    if (fStoppingWithoutAsking ||
        CCancelDiscZivaDLOG::RunDialog(nullptr, int32_t(EZivaCancelType::kExport)) ==
            CCancelDiscZivaDLOG::kAnswerStop) {
        fCurrentProgress->Cancel();
        fZivaCancelled = true;
    }
}

void CQuilvarDoc::SaveAsImageCommand(bool flag)
{
    if (fWriting)
        return;
    if (IsQuilvarDeviceDiscType()) {
        DoQuilvarDeviceExport();
        return;
    }
    if (auto* video = dynamic_cast<CVUIControllerVideo*>(GetCurrentUIController())) {
        SaveVideoDiscAsImage(*video, flag);
        return;
    }
    CVUIControllerQuilvar* controller = GetCurrentQuilvarController();
    if (controller == nullptr || !controller->HasValidSource() || GetDisc() == nullptr) {
        PostLabel(kNoSourceToSave, {}, kAlertCautionAlert);
        return;
    }
    if (controller->GetQuilvarItemList().size() > 1 || controller->GetDiscType() == kDiscTypeCopyTitles) {
        // A batch makes an image per job: the user chooses where they go.
        TFSSpec folder;
        int32_t folderID = 0;
        const TCFString prompt(kQuilvarLabelsList, kSaveBatchPrompt);
        if (!UNavigation::AskChooseFolder(folder, folderID, 0, &prompt))
            return;
        SaveBatchAsImages(folder, flag);
        return;
    }
    const TCFString name(controller->GetDiscName().Ref() + QStringLiteral(".iso"));
    TFSSpec file;
    bool replacing = false;
    SaveFormatChoice format;
    if (!UNavigation::NavCustomAskSaveFile(TCFString(kQuilvarLabelsList, kSaveImagePrompt), name, 0, file,
                                           format, &replacing, 0))
        return;
    if (!format.SavesFolder()) {
        DoSaveAsImage(file, false, flag);
        return;
    }
    if (controller->GetFirstItem() == nullptr)
        LException::Throw(kErrNilPointer);
    DoSaveItemAsImage(*controller->GetFirstItem(), file, false, flag, true);
}

void CQuilvarDoc::SaveVideoDiscAsImage(CVUIControllerVideo& video, bool flag)
{
    CVideoDisc* disc = video.GetVideoDisc();
    VeskoMediaAssetList* assets = video.GetAssetList();
    if (disc == nullptr || assets == nullptr || assets->GetNumItems() == 0) {
        PostLabel(kNoSourceToSave, {}, kAlertCautionAlert);
        return;
    }
    // A Video CD's image is a bin/cue pair, named by its cue sheet; the others are UDF images.
    const TCFString name(disc->GetDiscName().Ref() +
                         (disc->IsVideoCD() ? QStringLiteral(".cue") : QStringLiteral(".iso")));
    TFSSpec file;
    bool replacing = false;
    if (!UNavigation::AskSaveFile(TCFString(kQuilvarLabelsList, kSaveImagePrompt), name, 0, file, &replacing,
                                  0))
        return;
    CVeskoDoc::DoSaveAsImage(file, false, flag);
}

void CQuilvarDoc::DoSaveAsImage(const TFSSpec& file, bool nested, bool flag)
{
    if (dynamic_cast<CVUIControllerVideo*>(GetCurrentUIController()) != nullptr) {
        CVeskoDoc::DoSaveAsImage(file, nested, flag);
        return;
    }
    CVUIControllerQuilvar* controller = GetCurrentQuilvarController();
    if (controller == nullptr || controller->GetFirstItem() == nullptr)
        LException::Throw(kErrNilPointer);
    DoSaveItemAsImage(*controller->GetFirstItem(), file, nested, flag);
}

std::vector<TFSSpec> CQuilvarDoc::SaveBatchAsImages(const TFSSpec& folder, bool flag)
{
    CVUIControllerQuilvar* controller = GetCurrentQuilvarController();
    if (controller == nullptr)
        LException::Throw(kErrNilPointer);
    const QDir where(QString::fromStdString(folder.GetPOSIXPath()));
    std::vector<TFSSpec> made;
    // The list is walked by index: a job is never kept by address across a write, whose end may
    // run what waited for it.
    for (size_t i = 0; i < controller->GetQuilvarItemList().size(); ++i) {
        CQuilvarItem& item = *controller->GetQuilvarItemList()[i];
        if (!item.HasValidSource())
            continue;
        QString base = item.GetDisplayName().Ref();
        base.replace(QLatin1Char('/'), QLatin1Char('_'));
        if (base.isEmpty() || base.startsWith(QLatin1Char('.')))
            base.prepend(QStringLiteral("DVD "));
        QString path = where.filePath(base + QStringLiteral(".iso"));
        for (int n = 2; QFileInfo::exists(path); ++n)
            path = where.filePath(base + QStringLiteral(" %1.iso").arg(n));
        const TFSSpec file = TFSSpec::FromPOSIXPath(path.toStdString());
        DoSaveItemAsImage(item, file, true, flag);
        made.push_back(file);
    }
    // The disc goes back to the job the mode shows last.
    if (!controller->GetQuilvarItemList().empty())
        controller->GetQuilvarItemList().back()->UpdateDiscsDetails();
    QApplication::beep();
    // One image is named, as a single save names it; several are counted.
    if (made.size() == 1)
        CCompletionNotices::Get().PostJobEnded(ShownWindow(), fJobSeen, kNoticeImageSaved,
                                               made.front().GetName().Ref());
    else if (!made.empty())
        CCompletionNotices::Get().PostJobEnded(ShownWindow(), fJobSeen, kNoticeImagesSaved,
                                               QString::number(made.size()));
    return made;
}

QWidget* CQuilvarDoc::ShownWindow()
{
    CWindow* window = GetWindow();
    return window != nullptr ? window->GetMacWindow() : nullptr;
}

void CQuilvarDoc::DoSaveItemAsImage(CQuilvarItem& item, const TFSSpec& file, bool nested, bool flag,
                                    bool asFolder)
{
    CDisc* disc = GetDisc();
    if (disc == nullptr)
        LException::Throw(kErrNilPointer);
    // The disc writes the job it was given last: this one.
    item.UpdateDiscsDetails();

    int32_t result = 0;
    TCFString why;      // the failure's own sentence, when it came with one
    std::string place;  // and where it was raised, on the write thread or here
    {
        // The write thread answers a code; its failure's words and place come through its notices.
        const StWriteFailureText failureText;
        CWindow* window = GetWindow();
        CQuilvarProgressSheet progress(window != nullptr ? window->GetMacWindow() : nullptr,
                                       QString(TCFString(kQuilvarLabelsList, kSavingImage).Ref())
                                           .replace(QStringLiteral("^0"), file.GetName().Ref()));
        // A Stop asks first, in the sheet that confirms stopping a write.
        progress.SetStopConfirmation([disc] {
            return CCancelDiscZivaDLOG::RunDialog(disc, int32_t(EZivaCancelType::kWrite)) ==
                   CCancelDiscZivaDLOG::kAnswerStop;
        });
        const bool wasWriting = std::exchange(fWriting, true);
        fZivaCancelled = false;
        CProgressIndicator* const previousProgress = std::exchange(fCurrentProgress, &progress);
        DisableUIForWriting();
        try {
            CImageFileRecorder recorder(flag || disc->IsDVDDisc());
            DiskImageOptions options;
            auto* copy = dynamic_cast<CQuilvarDisc*>(disc);
            if (asFolder && copy == nullptr)
                LException::Throw(kErrAssertion);
            if (asFolder) {
                // Refused before the copy's work, not after it.
                if (const TCFString refusal = copy->RefuseFolderDestination(file.GetPOSIXPath());
                    !refusal.IsEmpty())
                    LException::Throw(kErrParam, refusal);
                const std::string destination = file.GetPOSIXPath();
                result = recorder.RunForTarget(disc, &progress, file,
                                               [copy, destination](CProgressIndicator* worker) {
                                                   copy->WriteAsFolder(destination, *worker);
                                                   return kNoErr;
                                               });
            } else {
                // A stop that came after the last sector changes nothing: the image is whole.
                result = recorder.CreateDiscImage(disc, &progress, file, options);
            }
            // The write thread answers the code; the sentence that came with it stays with the recorder.
            if (result != 0) {
                // A failure before the recorder wrote (the build of the volume) is told to the notices.
                why = recorder.GetFailureMessage();
                if (why.IsEmpty())
                    why = failureText.LastMessage();
                place = failureText.LastPlace();
            }
        } catch (const LException& failure) {
            result = failure.GetErrorCode();
            why = failure.GetErrorString();
            place = failure.GetPlace();
        } catch (...) {
            LogCaught();
            result = kErrUnimplemented;
        }
        // Asked while the sheet is still up: once it goes, the focus takes a moment to come back.
        fJobSeen = IsWindowInFront(ShownWindow());
        fCurrentProgress = previousProgress;
        fWriting = wasWriting;
        disc->DoneWriting();
        if (CV5UIController* current = GetCurrentUIController())
            current->EnableUIAfterWriting();
    }
    RefreshContentsPane(false, true);
    // What waited for the write (a volume that went, an eject) runs now that its threads are joined.
    RunAfterWrite();
    // Logged once its sheet has gone: from here the window takes the user's commands again.
    platform::Log(std::string(asFolder ? "folder" : "image") + " save ended: " + file.GetName().UTF8() +
                  ", " +
                  (IsCancelCode(result) ? std::string("stopped")
                   : result != 0        ? "failed with " + std::to_string(result)
                                        : std::string("saved")));
    if (IsCancelCode(result)) {
        // The user has just confirmed the stop in this window: it is told there.
        if (fZivaCancelled && !nested)
            CCompletionNotices::Get().PostJobEnded(ShownWindow(), true,
                                                   asFolder ? kNoticeFolderStopped : kNoticeImageStopped,
                                                   file.GetName().Ref());
        LException::Throw(kErrQuietCancel);
    }
    if (result != 0) {
        // The error's own sentence says what to do (a full disk, a read error); the bare number is
        // only for the errors that have none.
        if (why.IsEmpty())
            why = GetErrorMsgText(result, 0);
        IQuilvarAlerts* alerts = GetQuilvarAlerts();
        if (why.IsEmpty()) {
            const int16_t bare = asFolder ? kFolderNotSaved : kImageNotSaved;
            if (alerts != nullptr && !place.empty())
                alerts->PostFailureAt(kQuilvarLabelsList, bare, {}, result, place);
            else
                UMessenger::PostError(kQuilvarLabelsList, bare, AlertParams(), result);
        } else {
            AlertParams params;
            params[0] = file.GetName();
            params[1] = why;
            const int16_t worded = asFolder ? kFolderNotSavedWhy : kImageNotSavedWhy;
            if (alerts != nullptr && !place.empty())
                alerts->PostFailureAt(kImageNotSavedList, worded, {params[0], params[1]}, 0, place);
            else
                UMessenger::PostError(kImageNotSavedList, worded, params);
        }
        LException::Throw(kErrQuietCancel);
    }
    if (!nested) {
        QApplication::beep();
        CCompletionNotices::Get().PostJobEnded(ShownWindow(), fJobSeen,
                                               asFolder ? kNoticeFolderSaved : kNoticeImageSaved,
                                               file.GetName().Ref(), file.GetPOSIXPath());
    }
}
