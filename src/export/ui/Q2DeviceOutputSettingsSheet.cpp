/*
 * Runs a modal sheet whose popups write straight into the selected Q2Exporter, so a choice counts
 * before OK is pressed and Cancel depends on the state saved beforehand. Popup signals and button
 * commands meet in ProcessHICommand, which hands each to its handler. A change of device refills
 * the settings menu and then runs the settings and save-to handlers, which bring the summary, the
 * folder row and the OK button into line. A finished preview file is kept for replay until the
 * summary is next refreshed or the sheet goes away.
 */
#include "export/ui/Q2DeviceOutputSettingsSheet.h"

#include "core/CProgressIndicator.h"
#include "core/Failure.h"
#include "core/LException.h"
#include "core/ScopeExit.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/types/CCFDictionary.h"
#include "core/types/UFSSpec.h"
#include "export/device/IQ2ExportDocument.h"
#include "export/device/UQ2Exporter.h"
#include "export/ui/Q2ExporterMenus.h"
#include "framework/app/CApplication.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "framework/dialogs/CDialogDirector.h"
#include "media/convert/UMediaConvertedItems.h"
#include "platform/Errors.h"
#include "platform/windowing/Choosers.h"
#include "videodisc/VeskoMediaAsset.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLabel>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QStyle>

#include <memory>

namespace {

// Items of the q2::kNamesList strings; fExportButton decides which of the first two becomes the
// confirm button's title.
constexpr int16_t kOKIndex = 6;
constexpr int16_t kExportIndex = 7;
constexpr int16_t kNoFolderIndex = 14;
constexpr int16_t kChooseFolderIndex = 15;
// The string list and item that give the preview's progress window both its title and its label.
constexpr int16_t kPreviewTitleList = 8124;
constexpr int16_t kPreviewTitleIndex = 156;

// Turns a save-to code into a 1-based menu item: kSaveToCodes[2] gives 3, which
// SelectedDeviceChanged sets as row 2. An unknown code gives 1, so the menu gets a valid row
// whatever the exporter holds.
int32_t SaveToItem(uint32_t code)
{
    for (int32_t i = 0; i < 4; ++i)
        if (Q2DeviceOutputSettingsSheet::kSaveToCodes[i] == code)
            return i + 1;
    return 1;
}

// The progress of the preview export in a small window of its own; its Stop button stops it.
class PreviewProgress : public CProgressIndicator {
public:
    // Keeps only a reference, so the dialog must outlive this object.
    explicit PreviewProgress(QProgressDialog& dialog) : fDialog(dialog) {}
    void SetTotalToDo(int64_t total) override
    {
        // QProgressDialog counts in int, so large totals are scaled down to about a million steps
        // at most. A total of 2500000 gives a scale of 3 and a maximum of 833333; up to 1000000
        // the scale is 1. The maximum is at least 1, because a range of 0 to 0 would show a busy
        // bar.
        fScale = total > 1000000 ? total / 1000000 + 1 : 1;
        fDialog.setMaximum(int(std::max<int64_t>(total / fScale, 1)));
    }
    void SetProgress(int64_t done) override
    {
        // Divides by the same scale as the maximum and stops there, so a count past the announced
        // total cannot leave the range. With a window-modal dialog setValue also processes events,
        // which lets a click on Stop arrive during the export.
        fDialog.setValue(int(std::min<int64_t>(done / fScale, fDialog.maximum())));
    }
    void SetString(const TCFString& text, bool) override { fDialog.setLabelText(text.Ref()); }
    // The stop button only sets a flag in the dialog; the export ends when it polls here and the
    // exception unwinds it. DoExportPreview catches this code and stays silent.
    void CheckCancelCondition() override
    {
        if (fDialog.wasCanceled())
            LException::Throw(kErrUserCanceled);
    }

private:
    QProgressDialog& fDialog;
    int64_t fScale = 1;
};

}  // namespace

