/*
 * Runs the export chooser and turns the user's picks into an exporter that is ready to write.
 * NavSelectExport chooses a starting format from the preferences and opens the chooser.
 * MakeCustomArea then fills the custom area and runs DoFormatChanged once, so that a first
 * exporter exists. A change of format goes through DoFormatChanged to ApplyFormat, which renames
 * the file, replaces the exporter and refreshes the launch box and the description, while
 * DoOptions edits the exporter already there. fFormat, fExporter and fDestInfo belong together and
 * are updated in that order. After the chooser closes, MakeExporterFactory spreads the chosen
 * format and settings over the items to be written.
 */
#include "export/ui/CVeskoExportPanel.h"

#include "core/LException.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/types/Formatting.h"
#include "core/types/TFSSpec.h"
#include "core/types/USafeFileName.h"
#include "core/ui/UMessenger.h"
#include "export/atoms/PSPUtils.h"
#include "export/launch/ExportLauncher.h"
#include "export/movies/CQTExporter.h"
#include "export/movies/UVeskoExportJob.h"
#include "export/movies/VeskoExportSettings.h"
#include "export/ui/CMovieExportOptionsDialog.h"
#include "media/convert/probe/CFileInfo.h"
#include "media/convert/probe/UQTUtilsNames.h"
#include "platform/Errors.h"
#include "platform/windowing/Events.h"
#include "videodisc/VeskoMediaAsset.h"
#include "videodisc/extract/UVeskoAssetExtract.h"
#include "views/nib/UIBCarbonRuntime.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStandardItemModel>

#include <cmath>

namespace {

using platform::FourCharCode;

// The parameter is an array of five characters, so a literal that is not four characters plus its
// terminator does not compile.
constexpr uint32_t Code(const char (&text)[5])
{
    return uint32_t(FourCharCode(text));
}

constexpr uint32_t kDVFormat = Code("dvc!");
constexpr int64_t kMediaTicksPerSecond = 90000;

// The export panel's prompts, in the video disc's list of writing items to files.
constexpr int16_t kPromptOneFile = 2;
constexpr int16_t kPromptFolder = 3;
// Entries of the export panel's list.
constexpr int16_t kNoCodec = 4;
constexpr int16_t kLengthAndSize = 5;
constexpr int16_t kLengthOnly = 6;
constexpr int16_t kVideoLine = 7;
constexpr int16_t kAudioLine = 8;
constexpr int16_t kCannotWrite = exporttexts::kCannotWrite;
// "^0 Hz" in the list of sound descriptions.
constexpr int16_t kSoundStrings = 8123;
constexpr int16_t kSampleRateText = 4;

// The cancel of the panel: quiet, as the user meant it.
constexpr int32_t kPanelCancelled = 1;

bool IsIPodFormat(VeskoExportFormat format)
{
    return format == Code("iPod") || format == Code("iPdM");
}

bool IsWindowsMediaFormat(VeskoExportFormat format)
{
    return format == Code("ASF_") || format == Code("WINM");
}

bool IsPSPFormat(VeskoExportFormat format)
{
    return VeskoExportSettings::IsPSPFormat(format);
}

// The portable player shows only files named M4V and five digits (or MAQ for sound only) with the
// extension .MP4; its video formats take the M4V form.
bool IsPSPName(const TCFString& name)
{
    // The name is adjusted before it is tested, so a name that becomes valid by adjustment counts
    // as valid here. ApplyFormat makes the same adjustment before it puts the name in the field.
    return PSPUtils::IsValidUniqueFileName(PSPUtils::AdjustFileName(name, false), false);
}

// The next such name of the player's one counter that no file in `folder` has; without a folder, in
// the player's own folder when a memory stick is mounted.
TCFString FreshPSPName(const QString& folder)
{
    if (folder.isEmpty())
        return PSPUtils::GetUniqueFileName(false);
    return PSPUtils::GetUniqueFileNameInFolder(TFSSpec::FromPOSIXPath(folder.toStdString()), false);
}

// Qt's slots must not see a failure: it is reported as the event loop reports its own.
template <typename Action>
void Guarded(Action&& action)
{
    try {
        action();
    } catch (...) {
        platform::ReportLoopFailure(std::current_exception());
    }
}

TCFString FrameRateText(int32_t frameRate)
{
    // The rate is fixed point with 16 fraction bits: 1638400 / 65536 is 25 and gives "25 fps",
    // while 1964113 / 65536 is about 29.97 and gives "29.97 fps". The tolerance lets a whole rate
    // drop its decimals despite rounding.
    const double fps = double(frameRate) / 65536.0;
    if (std::fabs(fps - std::round(fps)) > 1e-6)
        return TCFString(QString::asprintf("%.2f fps", fps));
    return TCFString(QString::asprintf("%d fps", int(std::lround(fps))));
}

// One item written by an exporter the panel made, through the movie export job.
class PanelFileExporter : public VeskoAssetFileExporter {
public:
    // The members are initialized in the order of their declaration, so fExporter must stay
    // declared before fFormat, which is read through it. The format is kept apart because the
    // exporter is gone once Export has handed it over.
    PanelFileExporter(std::unique_ptr<CVeskoExporter> exporter, int64_t bytesPerSecond)
        : fExporter(std::move(exporter)), fFormat(fExporter->GetExportFormat()),
          fBytesPerSecond(bytesPerSecond)
    {
        // The job writes a file beside the target; the launcher waits for the finished one.
        fLauncher = fExporter->GetLauncher();
        fExporter->SetLauncher(nullptr);
    }
    uint32_t GetExportFormat() const override { return fFormat; }
    TCFString GetSuffixedName(const TCFString& name) const override
    {
        return CVeskoExportPanel::WithExtension(name, VeskoExportSettings::GetExtensionForFormat(fFormat));
    }
    int64_t GetBytesPerSecond() const override { return fBytesPerSecond; }
    void Export(VeskoMediaAsset& asset, const TFSSpec& target, CProgressIndicator* progress, int64_t base,
                int64_t) override
    {
        // Export gives the exporter away to the job, so one object writes one file; a second call
        // finds the pointer empty and throws.
        if (!fExporter)
            LException::Throw(kErrNilPointer);
        UVeskoExportJob::Run(asset, std::move(fExporter), target, progress, int32_t(base));
    }
    ExportLauncher* GetLauncher() const { return fLauncher; }

private:
    // Empty after Export; the other fields stay readable.
    std::unique_ptr<CVeskoExporter> fExporter;
    VeskoExportFormat fFormat = 0;
    int64_t fBytesPerSecond = 0;
    ExportLauncher* fLauncher = nullptr;
};

}  // namespace

