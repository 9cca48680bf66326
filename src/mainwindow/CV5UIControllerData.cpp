/*
 * Keeps a window's controls, title bar and menus in step with the file tree of a data disc by
 * polling. SpendTime compares the builder's write count with the last one seen and, when they
 * differ, recounts fTreeInfo and refreshes what is derived from it; setting fLastWriteCount to -1
 * forces such a pass. Input arrives through DoKeyDown, DoCommand and ProcessHICommand, which turn
 * it into calls on the pane, the builder, the preferences or fDisc. SwapIn starts the polling and
 * the dependency on the tree pane, and SwapOut ends both before the base class takes over.
 */
#include "mainwindow/CV5UIControllerData.h"

#include "builders/CHFSBuilder.h"
#include "builders/UISOBuilder.h"
#include "core/LException.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/types/Formatting.h"
#include "framework/app/CBartender.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "mainwindow/CISOBuilderPane.h"
#include "mainwindow/CV5DataPane.h"
#include "mainwindow/IDataDiscDocument.h"
#include "platform/Errors.h"
#include "platform/windowing/Events.h"
#include "views/images/UIconFactory.h"
#include "views/wells/TCustomIconView.h"

#include <QDateTime>
#include <QFile>
#include <QLabel>

namespace {

using platform::FourCharCode;

constexpr uint32_t kNewDiscButton = uint32_t(FourCharCode("6NuD"));
constexpr uint32_t kNewFolderButton = uint32_t(FourCharCode("6NuF"));
constexpr uint32_t kRemoveButton = uint32_t(FourCharCode("6Rmv"));
constexpr uint32_t kInfoButton = uint32_t(FourCharCode("6Inf"));
constexpr uint32_t kDiscSettingsButton = uint32_t(FourCharCode("DiSe"));
constexpr uint32_t kCompressionBox = uint32_t(FourCharCode("Cmpr"));
constexpr uint32_t kEncryptionBox = uint32_t(FourCharCode("Encr"));
constexpr uint32_t kLegacyBox = uint32_t(FourCharCode("HfsS"));
constexpr uint32_t kSpanningBox = uint32_t(FourCharCode("Span"));
constexpr uint32_t kAutoOpenBox = uint32_t(FourCharCode("AOpe"));
constexpr uint32_t kSpanningSummary = uint32_t(FourCharCode("Spsm"));
constexpr uint32_t kIconWell = uint32_t(FourCharCode("Icon"));
constexpr int32_t kNotHandled = -9874;
// Half a second, at the Mac's sixty ticks a second.
constexpr int32_t kIdleTicks = 30;
constexpr char kDeleteChar = 8;
constexpr char kEscapeChar = 27;
constexpr int16_t kSpanningStrings = 8136;
constexpr int16_t kNoDataItem = 13;
constexpr int16_t kOneDiscItem = 7;
constexpr int16_t kSeveralDiscsItem = 8;
// The distance from a legacy file system type up to its current form: added to leave the legacy
// type, subtracted to return to it.
constexpr uint8_t kLegacyOffset = 2;

THIViewID View(uint32_t code)
{
    return THIViewID{code, 0};
}

}  // namespace

const uint32_t CV5UIControllerData::kButtons[5] = {
    kNewDiscButton, kNewFolderButton, uint32_t(FourCharCode("6Add")), kRemoveButton, kInfoButton};

CV5UIControllerData::CV5UIControllerData(CV5Document& document, IDataDiscDocument& disc)
    : CV5UIController(document, false, kButtons), fDisc(disc)
{
}

CV5UIControllerData::~CV5UIControllerData()
{
    // Covers a controller destroyed without SwapOut, so that no idle call reaches a dead object.
    StopIdling();
}

CV5DataPane* CV5UIControllerData::GetT5DataPane()
{
    // Null when the window shows no content pane or one of another kind. The builder and the tree
    // pane are both reached through here, so their users have to test for null as well.
    return dynamic_cast<CV5DataPane*>(GetDocument().GetCurrentContentPane());
}

CISOBuilder* CV5UIControllerData::GetBuilder()
{
    CV5DataPane* pane = GetT5DataPane();
    return pane != nullptr ? pane->GetBuilder() : nullptr;
}

