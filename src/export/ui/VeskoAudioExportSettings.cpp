/*
 * Asks where and in which format a track is to be exported and returns a CTrackExporter with its
 * target set. NavSelectExport runs the file or folder chooser with a TrackExportCustomHandler,
 * whose custom area holds the format menu, options button and description. Each format change
 * makes a new exporter in the handler, and NavSelectExport takes the last one once the chooser
 * closes. Menu and code share kAudioExportFormats, where a row's position is also its row in the
 * menu.
 */
#include "export/ui/VeskoAudioExportSettings.h"

#include "core/LException.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/types/USafeFileName.h"
#include "disc/CTrack.h"
#include "export/tracks/UTrackExportDialogs.h"
#include "export/ui/COggVorbisSettingsDialog.h"
#include "platform/Errors.h"
#include "views/hiview/CHIView.h"
#include "views/nib/UIBCarbonRuntime.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>

#include <filesystem>

namespace VeskoAudioExportSettings {

namespace {

using namespace trackformats;
using platform::FourCharCode;

constexpr int16_t kPromptStrings = 8118;
// The panel's prompts sit after the write flow's texts of that list.
constexpr int16_t kStrSavePrompt = 24;
constexpr int16_t kStrFolderPrompt = 25;
constexpr uint32_t kNavOptions = 0x10A5;
// Thrown by NavSelectExport when the user leaves the chooser without confirming.
constexpr int32_t kSilentCancel = 1;

// Written in lower case with the dot, because GetDefaultBaseName compares them with a lowercased
// suffix.
constexpr std::array<const char*, 22> kMediaSuffixes = {
    ".ra",  ".ram", ".rm",  ".au",  ".aif", ".aiff", ".aifc", ".qcp", ".wav", ".avi",  ".asf",
    ".mov", ".mp3", ".vob", ".evo", ".ogg", ".mpg",  ".mpeg", ".mp4", ".m4a", ".flac", ".ogg"};

// The test for 0 is needed because the separator's row has code 0, so RowOfFormat(0) finds row 4
// and not -1.
bool IsOffered(TrackExportFormat format)
{
    return format != 0 && RowOfFormat(format) >= 0;
}

// Gives the track exporters their settings dialogs as function pointers; it must run before the
// options button can be used.
void ProvideDialogs()
{
    UTrackExportDialogs::SetProvider({&COggVorbisSettingsDialog::RunDialog, &CFLACSettingsDialog::RunDialog});
}

}  // namespace

// The order is the menu's order. Each row holds the name's item in the string list, the format
// code, a four-character type, the extension and whether the options button is enabled. The row of
// zeros is the separator and takes up a menu row of its own, which keeps both numberings equal.
const std::array<FormatRow, 11> kAudioExportFormats = {{
    {47, kAIFFPreset, uint32_t(FourCharCode("AIFF")), ".aif", false},
    {48, kWAVEPreset, uint32_t(FourCharCode("WAVE")), ".wav", false},
    {49, kAACPreset, uint32_t(FourCharCode("M4A ")), ".m4a", false},
    {51, kAACPortable, uint32_t(FourCharCode("M4A ")), ".mp4", false},
    {0, 0, 0, "", false},
    {34, kAIFF, uint32_t(FourCharCode("AIFF")), ".aif", true},
    {35, kWAVE, uint32_t(FourCharCode("WAVE")), ".wav", true},
    {36, kAAC, uint32_t(FourCharCode("M4A ")), ".m4a", true},
    {38, kAppleLossless, uint32_t(FourCharCode("M4A ")), ".m4a", true},
    {37, kFLAC, uint32_t(FourCharCode("fLaC")), ".flac", true},
    {3, kOggVorbis, uint32_t(FourCharCode("OggS")), ".ogg", true},
}};

// Gives the 0-based row of the first match, or -1. Callers either test for -1 or pass a code known
// to be in the table.
int32_t RowOfFormat(TrackExportFormat format)
{
    for (size_t row = 0; row < kAudioExportFormats.size(); ++row)
        if (kAudioExportFormats[row].code == format)
            return int32_t(row);
    return -1;
}

// An unknown format takes the extension of row 0, ".aif".
TCFString GetExtensionForFormat(TrackExportFormat format)
{
    const int32_t row = RowOfFormat(format);
    return TCFString(kAudioExportFormats[size_t(row >= 0 ? row : 0)].extension);
}

// Removes a media suffix from the track's name so that the format's extension does not come after
// it: a name ending in ".MP3" loses it, since case is ignored. At most one suffix goes, and one
// that is not in the list stays. A null track starts from an empty name.
TCFString GetDefaultBaseName(CTrack* track)
{
    TCFString name = CTrack::TrackNameToFileName(track != nullptr ? track->GetTrackName() : TCFString());
    const TCFString suffix = name.Suffix().Lowercase();
    for (const char* media : kMediaSuffixes)
        if (suffix == TCFString(media)) {
            name = name.RemoveSuffix();
            break;
        }
    return USafeFileName::Make(name);
}

std::unique_ptr<CTrackExporter> NavSelectExport(CDisc* disc, CTrack* track, bool chooseFolder)
{
    ProvideDialogs();
    // A stored format that is no longer in the table, or no preferences at all, leads to kAIFF.
    TrackExportFormat format = gPrefs != nullptr ? gPrefs->GetTrackExportFormat() : 0;
    if (!IsOffered(format))
        format = kAIFF;
    const TCFString baseName = GetDefaultBaseName(track);
    const TCFString proposed = baseName + GetExtensionForFormat(format);
    const TCFString prompt = TCFString::Res(kPromptStrings, chooseFolder ? kStrFolderPrompt : kStrSavePrompt);
    const bool launch = gPrefs != nullptr && gPrefs->GetOpenFileWhenDoneExporting();
    TrackExportCustomHandler handler(disc, track, format, launch);
    TFSSpec chosen;
    bool confirmed = false;
    if (chooseFolder) {
        int32_t folderID = 0;
        confirmed =
            UNavigation::NavCustomAskChooseFolder(chosen, folderID, handler, &prompt, nullptr, kNavOptions);
    } else {
        bool replacing = false;
        confirmed =
            UNavigation::NavCustomAskSaveFile(prompt, proposed, 0, chosen, handler, &replacing, kNavOptions);
    }
    // Written before the test for cancelling, so the format picked in the menu is remembered even
    // when the user then cancels.
    if (gPrefs != nullptr) {
        gPrefs->SetTrackExportFormat(handler.GetFormat());
        gPrefs->SetOpenFileWhenDoneExporting(handler.GetLaunch());
    }
    std::unique_ptr<CTrackExporter> exporter = handler.TakeExporter();
    // Cancelling leaves by exception, so a caller that gets a return value has a confirmed
    // exporter.
    if (!confirmed)
        LException::Throw(kSilentCancel);
    // The handler holds an exporter only after DoFormatChanged has run, which MakeCustomArea sees
    // to.
    if (!exporter)
        LException::Throw(kErrParam);
    if (chooseFolder) {
        // Any name in the folder: the unique name replaces it.
        exporter->SetTarget(USafeFileName::ItemInFolder(chosen, baseName));
        exporter->MakeUniqueTargetFSSpec(baseName);
    } else {
        exporter->SetTarget(chosen);
    }
    return exporter;
}

}  // namespace VeskoAudioExportSettings

