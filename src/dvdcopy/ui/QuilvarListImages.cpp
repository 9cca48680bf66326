/*
 * Turns disc images into folder sources by mounting them, with a record of each image taken in
 * fMounted. OpenSource adds the record before it opens the folder, ReleaseUnused drops the records
 * whose volume no listed source lies on, and the destructor deals with those that are left. Both
 * eject an image only when its record says ours.
 */
#include "dvdcopy/ui/QuilvarListImages.h"

#include "core/Log.h"
#include "disc/UDiscImage.h"
#include "dvdcopy/ui/CQuilvarItem.h"
#include "images/UImageMounter.h"

#include <QFileInfo>

#include <algorithm>

namespace {

bool LiesOn(const std::string& path, const std::string& mountPoint)
{
    // The character after the mount point has to be a slash: /mnt/A holds /mnt/A/VIDEO_TS but not
    // /mnt/AB.
    return path == mountPoint ||
           (path.size() > mountPoint.size() && path.compare(0, mountPoint.size(), mountPoint) == 0 &&
            path[mountPoint.size()] == '/');
}

bool AnySourceOn(const std::vector<std::unique_ptr<CQuilvarItem>>& items, const std::string& mountPoint)
{
    for (const std::unique_ptr<CQuilvarItem>& item : items) {
        const CQuilvarCache& cache = item->GetCache();
        for (int32_t i = 0; i < cache.SourceCount(); ++i)
            if (LiesOn(cache.GetVideoTSSpec(i).GetPOSIXPath(), mountPoint))
                return true;
    }
    return false;
}

}  // namespace

QuilvarListImages::~QuilvarListImages()
{
    // The mode goes with its jobs: no mount of ours stays behind.
    for (const Mounted& mounted : fMounted)
        if (mounted.ours)
            UImageMounter::EjectImage(mounted.image);
}

bool QuilvarListImages::IsImage(const TFSSpec& spec)
{
    const QFileInfo info(QString::fromStdString(spec.GetPOSIXPath()));
    return info.isFile() && UDiscImage::IsDiskImageSpec(spec);
}

TCFString QuilvarListImages::DisplayNameOf(const TFSSpec& image)
{
    const QFileInfo info(QString::fromStdString(image.GetPOSIXPath()));
    // Only the last extension goes, so film.v2.iso gives film.v2. A file called just .iso has an
    // empty base name and keeps its whole name.
    const QString base = info.completeBaseName();
    return TCFString(base.isEmpty() ? info.fileName() : base);
}

bool QuilvarListImages::OpenSource(const TFSSpec& spec, const std::function<bool(const TFSSpec&)>& openFolder,
                                   const std::function<void(const TFSSpec&)>& identify,
                                   const std::vector<std::unique_ptr<CQuilvarItem>>& items)
{
    if (!IsImage(spec))
        return openFolder(spec);
    const std::string path = spec.GetPOSIXPath();
    std::string mountPoint;
    int16_t refNum = 0;
    const bool ours = UImageMounter::FindMountedImage(path, mountPoint, refNum) != kNoErr;
    if (ours) {
        std::string why;
        int32_t mounted = kErrNilPointer;
        try {
            mounted = UImageMounter::InspectAndMount(path, refNum, why);
        } catch (...) {
            LogCaught();
            mounted = kErrNilPointer;
        }
        // Mounting hands back a reference number but no path, so the image is looked up again to
        // fill mountPoint.
        if (mounted != kNoErr || UImageMounter::FindMountedImage(path, mountPoint, refNum) != kNoErr) {
            // A mount that could not be announced or found is not kept.
            UImageMounter::EjectImage(path);
            return false;
        }
    }
    // A second source from the same image keeps the first record. By then the image is found
    // mounted, so ours is false, and a record made from it would leave our own mount without an
    // eject.
    if (std::none_of(fMounted.begin(), fMounted.end(),
                     [&path](const Mounted& entry) { return entry.image == path; }))
        fMounted.push_back({path, mountPoint, ours});
    if (openFolder(TFSSpec::FromPOSIXPath(mountPoint))) {
        identify(spec);
        return true;
    }
    // The refused image is treated like any unused one, so it stays mounted if an item already has
    // a source on its volume.
    ReleaseUnused(items);
    return false;
}

void QuilvarListImages::ReleaseUnused(const std::vector<std::unique_ptr<CQuilvarItem>>& items)
{
    for (auto entry = fMounted.begin(); entry != fMounted.end();) {
        if (AnySourceOn(items, entry->mountPoint)) {
            ++entry;
            continue;
        }
        if (entry->ours)
            UImageMounter::EjectImage(entry->image);
        // erase returns the entry after the removed one, so the loop steps forward itself only
        // when it keeps an entry.
        entry = fMounted.erase(entry);
    }
}

TFSSpec QuilvarListImages::ImageOf(const TFSSpec& folder) const
{
    const std::string path = folder.GetPOSIXPath();
    for (const Mounted& entry : fMounted)
        if (LiesOn(path, entry.mountPoint))
            return TFSSpec::FromPOSIXPath(entry.image);
    return TFSSpec();
}

TCFString QuilvarListImages::SourceNameOf(const TFSSpec& videoTS)
{
    const std::string path = videoTS.GetPOSIXPath();
    std::vector<std::string> images;
    if (UImageMounter::GetAttachedImages(images) == kNoErr)
        for (const std::string& image : images) {
            std::string mountPoint;
            int16_t refNum = 0;
            // An empty mount point has to be passed over, as LiesOn would match it with every path
            // that starts with a slash.
            if (UImageMounter::FindMountedImage(image, mountPoint, refNum) == kNoErr && !mountPoint.empty() &&
                LiesOn(path, mountPoint))
                return DisplayNameOf(TFSSpec::FromPOSIXPath(image));
        }
    return CQuilvarCache::GetDisplayNameForVideoTSSpec(videoTS);
}
