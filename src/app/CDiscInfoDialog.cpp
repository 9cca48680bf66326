/*
 * Shows what a drive's medium holds and lets the user erase it or copy its MPEG tracks to files. A
 * store gathers the facts on its own thread and reports each change, which is posted to the
 * window's thread, where ShowFacts takes a copy of the facts and sets every control from it. Erase
 * and Refresh stop the gathering before they use the drive, and closing stops it before the window
 * goes. Extract works from the table's selection, checked against the store's facts. A failure
 * arrives as an LException and is turned into words by Describe and ShowFailure.
 */
#include "app/CDiscInfoDialog.h"

#include "app/CDiscInfoTable.h"
#include "core/Failure.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/ScopeExit.h"
#include "core/prefs/CPreferences.h"
#include "core/types/UFSSpec.h"
#include "core/types/UHFS.h"
#include "core/ui/UMessenger.h"
#include "framework/views/CWindow.h"
#include "mainwindow/CProgressDLOG.h"
#include "platform/Errors.h"
#include "platform/windowing/Choosers.h"
#include "recording/CRecorder.h"
#include "recording/UMPEGExtractor.h"
#include "recording/devices/CMMCDrive.h"
#include "views/scroll/TScrollingView.h"
#include "views/tables/TTableAutoColumnResizer.h"
#include "views/tables/TTableView.h"

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>
#include <optional>
#include <thread>

namespace {

// Entry numbers in string list kStrings, looked up by Text; they start at 1 and must keep the
// order of the list.
enum : int16_t {
    kStrTitle = 1,
    kStrUnitsLabel = 2,
    kStrBytes = 3,
    kStrBlocks = 4,
    kStrTime = 5,
    kStrErase = 6,
    kStrRefresh = 7,
    kStrOK = 8,
    kStrReading = 9,
    kStrDriveError = 10,
    kStrEraseFailed = 11,
    kStrUnexpected = 12,
    kStrNoDrive = 13,
    kStrErasing = 14,
    kStrAllRead = 15,
    kStrExtract = 16,
    kStrExtractFailed = 17,
    kStrErased = 18,
};
// Of the Extract texts.
enum : int16_t {
    // These count in kExtractStrings, so they must not go through Text: 1 is the folder prompt
    // here but the window's title there.
    kStrFolderPrompt = 1,
    kStrNoRoom = 2,
    kStrSavePrompt = 3,
    kStrExtractingOne = 4,
    kStrExtractingSeveral = 5,
    kStrExtractingFile = 6,
};
// Counts in a third list, kTrackNames; that it equals kStrExtractingFile means nothing.
constexpr int16_t kStrTrackFileName = 6;
constexpr uint32_t kMPEGFileType = 0x4D504547;  // 'MPEG'
constexpr uint32_t kSaveFlags = 196;
constexpr uint32_t kFolderFlags = 4261;
// The answers of the erase alert, by button; kEraseCancel is also handed to PresentAlert with the
// question.
enum : int16_t { kEraseQuickly = 1, kEraseCompletely = 2, kEraseCancel = 3 };
constexpr uint32_t kTableSignature = 0x5461626C;  // 'Tabl'
constexpr uint16_t kLastCDProfile = 0x0A;
// The room check in ExtractTracks counts by SectorBytes, so this keeps its figure in step with the
// extractor's stream size.
static_assert(SectorBytes(ETrackKind::kMPEG) == UMPEGExtractor::kStreamBytes);

QString Text(int16_t index)
{
    return TCFString(CDiscInfoDialog::kStrings, index).Ref();
}

// The question a new window starts with, until SetEraseQuestion replaces it. A parent that is no
// Disc Info window gives an empty name, for which AskEraseKind has a general wording.
bool AskToErase(QWidget* parent, uint8_t& kind)
{
    const auto* dialog = dynamic_cast<const CDiscInfoDialog*>(parent);
    return CDiscInfoDialog::AskEraseKind(kind, dialog != nullptr ? dialog->DiscName() : QString());
}

// A drive's failure as the user is told it: its sentence, and, for a code that came without words,
// the number apart from the sentence for a request for help.
struct DriveFailure {
    QString sentence;
    QString details;
    QString place;  // the file and line that raised it, for the log only
};

DriveFailure Describe(const LException& e)
{
    const QString message = QString::fromStdString(e.GetErrorString().UTF8());
    const QString place =
        *e.GetWhere().file_name() == '\0' ? QString() : QString::fromStdString(e.GetPlace());
    // A failure that brings its own sentence is shown without its number; the number goes into
    // `details` when the general sentence has to stand in.
    if (!message.isEmpty())
        return {message, {}, place};
    return {Text(kStrDriveError), UMessenger::ErrorNumberNote(e.GetErrorCode()).Ref(), place};
}

// `lead` says what was being done and stands as a paragraph above the failure's sentence; when
// empty, the sentence stands alone. The call returns once the user has closed the box.
void ShowFailure(QWidget* parent, const QString& lead, const DriveFailure& failure)
{
    QMessageBox box(QMessageBox::Critical, Text(kStrTitle),
                    lead.isEmpty() ? failure.sentence : lead + QStringLiteral("\n\n") + failure.sentence,
                    QMessageBox::Ok, parent);
    box.setInformativeText(failure.details);
    // The place in the program is for the log; the user is told where that log is.
    box.setDetailedText(
        MakeErrorAlertTexts(0, TCFString(failure.sentence), failure.place.toStdString()).details.Ref());
    box.exec();
}

}  // namespace