// ---- the pure parts

TCFString CVeskoExportPanel::WithExtension(const TCFString& name, const TCFString& extension)
{
    // The comparison is case-sensitive: with ".mp4", "Film.mp4" stays as it is, but "Film.MP4"
    // goes on to have its suffix replaced. An empty extension leaves the name alone.
    if (extension.Ref().isEmpty() || name.Ref().endsWith(extension.Ref()))
        return name;
    return name.RemoveSuffix() + extension;
}

TCFString CVeskoExportPanel::DefaultNameForAsset(const VeskoMediaAsset& asset, VeskoExportFormat format)
{
    // A title made only of blanks counts as missing. The file's name then loses just its last
    // extension, so "part.one.vob" proposes "part.one".
    TCFString title = asset.GetAssetDescription(1);
    if (title.Ref().trimmed().isEmpty())
        if (const CFileInfo* info = asset.GetFileInfo())
            title = TCFString(
                QFileInfo(QString::fromStdString(info->GetFSSpec().GetPOSIXPath())).completeBaseName());
    const TCFString extension = VeskoExportSettings::GetExtensionForFormat(format);
    // The title stays whole: only the safe form of all of it names the file, with the extension added.
    return USafeFileName::Make(title + extension,
                               TCFString(kVideoDiscFilesList, kExtractDefaultName) + extension);
}

TCFString CVeskoExportPanel::DurationText(int64_t seconds)
{
    // Negative lengths show as "00:00". For 3725 seconds the parts are 1, 62 % 60 = 2 and 5,
    // giving "1:02:05"; 125 seconds gives "02:05".
    if (seconds < 0)
        seconds = 0;
    const int64_t hours = seconds / 3600;
    const int minutes = int((seconds / 60) % 60);
    const int rest = int(seconds % 60);
    if (hours > 0)
        return TCFString(QString::asprintf("%d:%02d:%02d", int(hours), minutes, rest));
    return TCFString(QString::asprintf("%02d:%02d", minutes, rest));
}

