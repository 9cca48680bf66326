/*
 * Multiplexes the video, audio and subpicture queues into one stream of sectors for the
 * destination queue, and gathers a table entry for each unit of that stream on the way. Initialize
 * copies the settings into a chain of data streams, inputs, output and muxer, so the setters must
 * be called before it. EncodeSelf then runs the muxer, which pulls through the data streams,
 * writes through the output and reports to AddMuxerInfo. Those reports build up fUnit, which goes
 * to the client when the next unit starts or the stream ends. Without a destination queue the same
 * run only measures.
 */
#include "media/convert/threads/CMediaMuxerMulti.h"

#include "media/convert/UPauseEncoder.h"
#include "media/convert/mpeg/CMuxerInput.h"
#include "media/convert/threads/CMediaEncoderBufferQueues.h"
#include "media/convert/threads/CMediaEncoderProgressHandler.h"
#include "media/convert/threads/CMediaMuxerNV_PCKClient.h"
#include "platform/Errors.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

enum SourceIndex : uint8_t { kVideoSource = 0, kAudioSource = 1, kSubpictureSource = 2 };

// Divisors for the STD buffer sizes given to the inputs; 1024 goes with the argument 1 before it,
// 128 with 0. A size of 4096 becomes 4 with the first and 32 with the second.
constexpr int32_t kSTDScaleVideo = 1024;
constexpr int32_t kSTDScaleAC3 = 1024;
constexpr int32_t kSTDScaleMPEGAudio = 128;
constexpr int32_t kAC3StreamID = 0xBD;
constexpr int32_t kMPEGAudioStreamID = 0xC0;
// Negative, so the code tests the sign to tell a missing time from a real one.
constexpr int64_t kUnset = -1;
// With kReferenceEnded: the reference picture ended in the sector before the one reported.
constexpr int32_t kReferenceEndedBefore = 0x0080;

}  // namespace

CMediaMuxerDataStream::CMediaMuxerDataStream(CMediaEncoderBufferQueues* queues, int32_t capacity)
    : CMuxerDataStream(capacity), fQueues(queues)
{
}

// Answers 0 in every case; the end of the stream shows only in len. A missing queue reads as an
// empty stream, and fEnded keeps the queue from being read past its marker. The read that meets
// the marker may still bring the last bytes.
int32_t CMediaMuxerDataStream::ReadData(void* destination, int32_t& len)
{
    UPauseEncoder::BlockWhilePaused();
    if (fEnded || !fQueues) {
        len = 0;
        return 0;
    }
    if (fQueues->ReadData(destination, len) == kMediaBufferEOD)
        fEnded = true;
    return 0;
}

// Offers the muxer room inside the queue's own buffer, and remembers it so that PutData can
// recognise a sector built there. Null means the sector has to be built elsewhere and copied.
uint8_t* CMediaMuxerOutput::GetSectorPlace(int32_t size)
{
    uint8_t* place = fQueues ? fQueues->WritePlace(size, kMediaBufferMPEGSystem) : nullptr;
    fPlace = place;
    return place;
}

int32_t CMediaMuxerOutput::PutData(const void* data, int32_t size)
{
    UPauseEncoder::BlockWhilePaused();
    // Data at the offered address already lies in the queue's buffer, and a null source tells
    // WriteData to take it without copying. Data at another address is copied as usual.
    const bool inPlace = data && data == fPlace;
    // The place holds only until the next write, so it is forgotten before that write; a stale
    // match would pass null for bytes that are not in the buffer.
    fPlace = nullptr;
    if (fQueues)
        fQueues->WriteData(inPlace ? nullptr : data, size, kMediaBufferMPEGSystem, false);
    return 0;
}

// The settings are copied, with defaults for null, but byteCounter stays the caller's and must
// remain valid while reports arrive. It is accessed through atomic_ref because other threads read
// it during the run.
CMediaMuxerMulti::CMediaMuxerMulti(const TMediaSettingsSystem* settings, Int64 expectedTotal,
                                   Int64* byteCounter)
    : fSettings(settings ? *settings : TMediaSettingsSystem()), fExpectedTotal(expectedTotal),
      fByteCounter(byteCounter)
{
    SetThreadName("CMediaMuxerMulti");
    if (fByteCounter)
        std::atomic_ref<Int64>(*fByteCounter).store(0);
    ClearUnit();
}

