/*
 * Fills the preferences window from the stored settings and writes a changed control back at once.
 * IPrefsDialog sets the window up; commands then reach ProcessHICommand, which wraps
 * HandleCommand, where the control's value is read and passed to its setter. fVolumes, filled by
 * BuildVolumesPopup, is what a later scratch choice is looked up in, so it must keep the order of
 * the pop-up's items. Exporter calls go through one process-wide pointer, with a built-in object
 * that does nothing behind it.
 */
#include "dvdcopy/ui/CQuilvarPrefsDialog.h"

#include "core/Failure.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/prefs/ui/VeskoPrefsDialog.h"
#include "core/types/Formatting.h"
#include "core/types/Utilities.h"
#include "core/ui/ULaunchUtils.h"
#include "framework/app/CApplication.h"
#include "framework/app/Globals.h"
#include "platform/Errors.h"
#include "views/dialogs/CEscapeCloser.h"

#include <QComboBox>
#include <QFont>

#include <algorithm>

namespace {

constexpr int32_t kErrNilObject = int32_t(0x6E696C50);  // 'nilP'
// The scratch pop-up's items before the volumes: the default place and the separator.
constexpr int kFixedScratchItems = 2;

// Used while sExporters is null, so that GetExporters can hand out a reference and its callers
// need no null check.
CQuilvarPrefsDialog::Exporters sBuiltInExporters;
CQuilvarPrefsDialog::Exporters* sExporters = nullptr;

CVeskoPrefs& Prefs()
{
    // Without preferences this throws rather than dereference null. From HandleCommand the throw
    // ends in ProcessHICommand's catch; from IPrefsDialog it goes on to the caller.
    if (gPrefs == nullptr)
        LException::Throw(kErrNilObject);
    return *gPrefs;
}

}  // namespace

TCFString CQuilvarPrefsDialog::Exporters::SelectedRecordingExporterName()
{
    return TCFString();
}

int32_t CQuilvarPrefsDialog::Exporters::ChooseRecordingExporter(QWidget*, bool& chosen)
{
    // Cleared before the failure is answered, so the caller's flag is defined whatever it held
    // before.
    chosen = false;
    return kErrUnimplemented;
}

void CQuilvarPrefsDialog::Exporters::SetUseSystemEncoder(bool) {}

CQuilvarPrefsDialog::Exporters* CQuilvarPrefsDialog::SetExporters(Exporters* exporters)
{
    Exporters* const before = sExporters;
    // Only the pointer is kept: the object must live until another one is set. The answer can be
    // passed back in later to restore the earlier state, null included.
    sExporters = exporters;
    return before;
}

CQuilvarPrefsDialog::Exporters& CQuilvarPrefsDialog::GetExporters()
{
    return sExporters != nullptr ? *sExporters : sBuiltInExporters;
}

int16_t CQuilvarPrefsDialog::ChapterMinutesToMenuItem(int32_t minutes)
{
    // The table ascends, so the last entry not above `minutes` wins. For 7 the entries -1, 0, 1
    // and 5 qualify and the answer is item 4; for 45 it is item 7. A value below -1 matches
    // nothing and keeps item 1. An unsorted table would break this.
    int16_t item = 1;
    for (size_t index = 0; index < kChapterMinutes.size(); ++index)
        if (kChapterMinutes[index] <= minutes)
            item = int16_t(index + 1);
    return item;
}

int32_t CQuilvarPrefsDialog::MenuItemToChapterMinutes(int32_t item)
{
    // Checked before the cast to size_t, which would turn item 0 into a huge index. Item 4 gives 5
    // minutes, item 8 gives 0.
    if (item < 1 || item > int32_t(kChapterMinutes.size()))
        return 0;
    return kChapterMinutes[size_t(item - 1)];
}

CQuilvarPrefsDialog* CQuilvarPrefsDialog::ShowQuilvarPrefsDialog()
{
    return ShowPrefsDialog<CQuilvarPrefsDialog>();
}

CQuilvarPrefsDialog::CQuilvarPrefsDialog() = default;

CQuilvarPrefsDialog::~CQuilvarPrefsDialog() = default;

CHIView CQuilvarPrefsDialog::View(uint32_t signature, bool required) const
{
    CNibDialog* const dialog = GetNibDialog();
    // Without a window an optional lookup answers an empty view, which callers test before use; a
    // required one throws.
    if (dialog == nullptr) {
        if (required)
            LException::Throw(kErrNilObject);
        return CHIView();
    }
    return dialog->FindHIView({signature, 0}, required);
}