CISOBuilderPane* CV5UIControllerData::GetISOBuilderPane()
{
    CV5DataPane* pane = GetT5DataPane();
    return pane != nullptr ? pane->GetISOBuilderPane() : nullptr;
}

uint8_t CV5UIControllerData::GetFileSystemType()
{
    auto* hfs = dynamic_cast<CHFSBuilder*>(GetBuilder());
    // A builder that is not an HFS builder answers 1, which makes UpdateMenus check the first file
    // system command. UpdateFormatsDrawer needs to tell that case apart and uses 0 for it.
    return hfs != nullptr ? hfs->GetFileSystemType() : 1;
}

void CV5UIControllerData::RefillTreeInfo()
{
    // Cleared first, so that a disc that has lost its root does not keep the old counts.
    fTreeInfo = tISOTreeInfo();
    // A disc without a root has nothing to count yet; its summary stays empty.
    if (CISOBuilder* builder = GetBuilder(); builder != nullptr && builder->GetRoot() != nullptr) {
        // This call fills the structure, so the assignments below have to come after it: they
        // replace its sector figure with the one from GetNumSectors.
        builder->GetApproximateNumSectors(&fTreeInfo);
        fTreeInfo.valid = true;
        fTreeInfo.sectors = builder->GetNumSectors();
        fTreeInfo.otherSectors = 0;
    }
}

void CV5UIControllerData::SetFileSystemType(uint8_t type)
{
    auto* hfs = dynamic_cast<CHFSBuilder*>(GetBuilder());
    // Choosing the type already in use ends here, so it neither recounts the tree nor reports a
    // change of the disc.
    if (hfs == nullptr || hfs->GetFileSystemType() == type)
        return;
    hfs->SetFileSystemType(type);
    // The recount has to precede UpdateSummary, which shows fTreeInfo as it stands.
    RefillTreeInfo();
    UpdateSummary();
    if (gPrefs != nullptr)
        gPrefs->SetDefaultFileSystemType(hfs->GetFileSystemType());
    // Reached only after the builder was given a different type. The preference above is read back
    // from the builder, so it records the type the builder holds and not the one asked for.
    fDisc.DataDiscChanged();
}

void CV5UIControllerData::AdjustButtons()
{
    CISOBuilderPane* pane = GetISOBuilderPane();
    // Without a tree pane there is no selection, so the remove and info buttons go grey; a button
    // the window lacks is skipped.
    const bool selection = pane != nullptr && !pane->GetSelectedRows().empty();
    for (const uint32_t button : {kRemoveButton, kInfoButton})
        if (CHIView view = GetDocument().GetHIView(View(button), false))
            view.SetEnabled(selection);
    if (CHIView view = GetDocument().GetHIView(View(kDiscSettingsButton), false))
        view.SetEnabled(true);
}

void CV5UIControllerData::UpdateNewFolderButton()
{
    CISOBuilder* builder = GetBuilder();
    // The two buttons take turns: a disc without a root offers to make the disc folder, and one
    // with a root offers to make a folder inside it.
    const bool hasRoot = builder != nullptr && builder->GetRoot() != nullptr;
    if (GetDocument().GetHIView(View(kNewFolderButton), false))
        GetDocument().SetHIViewVisible(View(kNewFolderButton), hasRoot);
    if (GetDocument().GetHIView(View(kNewDiscButton), false))
        GetDocument().SetHIViewVisible(View(kNewDiscButton), !hasRoot);
}

void CV5UIControllerData::UpdateSummary()
{
    // Works from the fTreeInfo last filled and does not recount, so callers that know the tree has
    // changed call RefillTreeInfo first.
    const int32_t subtype = fDisc.GetDataDiscSubtype();
    if (CISOBuilderPane* pane = GetISOBuilderPane()) {
        pane->SetShowHybridFileSystemControls(subtype == CV5DataPane::kHybridSubtype);
        pane->RefreshSizeColumn();
    }
    if (CV5DataPane* pane = GetT5DataPane())
        pane->UpdateTitleBar(&fTreeInfo, subtype);
    UpdateFillIndicator();
}