CMediaMuxerMulti::~CMediaMuxerMulti()
{
    Finalize();
}

// Copies the ids, so the caller's array may go afterwards. A negative count or null ids gives 0
// codes, and a count above the maximum is cut to it.
void CMediaMuxerMulti::AddSequenceEndCodes(int32_t count, const unsigned char* ids)
{
    fSequenceEndCount = ids ? std::clamp<int32_t>(count, 0, CMuxer::kMaxSequenceEndCodes) : 0;
    std::copy_n(ids ? ids : fSequenceEndIds.data(), fSequenceEndCount, fSequenceEndIds.begin());
}

void CMediaMuxerMulti::SetDoSystemHeader(bool on)
{
    fDoSystemHeader = on;
}

void CMediaMuxerMulti::SetDoISOEndCode(int32_t count)
{
    fISOEndCode = count;
}

void CMediaMuxerMulti::SetChapterSpec(const MediaChapterSpec& spec)
{
    fChapters = spec;
}

MediaChapterSpec CMediaMuxerMulti::GetChapterSpec() const
{
    return fChapters;
}

void CMediaMuxerMulti::SetFirstPTS(Int64 video, Int64 audio)
{
    fFirstVideoPTS = video;
    fFirstAudioPTS = audio;
}

// Builds the input that suits the track's format, or answers null for a format not listed, and
// then Initialize adds no input for it. AC-3 tracks share one stream ID and differ by track
// number, while MPEG audio counts its ID up: track 2 gets 0xC2. Padding is taken out of the packet
// size, so a packet of 2000 with padding 20 leaves 1980.
std::unique_ptr<CMuxerInput> CMediaMuxerMulti::MakeAudioInput(CMuxerDataStream* stream, int32_t track,
                                                              const TMediaSettingsAudio& audio) const
{
    const TMediaSettingsMux& mux = fSettings.mMux;
    std::unique_ptr<CMuxerInput> input;
    switch (audio.mFormat) {
    case kMediaSettingsAudioFormatAC3:
        input = std::make_unique<CMuxerInputAC3Audio>(
            stream, kAC3StreamID, 1, audio.mSTDBufferSize / kSTDScaleAC3,
            mux.mPacketSize - audio.mPacketPadding, audio.mPacketPadding);
        break;
    case kMediaSettingsAudioFormatMPEG:
        input = std::make_unique<CMuxerInputMPEG1Audio>(
            stream, kMPEGAudioStreamID + track, 0, audio.mSTDBufferSize / kSTDScaleMPEGAudio,
            mux.mPacketSize - audio.mPacketPadding, audio.mPacketPadding);
        break;
    case kMediaSettingsAudioFormatLPCM:
        input = std::make_unique<CMuxerInputPCMAudio>(stream, audio.mSampleRate, audio.mChannels,
                                                      audio.mBitsPerSample);
        break;
    default: return nullptr;
    }
    input->SetTrackNumber(track);
    return input;
}

