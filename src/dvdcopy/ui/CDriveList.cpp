#include "dvdcopy/ui/CDriveList.h"

#include "audio/sources/CTOC.h"
#include "audio/sources/UCDDriverPool.h"
#include "audio/sources/UTitlePool.h"
#include "core/Log.h"
#include "disc/UDiscImage.h"
#include "dvdcopy/ui/QuilvarUIStrings.h"
#include "images/UImageMounter.h"
#include "platform/Files.h"
#include "platform/scsi/DriveMedium.h"
#include "platform/scsi/SimulatedDrive.h"

#include <QComboBox>

using namespace quilvardisclabels;

namespace {

bool SameText(const TCFString& a, const TCFString& b)
{
    return a.Ref().compare(b.Ref(), Qt::CaseInsensitive) == 0;
}

// The name of the volume an image file holds; empty when it holds none that can be read.
TCFString ImageVolumeName(const std::string& path)
{
    try {
        tDiscImageDescription description;
        if (!UDiscImage::DetectDiscImageType(path, description))
            return {};
        if (description.hasUDF && !description.udfName.Ref().isEmpty())
            return description.udfName;
        if (description.hasISO9660 && !description.isoName.Ref().isEmpty())
            return description.isoName;
        return TCFString(kQuilvarDiscLabelsList, kUnnamedDisc);
    } catch (...) {
        LogCaught();
        return {};
    }
}

// A disc read as an image: named after its volume, and found mounted when it is.
void ReadMediumAsImage(const std::string& medium, CDriveStatus& status)
{
    status.volumeName = ImageVolumeName(medium);
    if (status.volumeName.Ref().isEmpty())
        return;
    status.mediumImage = medium;
    std::string mountPoint;
    int16_t refNum = 0;
    if (UImageMounter::FindMountedImage(medium, mountPoint, refNum) == kNoErr) {
        status.vRefNum = refNum;
        status.mountPoint = mountPoint;
    }
}

// A simulated drive holds its disc in a file; a written medium there is read through the drive, as an
// image of the disc, so that a sector the drive fails to read fails the copy's read of it.
void ScanSimulatedMedium(const platform::scsi::DriveInfo& info, CDriveStatus& status)
{
    platform::scsi::SimulatedState state;
    if (platform::scsi::ReadStateFile(info.node, state) != kNoErr || !state.loaded)
        return;
    status.hasDisc = true;
    if (state.status == platform::scsi::DiscStatus::kBlank)
        return;
    ReadMediumAsImage(info.node, status);
}

// A drive that the system does not mount has its disc read through the drive, as an image of the disc.
void ScanUnmountedMedium(const TDriver& driver, const platform::scsi::DriveInfo& info, CDriveStatus& status)
{
    if (!driver.HasMedia())
        return;
    status.hasDisc = true;
    ReadMediumAsImage(info.node, status);
}

// A disc whose first session is sound has no volume to copy, whatever an image reader makes of its
// sectors: it is named as the title pool names audio CDs.
void TakeAudioCD(const TDriver& driver, CDriveStatus& status)
{
    const CTOC* toc = UCDDriverPool::TOCFromDriver(driver);
    if (toc == nullptr || toc->GetNumTracks() == 0 || !toc->IsAudioSession(1))
        return;
    status.audioCD = true;
    status.discID = UCDDriverPool::DiscIDFromDriver(driver);
    status.volumeName = TCFString();
    // A disc without an artist is named by its title alone, not by a dash before it.
    if (status.discID != 0)
        status.volumeName = UTitlePool::GetDiscArtist(status.discID).Ref().trimmed().isEmpty()
                                ? UTitlePool::GetDiscTitle(status.discID)
                                : UTitlePool::GetDiscTitleAndArtist(status.discID);
    status.vRefNum = 0;
    status.mountPoint.clear();
    status.mediumImage.clear();
}

}  // namespace

CDriveStatus::CDriveStatus(const TDriver& driver_, int16_t vRefNum_, uint8_t busType_, uint32_t discID_,
                           const TCFString& description_, const TCFString& volumeName_)
    : driver(driver_), vRefNum(vRefNum_), busType(busType_), discID(discID_), description(description_),
      volumeName(volumeName_), hasDisc(discID_ != 0)
{
}

bool CDriveStatus::SameDisc(const CDriveStatus& other) const
{
    return driver == other.driver && discID == other.discID && hasDisc == other.hasDisc &&
           audioCD == other.audioCD && mediumImage == other.mediumImage &&
           SameText(description, other.description) && SameText(volumeName, other.volumeName);
}

