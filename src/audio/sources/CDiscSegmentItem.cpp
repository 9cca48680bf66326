/*
 * Serves one audio CD track as a range of blocks on a disc that is known by its id, not by its
 * drive. The constructor turns the track file into a disc id, a table index and a start and end
 * block, then collects the titles. Reads pass through the aligning socket to the adapter and on to
 * the segment reader, which is first pointed at the current drive and range. The drive is looked
 * up when first needed, and again when a read fails because the disc has left it.
 */
#include "audio/sources/CDiscSegmentItem.h"

#include "audio/items/USoundItem.h"
#include "audio/pipeline/CBlockAlignmentSocket.h"
#include "audio/sources/CAudioExtractor.h"
#include "audio/sources/UCDDriverPool.h"
#include "audio/sources/UGreatestHits.h"
#include "audio/sources/UTitlePool.h"
#include "core/CProgressIndicator.h"
#include "core/LException.h"
#include "platform/Errors.h"

#include <array>

namespace {

constexpr int32_t kErrAlreadyReported = 1;
const CSoundTraits kTraits(CSampleType::kSwapped16Bit, 2, CSoundItemSource::kCDRate);

bool IsAudioCDVolume(int16_t volume)
{
    int16_t fileSystem = 0;
    return USoundItem::GetServices().GetFSIDForVolume(volume, &fileSystem) == kNoErr &&
           (fileSystem == USoundItem::kAudioCDFileSystem ||
            fileSystem == USoundItem::kAudioCDFileSystemSwapped);
}

}  // namespace

// Translates the pipeline's marker for the current position into the reader's own marker for the
// next frame; other positions pass unchanged.
int32_t CDiscSegmentItem::Adapter::Read(void* buffer, int32_t frames, int64_t position)
{
    return fReader.Read(buffer, frames,
                        position == kCurrentPosition ? CCDSegmentReader::kNextFrame : position);
}

CDiscSegmentItem::CDiscSegmentItem(const TFSSpec& file, bool strip)
    : CSoundItemSource(kDiscSegmentItemType, kTraits), fFile(file), fAdapter(new Adapter)
{
    // The adapter takes reads on the block grid only, so the item reads through this socket.
    // fAdapter is kept beside it so that PointAdapter can reach the reader.
    fReader = new CBlockAlignmentSocket(TRackPtr<CDataPullSocket>(fAdapter), CAudioReader::kFramesPerBlock);
    GetDiscIDAndTrackNum(file, fDiscID, fTrackIndex);
    if (fDiscID == 0 || !UCDDriverPool::GetTrackStartStop(fDiscID, fTrackIndex, fStart, fEnd))
        LException::Throw(kErrNoSuchVolume);
    // The table index also counts data tracks ahead of the audio, the source number does not: with
    // the first audio track at index 2, index 3 becomes source track 2.
    fSourceTrackNum = int16_t(fTrackIndex - UCDDriverPool::FirstAudioTrackNum(fDiscID) + 1);
    // Without a table in the pool the track's own titles stay empty, and the artist is taken from
    // the disc below.
    if (const CTOC* toc = UCDDriverPool::TOCFromDiscID(fDiscID)) {
        fTitle = UTitlePool::GetTrackTitle(*toc, fSourceTrackNum);
        fArtist = UTitlePool::GetTrackArtist(*toc, fSourceTrackNum);
    }
    if (fArtist.IsEmpty())
        fArtist = UTitlePool::GetDiscArtist(fDiscID);
    fAlbum = UTitlePool::GetDiscTitle(fDiscID);
    std::array<char, 16> isrc{};
    const TDriver drive = UCDDriverPool::DriverFromDiscID(fDiscID);
    if (fTrackIndex >= 1 && drive.ReadISRC(uint8_t(fTrackIndex), isrc.data()) == kNoErr && isrc[0] != 0)
        fISRC = TCFString(isrc.data());
    if (strip)
        StripSilence();
}

// The copied range is already the shortened one when the other item was stripped. The drive is not
// taken over; ResolveDriver sets it when the copy is first read or stripped.
CDiscSegmentItem::CDiscSegmentItem(const CDiscSegmentItem& other)
    : CRack(other), CSoundItemSource(other), fFile(other.fFile), fDiscID(other.fDiscID),
      fTrackIndex(other.fTrackIndex), fSourceTrackNum(other.fSourceTrackNum), fStart(other.fStart),
      fEnd(other.fEnd), fAdapter(new Adapter)
{
    fReader = new CBlockAlignmentSocket(TRackPtr<CDataPullSocket>(fAdapter), CAudioReader::kFramesPerBlock);
}