void CQuilvarPrefsDialog::IPrefsDialog()
{
    // Comes first, as the title and all the lookups below need the window.
    ZivaCommonPrefsDialog::IPrefsDialog(TCFString("Quilvar"), TCFString("Preferences"));
    CNibDialog* const dialog = GetNibDialog();
    dialog->SetTitle(TCFString::Res(kStringsID, kTitleIndex));

    // Must be set before BuildVolumesPopup, which throws when this view holds no combo box.
    fScratchPopup = View(kScratchPopup, true);
    BuildVolumesPopup();

    CVeskoPrefs& prefs = Prefs();
    // With no address to ask there is no check to make, so none is offered.
    CHIView autoUpdate = View(kAutoUpdate, true);
    autoUpdate.SetValue(prefs.GetQuilvarAutoUpdateCheck());
    autoUpdate.SetVisible(CVeskoPrefs::UpdateAddressIsSet());
    View(kIncludeExtras, true).SetValue(prefs.GetQuilvarPartialDiscCopiesIncludeExtras());
    View(kIncludeAudio, true).SetValue(prefs.GetQuilvarPartialDiscCopiesIncludeAllAudio());
    View(kIncludeSubs, true).SetValue(prefs.GetQuilvarPartialDiscCopiesIncludeSubtitles());
    View(kPlugin, true).SetValue(VeskoPrefsDialog::ContextualMenuPluginIsInstalled());
    View(kPlayBing, true).SetValue(prefs.GetPlayBing());
    View(kChapterPopup, true).SetValue(ChapterMinutesToMenuItem(prefs.GetChapterMarkersInterval()));
    View(kTurbo, true).SetValue(prefs.GetUseTurboIfPresent());
    // The box is the inverse of the stored setting, ticked when that is false; HandleCommand
    // inverts it back. It is looked up without `required` because a window may lack it.
    if (const CHIView systemEncoder = View(kSystemH264))
        systemEncoder.SetValue(!prefs.GetUseMainConceptH264Encoder());

    // The pop-ups send their signature as their command, as the buttons and boxes do.
    for (const uint32_t signature : {kScratchPopup, kChapterPopup}) {
        auto* const box = qobject_cast<QComboBox*>(View(signature, true).Get());
        if (box != nullptr)
            QObject::connect(box, &QComboBox::activated, box,
                             [this, signature] { ProcessHICommand(signature); });
    }
    RecordingsExporterChanged();
    // The settings of features this version lacks stay out of sight until the feature is there: the
    // hardware encoder never is, the recordings' exporter once the export feature installs itself.
    if (QWidget* const window = dialog->GetMacWindow()) {
        // The pointer itself is tested, since GetExporters answers an object even when nothing is
        // installed.
        const bool exporting = sExporters != nullptr;
        for (const char* name : {"lTiv", "TivT", "TivB"})
            if (QWidget* const widget = window->findChild<QWidget*>(QString::fromLatin1(name)))
                widget->setVisible(exporting);
    }

    // Every choice takes effect at once and the window has no buttons: Escape closes it, as its close
    // box does, so that the keyboard alone gets out of it.
    if (QWidget* const window = dialog->GetMacWindow())
        new CEscapeCloser(window);
}

void CQuilvarPrefsDialog::BuildVolumesPopup()
{
    auto* const box = qobject_cast<QComboBox*>(fScratchPopup.Get());
    if (box == nullptr)
        LException::Throw(kErrNilObject);
    fVolumes.clear();
    UHFSExtras::GetVolumes(fVolumes, true);
    // Done before any item is added: dropping a volume later would shift the vector against the
    // pop-up and store the wrong volume.
    std::erase_if(fVolumes, [](const tVolume& volume) { return volume.totalBytes <= 0; });

    box->setVisible(false);
    // Item 0, the default place, comes with the window and stays; everything after it goes, so
    // that a rebuild does not list volumes twice.
    while (box->count() > 1)
        box->removeItem(box->count() - 1);
    box->insertSeparator(1);
    // The default place stands apart from the volumes: its item is in italics.
    QFont italic = box->font();
    italic.setItalic(true);
    box->setItemData(0, italic, Qt::FontRole);
    const TCFString format = TCFString::Res(kStringsID, kVolumeItemIndex);
    // 0 stands for the default place. A stored volume that is not in the list leaves item 1
    // selected, and the setting itself is not changed here.
    const int16_t stored = Prefs().GetQuilvarScratchDisk();
    int selected = 1;
    for (size_t index = 0; index < fVolumes.size(); ++index) {
        const tVolume& volume = fVolumes[index];
        box->addItem(SubstituteParams(format, {UHFS::GetVolName(volume.vRefNum),
                                               BytesToSmartMBString(Int64(volume.freeBytes), true),
                                               TCFString(), TCFString()})
                         .Ref());
        if (stored != 0 && volume.vRefNum == stored)
            selected = int(index) + kFixedScratchItems + 1;
    }
    fScratchPopup.SetMinimum(1);
    fScratchPopup.SetMaximum(box->count());
    fScratchPopup.SetValue(selected);
    box->setVisible(true);
}