CDriveList::CDriveList(bool scan)
{
    if (!scan)
        return;
    UCDDriverPool::InitPool(true);
    const int16_t count = UCDDriverPool::NumDrivers();
    for (int16_t i = 0; i < count; ++i) {
        CCDDriver* drive = UCDDriverPool::NthDriver(i);
        if (drive == nullptr)
            continue;
        const TDriver& driver = drive->GetDriver();
        const platform::scsi::DriveInfo info = driver.Info();
        // The maker and model name a drive; what it reads and writes would make a long menu item.
        const std::string model = driver.GetDeviceDescription();
        CDriveStatus status(driver, 0, driver.GetDeviceBusType(), 0,
                            model.empty() ? UCDDriverPool::GetDriveDescription(i) : TCFString(model.c_str()),
                            TCFString());
        if (info.simulated) {
            ScanSimulatedMedium(info, status);
        } else if (platform::scsi::IsUnmountedDrive(info.node)) {
            ScanUnmountedMedium(driver, info, status);
        } else if (driver.HasMedia()) {
            status.hasDisc = true;
            status.discID = UCDDriverPool::DiscIDFromDriver(driver);
            status.volumeName = GetDriverVolumes(driver, &status.vRefNum, &status.mountPoint);
        }
        if (status.hasDisc)
            TakeAudioCD(driver, status);
        fItems.push_back(std::move(status));
    }
}

CDriveStatus CDriveList::GetDrive(int32_t index) const
{
    if (index < 0 || index >= Size())
        return {};
    return fItems[size_t(index)];
}

int32_t CDriveList::FindByDriver(const TDriver& driver, bool orFirst) const
{
    for (int32_t i = 0; i < Size(); ++i)
        if (fItems[size_t(i)].driver == driver)
            return i;
    return orFirst && !fItems.empty() ? 0 : -1;
}

TCFString CDriveList::GetDriverVolumes(const TDriver& driver, int16_t* vRefNum, std::string* mountPoint)
{
    const std::vector<int16_t> volumes = driver.GetDriverVolumes();
    QStringList names;
    for (const int16_t volume : volumes) {
        platform::VolumeInfo info;
        if (platform::GetVolume(volume, info) == kNoErr) {
            names << QString::fromStdString(info.name);
            if (volumes.size() == 1 && mountPoint != nullptr)
                *mountPoint = info.mountPoint;
        }
    }
    if (vRefNum != nullptr)
        *vRefNum = volumes.size() == 1 ? volumes.front() : int16_t(0);
    if (names.isEmpty())
        return TCFString(kQuilvarDiscLabelsList, kUnnamedDisc);
    return TCFString(names.join(QStringLiteral(", ")));
}

std::string CDriveList::DiscRoot(const CDriveStatus& status, bool& mountedNow, std::string& why)
{
    mountedNow = false;
    std::string root;
    if (status.mediumImage.empty()) {
        GetDriverVolumes(status.driver, nullptr, &root);
        return root;
    }
    // The disc has no block device the system mounts: its medium is read as an image.
    int16_t refNum = 0;
    if (UImageMounter::FindMountedImage(status.mediumImage, root, refNum) == kNoErr)
        return root;
    if (UImageMounter::InspectAndMount(status.mediumImage, refNum, why) != kNoErr ||
        UImageMounter::FindMountedImage(status.mediumImage, root, refNum) != kNoErr)
        return std::string();
    mountedNow = true;
    return root;
}

void CDriveList::BuildDriveMenu(QComboBox* popup, int32_t selected, bool useVolumeNames) const
{
    if (popup == nullptr)
        return;
    const QSignalBlocker quiet(popup);
    popup->clear();
    if (fItems.empty()) {
        popup->addItem(TCFString(kQuilvarDiscLabelsList, kNoDriveShort).Ref());
        popup->setEnabled(false);
        return;
    }
    popup->setEnabled(true);
    for (const CDriveStatus& status : fItems) {
        QString text = status.description.Ref();
        // A disc with one volume, or a simulated one, is named; one of several volumes is not.
        if (useVolumeNames && (status.vRefNum != 0 || !status.mediumImage.empty()) &&
            !status.volumeName.Ref().isEmpty())
            text = status.volumeName.Ref();
        popup->addItem(text.isEmpty() ? status.description.Ref() : text);
        popup->setItemData(popup->count() - 1, status.description.Ref(), Qt::ToolTipRole);
    }
    popup->updateGeometry();
    if (selected > 0 && selected <= Size())
        popup->setCurrentIndex(selected - 1);
}

bool operator==(const CDriveList& a, const CDriveList& b)
{
    if (a.fItems.size() != b.fItems.size())
        return false;
    for (size_t i = 0; i < a.fItems.size(); ++i)
        if (!a.fItems[i].SameDisc(b.fItems[i]))
            return false;
    return true;
}