// ---- The custom area ------------------------------------------------------------------------------------

namespace {

constexpr int16_t kExportStrings = 8127;
// The ids of the nib's controls; MakeCustomArea needs all five.
const THIViewID kFormatMenu{uint32_t(platform::FourCharCode("Form")), 0};
const THIViewID kOptionsButton{uint32_t(platform::FourCharCode("Opti")), 0};
const THIViewID kDescriptionText{uint32_t(platform::FourCharCode("EDsc")), 0};
const THIViewID kLaunchBox{uint32_t(platform::FourCharCode("Laun")), 0};
const THIViewID kWarningText{uint32_t(platform::FourCharCode("Wrng")), 0};

// Null when the view is missing or is of another widget type.
template <class Widget>
Widget* Find(QWidget* area, const THIViewID& id)
{
    return qobject_cast<Widget*>(CHIView(area).FindSubview(id, true).Get());
}

}  // namespace

TrackExportCustomHandler::TrackExportCustomHandler(CDisc* disc, CTrack* track, TrackExportFormat format,
                                                   bool launch)
    : fDisc(disc), fTrack(track), fFormat(format), fLaunch(launch)
{
}

TrackExportCustomHandler::~TrackExportCustomHandler() = default;

// Builds the area from the nib, places it in the chooser and makes the first exporter. The
// connected lambdas hold this handler's pointer, so it must stay alive as long as the widgets can
// send signals.
QWidget* TrackExportCustomHandler::MakeCustomArea(QWidget* parent)
{
    using namespace VeskoAudioExportSettings;
    // Held by the unique_ptr until the end, so a missing control or a failed first exporter
    // destroys the area instead of leaving it in the chooser.
    std::unique_ptr<QWidget> area =
        UIBCarbonRuntime::CreateWindowFromNib(TCFString(kNibFile), TCFString(kCustomView));
    area->setParent(parent);
    // Makes the nib's window a plain child widget, shown inside the chooser.
    area->setWindowFlags(Qt::Widget);
    fArea = area.get();
    fChooser = parent;
    fMenu = Find<QComboBox>(fArea, kFormatMenu);
    fOptions = Find<QPushButton>(fArea, kOptionsButton);
    fDescription = Find<QLabel>(fArea, kDescriptionText);
    fLaunchBox = Find<QCheckBox>(fArea, kLaunchBox);
    fWarning = Find<QLabel>(fArea, kWarningText);
    if (!fMenu || !fOptions || !fDescription || !fLaunchBox || !fWarning)
        LException::Throw(kErrNilPointer);
    BuildFormatsMenu();
    const int32_t row = RowOfFormat(fFormat);
    fMenu->setCurrentIndex(row >= 0 ? row : 0);
    fWarning->hide();
    // No application here hands the files on yet: the box shows only where one would.
    fLaunchBox->hide();
    // Sent only for the user's choice, so the setCurrentIndex calls in SelectMenuItem and
    // DoFormatChanged do not come back here.
    QObject::connect(fMenu, &QComboBox::activated, fMenu, [this](int index) { SelectMenuItem(index + 1); });
    QObject::connect(fOptions, &QPushButton::clicked, fOptions, [this] {
        try {
            DoOptions();
        } catch (const LException&) {
            // The options stay as they were.
        }
    });
    // Without a toggle fLaunch keeps the constructor's value, and NavSelectExport writes the same
    // preference back.
    QObject::connect(fLaunchBox, &QCheckBox::toggled, fLaunchBox, [this](bool on) { fLaunch = on; });
    // No signal has come yet, so this call makes the exporter and fills the description for the
    // starting format.
    DoFormatChanged();
    return area.release();
}

