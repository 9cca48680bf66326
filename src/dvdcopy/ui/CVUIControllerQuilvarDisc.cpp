/*
 * Keeps a copy job's source in step with the disc in a chosen drive. A scan of the drives, forced
 * when the page appears and repeated by a timer, rebuilds the menu and hands over to CheckDisc
 * when the chosen drive's disc has changed. CheckDisc assigns the source or picks the text saying
 * why there is none, and sets the validity flag and volume number that the other methods test.
 * Ejects and unmounts first go through the host's CancelWriteAndThen, so the source is dropped or
 * checked again only once a write has ended.
 */
#include "dvdcopy/ui/CVUIControllerQuilvarDisc.h"

#include "audio/sources/UCDDriverPool.h"
#include "browser/ui/sources/CMediaBrowserSource.h"
#include "core/LException.h"
#include "core/ui/UMessenger.h"
#include "disc/CDisc.h"
#include "dvdcopy/CQuilvarDisc.h"
#include "dvdcopy/ui/QuilvarUIStrings.h"
#include "framework/app/CApplication.h"
#include "images/UImageMounter.h"
#include "platform/Files.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

using namespace quilvardisclabels;

namespace {

constexpr int kIdleMilliseconds = 1000;

// Puts `param` in place of "^0" in the label; with an empty `param` the label comes back as
// stored.
TCFString DiscLabel(int16_t index, const TCFString& param = {})
{
    if (param.Ref().isEmpty())
        return TCFString(kQuilvarDiscLabelsList, index);
    return TCFString(
        QString(TCFString(kQuilvarDiscLabelsList, index).Ref()).replace(QStringLiteral("^0"), param.Ref()));
}

// Returns 0 when the path's volume cannot be found, which the callers treat as "no volume".
int16_t VolumeOfPath(const std::string& path)
{
    platform::VolumeInfo volume;
    return platform::GetVolumeOf(path, volume) == kNoErr ? volume.refNum : int16_t(0);
}

// The volume a drive's disc is on now; a remount gives it a new number.
int16_t CurrentVolume(const CDriveStatus& status)
{
    return status.mountPoint.empty() ? int16_t(0) : VolumeOfPath(status.mountPoint);
}

// What an audio CD in the drive is told by: its titles, else the drive.
TCFString AudioCDText(const CDriveStatus& status)
{
    const TCFString& name = status.volumeName.Ref().isEmpty() ? status.description : status.volumeName;
    return TCFString(QString(TCFString(volumerefusals::kVolumeRefusalsList, volumerefusals::kAudioCD).Ref())
                         .replace(QStringLiteral("^1"), name.Ref()));
}

void Report(int16_t index, const TCFString& param)
{
    AlertParams params;
    params[0] = param;
    UMessenger::PostError(kQuilvarDiscLabelsList, index, params);
}

}  // namespace

CVUIControllerQuilvarDisc::CVUIControllerQuilvarDisc(CV5Document& document, int32_t discType)
    : CVUIControllerQuilvar(document, discType, TCFString(QStringLiteral("DiscSelector")), GenericDiscIcon())
{
    SetBackgroundAndTitleText(DiscLabel(kDiscTitle), DiscLabel(kDiscEmpty), TCFString());
}

CVUIControllerQuilvarDisc::~CVUIControllerQuilvarDisc()
{
    ReleaseMedium();
}

bool CVUIControllerQuilvarDisc::HasVideoTSSpec() const
{
    return fHasValidSource && CVUIControllerQuilvar::HasVideoTSSpec();
}

// Notes the write state at the moment the summary is made, so that Dawdle can compare against what
// was last shown. The method is const, hence the cast.
TCFString CVUIControllerQuilvarDisc::GetUpdatedSummary() const
{
    const_cast<CVUIControllerQuilvarDisc*>(this)->fReadyToWrite = ComputeReadyToWrite();
    return CVUIControllerQuilvar::GetUpdatedSummary();
}

