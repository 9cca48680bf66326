/*
 * Keeps one process-wide pointer to the encoder's window services and supplies the behaviour used
 * while that pointer is null. The base class doubles as this fallback, so the getter can hand out
 * a reference in either case and callers need no null check.
 */
#include "videodisc/encoder/MediaAssetEncoderServices.h"

#include "core/CProgressIndicator.h"
#include "core/LException.h"
#include "core/types/UHFS.h"
#include "media/convert/UMediaConvertedItems.h"

#include <atomic>

namespace {

MediaAssetEncoderServices gQuietServices;
// Not owned: whoever installs an object must keep it alive until it is replaced and no caller
// still uses a reference to it.
std::atomic<MediaAssetEncoderServices*> gServices{nullptr};

}  // namespace

void MediaAssetEncoderServices::PostMessage(int16_t, int16_t, const EncoderParams&) {}

// Goes through the virtual call, so overriding PostMessage alone also catches errors.
void MediaAssetEncoderServices::PostError(int16_t list, int16_t index, const EncoderParams& params)
{
    PostMessage(list, index, params);
}

int16_t MediaAssetEncoderServices::PresentStopAlert(int16_t, int16_t cancelItem)
{
    return cancelItem;
}

void MediaAssetEncoderServices::UpdateGUI(int32_t) {}

// Zero or negative `bytes` skips the check and just reports the free space. For 1000 bytes, 1100
// must be free.
int64_t MediaAssetEncoderServices::SpaceNeeded(int64_t bytes, bool)
{
    const TFSSpec folder = TFSSpec::FromPOSIXPath(UMediaConvertedItems::GetFolder());
    const int64_t freeBytes = UHFS::GetVolumeFreeBytes(folder.GetVolume());
    // The same margin as the question the window asks: the bytes and a tenth.
    if (bytes > 0 && freeBytes < bytes + bytes / 10)
        LException::Throw(kErrDiskFull,
                          TCFString("The converted-items folder's disk has too little free space for "
                                    "this encode."));
    return freeBytes;
}

std::unique_ptr<CProgressIndicator> MediaAssetEncoderServices::MakeProgressDialog()
{
    return nullptr;
}

MediaAssetEncoderServices* SetMediaAssetEncoderServices(MediaAssetEncoderServices* services)
{
    return gServices.exchange(services);
}

MediaAssetEncoderServices& GetMediaAssetEncoderServices()
{
    MediaAssetEncoderServices* services = gServices.load();
    return services != nullptr ? *services : gQuietServices;
}