bool Q2DeviceOutputSettingsSheet::RunQ2DeviceOutputSettingsSheet(IQ2ExportDocument& document, QWidget* window,
                                                                 bool exportButton, bool tivo)
{
    UQ2Exporter::Initialize();
    // The state has to be taken before the sheet is set up, since IQ2DeviceOutputSettingsSheet
    // already selects an exporter and writes its save-to code.
    CCFDictionary state;
    UQ2Exporter::SaveState(state, tivo);
    int32_t result = 0;
    {
        // The block ends the sheet, and with it any preview file, before the choices are kept or
        // restored.
        Q2DeviceOutputSettingsSheet sheet(document, window, exportButton, tivo);
        sheet.IQ2DeviceOutputSettingsSheet();
        sCurrent = &sheet;
        // Declared after the sheet and so run before its destructor: sCurrent never points to a
        // destroyed sheet, even when DoModalDialog throws.
        ScopeExit forget([] { sCurrent = nullptr; });
        result = sheet.DoModalDialog(cmdOK);
    }
    const bool confirmed = result == cmdOK;
    if (confirmed) {
        if (Q2Exporter* exporter = UQ2Exporter::GetSelectedExporter(tivo))
            exporter->SaveToPrefs();
    } else {
        UQ2Exporter::RestoreState(state, tivo);
    }
    // Needed after both outcomes, because the summary may have been worked out from choices that
    // were since confirmed or taken back.
    UQ2Exporter::ForceSummaryUpdate(document, tivo);
    return confirmed;
}

void Q2DeviceOutputSettingsSheet::Install()
{
    UQ2Exporter::SetSettingsSheetRunner(&RunQ2DeviceOutputSettingsSheet);
}

Q2DeviceOutputSettingsSheet::Q2DeviceOutputSettingsSheet(IQ2ExportDocument& document, QWidget* window,
                                                         bool exportButton, bool tivo)
    : CNibDialogDirector(gApplication), fDocument(document), fParentWindow(window),
      fExportButton(exportButton), fTivo(tivo)
{
}

// A preview file lives no longer than the sheet that made it.
Q2DeviceOutputSettingsSheet::~Q2DeviceOutputSettingsSheet()
{
    DeletePreviewFile();
}

// Finds a control by its four-character code with id 0. The answer is null as long as the nib
// dialog does not exist.
QWidget* Q2DeviceOutputSettingsSheet::View(uint32_t code) const
{
    CNibDialog* dialog = GetNibDialog();
    return dialog ? dialog->FindHIView(THIViewID{code, 0}, true).Get() : nullptr;
}

// Null also when the view exists but is not a combo box, as qobject_cast checks the type.
QComboBox* Q2DeviceOutputSettingsSheet::Popup(uint32_t code) const
{
    return qobject_cast<QComboBox*>(View(code));
}

// Looked up afresh at each call, because the device popup can change the selection while the sheet
// is up. It can be null, so callers test it.
Q2Exporter* Q2DeviceOutputSettingsSheet::Exporter() const
{
    return UQ2Exporter::GetSelectedExporter(fTivo);
}

// Lets SelectedSaveToChanged tell a user's choice from the calls made while the sheet is still
// being set up.
bool Q2DeviceOutputSettingsSheet::IsVisible() const
{
    CNibDialog* dialog = GetNibDialog();
    return dialog && dialog->GetMacWindow() && dialog->GetMacWindow()->isVisible();
}

void Q2DeviceOutputSettingsSheet::IQ2DeviceOutputSettingsSheet()
{
    // The nib must be loaded first: View and Popup find nothing without its dialog.
    INibDialogDirector(TCFString("Quilvar"), TCFString("DeviceOutputSettings"), gApplication);
    if (!fParentWindow)
        fParentWindow = fDocument.GetExportWindow();
    if (auto* ok = qobject_cast<QAbstractButton*>(View(kOK)))
        ok->setText(TCFString(q2::kNamesList, fExportButton ? kExportIndex : kOKIndex).Ref());
    Q2ExporterMenus::BuildDeviceMenu(Popup(kDeviceMenu), fTivo);
    // The selected index is 1-based: index 3 is row 2. Index 1 needs no call, since a combo box
    // filled from empty already stands on row 0.
    if (UQ2Exporter::GetSelectedIndex(fTivo) > 1)
        Popup(kDeviceMenu)->setCurrentIndex(UQ2Exporter::GetSelectedIndex(fTivo) - 1);
    // The popups tell of a choice the way buttons do.
    for (const uint32_t code : {kDeviceMenu, kSettingsMenu, kSaveToMenu}) {
        QComboBox* popup = Popup(code);
        // The activated signal comes only from the user, not from setCurrentIndex, so the handlers
        // can set the popups without calling themselves again.
        QObject::connect(popup, &QComboBox::activated, popup, [this, code] {
            try {
                ProcessHICommand(code);
            } catch (...) {
                // An exception must not travel through Qt's signal code, so it is reported here.
                ReportHandlerException(std::current_exception());
            }
        });
    }
    // Fills the settings menu, save-to menu, summary and OK state from the selected device, as if
    // the user had just picked it.
    SelectedDeviceChanged();
    View(kPreview)->setEnabled(fDocument.GetPreviewAsset() != nullptr);
}