// Builds from the queues inward, since each object is given plain pointers to those made before
// it. The video stream is made even without a source and then reads as empty; the other streams
// exist only where a source was set.
int32_t CMediaMuxerMulti::Initialize()
{
    const TMediaSettingsVideo& video = fSettings.mVideo;
    const TMediaSettingsMux& mux = fSettings.mMux;
    fVideoStream = std::make_unique<CMediaMuxerDataStream>(fSources[kVideoSource], kVideoStreamCapacity);
    if (fSources[kAudioSource])
        fAudioStream = std::make_unique<CMediaMuxerDataStream>(fSources[kAudioSource], kOtherStreamCapacity);
    if (fSources[kSubpictureSource])
        fSubpictureStream =
            std::make_unique<CMediaMuxerDataStream>(fSources[kSubpictureSource], kOtherStreamCapacity);

    auto videoInput = std::make_unique<CMuxerInputMPEG1Video>(fVideoStream.get(), video.mStreamID, 1,
                                                              video.mSTDBufferSize / kSTDScaleVideo, true,
                                                              mux.mAlignSequenceHeaders, mux.mPacketSize, 0);
    // A source's own video, remultiplexed as it is, may lack what a Super Video CD's pictures carry.
    videoInput->SetScanInformation(fSettings.mSystemType == kMediaSettingsSystemSVCD);
    fVideoInput = std::move(videoInput);
    if (fChapters.count != 0)
        fVideoInput->SetChapterSpec(fChapters);
    if (fAudioStream)
        fAudioInput = MakeAudioInput(fAudioStream.get(), 0, fSettings.mAudio);
    // The first empty slot ends the loop, so further audio sources must be set without gaps: with
    // slots one, two and four filled, the fourth is not used.
    for (int32_t track = 1; track < kMostAudioTracks && fSources[size_t(kFirstOtherAudioSource + track - 1)];
         ++track) {
        fOtherAudioStreams.push_back(std::make_unique<CMediaMuxerDataStream>(
            fSources[size_t(kFirstOtherAudioSource + track - 1)], kOtherStreamCapacity));
        const size_t other = size_t(track - 1);
        // Track 1 takes entry 0 of the other sound settings, track 2 entry 1; a track without an
        // entry uses the main audio settings.
        const TMediaSettingsAudio& audio =
            other < fOtherSoundSettings.size() ? fOtherSoundSettings[other] : fSettings.mAudio;
        if (std::unique_ptr<CMuxerInput> input =
                MakeAudioInput(fOtherAudioStreams.back().get(), track, audio))
            fOtherAudioInputs.push_back(std::move(input));
    }
    if (fSubpictureStream)
        fSubpictureInput = std::make_unique<CMuxerInputSubpicture>(fSubpictureStream.get());

    fOutput = std::make_unique<CMediaMuxerOutput>(fDstQueues);
    fMuxer = std::make_unique<CMuxer>(mux.mMuxRate / 8, mux.mSectorSize);
    if (fChapters.count != 0)
        fMuxer->SetChapterSpec(fChapters);
    fMuxer->AddInput(fVideoInput.get());
    if (fSubpictureInput)
        fMuxer->AddInput(fSubpictureInput.get());
    if (fAudioInput)
        fMuxer->AddInput(fAudioInput.get());
    for (const std::unique_ptr<CMuxerInput>& input : fOtherAudioInputs)
        fMuxer->AddInput(input.get());
    // The measuring pass sets no output: its packs are only counted, not made.
    fMuxer->SetOutput(fDstQueues ? fOutput.get() : nullptr);
    fMuxer->SetNavPacksRequired(fDstQueues != nullptr);  // the measuring pass only holds their places
    // From here on the muxer's reports come to AddMuxerInfo, on the thread that runs Mux.
    fMuxer->SetInfoClient(this);
    fMuxer->SetWriteEmptySectors(mux.mWriteEmptySectors);
    fMuxer->SetUseNavPacks(mux.mUseNavPacks);
    fMuxer->SetMPEGFormat(mux.mSystemFormat == 1 ? kMuxerFormatMPEG1 : kMuxerFormatMPEG2);
    fMuxer->SetMaxOverrunsPerSecond(kMaxOverrunsPerSecond);
    fMuxer->AddSequenceEndCodes(fSequenceEndCount, fSequenceEndIds.data());
    fMuxer->SetDoSystemHeader(fDoSystemHeader);
    // A positive count from SetDoISOEndCode overrides the settings; 0 or less leaves the choice to
    // them.
    fMuxer->SetDoISOEndCode(fISOEndCode > 0 ? fISOEndCode : mux.mISOEndCode);
    fMuxer->SetMaxSCRDistance(mux.mMaxSCRDistance);
    fMuxer->SetCutNote(fCutNote);
    // The delta is passed on only when both times are known and differ: video 9000 and audio 5400
    // give 3600.
    if (fFirstVideoPTS != fFirstAudioPTS && fFirstVideoPTS >= 0 && fFirstAudioPTS >= 0)
        fMuxer->SetVideoPTSDelta(fFirstVideoPTS - fFirstAudioPTS);
    return 0;
}