void CV5UIControllerData::UpdateSpanningSummary()
{
    CHIView caption = GetDocument().GetHIView(View(kSpanningSummary), false);
    // The caption may be absent or a widget of another class; either way label is null and nothing
    // is written.
    auto* label = caption ? qobject_cast<QLabel*>(caption.Get()) : nullptr;
    if (label == nullptr)
        return;
    // The text for no data stands unless the sector count gives more than zero bytes.
    TCFString text = TCFString::Res(kSpanningStrings, kNoDataItem);
    const int64_t bytes = fTreeInfo.sectors * CBuilder::kSectorSize;
    if (bytes > 0) {
        const bool spanning = gPrefs != nullptr && gPrefs->GetSpanDiscs();
        text = TCFString::Res(kSpanningStrings, spanning ? kSeveralDiscsItem : kOneDiscItem)
                   .PlugParams(BytesToSmartMBString(bytes, true));
    }
    label->setText(text.Ref());
}

void CV5UIControllerData::UpdateFormatsDrawer()
{
    const auto control = [this](uint32_t code) { return GetDocument().GetHIView(View(code), false); };
    auto* hfs = dynamic_cast<CHFSBuilder*>(GetBuilder());
    const bool showLegacy = gPrefs != nullptr && gPrefs->GetShowLegacyFormats();
    // Zero stands for a builder that is not an HFS builder. It keeps the default preference below
    // untouched and, as long as neither legacy constant is zero, keeps hfs from being used while
    // null.
    uint8_t type = hfs != nullptr ? hfs->GetFileSystemType() : 0;
    // With legacy formats hidden, a legacy type is moved up by kLegacyOffset, so type 1 would
    // become 3. The builder is set directly, without the recount and the change notice of
    // SetFileSystemType.
    if ((type == CHFSBuilder::kHFS || type == CHFSBuilder::kHFSHybrid) && !showLegacy) {
        type = uint8_t(type + kLegacyOffset);
        hfs->SetFileSystemType(type);
    }
    const bool legacy = showLegacy && (type == CHFSBuilder::kHFS || type == CHFSBuilder::kHFSHybrid);
    if (type != 0 && gPrefs != nullptr)
        gPrefs->SetDefaultFileSystemType(type);
    if (CHIView box = control(kCompressionBox))
        box.SetValue(fDisc.GetCompression() ? 1 : 0);
    if (CHIView box = control(kEncryptionBox))
        box.SetValue(fDisc.GetEncryption() ? 1 : 0);
    if (CHIView box = control(kLegacyBox)) {
        // The value is left alone when the builder has no HFS type to show, while the visibility
        // follows the preference in both cases.
        if (hfs != nullptr)
            box.SetValue(legacy ? 1 : 0);
        box.SetVisible(showLegacy);
    }
    const bool photo = hfs != nullptr && hfs->GetIsPhotoDisc();
    if (CHIView box = control(kAutoOpenBox); box && gPrefs != nullptr)
        box.SetValue((photo ? gPrefs->GetVolumeAutoOpenForPhotoDisc() : gPrefs->GetVolumeAutoOpen()) ? 1 : 0);
    if (CHIView box = control(kSpanningBox); box && gPrefs != nullptr)
        box.SetValue(gPrefs->GetSpanDiscs() ? 1 : 0);
    UpdateSpanningSummary();
}

TCustomIconView* CV5UIControllerData::GetFocusedIconView()
{
    const CHIView well = GetDocument().GetHIView(View(kIconWell), false);
    return well && well.HasKeyboardFocus() ? GetTViewFromControl<TCustomIconView>(well, false) : nullptr;
}

