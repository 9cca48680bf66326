#include "dvdcopy/ui/CCompareDiscsInRecorders.h"

#include "core/Failure.h"
#include "dvdcopy/ui/CDriveList.h"
#include "images/UImageMounter.h"
#include "platform/Errors.h"

void CCompareDiscsInRecorders::Install()
{
    static CCompareDiscsInRecorders discs;
    ICompareDiscs::Install(&discs);
}

std::vector<ICompareDiscs::Disc> CCompareDiscsInRecorders::Discs()
{
    const CDriveList drives(true);
    std::vector<Disc> discs;
    for (int32_t n = 0; n < drives.Size(); ++n) {
        const CDriveStatus status = drives.GetDrive(n);
        // An audio CD has no volume, and a blank or a disc of several volumes no one root.
        const bool readable =
            status.hasDisc && !status.audioCD && (!status.mountPoint.empty() || !status.mediumImage.empty());
        if (!readable)
            continue;
        discs.push_back(Disc{TCFString(QuotedName(status.volumeName).Ref() + QStringLiteral(" in ") +
                                       status.description.Ref()),
                             status.volumeName, n});
    }
    return discs;
}

int32_t CCompareDiscsInRecorders::OpenDisc(const Disc& disc, TFSSpec& root, TCFString& why)
{
    const CDriveStatus status = CDriveList(true).GetDrive(disc.recorder);
    // The recorder may have taken another disc since the menu listed it.
    if (!status.hasDisc || !(status.volumeName == disc.volumeName)) {
        why = TCFString(QuotedName(disc.volumeName).Ref() + QStringLiteral(" is no longer in ") +
                        status.description.Ref() + QStringLiteral("."));
        return kErrNoSuchVolume;
    }
    // A mount made here before may show a disc that has left the recorder since: it is made again.
    if (fMounted.erase(status.mediumImage) != 0)
        UImageMounter::EjectImage(status.mediumImage);
    bool mountedNow = false;
    std::string message;
    const std::string path = CDriveList::DiscRoot(status, mountedNow, message);
    if (mountedNow)
        fMounted.insert(status.mediumImage);
    if (path.empty()) {
        why = TCFString(
            QuotedName(disc.volumeName).Ref() + QStringLiteral(" in ") + status.description.Ref() +
            QStringLiteral(" cannot be read") +
            (message.empty() ? QStringLiteral(".") : QStringLiteral(": ") + QString::fromStdString(message)));
        return kErrNoSuchVolume;
    }
    root = TFSSpec::FromPOSIXPath(path);
    return kNoErr;
}

void CCompareDiscsInRecorders::ReleaseDiscs()
{
    for (const std::string& image : fMounted)
        UImageMounter::EjectImage(image);
    fMounted.clear();
}