void TrackExportCustomHandler::BuildFormatsMenu()
{
    using namespace VeskoAudioExportSettings;
    fMenu->clear();
    auto* model = qobject_cast<QStandardItemModel*>(fMenu->model());
    for (size_t row = 0; row < kAudioExportFormats.size(); ++row) {
        const FormatRow& format = kAudioExportFormats[row];
        if (format.nameItem < 1) {
            // The separator is a real row of the model, so the formats after it keep their table
            // positions: row 5 of the table is row 5 of the menu.
            fMenu->insertSeparator(int(row));
            continue;
        }
        fMenu->addItem(TCFString::Res(kExportStrings, format.nameItem).Ref());
        // A format this build cannot write is shown, but not offered.
        bool available = true;
        // Makes a trial exporter with an empty target just to ask whether it can run; a throw
        // counts as not available.
        try {
            available = CTrackExporter::CreateExporter(format.code, TFSSpec())->CheckAvailability();
        } catch (const LException&) {
            available = false;
        }
        if (!available && model != nullptr)
            if (QStandardItem* item = model->item(int(row)))
                item->setEnabled(false);
    }
}

// Takes a 1-based item: item 1 is row 0. For a user's choice the row is already current and only
// the format change is left to do.
void TrackExportCustomHandler::SelectMenuItem(int32_t item)
{
    if (fMenu)
        fMenu->setCurrentIndex(item - 1);
    DoFormatChanged();
}