bool CV5UIControllerData::HandleCommandInCustomIconView(TCustomIconView* view, int32_t command)
{
    // No view means that the icon well lacks the focus. DoCommand then goes on to the tree, so
    // cmdClear removes the selected rows instead of the icon.
    if (view == nullptr)
        return false;
    switch (command) {
    case cmdCut:
        UIconFactory::IconToScrap(view->GetCustomIcon());
        view->SetCustomIcon(TIconRef());
        break;
    case cmdCopy: UIconFactory::IconToScrap(view->GetCustomIcon()); break;
    case cmdPaste:
        // A paste without a usable icon on the clipboard leaves the icon as it is but still counts
        // as handled, so it does not travel on to the tree.
        if (UIconFactory::HavePasteableIcon())
            view->SetCustomIcon(UIconFactory::IconFromScrap());
        break;
    case cmdClear: view->SetCustomIcon(TIconRef()); break;
    default: return false;
    }
    RefreshContentsPane();
    fDisc.DataDiscChanged();
    return true;
}

void CV5UIControllerData::SpendTime(const EventRecord&)
{
    // fLastWriteCount is left alone while the disc is being written, so a change made in that time
    // is noticed by the first step afterwards.
    if (fDisc.IsWriting())
        return;
    CISOBuilder* builder = GetBuilder();
    // The missing builder gets -2 because -1 already means that a refresh is due; a pane without a
    // builder is thus refreshed once and then left in peace.
    const int64_t count = builder != nullptr ? int64_t(builder->GetWriteCount()) : -2;
    if (count == fLastWriteCount)
        return;
    RefillTreeInfo();
    UpdateSummary();
    UpdateNewFolderButton();
    AdjustButtons();
    UpdateFormatsDrawer();
    GetDocument().SetFillIndicatorDirty();
    ++fSummaryUpdates;
    // The count was taken before the refresh. If one of the calls above raises it, for instance by
    // moving a legacy type, the next step sees a difference and refreshes again.
    fLastWriteCount = count;
}

void CV5UIControllerData::DoShowInfo()
{
    CISOBuilderPane* pane = GetISOBuilderPane();
    if (pane == nullptr || pane->GetSelectedRows().empty())
        return;
    // With several rows selected, only the first is shown.
    pane->DoInfo(pane->GetNodeIDAt(pane->GetSelectedRows().front()));
    UpdateFormatsDrawer();
}

void CV5UIControllerData::DoDiscSettingsSheet()
{
    if (CISOBuilderPane* pane = GetISOBuilderPane())
        pane->DoInfo(0);
}

void CV5UIControllerData::DoRevealInFinder()
{
    CISOBuilderPane* pane = GetISOBuilderPane();
    if (pane != nullptr && !pane->GetSelectedRows().empty())
        pane->DoRevealInFinder(pane->GetNodeIDAt(pane->GetSelectedRows().front()));
}

bool CV5UIControllerData::CanRevealInFinder()
{
    CISOBuilderPane* pane = GetISOBuilderPane();
    return pane != nullptr && !pane->GetSelectedRows().empty() &&
           pane->CanRevealInFinder(pane->GetNodeIDAt(pane->GetSelectedRows().front()));
}

TFSSpec CV5UIControllerData::DumpBuilder(const TFSSpec& folder)
{
    CISOBuilder* builder = GetBuilder();
    if (builder == nullptr)
        return TFSSpec();
    std::vector<uint8_t> text;
    // The text is complete in memory before the file is created, so an export that throws leaves
    // no file behind.
    UISOBuilder::ExportText(text, *builder);
    const QString name = QStringLiteral("ISOBuilder Dump %1").arg(QDateTime::currentMSecsSinceEpoch());
    const TFSSpec spec = TFSSpec::FromPOSIXPath(folder.GetPOSIXPath() + "/" + name.toStdString());
    QFile file(QString::fromStdString(spec.GetPOSIXPath()));
    // NewOnly makes the open fail if the name exists, so two dumps within one millisecond cannot
    // overwrite each other. Each failure to open is thrown as kErrFileNotFound.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        LException::Throw(kErrFileNotFound);
    // QFile buffers what it is given, so a full disk may show up only in the flush; both results
    // are tested and a partial file is removed before the throw.
    if (file.write(reinterpret_cast<const char*>(text.data()), qint64(text.size())) != qint64(text.size()) ||
        !file.flush()) {
        file.remove();
        LException::Throw(kErrIO);
    }
    file.close();
    return spec;
}