// Builds the name from whatever is known: volume "Trip", medium "CD-RW" and recorder "Drive A"
// give: the CD-RW “Trip” in Drive A. With all three empty it is "the disc", so the result is not
// empty.
QString CDiscInfoDialog::NameDiscToErase(const std::string& volumeName, const std::string& mediumName,
                                         const QString& recorderName)
{
    const QString medium = mediumName.empty() ? QObject::tr("disc") : QString::fromStdString(mediumName);
    // Both values go into one arg call, which fills the places in a single pass; with two chained
    // calls, a volume name that contains "%1" or "%2" would itself be filled in.
    QString name = volumeName.empty()
                       ? QObject::tr("the %1").arg(medium)
                       : QObject::tr("the %1 \u201C%2\u201D").arg(medium, QString::fromStdString(volumeName));
    if (!recorderName.isEmpty())
        name = QObject::tr("%1 in %2").arg(name, recorderName);
    return name;
}

QString CDiscInfoDialog::DiscName() const
{
    const tDiscInfoFacts facts = fStore->Facts();
    std::string volume;
    // The first track that has a name gives the volume's name, and within a track the UDF name
    // goes before the ISO one. Once a name is found, later tracks leave it alone.
    for (const tDiscTrackInfo& track : facts.tracks)
        if (volume.empty())
            volume = !track.udfName.empty() ? track.udfName : track.isoName;
    return NameDiscToErase(volume, facts.mediumName, fDrive.GetName().Ref());
}

bool CDiscInfoDialog::AskEraseKind(uint8_t& kind, const QString& discName)
{
    AlertParams params;
    params[0] = TCFString(discName.isEmpty() ? QObject::tr("the disc in the drive") : discName);
    // Any answer but the two erase buttons counts as Cancel and leaves `kind` as the caller set
    // it.
    switch (UMessenger::PresentAlert(kEraseAlert, kEraseCancel, params)) {
    case kEraseQuickly: kind = 1; return true;
    case kEraseCompletely: kind = 0; return true;
    default: return false;
    }
}