void CVUIControllerQuilvarDisc::AddControllerSpecificGUI(QWidget* page, QWidget* drop)
{
    CVUIControllerQuilvar::AddControllerSpecificGUI(page, drop);
    QWidget* mode = drop->findChild<QWidget*>(QStringLiteral("Cont"));
    auto* row = mode != nullptr ? qobject_cast<QHBoxLayout*>(mode->layout()) : nullptr;
    // Without the mode's line and its horizontal layout no drive menu is built, and fDrivePopup
    // stays as it was.
    if (row == nullptr)
        return;
    // The disc is the source: there is nothing to choose, only a drive.
    if (auto* select = mode->findChild<QPushButton*>(QStringLiteral("CSel")))
        select->hide();
    // The drives get a line of their own above the source, so that a long drive name is never cut.
    auto* driveLine = new QWidget(mode->parentWidget());
    driveLine->setObjectName(QStringLiteral("Drvs"));
    auto* driveRow = new QHBoxLayout(driveLine);
    driveRow->setContentsMargins(row->contentsMargins());
    auto* label = new QLabel(DiscLabel(kDriveLabel).Ref(), driveLine);
    auto* popup = new QComboBox(driveLine);
    popup->setObjectName(QStringLiteral("Cpop"));
    popup->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    label->setBuddy(popup);
    driveRow->addWidget(label);
    driveRow->addWidget(popup);
    // The existing eject button is moved, not copied. Qt hides a widget when its parent changes,
    // so it has to be shown again.
    if (auto* eject = mode->findChild<QPushButton*>(QStringLiteral("CEje"))) {
        eject->setText(DiscLabel(kEjectButton).Ref());
        row->removeWidget(eject);
        eject->setParent(driveLine);
        driveRow->addWidget(eject);
        eject->show();
    }
    driveRow->addStretch(1);
    // indexOf gives -1 when the mode's line is not directly in this column; the drive line then
    // goes in at the top, position 0.
    if (auto* column = qobject_cast<QBoxLayout*>(drop->layout()))
        column->insertWidget(std::max(0, column->indexOf(mode)), driveLine);
    // Qt sends `activated` only for a choice by the user, not for setCurrentIndex, so code that
    // moves the menu must call DrivePopupChanged itself. Exceptions are caught here because they
    // must not pass through Qt's event loop.
    QObject::connect(popup, &QComboBox::activated, popup, [this] {
        try {
            ProcessHICommand(quilvarviews::kDrivePopupCommand);
        } catch (...) {
            ReportHandlerException(std::current_exception());
        }
    });
    fDrivePopup = popup;
}

CPane* CVUIControllerQuilvarDisc::SwapIn()
{
    CPane* pane = CVUIControllerQuilvar::SwapIn();
    if (!fDrivePopup && GetDropView() != nullptr)
        fDrivePopup = GetDropView()->findChild<QComboBox*>(QStringLiteral("Cpop"));
    // Forced, because the timer is stopped while the page is hidden and the disc may have been
    // changed meanwhile.
    CheckDriveList(true);
    RefreshContentsPane();
    // The timer lives with the page it keeps current.
    if (!fIdle && fDrivePopup) {
        fIdle = new QTimer(fDrivePopup.data());
        QObject::connect(fIdle.data(), &QTimer::timeout, fIdle.data(), [this] {
            try {
                Dawdle();
            } catch (...) {
                ReportHandlerException(std::current_exception());
            }
        });
    }
    if (fIdle)
        fIdle->start(kIdleMilliseconds);
    return pane;
}

void CVUIControllerQuilvarDisc::SwapOut(bool destroy)
{
    if (fIdle)
        fIdle->stop();
    CVUIControllerQuilvar::SwapOut(destroy);
}

// Leaves the drives alone during a write. Otherwise the summary is made again only when readiness
// differs from the value GetUpdatedSummary stored.
void CVUIControllerQuilvarDisc::Dawdle()
{
    if (GetHost().IsWriting())
        return;
    CheckDriveList(false);
    if (ComputeReadyToWrite() != fReadyToWrite)
        UpdateSummary();
}

int32_t CVUIControllerQuilvarDisc::ProcessHICommand(uint32_t command)
{
    if (command == quilvarviews::kDrivePopupCommand) {
        // The menu counts from 0 and drives from 1. With no entry chosen, -1 becomes 0, which
        // DrivePopupChanged ignores.
        if (fDrivePopup && !GetHost().IsWriting())
            DrivePopupChanged(fDrivePopup->currentIndex() + 1);
        return 0;
    }
    return CVUIControllerQuilvar::ProcessHICommand(command);
}

void CVUIControllerQuilvarDisc::DrivePopupChanged(int32_t item)
{
    if (item == fSelectedDrive || item <= 0 || item > fDriveList.Size())
        return;
    fSelectedDrive = item;
    CheckDisc(true);
}

void CVUIControllerQuilvarDisc::StepDrive(bool backwards)
{
    const int32_t count = fDriveList.Size();
    if (GetHost().IsWriting() || !fDrivePopup || count == 0)
        return;
    // With three drives, a step forward from 3 gives 4 and wraps to 1; a step back from 1 gives 0
    // and wraps to 3.
    int32_t item = fSelectedDrive + (backwards ? -1 : 1);
    if (item < 1)
        item = count;
    else if (item > count)
        item = 1;
    fDrivePopup->setCurrentIndex(item - 1);
    DrivePopupChanged(item);
}