int64_t CVeskoExportPanel::AssetDuration(const VeskoMediaAsset& asset)
{
    const int64_t start = asset.GetStartTime90000();
    const int64_t end = asset.GetEndTime90000();
    // A usable end time decides the length. Otherwise the file's own duration counts, less the
    // start: a start of 900000 (10 s) in media of 5400000 (60 s) leaves 4500000, or 50 s. Without
    // file information, or with a start past the end of the media, the result is 0, so it does not
    // go negative.
    if (end > start)
        return end - start;
    const CFileInfo* info = asset.GetFileInfo();
    const int64_t media = info != nullptr ? info->GetDuration() : 0;
    return media > start ? media - start : 0;
}

TCFString CVeskoExportPanel::DescribeExport(const VeskoDestInfo& info, int64_t duration, bool estimate)
{
    TCFString video(kExportPanelStrings, kVideoLine);
    // A codec of 0 means the output has no picture, and the line says so. Size and frame rate are
    // left out when the exporter gave no positive value for them.
    if (info.videoCodec == 0) {
        video += TCFString(kExportPanelStrings, kNoCodec);
    } else {
        video += UQTUtilsNames::GetVideoCodecName(info.videoCodec);
        if (info.width > 0 && info.height > 0)
            video += TCFString(QString::asprintf(", %d x %d", int(info.width), int(info.height)));
        if (info.frameRate > 0)
            video += TCFString(", ") + FrameRateText(info.frameRate);
    }

    TCFString audio(kExportPanelStrings, kAudioLine);
    if (info.audioFormat == 0) {
        audio += TCFString(kExportPanelStrings, kNoCodec);
    } else {
        audio += UQTUtilsNames::GetAudioCodecName(info.audioFormat);
        audio += TCFString(", ") + UQTUtilsNames::GetNumChannelsDescription(int16_t(info.channels));
        audio +=
            TCFString(", ") + TCFString(kSoundStrings, kSampleRateText)
                                  .PlugParams(TCFString(QString::asprintf("%ld", long(info.sampleRate))));
    }

    // The division drops the part of a second that is left over, so the text shows whole seconds
    // played.
    const TCFString length = DurationText(duration / kMediaTicksPerSecond);
    TCFString last;
    // A picture left to the encoder's quality has no known rate: a size from the sound alone would
    // mislead, so the length stands alone.
    if (estimate && (info.videoCodec == 0 || info.videoDataRate > 0)) {
        // Rates are bits a second; a rate the exporter does not know counts as none.
        const int64_t bytesPerSecond =
            (int64_t(std::max(info.videoDataRate, 0)) + int64_t(std::max(info.audioDataRate, 0))) / 8;
        // Multiplying before dividing keeps fractions of a second in the size. At 4000000 + 128000
        // bits a second the rate is 516000 bytes, and 5400000 ticks (60 s) give 30960000 bytes.
        const int64_t size = duration * bytesPerSecond / kMediaTicksPerSecond;
        last = TCFString(kExportPanelStrings, kLengthAndSize)
                   .PlugParams(length, BytesToSmartMBString(Int64(size), false),
                               BytesToSmartMBString(Int64(bytesPerSecond), false));
    } else {
        last = TCFString(kExportPanelStrings, kLengthOnly).PlugParams(length);
    }
    return video + TCFString("\r") + audio + TCFString("\r") + last;
}

// ---- the panel

CVeskoExportPanel::CVeskoExportPanel(VeskoMediaAsset& asset, VeskoExportFormat format,
                                     const TCFString& defaultName, const TCFString& pspDefaultName,
                                     bool openWhenDone, bool devicesOnly)
    : fAsset(asset), fFormat(format), fDefaultName(defaultName), fPSPDefaultName(pspDefaultName),
      fSavedIPodResolution(VeskoExportSettings::GetIPodResolution()), fOpenWhenDone(openWhenDone),
      fDevicesOnly(devicesOnly)
{
    // The sub type is derived from the resolution read in the initializer list, before ApplyFormat
    // can change it: 0 gives 1, anything else gives 2. The destructor needs both values.
    fSavedIPodSubType = fSavedIPodResolution == 0 ? 1 : 2;
    // For a device format the preferences decide which of the two kinds the panel opens with, so
    // fFormat can differ from the format passed in. Callers should ask GetFormat afterwards.
    if (IsIPodFormat(fFormat) && gPrefs != nullptr)
        fFormat = gPrefs->GetIPodExportFormat();
}