// The popups connected during set-up and the buttons share this one switch. Commands it doesn't
// know go on to the base class.
int32_t Q2DeviceOutputSettingsSheet::ProcessHICommand(uint32_t command)
{
    switch (command) {
    case kDeviceMenu: SelectedDeviceChanged(); return 0;
    case kPreview: DoExportPreview(); return 0;
    case kSaveToChoose: DoSaveToChangeOther(); return 0;
    case kSaveToMenu: SelectedSaveToChanged(); return 0;
    case kSettingsEdit: DoSettingsChangeOther(); return 0;
    // True, because here the user picked the preset: choosing the custom one opens its settings at
    // once. SelectedDeviceChanged passes false, so a change of device does not bring up that
    // dialog.
    case kSettingsMenu: SelectedSettingsChanged(true); return 0;
    default: return CNibDialogDirector::ProcessHICommand(command);
    }
}

void Q2DeviceOutputSettingsSheet::SelectedDeviceChanged()
{
    // Comes first, since Exporter() reads the selection made here. Rows turn into 1-based indexes;
    // an empty menu stands at -1 and passes 0.
    UQ2Exporter::SelectExporterIndex(Popup(kDeviceMenu)->currentIndex() + 1, fTivo);
    QComboBox* settings = Popup(kSettingsMenu);
    int32_t saveTo = 1;
    if (Q2Exporter* exporter = Exporter()) {
        settings->setEnabled(true);
        Q2ExporterMenus::BuildSettingsMenu(*exporter, settings);
        // Read before the save-to popup is set, because SelectedSaveToChanged below writes the
        // popup's row back into the exporter.
        saveTo = SaveToItem(exporter->GetSaveTo());
    } else {
        settings->clear();
        settings->setEnabled(false);
    }
    SetupSaveToMenu();
    Popup(kSaveToMenu)->setCurrentIndex(saveTo - 1);
    SelectedSettingsChanged(false);
    SelectedSaveToChanged();
}

// Without an exporter there is no custom preset to edit, so the edit button goes, but the summary
// is still refreshed.
void Q2DeviceOutputSettingsSheet::SelectedSettingsChanged(bool allowEdit)
{
    if (Q2Exporter* exporter = Exporter())
        Q2ExporterMenus::SettingsMenuChanged(*exporter, Popup(kSettingsMenu), View(kSettingsEdit), allowEdit);
    else
        View(kSettingsEdit)->setVisible(false);
    UpdateSummary();
}

void Q2DeviceOutputSettingsSheet::DoSettingsChangeOther()
{
    if (Q2Exporter* exporter = Exporter()) {
        Q2ExporterMenus::DoEditCustomSettings(*exporter);
        // Runs after a refused dialog too, so the preview file is then dropped and the next
        // preview is exported again.
        UpdateSummary();
    }
}

// Changes of device, preset and custom settings all end here, which is why the old preview is
// removed here and not in each handler. A change of the save-to folder alone does not pass
// through, so the preview survives it.
void Q2DeviceOutputSettingsSheet::UpdateSummary()
{
    int64_t duration = 0;
    int64_t size = 0;
    TCFString text;
    try {
        text = UQ2Exporter::GetSummary(&fDocument, fTivo, duration, size, true);
    } catch (const LException&) {
        // A source that cannot be read now leaves the summary empty; the export says why.
        text = TCFString();
    }
    if (auto* summary = qobject_cast<QLabel*>(View(kSummary)))
        summary->setText(text.Ref());
    // A preview made with other settings is not offered again.
    DeletePreviewFile();
}