bool CVUIControllerQuilvarDisc::CheckDriveList(bool force)
{
    CDriveList scanned(true);
    const bool changed = !(scanned == fDriveList);
    if (!changed && !force)
        return false;
    if (changed) {
        // Read from the old list before it is replaced, as positions can shift: when drive 1 goes
        // away, the chosen drive 2 is found again as drive 1.
        const CDriveStatus chosen = fDriveList.GetDrive(fSelectedDrive - 1);
        // The same drive stays chosen; a drive that went away gives the first one.
        fSelectedDrive = scanned.FindByDriver(chosen.driver, true) + 1;
        fDriveList = scanned;
    }
    fDriveList.BuildDriveMenu(fDrivePopup.data(), fSelectedDrive, true);
    // A change in another drive leaves the chosen disc, and what the user chose of it, alone.
    const CDriveStatus now = fDriveList.GetDrive(fSelectedDrive - 1);
    if (force || !now.SameDisc(fCheckedDrive))
        CheckDisc(force);
    return changed;
}

void CVUIControllerQuilvarDisc::ShowNoDisc()
{
    SetIconRef(GenericDiscIcon());
    SetDisplayName(TCFString(kQuilvarLabelsList, quilvarlabels::kNothingSelected));
}

// The argument is not used: each call makes the full check. Only the last branch below can find a
// source; the others just choose the status text.
void CVUIControllerQuilvarDisc::CheckDisc(bool)
{
    const CDriveStatus status = fDriveList.GetDrive(fSelectedDrive - 1);
    fCheckedDrive = status;
    fCompressionPossible = false;
    bool valid = false;
    std::string root;
    if (status.driver == TDriver::Null) {
        fStatusText = fDriveList.Size() == 0 ? DiscLabel(kNoDrive) : TCFString();
    } else if (!status.hasDisc) {
        fStatusText = DiscLabel(kNoDiscInDrive, status.description);
    } else if (status.audioCD) {
        fStatusText = AudioCDText(status);
    } else {
        // Set in advance, so that a failure in any of the following steps leaves this text to be
        // shown.
        fStatusText = DiscLabel(kNotADVDDisc, status.description);
        // The volume as it is now: the scan may be older than an unmount or a remount.
        bool mountedNow = false;
        std::string why;
        root = CDriveList::DiscRoot(status, mountedNow, why);
        if (mountedNow) {
            // Only one mounted medium is remembered, so a different earlier one is ejected before
            // its path is overwritten.
            if (fMountedMedium != status.mediumImage)
                ReleaseMedium();
            fMountedMedium = status.mediumImage;
        }
        if (!root.empty()) {
            // Depends only on the volume having a root, so it stays true even if no VIDEO_TS
            // folder is then accepted.
            fCompressionPossible = true;
            try {
                TFSSpec folder = TFSSpec::FromPOSIXPath(root);
                valid = CQuilvarCache::NormalizeVideoTSSpec(&folder) && AssignVideoTSSpec(folder, true);
            } catch (const LException&) {
                // A volume that went away while it was looked at is no source.
                valid = false;
            }
        }
    }
    CQuilvarBaseDisc* disc = GetQuilvarBaseDisc();
    // The write flow learns whether the source is a disc in a drive, which it must copy aside first
    // when that drive is also the recorder.
    if (disc != nullptr)
        disc->SetCachedDriver(valid ? status.driver : TDriver::Null);
    fHasValidSource = valid;
    if (valid) {
        // Lets HandleVolumeUnmountedEvent tell this disc's volume from others.
        fSourceVolume = VolumeOfPath(root);
        SetIconRef(GenericDiscIcon());
        SetDisplayName(status.volumeName);
        SetDiscName(status.volumeName);
    } else {
        fSourceVolume = 0;
        AssignVideoTSSpec(TFSSpec(), false);
        // The medium of the chosen drive stays mounted and remembered even though it is no source;
        // one left from another drive is ejected.
        if (status.mediumImage.empty() || status.mediumImage != fMountedMedium)
            ReleaseMedium();
        ShowNoDisc();
    }
    SetBackgroundAndTitleText(DiscLabel(kDiscTitle), valid ? DiscLabel(kDiscEmpty) : fStatusText,
                              TCFString());
    SetBackgroundTextVisible(!valid);
    // Follows the disc, not the source: an audio CD cannot be copied here but can still be
    // ejected.
    SetEjectEnabled(status.hasDisc);
    AdjustButtons();
    UpdateSummary();
}