CVeskoExportPanel::~CVeskoExportPanel()
{
    // The resolution is set last so that the exact saved value is what remains; the sub type only
    // tells zero from nonzero.
    VeskoExportSettings::SetIPodSubType(fSavedIPodSubType);
    VeskoExportSettings::SetIPodResolution(fSavedIPodResolution);
}

QWidget* CVeskoExportPanel::MakeCustomArea(QWidget* parent)
{
    // The area stays owned here until it has a parent, so a missing control, which throws below,
    // does not leak the window. The controls are found by their four-character codes used as
    // object names.
    std::unique_ptr<QWidget> area =
        UIBCarbonRuntime::CreateWindowFromNib(TCFString("Vesko"), TCFString("CustomExport"));
    fFormatMenu = area->findChild<QComboBox*>(QStringLiteral("Form"));
    fOptionsButton = area->findChild<QPushButton*>(QStringLiteral("Opti"));
    fDescriptionText = area->findChild<QLabel*>(QStringLiteral("EDsc"));
    fLaunchBox = area->findChild<QCheckBox*>(QStringLiteral("Laun"));
    if (!fFormatMenu || !fOptionsButton || !fDescriptionText || !fLaunchBox)
        LException::Throw(kErrNilPointer);
    // The nib's note line is the track panel's; this panel says everything in its description.
    if (auto* note = area->findChild<QLabel*>(QStringLiteral("Wrng")))
        note->hide();
    // From here the parent owns the area. fArea and the control pointers are QPointers, which
    // become null when Qt deletes the widgets; that is why later methods test them.
    area->setParent(parent);
    fArea = area.release();

    // The menu is filled and its row selected before the signals are connected. The area is the
    // context object of each connection, so the connections end with it.
    BuildFormatsMenu();
    SelectRow(CurrentFormatRow());
    QObject::connect(fFormatMenu, &QComboBox::activated, fArea,
                     [this](int) { Guarded([this] { DoFormatChanged(); }); });
    QObject::connect(fOptionsButton, &QPushButton::clicked, fArea,
                     [this] { Guarded([this] { DoOptions(); }); });
    QObject::connect(fLaunchBox, &QCheckBox::clicked, fArea,
                     [this] { Guarded([this] { DoLaunchChanged(); }); });
    // Called directly and not through Guarded: a failure to make the first exporter reaches the
    // caller of MakeCustomArea instead of being reported by the event loop.
    DoFormatChanged();
    return fArea;
}

bool CVeskoExportPanel::AcceptChoice(const std::vector<std::string>&)
{
    // The exporter is missing when ApplyFormat failed after dropping the old one and no other
    // format could take its place.
    return fExporter != nullptr;
}