void CV5UIControllerData::ProviderChanged(CCollaborator* provider, int32_t reason, void* info)
{
    // Between the begin and end messages table changes leave the buttons alone, which spares an
    // update for each row. One flag holds the state, so batches do not nest: the first end message
    // closes them.
    if (reason == CISOBuilderPane::kMsgSelectionBatchBegin)
        fInBatch = true;
    else if (reason == CISOBuilderPane::kMsgSelectionBatchEnd)
        fInBatch = false;
    else if (reason == CISOBuilderPane::kMsgTableChanged && !fInBatch)
        AdjustButtons();
    // The base class gets each message, those inside a batch included.
    CV5UIController::ProviderChanged(provider, reason, info);
}

void CV5UIControllerData::DoKeyDown(char character, uint8_t keyCode, const EventRecord& event)
{
    // Delete removes the selection unless Command and Option are both down, in which case the key
    // goes to the base class. Either modifier alone still removes. During writing the key is
    // swallowed.
    if (character == kDeleteChar && !((event.modifiers & cmdKey) && (event.modifiers & optionKey))) {
        if (!fDisc.IsWriting())
            DoCommand(cmdRemove);
        return;
    }
    // The Clear key of a Mac keypad also sends character 27, so the key code has to confirm that
    // this is Escape.
    if (character == kEscapeChar && keyCode == kEscapeKeyCode) {
        if (CISOBuilderPane* pane = GetISOBuilderPane())
            pane->DeselectAll(true);
        return;
    }
    CV5UIController::DoKeyDown(character, keyCode, event);
}

void CV5UIControllerData::DoCommand(int32_t command)
{
    CISOBuilderPane* pane = GetISOBuilderPane();
    // Undo belongs to the name being edited; anything else commits the edit first.
    if (command != cmdUndo && pane != nullptr && !pane->StopInlineEdit(false))
        return;
    // Asked before the tree commands, because the focused icon well and the tree share cmdClear.
    if (HandleCommandInCustomIconView(GetFocusedIconView(), command))
        return;
    if (command >= cmdFirstFileSystem && command <= cmdLastFileSystem) {
        // The low byte of the command less ten is the type: 8203 gives 8193, or 0x2001, and so
        // type 1, while 8206 gives type 4. Moving the command range breaks this and the check
        // marks in UpdateMenus.
        SetFileSystemType(uint8_t((command - 10) & 0xFF));
        return;
    }
    switch (command) {
    case cmdClear:
    case cmdRemove:
        if (pane != nullptr)
            pane->DoClearSelection();
        AdjustButtons();
        return;
    case cmdShowInfo: DoShowInfo(); return;
    case cmdAdd:
        if (pane != nullptr)
            pane->DoAddCmd();
        AdjustButtons();
        return;
    case cmdNewFolder:
        // A negative result means that no folder was made. Otherwise its name is opened for
        // editing at once.
        if (pane != nullptr && pane->NewFolder() >= 0)
            pane->ToggleInlineEdit();
        AdjustButtons();
        return;
    // Consumed here, so the base class never sees it.
    case cmdNothing: return;
    default: CV5UIController::DoCommand(command);
    }
}

void CV5UIControllerData::Dawdle(int32_t* maxSleep)
{
    *maxSleep = kIdleTicks;
}

void CV5UIControllerData::UpdateMenus()
{
    CV5UIController::UpdateMenus();
    // Checks the command of the current type and unchecks the others: type 3 matches 8202 + 3,
    // which is 8205. This is the inverse of the sum in DoCommand.
    for (int32_t command = cmdFirstFileSystem; command <= cmdLastFileSystem; ++command)
        gBartender->CheckMarkCmd(command, command == cmdFirstFileSystem - 1 + GetFileSystemType());
    gBartender->EnableCmd(cmdAdd);
    gBartender->EnableCmd(cmdNewFolder);
    CISOBuilderPane* pane = GetISOBuilderPane();
    if (pane != nullptr && !pane->GetSelectedRows().empty()) {
        gBartender->EnableCmd(cmdRemove);
        gBartender->EnableCmd(cmdClear);
    } else {
        gBartender->DisableCmd(cmdClear);
    }
    CISOBuilder* builder = GetBuilder();
    const bool hasRoot = builder != nullptr && builder->GetRoot() != nullptr;
    // Comes after the selection test, which may have disabled cmdClear for want of selected rows;
    // a focused well with an icon of its own enables it again.
    if (TCustomIconView* well = GetFocusedIconView()) {
        gBartender->EnableCmd(cmdCopy);
        if (well->HasCustomIcon()) {
            gBartender->EnableCmd(cmdCut);
            gBartender->EnableCmd(cmdClear);
        }
        if (UIconFactory::HavePasteableIcon())
            gBartender->EnableCmd(cmdPaste);
    }
    gBartender->SetCmdText(cmdNewFolder,
                           TCFString::Res(kMenuStrings, hasRoot ? kNewFolderItem : kNewDiscFolderItem));
}

