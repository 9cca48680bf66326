/*
 * Delivers frames and descriptions from a layout that derived classes read from their files.
 * Describe puts the layout, sample type, channels and rate in place; Read then clips each request
 * to that layout before handing it to ReadStoredFrames. Describe calls the virtual ReadLayout, so
 * it must not run from this base's constructors.
 */
#include "audio/items/CStoredFramesSource.h"

#include "core/LException.h"
#include "platform/Errors.h"

#include <algorithm>

CStoredFramesSource::CStoredFramesSource(const Kind& kind, int32_t index, int16_t regionOf)
    : CSoundItemSource(kind.type, CSoundTraits(CSampleType::kSwapped16Bit, 2, kCDRate)), fKind(kind),
      fRegionOf(regionOf), fIndex(index)
{
}

// fPosition is not copied: a copy's first read at the current position starts at frame 0, wherever
// the original had got to.
CStoredFramesSource::CStoredFramesSource(const CStoredFramesSource& other)
    : CRack(other), CSoundItemSource(other), fKind(other.fKind), fRegionOf(other.fRegionOf),
      fIndex(other.fIndex), fLayout(other.fLayout), fRegionName(other.fRegionName), fOffline(other.fOffline)
{
    fLayout.markers.clear();
}

void CStoredFramesSource::Describe(bool update)
{
    SoundFileLayout layout = ReadLayout(update);
    SetSampleType(layout.sampleType);
    SetChannels(layout.channels);
    SetSampleRate(layout.sampleRate);
    SetFileStartFrame(layout.startFrame);
    if (fKind.region)
        fRegionName = layout.regionName;
    // Comes after the other uses of `layout`, since the move empties it.
    fLayout = std::move(layout);
    fPosition = 0;
    fOffline = false;
}

void CStoredFramesSource::UpdateSoundFileInfo()
{
    try {
        Describe(true);
    } catch (...) {
        fOffline = true;
        throw;
    }
}

int32_t CStoredFramesSource::Read(void* buffer, int32_t frames, int64_t position)
{
    if (fOffline)
        LException::Throw(
            kErrFileNotFound,
            TCFString(kSoundFileMessages, kStrFileNoLongerReadable).PlugParams(TCFString(), GetFileName()));
    if (position == kCurrentPosition)
        position = fPosition;
    if (position < 0 || frames < 0 || position > fLayout.frameCount)
        LException::Throw(kErrParam);
    // With 1000 frames, 300 asked for at 900 give 100; at 1000 they give 0 without touching the
    // files, and 1001 throws.
    const auto count = int32_t(std::min<int64_t>(frames, fLayout.frameCount - position));
    if (count > 0)
        ReadStoredFrames(static_cast<uint8_t*>(buffer), position, count);
    fPosition = position + count;
    return count;
}

TCFString CStoredFramesSource::GetItemName() const
{
    if (fKind.region)
        return fRegionName;
    return fTitle.IsEmpty() ? GetFileName().RemoveSuffix() : fTitle;
}

void CStoredFramesSource::GetDescription(TCFString& name, TCFString& detail) const
{
    name = GetItemName();
    detail = TCFString(kSoundItemKinds, fKind.detail);
    if (fKind.region)
        detail += TCFString(" ") + TCFString(kSoundItemKinds, fRegionOf) + TCFString(" \"") +
                  DescribedFileName() + TCFString("\"");
}

bool CStoredFramesSource::ReopenSoundItemFiles()
{
    const bool moved = ReopenFiles();
    const uint32_t stamp = GetTimeStamp();
    if (stamp == fTimeStamp && !fOffline)
        return moved;
    // Stored before the description is read, so after a failure the stamp already matches;
    // fOffline is what makes the next call try again.
    fTimeStamp = stamp;
    UpdateSoundFileInfo();
    return true;
}

bool CStoredFramesSource::GetMarkers(std::vector<QelMarkerRec>& markers) const
{
    markers = fLayout.markers;
    return !markers.empty();
}