// Needs Initialize first, else it answers kErrNilPointer. Mux runs only if Prepare succeeded, and
// the last report type is cleared so that the first stream summary of this run is recognised.
int32_t CMediaMuxerMulti::EncodeSelf()
{
    fLastReportType = 0;
    int32_t result = fMuxer ? fMuxer->Prepare(0, 0) : kErrNilPointer;
    if (result == 0)
        result = fMuxer->Mux();
    // The data streams read their queues to the marker.
    fEndOfSource = true;
    return result;
}

// Takes the chain down from the muxer outward, so nothing outlives the streams or inputs it points
// to. Repeating it is harmless, which lets the destructor call it after an explicit call.
void CMediaMuxerMulti::Finalize()
{
    fMuxer.reset();
    fOutput.reset();
    fSubpictureInput.reset();
    fOtherAudioInputs.clear();
    fAudioInput.reset();
    fVideoInput.reset();
    fOtherAudioStreams.clear();
    fVideoStream.reset();
    fAudioStream.reset();
    fSubpictureStream.reset();
}

void CMediaMuxerMulti::ClearUnit()
{
    fUnit = MediaInformationEntry();
    // 0 is a time like any other: a unit may well start at PTS 0.
    fUnit.mVideoStart = kUnset;
    fUnit.mAudioStart = kUnset;
    fUnit.mVideoEnd = kUnset;
    fUnit.mAudioEnd = kUnset;
}

// The previous unit must be closed first: CheckCurrentNV_PCK also clears fUnit and would wipe the
// values set here.
void CMediaMuxerMulti::StartUnit(Int64 scr, Int64 scrExtension)
{
    CheckCurrentNV_PCK();
    fUnit.mFirstSector = fSectorCount;
    fUnit.mSCR = scr;
    fUnit.mSCRExtra = static_cast<int32_t>(static_cast<int64_t>(scrExtension));
}

// Reports the unit to the client if it has a video or audio start time, and clears it in either
// case. A unit without times, such as the blank one before the first start, is dropped. The client
// gets the address of a local copy, good only during the call.
void CMediaMuxerMulti::CheckCurrentNV_PCK()
{
    const bool hasTime = fUnit.mVideoStart >= 0 || fUnit.mAudioStart >= 0;
    if (hasTime && fClient) {
        // The table keeps 0 for a stream the unit does not carry.
        MediaInformationEntry entry = fUnit;
        for (int64_t* time : {&entry.mVideoStart, &entry.mAudioStart, &entry.mVideoEnd, &entry.mAudioEnd})
            *time = std::max<int64_t>(*time, 0);
        fClient->PutNV_PCK_Info(&entry);
    }
    ClearUnit();
}

// Notes the sector where reference pictures of the unit ended. Reports for the unit's first two
// sectors are ignored: with first sector 100, sector 102 is the earliest that counts. The result
// is never later than the unit's last video sector: at sector 120 with the ended-before flag it is
// 119, and 117 if video was last seen there.
void CMediaMuxerMulti::CheckRefFrameEnded(int32_t flags)
{
    if (!(flags & muxerinfo::kReferenceEnded) || fSectorCount <= fUnit.mFirstSector + 1)
        return;
    int32_t sector = fSectorCount;
    if (flags & kReferenceEndedBefore)
        sector = fSectorCount - 1;
    if (fUnit.mLastVideoSector > 0 && fUnit.mLastVideoSector < sector)
        sector = fUnit.mLastVideoSector;
    int32_t ended =
        std::max((flags & muxerinfo::kReferencesEndedMask) >> muxerinfo::kReferencesEndedShift, 1);
    // A slot of 0 is free. Two pictures ended by one report fill two slots with the same sector,
    // and once the slots are used up further ends are dropped.
    for (int32_t& slot : fUnit.mReferenceEndSector) {
        if (ended == 0)
            return;
        if (slot == 0) {
            slot = sector;
            --ended;
        }
    }
}

// Widens the unit's time span to cover this report, as times need not arrive in ascending order:
// 9000 to 12600 followed by 5400 to 9000 gives 5400 to 12600. Reports without a valid PTS change
// nothing.
void CMediaMuxerMulti::TakeTimes(bool video, int32_t flags, Int64 pts, int32_t duration)
{
    if (!(flags & muxerinfo::kPTSValid))
        return;
    const int64_t start = pts;
    const int64_t end = start + duration;
    auto widen = [&](int64_t& first, int64_t& last) {
        if (first < 0 || start < first)
            first = start;
        if (end > last)
            last = end;
    };
    if (video)
        widen(fUnit.mVideoStart, fUnit.mVideoEnd);
    if (flags & muxerinfo::kAudio)
        widen(fUnit.mAudioStart, fUnit.mAudioEnd);
    if (flags & muxerinfo::kSegmentEnd)
        fUnit.mSequenceEndTime = end;
}