int32_t CV5UIControllerData::ProcessHICommand(uint32_t command)
{
    // The same code names the command and finds its control. A control the window lacks reads as
    // off.
    CHIView control = GetDocument().GetHIView(View(command), false);
    const bool on = control && control.GetValue() == 1;
    if (command == kCompressionBox || command == kEncryptionBox) {
        if (command == kCompressionBox)
            fDisc.SetCompression(on);
        else
            fDisc.SetEncryption(on);
        UpdateSpanningSummary();
        fDisc.DataDiscChanged();
        return noErr;
    }
    if (command == kAutoOpenBox) {
        if (gPrefs != nullptr)
            gPrefs->SetVolumeAutoOpen(on);
        fDisc.DataDiscChanged();
        return noErr;
    }
    if (command == kSpanningBox) {
        if (gPrefs != nullptr)
            gPrefs->SetSpanDiscs(on);
        return noErr;
    }
    if (command == kDiscSettingsButton) {
        DoDiscSettingsSheet();
        return noErr;
    }
    if (command == kLegacyBox) {
        // Turning the box on takes type 3 down to 1, and turning it off takes 1 up to 3. Without
        // an HFS builder the result means nothing, but SetFileSystemType then returns before using
        // it.
        SetFileSystemType(
            uint8_t(on ? GetFileSystemType() - kLegacyOffset : GetFileSystemType() + kLegacyOffset));
        return noErr;
    }
    return kNotHandled;
}

CPane* CV5UIControllerData::SwapIn()
{
    CPane* result = CV5UIController::SwapIn();
    // The pane is found through the window's current content pane, so it is looked up only after
    // the base class has swapped in.
    CISOBuilderPane* pane = GetISOBuilderPane();
    if (pane != nullptr)
        DependUpon(&pane->GetBroadcaster());
    // Makes the first SpendTime do a full pass, which also brings the formats drawer up to date;
    // the calls below leave that out.
    fLastWriteCount = -1;
    RefillTreeInfo();
    AdjustButtons();
    UpdateNewFolderButton();
    UpdateSummary();
    StartIdling();
    return result;
}

void CV5UIControllerData::SwapOut(bool destroy)
{
    // Polling and the dependency end while the pane can still be found; once the base class has
    // swapped out, the lookup may no longer reach it.
    StopIdling();
    if (CISOBuilderPane* pane = GetISOBuilderPane())
        CancelDependency(&pane->GetBroadcaster());
    CV5UIController::SwapOut(destroy);
}

void CV5UIControllerData::DisableUIForWriting()
{
    if (CISOBuilderPane* pane = GetISOBuilderPane())
        pane->DeselectAll(true);
    CV5UIController::DisableUIForWriting();
}

void CV5UIControllerData::RefreshContentsPane()
{
    CV5UIController::RefreshContentsPane();
    if (CISOBuilderPane* pane = GetISOBuilderPane())
        pane->RefreshHierarchy();
    // UpdateSummary below still shows the old counts; this makes the next SpendTime recount the
    // tree.
    fLastWriteCount = -1;
    AdjustButtons();
    UpdateSummary();
    UpdateFormatsDrawer();
}

void CV5UIControllerData::DoSimulateDrop(CDropData* drop, int)
{
    if (CISOBuilderPane* pane = GetISOBuilderPane())
        pane->DropData(drop);
}