// Makes the exporter first and changes the other state only once it exists, so a failure keeps the
// earlier format, save name and exporter together.
void TrackExportCustomHandler::DoFormatChanged()
{
    using namespace VeskoAudioExportSettings;
    const int32_t row = fMenu ? fMenu->currentIndex() : RowOfFormat(fFormat);
    const bool inTable =
        row >= 0 && row < int32_t(kAudioExportFormats.size()) && kAudioExportFormats[size_t(row)].code != 0;
    std::unique_ptr<CTrackExporter> made;
    if (inTable) {
        try {
            made = CTrackExporter::CreateExporter(kAudioExportFormats[size_t(row)].code, TFSSpec());
        } catch (const LException&) {
            made.reset();
        }
    }
    if (!made) {
        // The separator or a format that cannot be made: the menu goes back to the current one.
        const int32_t current = RowOfFormat(fFormat);
        if (fMenu)
            fMenu->setCurrentIndex(current >= 0 ? current : 0);
        // An exporter from an earlier choice stays in use. Only the first run has none, and then
        // plain AIFF is made; a failure of that goes to the caller.
        if (fExporter)
            return;
        made = CTrackExporter::CreateExporter(kAIFF, TFSSpec());
    }
    // Looks the row up from the exporter, not the menu, since the fallback may have made another
    // format than the row shows. The exporter's format must therefore be in the table.
    const FormatRow& chosen = kAudioExportFormats[size_t(RowOfFormat(made->GetFormat()))];
    fFormat = chosen.code;
    UpdateSaveName(TCFString(chosen.extension));
    if (fOptions)
        fOptions->setEnabled(chosen.hasOptions);
    fExporter = std::move(made);
    DoDescriptionsChanged();
}

// Gives the typed name the new extension: with ".wav", "Song.aif" becomes "Song.wav", while
// "Song.WAV" stays because case is ignored. A folder chooser and an empty name are left alone.
void TrackExportCustomHandler::UpdateSaveName(const TCFString& extension)
{
    auto* chooser = qobject_cast<QFileDialog*>(fChooser.data());
    if (chooser == nullptr || chooser->fileMode() == QFileDialog::Directory)
        return;
    // The object name Qt gives the name field of its own file dialog; without such a field nothing
    // is renamed.
    auto* field = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (field == nullptr)
        return;
    const TCFString name(field->text());
    if (name.IsEmpty() || name.Lowercase().HasSuffix(extension.Lowercase()))
        return;
    const TCFString renamed = (name.RemoveSuffix() + extension).HFSName(255);
    // setText would clear the field's undo history and move the cursor, so an unchanged name is
    // not set again.
    if (!(renamed == name))
        field->setText(renamed.Ref());
}

// Edits the settings of the exporter now held; choosing another format replaces that exporter. The
// description is refreshed only when EditSettings answers true.
void TrackExportCustomHandler::DoOptions()
{
    if (fExporter && fExporter->EditSettings(fDisc, fTrack))
        DoDescriptionsChanged();
}

void TrackExportCustomHandler::DoDescriptionsChanged()
{
    if (fDescription)
        fDescription->setText(fExporter ? fExporter->GetDescription().Ref() : QString());
}