void CDiscSegmentItem::GetDiscIDAndTrackNum(const TFSSpec& file, uint32_t& discID, int16_t& trackIndex)
{
    ISoundItemFactoryServices& services = USoundItem::GetServices();
    const int16_t volume = file.GetVolume();
    if (!IsAudioCDVolume(volume)) {
        const TCFString message = TCFString(kStrings, kStrNotATrack).PlugParams(TCFString(), file.GetName());
        services.PostMessage(message);
        LException::Throw(kErrAlreadyReported, message);
    }
    discID = UCDDriverPool::DiscIDFromVRefNum(volume);
    // The pool may not know the disc yet, so InitPool runs and the pool is asked a second time.
    if (discID == 0) {
        UCDDriverPool::InitPool(true);
        discID = UCDDriverPool::DiscIDFromVRefNum(volume);
    }
    // A volume that no drive of the pool is known to hold still names its disc by its table.
    if (discID == 0)
        discID = services.GetDiscIDForVolume(volume);
    // The reverse of the source number: file track 2 on a disc whose audio starts at index 2 gives
    // index 3.
    trackIndex =
        int16_t(int32_t(services.GetTrackForFile(file)) + UCDDriverPool::FirstAudioTrackNum(discID) - 1);
}

void CDiscSegmentItem::ResolveDriver()
{
    fDriver = UCDDriverPool::DriverFromDiscID(fDiscID);
    if (fDriver == TDriver::Null)
        LException::Throw(kErrNoSuchVolume);
    UCDDriverPool::Quiescence(fDriver, false);
}

void CDiscSegmentItem::StripSilence()
{
    if (fTrackIndex == 0 || fStripped)
        return;
    ResolveDriver();
    if (fTrackIndex != UCDDriverPool::LastTrackNumInFirstSession(fDiscID)) {
        CAudioExtractor& extractor = UCDDriverPool::GetExtractor();
        // The extractor is shared, so the lock is held from setting the segment until the
        // shortened range is read back; otherwise another user could replace the segment in
        // between.
        const auto lock = extractor.Hold();
        extractor.SetDiscSegment(fDriver, fStart, fEnd);
        extractor.StripSilence();
        extractor.GetDiscSegment(nullptr, fStart, fEnd);
    }
    // Also set for the last track of the first session, whose range is left as it is. When a step
    // above throws, the flag stays false and a later call tries again.
    fStripped = true;
}

bool CDiscSegmentItem::IsOnline() const
{
    return UCDDriverPool::DiscIsOnline(fDiscID);
}

void CDiscSegmentItem::BringOnline(CProgressIndicator* progress)
{
    if (IsOnline())
        return;
    if (progress)
        progress->SetString(TCFString(kProgressStrings, kStrWaitingForDisc), false);
    UGreatestHits::AskForDiscFromAnyThread(fDiscID, TCFString(UGreatestHits::kRequester));
}

// Must run before each read through fReader: it is what carries a drive found by ResolveDriver or
// a range changed by StripSilence over to the reader.
void CDiscSegmentItem::PointAdapter()
{
    CCDSegmentReader& reader = fAdapter->Reader();
    if (reader.GetDriver() != fDriver || reader.GetStart() != fStart || reader.GetEnd() != fEnd)
        reader.SetSegment(fDriver, fStart, fEnd);
}

int32_t CDiscSegmentItem::Read(void* buffer, int32_t frames, int64_t position)
{
    // Reads go straight to the drive found before; only when there is none, or it fails, is the disc
    // looked for in every drive (asked for when it is in none) and the read tried once more.
    if (fDriver != TDriver::Null) {
        PointAdapter();
        try {
            return fReader->Read(buffer, frames, position);
        } catch (const LException& failure) {
            // A bad request would fail in any drive, and a disc still in this drive need not be
            // searched for, so both errors go to the caller. Only a disc that has left the drive
            // leads on to the search below.
            if (failure.GetErrorCode() == kErrParam || UCDDriverPool::DiscIDFromDriver(fDriver) == fDiscID)
                throw;
        }
    }
    BringOnline(nullptr);
    // A disc taken out and put back may sit in another drive now.
    ResolveDriver();
    PointAdapter();
    return fReader->Read(buffer, frames, position);
}

int64_t CDiscSegmentItem::GetFrameCount() const
{
    // fEnd is the first block after the range: 100 blocks of 588 frames give 58,800 frames.
    return int64_t(fEnd - fStart) * CAudioReader::kFramesPerBlock;
}

int64_t CDiscSegmentItem::GetFileLength() const
{
    return int64_t(fEnd - fStart) * CAudioReader::kBytesPerBlock;
}

TCFString CDiscSegmentItem::GetItemName() const
{
    if (!fTitle.IsEmpty())
        return fTitle;
    return TCFString::CFPrintf("Audio Track %d", int(fSourceTrackNum));
}

void CDiscSegmentItem::GetDescription(TCFString& name, TCFString& detail) const
{
    name = GetItemName();
    detail = TCFString(kStrings, fTrackIndex == 0 ? kStrDiscKind : kStrTrackKind);
}

bool CDiscSegmentItem::ChangeSourceTitle(const TCFString& title)
{
    // The pool gets the title as well as this item; other items of the same track keep the copy
    // they already hold.
    UTitlePool::SetTrackTitle(fDiscID, fSourceTrackNum, title);
    fTitle = title;
    return true;
}

UncachedInfo CDiscSegmentItem::GetUncachedInfo() const
{
    UncachedInfo info;
    // The range is the current one, so stripping silence can change these words as well as the
    // flag.
    info.words = {fDiscID, uint32_t(int32_t(fTrackIndex)), uint32_t(fStart), uint32_t(fEnd)};
    info.flag = fStripped ? 1 : 0;
    return info;
}