// Takes the muxer's reports and turns them into units and counters. While a report is handled,
// fSectorCount is the number of the sector it describes, counted from 0, because it is raised only
// at the end.
void CMediaMuxerMulti::AddMuxerInfo(MuxerInfoType type, int32_t sectorBytes, int32_t, Int64 scr,
                                    Int64 scrExtension, Int64, Int64 pts, int32_t duration, int32_t flags)
{
    UPauseEncoder::BlockWhilePaused();
    if (type == kMuxerInfoStart) {
        fSectorCount = 0;
        ClearUnit();
        if (fByteCounter)
            std::atomic_ref<Int64>(*fByteCounter).store(0);
    } else if (type == kMuxerInfoEnd) {
        CheckCurrentNV_PCK();
    } else if (type == kMuxerInfoSector || type == kMuxerInfoStreamSummary) {
        // An exact comparison, not a bit test: in this report pts is the end time of the segment.
        // It is stored before StartUnit, so it lands in the unit being closed, and the rest treats
        // the report as a plain navigation pack.
        if (flags == kNavPackEndingSegment) {
            fUnit.mSequenceEndTime = pts;
            flags = muxerinfo::kNavPack;
        }
        const bool video = flags & muxerinfo::kVideo;
        if (type == kMuxerInfoStreamSummary && video)
            fUnit.mSequenceEndTime = pts;
        const bool navPack = flags & muxerinfo::kNavPack;
        // Key frames start units only when navigation packs are not in use; otherwise the packs
        // mark the starts.
        const bool keyFrameUnit = (flags & muxerinfo::kKeyFrame) && !fSettings.mMux.mUseNavPacks;
        // Only the first of a run of summaries closes the unit in progress and starts another;
        // those that follow are added to it.
        const bool firstSummary =
            type == kMuxerInfoStreamSummary && fLastReportType != kMuxerInfoStreamSummary;
        if (navPack || keyFrameUnit || firstSummary) {
            // Reference ends reported with a navigation pack belong to the unit before it, so they
            // are recorded before StartUnit replaces that unit.
            if (navPack && (flags & muxerinfo::kReferenceEnded))
                CheckRefFrameEnded(flags);
            StartUnit(scr, scrExtension);
        }
        TakeTimes(video, flags, pts, duration);
        // If this report has just started a unit, the check returns at once, since the sector is
        // the unit's first.
        if (video)
            CheckRefFrameEnded(flags);
        if (flags & muxerinfo::kAudioReachesNavPack)
            fUnit.mInfoSector = fSectorCount;
        if ((flags & muxerinfo::kClosedCaptions) && fClient) {
            if (CMediaInformation* information = fClient->GetMediaInformation())
                information->SetHasCC(true);
        }
        // Set after CheckRefFrameEnded, which must still see the last video sector before this
        // one.
        if (type == kMuxerInfoSector && video)
            fUnit.mLastVideoSector = fSectorCount;
        if (fByteCounter) {
            // Only this thread writes the counter; others only read it.
            std::atomic_ref<Int64> counter(*fByteCounter);
            counter.store(counter.load() + sectorBytes);
        }
        // A report without bytes does not advance the numbering, so the next report refers to the
        // same sector.
        if (sectorBytes > 0) {
            ++fSectorCount;
            ++fUnit.mSectorCount;
        }
    }
    fLastReportType = type;
    if (CMediaEncoderProgressHandler* handler = GetProgressHandler(); handler && fByteCounter)
        handler->ProgressChanged(std::atomic_ref<Int64>(*fByteCounter).load(), fExpectedTotal);
}

// Without a client the answer is false and the sector is left untouched.
bool CMediaMuxerMulti::GetNV_PCK_Data(uint8_t* sector)
{
    return fClient && fClient->GetNV_PCK_Data(sector);
}