int32_t CQuilvarPrefsDialog::ProcessHICommand(uint32_t command)
{
    // The controls' signals call this from Qt's loop, which no exception may cross.
    try {
        return HandleCommand(command);
    } catch (...) {
        ReportHandlerException(std::current_exception());
        // Answered after a failure too: the exception has already been handed to
        // ReportHandlerException.
        return noErr;
    }
}

int32_t CQuilvarPrefsDialog::HandleCommand(uint32_t command)
{
    CVeskoPrefs& prefs = Prefs();
    // The command doubles as the signature of its control. A command without a control gives an
    // empty view and the value 0, so the cases below must cope with both.
    const CHIView control = View(command);
    const int32_t value = control ? control.GetValue() : 0;
    switch (command) {
    case kScratchPopup: {
        // Undoes the numbering of BuildVolumesPopup: item 3 gives 1 and so fVolumes[0], while
        // items 1 and 2 give -1 and 0, fail the range check and store 0, the default place.
        const int32_t volume = value - kFixedScratchItems;
        prefs.SetQuilvarScratchDisk(volume >= 1 && volume <= int32_t(fVolumes.size())
                                        ? fVolumes[size_t(volume - 1)].vRefNum
                                        : int16_t(0));
        // The scratch place lives in the settings record, which is written only when saved.
        prefs.SaveToDisk(true);
        return noErr;
    }
    case kAutoUpdate: prefs.SetQuilvarAutoUpdateCheck(value == 1); return noErr;
    case kIncludeExtras: prefs.SetQuilvarPartialDiscCopiesIncludeExtras(value == 1); return noErr;
    case kIncludeAudio: prefs.SetQuilvarPartialDiscCopiesIncludeAllAudio(value == 1); return noErr;
    case kIncludeSubs: prefs.SetQuilvarPartialDiscCopiesIncludeSubtitles(value == 1); return noErr;
    case kTurbo: prefs.SetUseTurboIfPresent(value == 1); return noErr;
    case kPlayBing:
        prefs.SetPlayBing(value == 1);
        // A sample of the sound the user just chose to hear; there may be none to play.
        if (value == 1)
            VeskoPrefsDialog::GetServices().PlayCompletionSound();
        return noErr;
    case kChapterPopup: prefs.SetChapterMarkersInterval(MenuItemToChapterMinutes(value)); return noErr;
    case kSystemH264:
        // Stored before the exporters are told, because the next line reads the setting back.
        prefs.SetUseMainConceptH264Encoder(value == 0);
        GetExporters().SetUseSystemEncoder(!prefs.GetUseMainConceptH264Encoder());
        return noErr;
    case kPlugin:
        // A failure beeps; the box then shows what is true.
        VeskoPrefsDialog::SetContextualMenuPluginIsInstalled(value == 1, CHIView());
        if (control)
            control.SetValue(VeskoPrefsDialog::ContextualMenuPluginIsInstalled());
        return noErr;
    case kExporterButton: DoRecordingsExporterChange(); return noErr;
    default: return ZivaCommonPrefsDialog::ProcessHICommand(command);
    }
}

void CQuilvarPrefsDialog::DoRecordingsExporterChange()
{
    CNibDialog* const dialog = GetNibDialog();
    bool chosen = false;
    const int32_t result =
        GetExporters().ChooseRecordingExporter(dialog != nullptr ? dialog->GetMacWindow() : nullptr, chosen);
    // A failure is alerted and leaves the text as it was. Success with `chosen` still false
    // changes nothing either.
    if (result != kNoErr) {
        ErrorAlert(result, nullptr);
        return;
    }
    if (chosen)
        RecordingsExporterChanged();
}

void CQuilvarPrefsDialog::RecordingsExporterChanged()
{
    const CHIView text = View(kExporterText);
    if (!text)
        return;
    const TCFString name = GetExporters().SelectedRecordingExporterName();
    // A name replaces the text. With no name the fallback goes only into a blank field, so a text
    // already there stays.
    if (!name.Ref().isEmpty())
        text.SetStaticText(name);
    else if (text.GetStaticText().Ref().isEmpty())
        text.SetStaticText(TCFString::Res(kStringsID, kNoExporterIndex));
}