// Each table entry takes exactly one menu row, separators and headings included, because
// DoFormatChanged uses the row as an index into the table. Entries that cannot be chosen are
// therefore hidden or disabled, not left out.
void CVeskoExportPanel::BuildFormatsMenu()
{
    fBuildingMenu = true;
    fFormatMenu->clear();
    const auto table = VeskoExportSettings::GetFormatTable();
    auto* model = qobject_cast<QStandardItemModel*>(fFormatMenu->model());
    auto* list = qobject_cast<QListView*>(fFormatMenu->view());
    for (size_t i = 0; i < table.size(); ++i) {
        const VeskoExportFormatEntry& entry = table[i];
        const int row = int(i);
        if (entry.textIndex == 0) {
            fFormatMenu->insertSeparator(row);
            continue;
        }
        fFormatMenu->addItem(TCFString(kExportPanelStrings, int16_t(entry.textIndex)).Ref(), row);
        if (entry.format == 0 && model != nullptr) {
            // A section heading: shown, never chosen.
            QStandardItem* item = model->item(row);
            item->setFlags(item->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
            QFont font = item->font();
            font.setBold(true);
            item->setFont(font);
        }
        // Only the Windows Media rows vanish when unavailable. Other unavailable formats stay in
        // the menu, and choosing one shows the reason in DoFormatChanged.
        if (IsWindowsMediaFormat(entry.format) && list != nullptr &&
            !VeskoExportSettings::IsFormatAvailable(entry.format))
            list->setRowHidden(row, true);
        // Headings have format 0 and were already disabled above, so this concerns only real
        // formats that are not for a device.
        if (fDevicesOnly && entry.format != 0 && !entry.device && model != nullptr) {
            QStandardItem* item = model->item(row);
            item->setFlags(item->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
        }
    }
    fBuildingMenu = false;
}

int32_t CVeskoExportPanel::CurrentFormatRow() const
{
    const int32_t row = VeskoExportSettings::FindFormatEntry(fFormat);
    // Falling back to row 0 lets the callers use the result directly as a table index.
    return row < 0 ? 0 : row;
}

// Changes the shown row without running DoFormatChanged again: QComboBox emits activated for a
// user's pick, not for setCurrentIndex.
void CVeskoExportPanel::SelectRow(int32_t row)
{
    if (fFormatMenu && fFormatMenu->currentIndex() != row)
        fFormatMenu->setCurrentIndex(row);
}

void CVeskoExportPanel::DoFormatChanged()
{
    const auto table = VeskoExportSettings::GetFormatTable();
    const int row = fFormatMenu ? fFormatMenu->currentIndex() : CurrentFormatRow();
    // A row without a format, such as a heading, is no choice, so the menu returns to the current
    // format and the exporter stays.
    if (row < 0 || size_t(row) >= table.size() || table[size_t(row)].format == 0) {
        SelectRow(CurrentFormatRow());
        return;
    }
    const VeskoExportFormatEntry& entry = table[size_t(row)];
    TCFString reason;
    bool available = VeskoExportSettings::IsFormatAvailable(entry.format, &reason);
    // A format needs both: the settings must call it available and an exporter must be registered
    // for it. The second test supplies its own reason, as the settings gave none.
    if (available && !CVeskoExporter::HasMaker(entry.format)) {
        available = false;
        reason = TCFString(kExportPanelStrings, kCannotWrite);
    }
    if (!available) {
        // When the refused format is the current one, as can happen on the first call, there is
        // nothing valid to return to, so DV takes its place. In the other cases the menu goes back
        // to the format still in force.
        if (entry.format == fFormat)
            fFormat = kDVFormat;
        SelectRow(CurrentFormatRow());
        UMessenger::PostErrorText(reason.Ref().isEmpty() ? TCFString(kExportPanelStrings, kCannotWrite)
                                                         : reason);
        // An exporter made earlier survives a refused choice with its options. Only when there is
        // none yet is one made now, since AcceptChoice would otherwise keep the chooser open.
        if (!fExporter)
            ApplyFormat(fFormat, table[size_t(CurrentFormatRow())].iPodSubType, IsPSPFormat(fFormat));
        return;
    }
    // Taken before ApplyFormat, which changes fFormat and may change the device resolution; a row
    // looked up afterwards could be the wrong one of several device lines.
    const int32_t previousRow = CurrentFormatRow();
    const VeskoExportFormat previous = fFormat;
    try {
        ApplyFormat(entry.format, entry.iPodSubType, IsPSPFormat(previous));
    } catch (...) {
        // The format that could not be made leaves the one before it in place.
        if (previous != entry.format) {
            // fFormat goes back before the exporter is made again. The failed format is passed as
            // the previous one, because the name field may already hold a name of its kind. When
            // the same format was applied again there is no other to return to, and the failure
            // just goes on.
            fFormat = previous;
            SelectRow(previousRow);
            ApplyFormat(previous, table[size_t(previousRow)].iPodSubType, IsPSPFormat(entry.format));
        }
        throw;
    }
}

// previousWasPSP tells which kind of name the field holds now, and so which of the two proposals
// takes the typed text. The caller must pass it, as fFormat alone does not tell after a failed
// attempt.
void CVeskoExportPanel::ApplyFormat(VeskoExportFormat format, int32_t iPodSubType, bool previousWasPSP)
{
    // The name typed so far stays the proposal of its kind.
    if (QFileDialog* chooser = Chooser();
        chooser != nullptr && chooser->acceptMode() == QFileDialog::AcceptSave) {
        // Only a save chooser has a name to keep; with a folder chooser both proposals stay as
        // they were. An empty field does not overwrite a proposal.
        const TCFString typed = TypedName();
        if (!typed.Ref().isEmpty())
            (previousWasPSP ? fPSPDefaultName : fDefaultName) = typed;
    }

    fFormat = format;
    // The sub type is set before the row is looked up and the exporter made, since both follow the
    // current device resolution.
    if (IsIPodFormat(format))
        VeskoExportSettings::SetIPodSubType(iPodSubType);

    const TCFString extension = VeskoExportSettings::GetExtensionForFormat(format);
    TCFString name = IsPSPFormat(format) ? fPSPDefaultName : fDefaultName;
    // The proposal gets the new format's extension: "Film.mpg" becomes "Film.mp4" when the
    // extension is ".mp4". For the portable player the name is then adjusted, and replaced by a
    // fresh one if it still does not fit.
    name = USafeFileName::Make(WithExtension(name, extension));
    if (IsPSPFormat(format))
        name = PSPUtils::AdjustFileName(name, false);
    if (IsPSPFormat(format) && !IsPSPName(name)) {
        QFileDialog* chooser = Chooser();
        name = FreshPSPName(chooser != nullptr ? chooser->directory().absolutePath() : QString());
    }
    if (Chooser() != nullptr && Chooser()->acceptMode() == QFileDialog::AcceptSave && !(name == TypedName()))
        SetTypedName(name);

    const int32_t row = VeskoExportSettings::FindFormatEntry(format);
    const auto table = VeskoExportSettings::GetFormatTable();
    if (fOptionsButton)
        fOptionsButton->setEnabled(row >= 0 && table[size_t(row)].hasOptions);

    // The old exporter goes before the new one is made, and its options go with it. If making the
    // new one throws, fExporter stays empty and fDestInfo is blank, so no exporter of the former
    // format can be taken for the new one.
    fExporter.reset();
    fDestInfo = VeskoDestInfo();
    fOptionsUsed = false;
    fExporter = CVeskoExporter::CreateExporter(&fAsset, format, nullptr);
    if (!fExporter)
        LException::Throw(kErrNilPointer);
    fExporter->GetDestInfo(fDestInfo);

    // This follows the creation because UpdateLaunchBox also hands the launcher to the new
    // exporter.
    UpdateLaunchBox();
    DoDescriptionsChanged();
}

void CVeskoExportPanel::UpdateLaunchBox()
{
    ExportLauncher* launcher = ExportLauncher::GetLauncherForFormat(fFormat);
    const bool canLaunch = launcher != nullptr && launcher->CanLaunch();
    if (fLaunchBox) {
        // The box is hidden when the format has no launcher. When there is one that cannot launch
        // now, the box is shown disabled with the reason as its tool tip.
        fLaunchBox->setVisible(launcher != nullptr);
        if (launcher != nullptr)
            fLaunchBox->setText(launcher->GetLaunchCheckBoxTitle().Ref());
        fLaunchBox->setEnabled(canLaunch);
        fLaunchBox->setToolTip(launcher != nullptr ? launcher->GetDisabledReason().Ref() : QString());
        // fOpenWhenDone keeps the user's wish even while the box must show unchecked, so the check
        // returns with a format that can launch. setChecked does not emit clicked, hence
        // DoLaunchChanged does not overwrite the wish.
        fLaunchBox->setChecked(fOpenWhenDone && canLaunch);
    }
    if (fExporter)
        fExporter->SetLauncher(fOpenWhenDone && canLaunch ? launcher : nullptr);
}

void CVeskoExportPanel::DoLaunchChanged()
{
    if (fLaunchBox)
        fOpenWhenDone = fLaunchBox->isChecked();
    ExportLauncher* launcher = ExportLauncher::GetLauncherForFormat(fFormat);
    if (fExporter)
        fExporter->SetLauncher(fOpenWhenDone && launcher != nullptr && launcher->CanLaunch() ? launcher
                                                                                             : nullptr);
}

void CVeskoExportPanel::DoOptions()
{
    if (!fExporter)
        return;
    int32_t error = 0;
    // The movie dialog below is tried only when EditSettings reports neither a change nor an
    // error.
    bool changed = fExporter->EditSettings(&error);
    // The movie formats' options are this panel's own dialog.
    if (!changed && error == 0)
        if (auto* movie = dynamic_cast<CQTExporter*>(fExporter.get()))
            changed = CMovieExportOptionsDialog::RunDialog(*movie);
    if (!changed)
        return;
    fOptionsUsed = true;
    // The DV options can switch between the plain and the wide kind.
    if (fExporter->GetExportFormat() != fFormat) {
        fFormat = fExporter->GetExportFormat();
        SelectRow(CurrentFormatRow());
        UpdateLaunchBox();
    }
    // Starting from an empty description keeps values of the former settings from surviving in
    // fields the exporter does not fill.
    fDestInfo = VeskoDestInfo();
    fExporter->GetDestInfo(fDestInfo);
    DoDescriptionsChanged();
}

int64_t CVeskoExportPanel::EstimateDestinationSize(int32_t& bytesPerSecond) const
{
    // The sum is made in 64 bits because two large rates together can pass the 32-bit limit.
    // Unlike DescribeExport, this gives a size even when the picture's rate is unknown; then only
    // the sound counts.
    const int64_t rate =
        (int64_t(std::max(fDestInfo.videoDataRate, 0)) + int64_t(std::max(fDestInfo.audioDataRate, 0))) / 8;
    bytesPerSecond = int32_t(std::min<int64_t>(rate, INT32_MAX));
    return AssetDuration(fAsset) * rate / kMediaTicksPerSecond;
}

TCFString CVeskoExportPanel::GetExportDescription() const
{
    return DescribeExport(fDestInfo, AssetDuration(fAsset), true);
}

void CVeskoExportPanel::DoDescriptionsChanged()
{
    if (!fDescriptionText)
        return;
    // The description's lines are parted by carriage returns; the label breaks lines at "\n".
    QString text = GetExportDescription().Ref();
    text.replace(u'\r', u'\n');
    fDescriptionText->setText(text);
}

QFileDialog* CVeskoExportPanel::Chooser() const
{
    // The area may lie several widgets deep in the chooser, so the search climbs the parents.
    // Before the area is in place the answer is null, and callers treat that as having no name
    // field.
    for (QWidget* widget = fArea ? fArea->parentWidget() : nullptr; widget != nullptr;
         widget = widget->parentWidget())
        if (auto* chooser = qobject_cast<QFileDialog*>(widget))
            return chooser;
    return nullptr;
}

TCFString CVeskoExportPanel::TypedName() const
{
    QFileDialog* chooser = Chooser();
    if (chooser == nullptr)
        return TCFString();
    // An absent field reads as an empty name, which ApplyFormat takes as nothing typed.
    if (auto* field = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        return TCFString(field->text());
    return TCFString();
}

void CVeskoExportPanel::SetTypedName(const TCFString& name)
{
    QFileDialog* chooser = Chooser();
    if (chooser == nullptr)
        return;
    // The chooser leaves a field that has the keyboard as it is when a file is selected, and the
    // field has it while the user picks a format: the name is put there itself.
    if (auto* field = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        field->setText(name.Ref());
    else
        chooser->selectFile(name.Ref());
}

UVeskoAssetExtract::ExporterFactory
CVeskoExportPanel::MakeExporterFactory(std::unique_ptr<CVeskoExporter> chosen,
                                       const VeskoDestInfo& destination)
{
    if (!chosen)
        LException::Throw(kErrNilPointer);
    // Shared by all copies of the returned function. The exporter in it can be moved but not
    // copied, so a lambda holding it directly could not be copied either.
    struct Choice {
        std::unique_ptr<CVeskoExporter> first;
        VeskoExportFormat format = 0;
        VeskoExportSettingsData settings;
        ExportLauncher* launcher = nullptr;
        int64_t bytesPerSecond = 0;
    };
    auto choice = std::make_shared<Choice>();
    // Everything the later items need is read here, before the exporter is moved into `first`.
    choice->format = chosen->GetExportFormat();
    choice->settings = chosen->CopySettings();
    choice->launcher = chosen->GetLauncher();
    choice->bytesPerSecond =
        (int64_t(std::max(destination.videoDataRate, 0)) + int64_t(std::max(destination.audioDataRate, 0))) /
        8;
    choice->first = std::move(chosen);
    return [choice](VeskoMediaAsset& asset) -> std::unique_ptr<VeskoAssetFileExporter> {
        // The move empties `first`, so the chosen exporter is offered to the first call only. If
        // that call is for another asset, the exporter is discarded and a new one made from the
        // copied settings.
        std::unique_ptr<CVeskoExporter> exporter = std::move(choice->first);
        if (!exporter || exporter->GetConverterAsset() != &asset) {
            exporter = CVeskoExporter::CreateExporter(&asset, choice->format,
                                                      choice->settings.empty() ? nullptr : &choice->settings);
            if (!exporter)
                LException::Throw(kErrNilPointer);
            // A new exporter has no launcher yet; the chosen one brought its own from the panel.
            exporter->SetLauncher(choice->launcher);
        }
        return std::make_unique<PanelFileExporter>(std::move(exporter), choice->bytesPerSecond);
    };
}

void CVeskoExportPanel::LaunchFinishedFiles(const std::vector<TFSSpec>& files,
                                            const std::vector<TCFString>& titles, ExportLauncher* launcher)
{
    if (launcher == nullptr || !launcher->CanLaunch())
        return;
    // The titles may be fewer than the files; a file without one is handed over with an empty
    // title.
    for (size_t i = 0; i < files.size(); ++i)
        // Opening is a convenience: a file that could not be handed over is still written.
        (void)launcher->DoLaunch(files[i], i < titles.size() ? titles[i] : TCFString());
}

std::unique_ptr<CVeskoExporter> CVeskoExportPanel::NavSelectExport(TFSSpec& file, VeskoMediaAsset& asset,
                                                                   VeskoDestInfo& destination, bool several,
                                                                   bool& openWhenDone, bool devicesOnly)
{
    // The results are cleared first, so they hold no old values when a cancel or a failure throws.
    destination = VeskoDestInfo();
    openWhenDone = false;
    // This comes before the checks below, as HasMaker asks whether a format has an exporter.
    UVeskoExportJob::InstallExporters();
    UMessenger::RequestInteraction(true, 0);

    VeskoExportFormat format = gPrefs != nullptr ? gPrefs->GetExportFormat() : 0;
    // A remembered format may be absent, unknown, unavailable or without an exporter; in each case
    // the panel starts with DV.
    if (format == 0 || VeskoExportSettings::FindFormatEntry(format) < 0 ||
        !VeskoExportSettings::IsFormatAvailable(format) || !CVeskoExporter::HasMaker(format))
        format = kDVFormat;
    if (devicesOnly) {
        const int32_t row = VeskoExportSettings::FindFormatEntry(format);
        if (row < 0 || !VeskoExportSettings::GetFormatTable()[size_t(row)].device)
            format = uint32_t(FourCharCode("iPod"));
    }

    const TCFString defaultName = DefaultNameForAsset(asset, format);
    // For several items no fresh name is drawn from the player's counter here. For one item it is
    // drawn only when the title does not already give a valid name.
    TCFString pspName = defaultName;
    if (!several && !IsPSPName(defaultName))
        pspName = FreshPSPName(QString());

    const bool launch = gPrefs != nullptr ? gPrefs->GetOpenFileWhenDoneExporting() : true;
    CVeskoExportPanel panel(asset, format, defaultName, pspName, launch, devicesOnly);
    bool chosen = false;
    if (several) {
        const TCFString prompt(kVideoDiscFilesList, kPromptFolder);
        int32_t folderID = 0;
        chosen = UNavigation::NavCustomAskChooseFolder(file, folderID, panel, &prompt, nullptr, 0);
    } else {
        const TCFString prompt(kVideoDiscFilesList, kPromptOneFile);
        // The format is asked of the panel, whose constructor may have replaced the one chosen
        // above.
        const TCFString& name = IsPSPFormat(panel.GetFormat()) ? pspName : defaultName;
        chosen = UNavigation::NavCustomAskSaveFile(prompt, name, 0, file, panel, nullptr, 0);
    }

    // Stored before the test for a cancel, because the throw below would skip it.
    if (gPrefs != nullptr) {
        gPrefs->SetExportFormat(panel.GetFormat());
        gPrefs->SetOpenFileWhenDoneExporting(panel.GetOpenWhenDone());
    }
    if (!chosen)
        LException::Throw(kPanelCancelled);
    if (!panel.GetExporter())
        LException::Throw(kErrParam);
    // The folder chooser leaves the folder in `file`; here it becomes a file in that folder, named
    // by the proposal that fits the final format.
    if (several) {
        const TCFString& name =
            IsPSPFormat(panel.GetFormat()) ? panel.GetPSPDefaultName() : panel.GetDefaultName();
        file = USafeFileName::ItemInFolder(
            file, WithExtension(name, VeskoExportSettings::GetExtensionForFormat(panel.GetFormat())));
    }
    // The description is copied while the panel still exists. The exporter leaves the panel before
    // its destructor puts the device resolution back.
    destination = panel.GetDestInfo();
    openWhenDone = panel.GetOpenWhenDone();
    return panel.TakeExporter();
}