void Q2DeviceOutputSettingsSheet::SelectedSaveToChanged()
{
    // Row 3 becomes item 4 and so kSaveToCodes[3], the other folder. An empty popup stands at -1,
    // which the clamp turns into item 1.
    const int32_t item = std::clamp(Popup(kSaveToMenu)->currentIndex() + 1, 1, 4);
    const uint32_t code = kSaveToCodes[item - 1];
    // Refreshes the path text, but also disables OK when no usable other folder is set, even if
    // another item is chosen. The code further down sets OK again for the item really chosen, so
    // this call has to come before it.
    SaveToOtherTargetChanged();
    const bool other = code == kSaveToCodes[3];
    // The flag starts true, so the first pass with any other item hides the row. Later passes
    // touch the layout only when the row's state changes.
    if (other != fOtherRowShown) {
        QWidget* choose = View(kSaveToChoose);
        QWidget* path = View(kOtherText);
        // Hiding goes before the layout is recomputed and showing after it; adjustSize then fits
        // the window to the row's new state.
        if (!other) {
            choose->hide();
            path->hide();
        }
        QWidget* window = GetNibDialog()->GetMacWindow();
        if (window && window->layout())
            window->layout()->activate();
        if (other) {
            choose->show();
            path->show();
        }
        if (window)
            window->adjustSize();
        fOtherRowShown = other;
    }
    Q2Exporter* exporter = Exporter();
    if (exporter)
        exporter->SetSaveTo(code);
    // The first three items need no folder from the user, so OK is allowed unless the test below
    // finds the fourth without a usable one.
    View(kOK)->setEnabled(true);
    if (other && (!exporter || !Q2Exporter::IsUsableFolder(exporter->GetOtherFolder()))) {
        View(kOK)->setEnabled(false);
        // The chooser opens by itself only in reply to the user, not during set-up. If it is
        // cancelled OK stays disabled; a usable folder enables it through
        // SaveToOtherTargetChanged.
        if (IsVisible())
            DoSaveToChangeOther();
    }
}

// Shows the other folder's path, or the "no folder" text, and sets OK to match. No exporter counts
// as an empty folder.
void Q2DeviceOutputSettingsSheet::SaveToOtherTargetChanged()
{
    Q2Exporter* exporter = Exporter();
    const TFSSpec folder = exporter ? exporter->GetOtherFolder() : TFSSpec();
    auto* path = qobject_cast<QLabel*>(View(kOtherText));
    if (Q2Exporter::IsUsableFolder(folder)) {
        path->setText(folder.GetFullPath().Ref());
        View(kOK)->setEnabled(true);
    } else {
        path->setText(TCFString(q2::kNamesList, kNoFolderIndex).Ref());
        View(kOK)->setEnabled(false);
    }
}

void Q2DeviceOutputSettingsSheet::DoSaveToChangeOther()
{
    Q2Exporter* exporter = Exporter();
    if (!exporter)
        return;
    TFSSpec folder = exporter->GetOtherFolder();
    int32_t folderID = 0;
    const TCFString prompt(q2::kNamesList, kChooseFolderIndex);
    // A cancelled chooser leaves the earlier folder and the OK state untouched.
    if (!UNavigation::AskChooseFolder(folder, folderID, 0, &prompt))
        return;
    exporter->SetOtherFolder(folder);
    SaveToOtherTargetChanged();
}

void Q2DeviceOutputSettingsSheet::SetupSaveToMenu()
{
    QComboBox* popup = Popup(kSaveToMenu);
    // The four icons go to fixed rows, so a menu with fewer items is left as it is.
    if (!popup || popup->count() < 4)
        return;
    const QFileIconProvider icons;
    const QIcon folderIcon = icons.icon(QFileIconProvider::Folder);
    popup->setItemIcon(0, QIcon::fromTheme(QStringLiteral("multimedia-player"),
                                           QIcon::fromTheme(QStringLiteral("folder-music"), folderIcon)));
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    // An existing videos folder shows its own icon; otherwise the theme's is used, with the plain
    // folder as the last resort.
    popup->setItemIcon(1, QFileInfo(videos).isDir()
                              ? icons.icon(QFileInfo(videos))
                              : QIcon::fromTheme(QStringLiteral("folder-videos"), folderIcon));
    popup->setItemIcon(
        2, QIcon::fromTheme(QStringLiteral("user-desktop"), icons.icon(QFileIconProvider::Desktop)));
    popup->setItemIcon(3, folderIcon);
}

