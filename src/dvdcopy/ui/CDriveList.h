#pragma once

#include "core/types/TCFString.h"
#include "platform/scsi/TDriver.h"

#include <cstdint>
#include <string>
#include <vector>

class QComboBox;

// One drive and what is in it, as a scan found them.
struct CDriveStatus {
    CDriveStatus() = default;
    CDriveStatus(const TDriver& driver, int16_t vRefNum, uint8_t busType, uint32_t discID,
                 const TCFString& description, const TCFString& volumeName);

    TDriver driver;
    // The disc's volume when it has exactly one mounted volume, else 0. A remount changes it.
    int16_t vRefNum = 0;
    uint8_t busType = 0;
    uint32_t discID = 0;
    TCFString description;
    // What is in the drive; empty for an empty drive.
    TCFString volumeName;
    // The root of the disc's one mounted volume; empty while none is.
    std::string mountPoint;
    // A simulated drive keeps its medium's sectors in a file, which is read as an image of the disc:
    // that file while it holds a written medium, else empty.
    std::string mediumImage;
    bool hasDisc = false;
    // The disc's first session is sound: an audio CD, named by its title and artist.
    bool audioCD = false;

    // The same drive with the same disc in it (the volume's number and mount point aside).
    bool SameDisc(const CDriveStatus& other) const;
};

// A snapshot of the optical drives, in the drive pool's order, for the disc-copy mode's drive menu.
class CDriveList {
public:
    // An empty list, or the drives as they are now.
    explicit CDriveList(bool scan);

    int32_t Size() const { return int32_t(fItems.size()); }
    // A copy of entry `index`; an empty status (the null driver) out of range.
    CDriveStatus GetDrive(int32_t index) const;
    // The first entry of the driver; when none: 0 if `orFirst` and the list is not empty, else -1.
    int32_t FindByDriver(const TDriver& driver, bool orFirst) const;
    // Fills the drive menu; `selected` counts from 1 (0 leaves the current item). With
    // `useVolumeNames`, a drive with a disc shows the disc's name.
    void BuildDriveMenu(QComboBox* popup, int32_t selected, bool useVolumeNames) const;
    // Names of the mounted volumes of a drive's disc, separated by ", "; `vRefNum` gets the volume when
    // there is exactly one.
    static TCFString GetDriverVolumes(const TDriver& driver, int16_t* vRefNum, std::string* mountPoint);
    // The root of the disc's volume as it is now: the system's mount of it, or for a disc read as an
    // image, the image's mount, made here when there was none (`mountedNow` says so, and `why` tells why
    // a mount failed). Empty when the disc has no volume that can be read.
    static std::string DiscRoot(const CDriveStatus& status, bool& mountedNow, std::string& why);

    // Same drives, same discs, same texts ignoring case; volume numbers and buses take no part, so a
    // remount alone is no change.
    friend bool operator==(const CDriveList& a, const CDriveList& b);

    // For tests: a list made of given entries.
    void Append(const CDriveStatus& status) { fItems.push_back(status); }

private:
    std::vector<CDriveStatus> fItems;
};