// Clearing the path makes a second call harmless, as when the destructor runs after DoClear.
void CVUIControllerQuilvarDisc::ReleaseMedium()
{
    if (fMountedMedium.empty())
        return;
    UImageMounter::EjectImage(fMountedMedium);
    fMountedMedium.clear();
}

// The flag falls first, so HasVideoTSSpec is already false while the base class clears. The medium
// is ejected only after the base has finished, and the blank fCheckedDrive keeps later scans from
// comparing with the cleared disc.
void CVUIControllerQuilvarDisc::DoClear()
{
    fHasValidSource = false;
    CVUIControllerQuilvar::DoClear();
    ReleaseMedium();
    fCheckedDrive = CDriveStatus();
    if (CQuilvarBaseDisc* disc = GetQuilvarBaseDisc())
        disc->SetCachedDriver(TDriver::Null);
}

int32_t CVUIControllerQuilvarDisc::DoEjectSource()
{
    const CDriveStatus status = fDriveList.GetDrive(fSelectedDrive - 1);
    if (status.driver == TDriver::Null)
        return 0;
    // `status` is captured by value, since DoClear and a rescan may change the stored entries
    // before the eject is done.
    GetHost().CancelWriteAndThen([this, status] {
        // The job lets go of the disc before it leaves the drive.
        DoClear();
        if (!UCDDriverPool::Eject(status.driver))
            Report(kEjectFailed, status.description);
        // Runs after a failed eject too, so a disc still in the drive can become the source again.
        CheckDriveList(true);
    });
    return 0;
}

int32_t CVUIControllerQuilvarDisc::HandleVolumeUnmountedEvent(int16_t refNum)
{
    if (!fHasValidSource || refNum != fSourceVolume)
        return kEventNotHandledErr;
    GetHost().CancelWriteAndThen([this] {
        // Tested again because the source may have been cleared while the write was being stopped.
        if (fHasValidSource)
            CheckDriveList(true);
    });
    return kEventNotHandledErr;
}

bool CVUIControllerQuilvarDisc::OpenFSSpec(const TFSSpec& spec)
{
    const int32_t position = FindVolume(VolumeOfPath(spec.GetPOSIXPath()));
    if (position > 0) {
        if (fDriveList.Size() < position)
            fDriveList = CDriveList(true);
        fDriveList.BuildDriveMenu(fDrivePopup.data(), position, true);
        // Set directly, since DrivePopupChanged would do nothing for the drive already chosen and
        // its disc would not be checked.
        fSelectedDrive = position;
        CheckDisc(true);
    }
    return HasVideoTSSpec();
}

void CVUIControllerQuilvarDisc::QuilvarCompressionPrefChanged(bool disabled)
{
    // Comes before the base class's handling, so that fCompressionPossible is fresh by then.
    CheckDisc(false);
    CVUIControllerQuilvar::QuilvarCompressionPrefChanged(disabled);
}

bool CVUIControllerQuilvarDisc::ComputeReadyToWrite() const
{
    if (!fHasValidSource || GetHost().IsWriting())
        return false;
    CDisc* disc = GetHost().GetDiscForType(int16_t(GetDiscType()));
    return disc != nullptr && disc->IsReadyToWrite();
}

int32_t CVUIControllerQuilvarDisc::FindVolume(int16_t refNum)
{
    // Drives without a mounted disc also report volume 0, so searching for 0 would match the first
    // of those.
    if (refNum == 0)
        return 0;
    const CDriveList drives(true);
    for (int32_t i = 0; i < drives.Size(); ++i)
        if (CurrentVolume(drives.GetDrive(i)) == refNum)
            return i + 1;
    return 0;
}

bool CVUIControllerQuilvarDisc::TakesMediaBrowserVideoTS(CMediaBrowserSource& source, Int64 id) const
{
    return source.ItemCanBeEjected(id);
}

void CVUIControllerQuilvarDisc::OpenMediaBrowserFile(const TFSSpec& file, CMediaBrowserSource& source,
                                                     Int64 id)
{
    // A file deeper in the disc's folders is ignored; one at the root stands for the whole volume,
    // whose root folder is passed on in its place.
    if (file.GetParentID() != kRootFolderID || !source.ItemCanBeEjected(id))
        return;
    CVUIControllerQuilvar::OpenMediaBrowserFile(TFSSpec(file.GetVolume(), kRootFolderID), source, id);
}

// Each call on a valid spec with a known volume scans the drives anew, so the answer does not
// depend on a controller's list.
bool CVUIControllerQuilvarDisc::IsDisc(const TFSSpec& spec)
{
    return spec.IsValid() && FindVolume(VolumeOfPath(spec.GetPOSIXPath())) != 0;
}