// Exports a short piece of the document's asset with the current settings and lets the launcher
// show it. The launcher calls back into this sheet, which then remembers the file for the next
// press of the button.
void Q2DeviceOutputSettingsSheet::DoExportPreview()
{
    // A file still held here was made with the present settings, since UpdateSummary drops it
    // otherwise, so it is shown again without a new export.
    if (fHasPreviewFile) {
        CMediaPreviewExportLauncher again(this, false);
        again.DoLaunch(fPreviewFile, TCFString());
        return;
    }
    VeskoMediaAsset* asset = fDocument.GetPreviewAsset();
    Q2Exporter* exporter = Exporter();
    if (!asset || !exporter)
        return;
    CMediaPreviewExportLauncherWithAssetList launcher(this, exporter);
    auto progress = std::make_unique<QProgressDialog>(GetNibDialog()->GetMacWindow());
    progress->setWindowTitle(TCFString(kPreviewTitleList, kPreviewTitleIndex).Ref());
    progress->setLabelText(TCFString(kPreviewTitleList, kPreviewTitleIndex).Ref());
    progress->setWindowModality(Qt::WindowModal);
    // Without this Qt would hold the window back for its default delay.
    progress->setMinimumDuration(0);
    // Reaching the maximum must neither reset nor close the window;
    // MediaPreviewExportLauncherLaunched hides it when the preview is up.
    progress->setAutoReset(false);
    progress->setAutoClose(false);
    progress->show();
    // Takes its reference before the pointer moves into the launcher. The dialog itself does not
    // move, and the launcher, declared earlier, is destroyed after the indicator.
    PreviewProgress indicator(*progress);
    launcher.SetProgress(std::move(progress));

    // The piece is the program's own: it goes where converted items are kept, never among the user's
    // files.
    const std::string converted = UMediaConvertedItems::GetFolder();
    QDir().mkpath(QString::fromStdString(converted));
    TFSSpec folder = TFSSpec::FromPOSIXPath(converted);
    // The preferences' folder is a second attempt; if that is not usable either, the preview ends
    // without a file.
    if (!Q2Exporter::IsUsableFolder(folder) && gPrefs)
        gPrefs->GetConvertedItemsFolder(folder, 0);
    if (!Q2Exporter::IsUsableFolder(folder))
        return;
    // Works on a copy, so the document's own asset keeps its end time. A start of 900000 ticks, 10
    // seconds in, gives an end of 2250000, at 25 seconds.
    std::unique_ptr<VeskoMediaAsset> piece = asset->Duplicate();
    piece->SetEndTime90000(piece->GetStartTime90000() + kPreviewTicks);
    piece->SetIsPreviewAsset(true);
    // release() gives the piece up to the list; position 1 is the first.
    launcher.GetList().InsertAsset(piece.release(), 1);
    try {
        // Both objects live only inside the try block, so they are gone before the handler below
        // reports a failure.
        StQ2ExporterSetShowGrowlNotifications quiet(exporter, false);
        StQ2ExporterSetExportLauncher shown(exporter, &launcher);
        exporter->ExportMediaAssetList(launcher.GetList(), &indicator, &folder);
    } catch (const LException& error) {
        // The preview ends; the sheet stays, and a failure other than a stop is told.
        if (error.GetErrorCode() != kErrUserCanceled && error.GetErrorCode() != kErrQuietCancel)
            ReportHandlerException(std::current_exception());
    }
}

void Q2DeviceOutputSettingsSheet::DeletePreviewFile()
{
    if (!fHasPreviewFile)
        return;
    // Cleared before the removal, so a second call does nothing even when the file could not be
    // removed.
    fHasPreviewFile = false;
    QFile::remove(QString::fromStdString(fPreviewFile.GetPOSIXPath()));
}

void Q2DeviceOutputSettingsSheet::MediaPreviewExportLauncherLaunched(CMediaPreviewExportLauncher* launcher)
{
    // A replay uses the plain launcher, which has no progress window, so the cast gives null and
    // nothing is hidden.
    if (auto* withList = dynamic_cast<CMediaPreviewExportLauncherWithAssetList*>(launcher))
        if (QProgressDialog* progress = withList->GetProgress())
            progress->hide();
}

void Q2DeviceOutputSettingsSheet::MediaPreviewExportLauncherFinished(CMediaPreviewExportLauncher*,
                                                                     const TFSSpec& file)
{
    // A replay can finish with the very file already held, which must not be deleted; only a
    // different earlier file goes.
    if (fHasPreviewFile && !(fPreviewFile == file))
        DeletePreviewFile();
    fPreviewFile = file;
    fHasPreviewFile = true;
}

// Both rectangles are in screen coordinates, from the preview button to the whole window. Without
// a window or button they stay as the caller set them.
void Q2DeviceOutputSettingsSheet::GetMediaPreviewExportLauncherStartEndRects(QRect& start, QRect& end)
{
    QWidget* window = GetNibDialog() ? GetNibDialog()->GetMacWindow() : nullptr;
    QWidget* button = View(kPreview);
    if (!window || !button)
        return;
    end = window->frameGeometry();
    start = QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
}