CDiscInfoDialog::CDiscInfoDialog(CMMCDrive& drive, QWidget* parent)
    : QDialog(parent), fDrive(drive), fAsk(AskToErase)
{
    setObjectName("DiscInfo7");
    setWindowTitle(Text(kStrTitle));
    setSizeGripEnabled(true);
    setMinimumSize(340, 320);
    setMaximumSize(1200, 1500);
    // The callback must touch no widget itself, so it just posts the change bits. With the window
    // as the context object, Qt drops calls still queued when the window is destroyed.
    fStore = std::make_unique<CDiscInfoStore>(drive, [this](uint32_t changes) {
        // From the gathering thread: the window reads the facts on its own thread.
        QMetaObject::invokeMethod(
            this, [this, changes] { OnChanges(changes); }, Qt::QueuedConnection);
    });

    auto* statusRow = new QHBoxLayout;
    fStatus = new QLabel(this);
    fStatus->setObjectName("Stat");
    fProgress = new QProgressBar(this);
    fProgress->setObjectName("Prog");
    // A range from 0 to 0 makes Qt draw a busy bar without a percentage, since the length of a
    // gathering or an erase is not known here.
    fProgress->setRange(0, 0);
    fProgress->setTextVisible(false);
    fProgress->setMaximumWidth(120);
    statusRow->addWidget(fStatus, 1);
    statusRow->addWidget(fProgress);

    // The scroll arrangement and its header are bound to the host's edges; they need its size first.
    auto* host = new QWidget(this);
    host->setObjectName("Deta");
    fTableHost = host;
    const int minimumTableWidth =
        CDiscInfoTable::kMinTitleWidth + CDiscInfoTable::kMinStartWidth + CDiscInfoTable::kMinSizeWidth + 40;
    host->setMinimumSize(minimumTableWidth, 160);
    host->resize(560, 300);
    fTable = TScrollingView::CreateScrollingView<CDiscInfoTable>(CHIView(host), THIViewID{kTableSignature, 0},
                                                                 false);
    fTable->AddStandardColumns();
    fTable->CreateHeader();
    new TTableAutoColumnResizer(fTable->GetCHIView(), CDiscInfoTable::kTitleColumn);
    fTableEvents = std::make_unique<views::TViewEventHandler<CDiscInfoDialog>>(
        this, &CDiscInfoDialog::HandleTableCommand);
    fTableEvents->Install(host, {{ev::kClassCommand, kEventCommandProcess}});

    auto* unitsRow = new QHBoxLayout;
    auto* unitsLabel = new QLabel(Text(kStrUnitsLabel), this);
    unitsLabel->setObjectName("Unil");
    fUnits = new QComboBox(this);
    fUnits->setObjectName("Unit");
    // The order matters: the slot below and ShowFacts go by position, 0 for bytes, 1 for blocks
    // and 2 for time.
    fUnits->addItems({Text(kStrBytes), Text(kStrBlocks), Text(kStrTime)});
    unitsLabel->setBuddy(fUnits);
    unitsRow->addWidget(unitsLabel);
    unitsRow->addWidget(fUnits);
    unitsRow->addStretch(1);

    auto* buttons = new QHBoxLayout;
    fErase = new QPushButton(Text(kStrErase), this);
    fErase->setObjectName("Eras");
    fExtract = new QPushButton(Text(kStrExtract), this);
    fExtract->setObjectName("Extr");
    fExtract->setEnabled(false);
    fRefresh = new QPushButton(Text(kStrRefresh), this);
    fRefresh->setObjectName("Refr");
    auto* ok = new QPushButton(Text(kStrOK), this);
    ok->setObjectName("OKbu");
    ok->setDefault(true);
    // In a dialog, push buttons are auto-default, so Return would press whichever of these has the
    // focus. Switched off, Return stays with OK and cannot start an erase by accident.
    for (QPushButton* button : {fErase, fExtract, fRefresh})
        button->setAutoDefault(false);
    // Extract stands 8 points right of Erase.
    buttons->setSpacing(8);
    buttons->addWidget(fErase);
    buttons->addWidget(fExtract);
    buttons->addWidget(fRefresh);
    buttons->addStretch(1);
    buttons->addWidget(ok);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(statusRow);
    layout->addWidget(host, 1);
    layout->addLayout(unitsRow);
    layout->addLayout(buttons);

    // Copy and Select All act on the table wherever the focus is in the window.
    auto* copy = new QShortcut(QKeySequence::Copy, this);
    connect(copy, &QShortcut::activated, this, [this] { fTable->CopySelectionToScrap(); });
    auto* selectAll = new QShortcut(QKeySequence::SelectAll, this);
    connect(selectAll, &QShortcut::activated, this, [this] { fTable->SelectAll(false); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(fErase, &QPushButton::clicked, this, &CDiscInfoDialog::Erase);
    connect(fExtract, &QPushButton::clicked, this, &CDiscInfoDialog::DoExtractTracks);
    connect(fRefresh, &QPushButton::clicked, this, &CDiscInfoDialog::Refresh);
    // Connected after the entries are in, because adding the first one already changes the current
    // index and would run ShowFacts in the middle of the construction.
    connect(fUnits, &QComboBox::currentIndexChanged, this, [this](int index) {
        fTable->SetUnits(index == 1   ? CDiscInfoTable::Units::kBlocks
                         : index == 2 ? CDiscInfoTable::Units::kTime
                                      : CDiscInfoTable::Units::kBytes);
        ShowFacts();
    });
    // Never larger than the screen, which at a high scale may be small.
    QSize size(640, 560);
    // With 800 by 480 points available, the limit is 780 by 440 and the window becomes 640 by 440.
    // The layout's minimum goes before this limit, and a size saved earlier replaces the result in
    // RestorePlace.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize() - QSize(20, 40));
    resize(size.expandedTo(minimumSizeHint()));
    RestorePlace();
}

// Also covers a window that is destroyed without passing through done(). The explicit stop comes
// while all members still exist; left to the store's own destruction, it would come after most of
// them are gone.
CDiscInfoDialog::~CDiscInfoDialog()
{
    // The gathering thread ends before the window it reports to.
    fStore->Stop();
}

// The window is not on screen yet, so a failure is shown over its parent. After false no gathering
// runs and the window should not be opened.
bool CDiscInfoDialog::Begin()
{
    try {
        fStore->Preflight();
    } catch (const LException& e) {
        ShowFailure(parentWidget(), {}, Describe(e));
        return false;
    }
    fStore->StartGathering();
    ShowFacts();
    return true;
}

// Clears fErased first, since ShowFacts would otherwise go on saying that the disc was erased
// while it is being read. ShowFacts runs after a failure too, so that the controls match the
// stopped store.
void CDiscInfoDialog::Refresh()
{
    fErased = false;
    fStore->Stop();
    try {
        fStore->Preflight();
        fStore->StartGathering();
    } catch (const LException& e) {
        ShowFailure(this, {}, Describe(e));
    }
    ShowFacts();
}

void CDiscInfoDialog::Erase()
{
    // Quick erase is the value the question starts from; the question may change it.
    uint8_t kind = 1;
    // The medium is checked before the user is asked, and the gathering is stopped only after a
    // yes, so declining leaves a running gathering untouched.
    if (!fStore->Facts().canBlank || !fAsk || !fAsk(this, kind))
        return;
    fStore->Stop();
    // The erase runs beside the window, which stays drawn and shows that it works; it cannot close
    // until the drive is done.
    fErasing = true;
    fErase->setEnabled(false);
    fRefresh->setEnabled(false);
    fProgress->setVisible(true);
    std::optional<DriveFailure> failure;
    // This loop keeps the window drawn and answering while the thread works. The thread holds
    // references to `kind`, `failure` and `wait`, so this method must not return before the join.
    QEventLoop wait;
    std::thread eraser([&] {
        // An exception that left the thread's function would end the program, so each one is
        // caught here and carried over in `failure`.
        try {
            fStore->Erase(kind);
        } catch (const LException& e) {
            failure = Describe(e);
        } catch (...) {
            LogCaught();
            failure = DriveFailure{Text(kStrUnexpected), {}, {}};
        }
        // Queued, not called directly: if the erase ends before wait.exec() starts, a direct quit
        // would be lost and the loop would run forever. The queued one waits until the loop picks
        // it up.
        QMetaObject::invokeMethod(&wait, &QEventLoop::quit, Qt::QueuedConnection);
    });
    wait.exec();
    // The join also makes `failure`, written by the other thread, complete and visible here before
    // it is read.
    eraser.join();
    fErasing = false;
    // The window says that the erase ended, and how, until it reads the disc again.
    fErased = !failure;
    fRefresh->setEnabled(true);
    ShowFacts();
    // Shown last, so that the window behind the alert already has its final status and buttons.
    if (failure)
        ShowFailure(this, Text(kStrEraseFailed), *failure);
}

// OK, Escape and the close box all end here, so this one check keeps the window open during an
// erase.
void CDiscInfoDialog::done(int result)
{
    if (fErasing)
        return;
    fStore->Stop();
    SavePlace();
    QDialog::done(result);
}

// Whichever bits are set, the whole window is refreshed; the finished bit only decides whether the
// listener is told, and it is told after the refresh, so it finds the new facts in the table.
void CDiscInfoDialog::OnChanges(uint32_t changes)
{
    ShowFacts();
    if ((changes & kDiscInfoFinished) && fFinished)
        fFinished();
}

void CDiscInfoDialog::ShowFacts()
{
    const tDiscInfoFacts facts = fStore->Facts();
    // Time is a unit of CDs only.
    const bool cd = facts.profile != 0 && facts.profile <= kLastCDProfile;
    // Greys out the time entry instead of removing it, so the positions of the entries stay as
    // they are. The cast holds for the model a QComboBox makes by itself.
    if (auto* model = qobject_cast<QStandardItemModel*>(fUnits->model()))
        if (QStandardItem* item = model->item(2))
            item->setEnabled(cd);
    // Changing the index runs the units slot, which calls ShowFacts again before this call goes
    // on. The inner call finds index 0, so it goes no deeper.
    if (!cd && fUnits->currentIndex() == 2)
        fUnits->setCurrentIndex(0);
    // The order is the priority: a running erase hides everything else, and a finished one is
    // reported until Refresh clears fErased.
    fStatus->setText(fErasing          ? Text(kStrErasing)
                     : fErased         ? Text(kStrErased)
                     : facts.gathering ? Text(kStrReading)
                                       : Text(kStrAllRead));
    fProgress->setVisible(facts.gathering || fErasing);
    // A recorder that erases offers it on every medium, usable on a rewritable one.
    fErase->setVisible(facts.recorderCanBlank);
    fErase->setEnabled(facts.canBlank && !facts.gathering && !fErasing);
    fRefresh->setEnabled(!fErasing);
    fTable->Fill(facts, true);
    // Extract depends on the facts in the table as well as on the selection, so it is set again
    // after each fill, even if the user selected nothing new.
    TableSelectionChanged();
}

// Takes just the selection change; all other commands go on to the next handler, as they would
// without this one.
OSStatus CDiscInfoDialog::HandleTableCommand(views::HICallRef call, TCarbonEvent& event)
{
    HICommandExtended command;
    event.GetParameter(ev::kParamDirectObject, command);
    if (command.commandID == tableevents::kSelectionChanged) {
        TableSelectionChanged();
        return noErr;
    }
    return views::CallNextEventHandler(call, event);
}

// Adds to `tracks` without clearing it. The search starts from 0, before the first row, and ends
// when no further row is found; selected rows that are not tracks are passed over.
void CDiscInfoDialog::GetSelectedTracks(std::vector<long>& tracks) const
{
    if (fTable == nullptr)
        return;
    for (STableIndex row = fTable->GetNextSelectedIndex(0); row > 0; row = fTable->GetNextSelectedIndex(row))
        if (const CDiscInfoTableItemID id = fTable->GetItemAt(row); id.IsTrackID())
            tracks.push_back(id.Track());
}

void CDiscInfoDialog::TableSelectionChanged()
{
    std::vector<long> tracks;
    GetSelectedTracks(tracks);
    // What the table shows decides, so the button agrees with the rows the user sees.
    const tDiscInfoFacts& facts = fTable->Facts();
    // One MPEG track in a mixed selection is enough. A number without a track in the facts counts
    // as not MPEG.
    fExtract->setEnabled(std::any_of(tracks.begin(), tracks.end(), [&](long number) {
        const tDiscTrackInfo* track = facts.Track(number);
        return track != nullptr && track->kind == ETrackKind::kMPEG;
    }));
}

void CDiscInfoDialog::DoExtractTracks()
{
    try {
        ExtractTracks();
    } catch (const LException& e) {
        // ExtractTracks throws kErrUserCanceled when a file or folder choice is declined; both
        // cancel codes end the command without an alert.
        if (e.GetErrorCode() == kErrUserCanceled || e.GetErrorCode() == kErrQuietCancel)
            return;
        ShowFailure(this, Text(kStrExtractFailed), Describe(e));
    }
}

void CDiscInfoDialog::ExtractTracks()
{
    std::vector<long> tracks;
    GetSelectedTracks(tracks);
    const tDiscInfoFacts facts = fStore->Facts();
    // The selection comes from the table and the facts from the store, which may have moved on.
    // Every later use of facts.Track() in this method follows the pointer unchecked and relies on
    // this step.
    std::erase_if(tracks, [&](long number) { return facts.Track(number) == nullptr; });
    // Without an MPEG track there is nothing to write, so nothing to ask.
    if (std::none_of(tracks.begin(), tracks.end(),
                     [&](long number) { return facts.Track(number)->kind == ETrackKind::kMPEG; }))
        return;
    const auto fileName = [](long number) {
        return TCFString(kTrackNames, kStrTrackFileName) + TCFString::CFPrintf("%ld", number) +
               TCFString(".mpeg");
    };

    TFSSpec destination;
    const bool intoFolder = tracks.size() > 1;
    // With a single track left, the test above has shown that it is MPEG, so its name can be
    // proposed for the file.
    if (!intoFolder) {
        bool replacing = false;
        if (!UNavigation::AskSaveFile(TCFString(kExtractStrings, kStrSavePrompt), fileName(tracks.front()),
                                      kMPEGFileType, destination, &replacing, kSaveFlags))
            LException::Throw(kErrUserCanceled);
    } else {
        int32_t folderID = 0;
        const TCFString prompt(kExtractStrings, kStrFolderPrompt);
        if (!UNavigation::AskChooseFolder(destination, folderID, kFolderFlags, &prompt))
            LException::Throw(kErrUserCanceled);
    }

    // Every selected track counts towards the room, by what a sector of its kind holds.
    const int64_t bytes = std::accumulate(tracks.begin(), tracks.end(), int64_t(0), [&](int64_t sum, long n) {
        // The full length is counted, with the tail that is not copied, so the figure is on the
        // high side. The product is made in 64 bits because long tracks can pass what 32 bits
        // hold.
        const tDiscTrackInfo* track = facts.Track(n);
        const int64_t perSector = track->kind == ETrackKind::kOther ? 0 : SectorBytes(track->kind);
        return sum + int64_t(track->length) * perSector;
    });
    const int64_t sectors =
        std::accumulate(tracks.begin(), tracks.end(), int64_t(0), [&](int64_t sum, long n) {
            // Must add up exactly what the loop below hands to ExtractTrack, or the progress bar
            // ends early or late. A track of 1000 sectors counts 848; one of 100 counts 0, not
            // -52.
            const tDiscTrackInfo* track = facts.Track(n);
            return track->kind == ETrackKind::kMPEG
                       ? sum + std::max<int64_t>(track->length - kMPEGTrackTail, 0)
                       : sum;
        });
    // A file that is replaced gives its room back.
    const TFSSpec* replaced = !intoFolder && destination.Exists() ? &destination : nullptr;
    FileUtilities::CheckVolumeFreeSpace(bytes, replaced, destination.GetVolume(), kExtractStrings,
                                        kStrNoRoom);

    auto progress = std::make_unique<CProgressDLOG>();
    progress->IProgressDLOG(0, true, true);
    if (QWidget* window = progress->GetWindow() ? progress->GetWindow()->GetMacWindow() : nullptr)
        window->setWindowTitle(
            TCFString(kExtractStrings, intoFolder ? kStrExtractingSeveral : kStrExtractingOne).Ref());
    progress->SetTotalToDo(sectors);
    progress->ShowProgressDLOG(true);
    progress->UseStandardEventProcessing(true);
    // Runs on every way out, including an exception from a copy. Declared after `progress`, it is
    // destroyed first, so the window still exists when it is hidden.
    ScopeExit hide([&progress] { progress->HideProgressDLOG(); });

    for (const long number : tracks) {
        const tDiscTrackInfo* track = facts.Track(number);
        // Only the streams of MPEG tracks are copied.
        if (track->kind != ETrackKind::kMPEG)
            continue;
        TFSSpec file = destination;
        // In a folder the names are made here without asking, so a name already taken is changed
        // to a free one. A single file keeps the name the user chose.
        if (intoFolder)
            file = UFSSpec::MakeUniqueName(
                TFSSpec::FromPOSIXPath(destination.GetPOSIXPath() + "/" + fileName(number).UTF8()));
        progress->SetString(TCFString(kExtractStrings, kStrExtractingFile).PlugParams(file.GetName()), false);
        UMPEGExtractor::ExtractTrack(fDrive, track->start, std::max<long>(track->length - kMPEGTrackTail, 0),
                                     file, progress.get());
    }
}

void CDiscInfoDialog::SavePlace()
{
    CPreferences::SaveNamedString(TCFString(QString("%1,%2").arg(x()).arg(y()).toStdString()),
                                  TCFString(kPositionPref));
    CPreferences::SaveNamedString(TCFString(QString("%1,%2").arg(width()).arg(height()).toStdString()),
                                  TCFString(kSizePref));
}

// Preferences hold text that may be absent or malformed, so `pair` accepts exactly two whole
// numbers parted by a comma. It may write to its arguments before it fails; they count only when
// it returns true.
void CDiscInfoDialog::RestorePlace()
{
    auto pair = [](const char* key, int& a, int& b) {
        TCFString text;
        if (!CPreferences::RestoreNamedString(text, TCFString(key)))
            return false;
        const QStringList parts = QString::fromStdString(text.UTF8()).split(',');
        bool okA = false, okB = false;
        if (parts.size() != 2)
            return false;
        a = parts[0].toInt(&okA);
        b = parts[1].toInt(&okB);
        return okA && okB;
    };
    int w = 0, h = 0, left = 0, top = 0;
    // A saved size below the minimum is dropped, one above the maximum is cut: "300,400" is
    // ignored because 300 is under 340, and "2000,900" becomes 1200 by 900.
    if (pair(kSizePref, w, h) && w >= minimumWidth() && h >= minimumHeight())
        resize(std::min(w, maximumWidth()), std::min(h, maximumHeight()));
    // A place on a screen that is no longer there is dropped.
    if (pair(kPositionPref, left, top) && QGuiApplication::screenAt(QPoint(left + 20, top + 20)))
        move(left, top);
}

// Begin starts the gathering before exec runs; the changes it posts wait in the event queue until
// the window's loop handles them.
void CDiscInfoDialog::RunDiscInfoDialog(CMMCDrive& drive, QWidget* parent)
{
    CDiscInfoDialog dialog(drive, parent);
    if (dialog.Begin())
        dialog.exec();
}

void CDiscInfoDialog::RunForCurrentRecorder(QWidget* parent)
{
    // The cast gives null both when there is no recorder and when the current one is of another
    // class, so both cases get the same message.
    auto* drive = dynamic_cast<CMMCDrive*>(gRecorder);
    if (drive == nullptr) {
        QMessageBox::warning(parent, Text(kStrTitle), Text(kStrNoDrive));
        return;
    }
    RunDiscInfoDialog(*drive, parent);
}
