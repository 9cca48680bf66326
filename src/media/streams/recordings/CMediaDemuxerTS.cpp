/*
 * Turns transport packets into whole GOPs and timed audio frames, and writes both so that sound
 * and picture keep step. EncodeSelf realigns the source on the sync byte and passes runs of
 * packets to Feed; the gathered PES packets come back through PESArrived. Video moves from
 * fRawVideo, the bytes still being scanned, to fCurrentGOP and then to fWaitingGOPs; audio moves
 * from fRawAudio to fAudioFrames. The two meet in CheckWaitingGOPList, which lets a GOP go once
 * continuous sound covers it, fAudioCredit carrying the difference in length to the next GOP. A
 * change of seed or a damaged stretch sets fResync, and video is then thrown away until StartGOP
 * finds a new beginning.
 */
#include "media/streams/recordings/CMediaDemuxerTS.h"

#include "core/BitIO.h"
#include "media/convert/MediaConverterErrors.h"
#include "media/convert/UPauseEncoder.h"
#include "media/convert/mpeg/DVDAPack.h"
#include "media/convert/threads/CMediaEncoderBufferQueues.h"
#include "platform/media/PictureDecoder.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <span>
#include <vector>

namespace {

// ScanVideo acts on a start code only when more bytes than this are held from its first byte on,
// and CheckVideo holds the same number back. A header split between two PES packets is thus looked
// at once the second has come.
constexpr int32_t kKeptVideoBytes = 12;
// How far past the first byte of its start code the scan goes on after each kind of header. The
// GOP step is also where captions go in: four bytes of start code and four of header.
constexpr int32_t kSequenceHeaderStep = 12;
constexpr int32_t kGOPHeaderStep = 8;
constexpr int32_t kPictureHeaderStep = 6;
constexpr int32_t kMinAudioFrameSize = 10;
constexpr int32_t kAC3HeaderBytes = 8;
// Times and durations here are in the 90 kHz ticks of a PTS. 1152 samples at 48 kHz last 2160
// ticks, well inside these bounds; a false sync tends to give a duration or size outside them.
constexpr int32_t kMinAudioFrameDuration = 301;
constexpr int32_t kMaxAudioFrameDuration = 12999;
// A thirtieth of a second; the margins below are 50 ms and 100 ms, and the discard lead is half a
// second.
constexpr Int64 kMaxAudioGap = 3000;
constexpr Int64 kMarginDropping = 4500;
constexpr Int64 kMargin = 9000;
constexpr Int64 kAudioDiscardLead = 45000;
// fTemporalMask has one bit for each temporal reference from 0 to 63. A GOP that reaches 64 cannot
// be followed there and is treated as a long one, without the checks for missing or repeated
// pictures.
constexpr int32_t kLongGOPReference = 64;
// One frame at 30000/1001 frames a second, in 90 kHz ticks.
constexpr int32_t kCaptionedFrameDuration = 3003;
constexpr int32_t kCaptionHeaderBytes = 9;
// A marker and two caption bytes for each of the two fields.
constexpr int32_t kCaptionPairBytes = 6;
// A null caption byte with its odd parity bit set.
constexpr uint8_t kCaptionFill = 0x80;
constexpr uint8_t kCaptionMarker = 0xFF;
constexpr uint8_t kResumeCaptionLoading = 0x14;
constexpr uint8_t kResumeCaptionLoadingField2 = 0x17;
// Caption units that no GOP takes (their times never match) must not grow without end.
constexpr size_t kMaxCaptionUnits = 2000;
constexpr int32_t kLPCMHeaderBytes = 6;
constexpr int32_t kLPCMBaseBits = 16;
constexpr int32_t kLPCMBitsStep = 4;
constexpr int32_t kLPCMQuantization20 = 1;
constexpr int32_t kLPCMQuantization24 = 2;
// The first access unit pointer counts from its own last byte.
constexpr int32_t kLPCMPointerEnd = 2;
constexpr int32_t kMaxLPCMPayload = 2048;

bool IsAC3Sync(const uint8_t* at)
{
    // The sync word is accepted in both byte orders, since AC-3 is also stored as swapped 16-bit
    // words.
    return (at[0] == 0x0B && at[1] == 0x77) || (at[0] == 0x77 && at[1] == 0x0B);
}

// Twelve set bits also turn up by chance inside audio data, so a match counts only once
// AcceptedMPEGAudio has read a plausible header there.
bool IsMPEGAudioSync(const uint8_t* at)
{
    return at[0] == 0xFF && (at[1] & 0xF0) == 0xF0;
}

// An MPEG audio header at `at` that the audio logic takes: Layer I or II with a plausible frame.
bool AcceptedMPEGAudio(const uint8_t* bytes, int32_t length, int32_t at, MPEGTool_AudioFrameInfo& info)
{
    BitIO in = BitIO::ForReading({bytes + at, size_t(length - at)});
    return CMPEGTool::GetAudioInfo2(&in, &info, false) > 0 && info.frameSize > kMinAudioFrameSize &&
           (info.layer == 1 || info.layer == 2) && info.duration >= kMinAudioFrameDuration &&
           info.duration <= kMaxAudioFrameDuration;
}

// The first byte from `from` on that starts a packet whose successor, where there is one, starts too.
int32_t NextSync(const uint8_t* bytes, int32_t from, int32_t held)
{
    for (int32_t at = from; at < held; ++at)
        if (bytes[at] == ts::kSyncByte &&
            (held - at <= ts::kPacketSize || bytes[at + ts::kPacketSize] == ts::kSyncByte))
            return at;
    // No sync found: the caller is left with nothing from here on and passes over all it holds.
    return held;
}

bool IsSliceCode(uint8_t code)
{
    // The code of a slice is also its row, counted from 1, which the damage and completeness
    // checks rely on.
    return code >= 0x01 && code <= 0xAF;
}

// The start code that opens the data around a loss at `gap`: the last one whose code byte came before
// it, or -1.
int32_t StartCodeBefore(const uint8_t* bytes, int32_t gap)
{
    int32_t last = -1;
    for (int32_t at = CMPEGTool::FindStartCode(bytes, 0, gap); at >= 0;
         at = CMPEGTool::FindStartCode(bytes, at + 1, gap))
        last = at;
    return last;
}

// A video PES's data with the slices that its lost packets touched cut out, each from its own start
// code to the next start code after the loss; a decoder fills those rows in from the pictures around,
// and the GOP is kept. None where a loss falls where no slice is known to begin, or where what follows
// it is no slice of the same picture nor the start of another: a picture's header went with it.
std::optional<std::vector<uint8_t>> WithoutDamagedSlices(const uint8_t* bytes, int32_t length,
                                                         const std::vector<int32_t>& gaps)
{
    // For a loss at 500 with a slice starting at 400 and the next start code at 620, bytes 0 to
    // 399 are kept and copying goes on from 620. A second loss at 610 is then behind `from` and
    // already cut out.
    std::vector<uint8_t> kept;
    int32_t from = 0;
    for (const int32_t place : gaps) {
        // A caller may hand over less than the PES held; a loss past it is at its end.
        const int32_t gap = std::min(place, length);
        if (gap < from)
            continue;
        const int32_t slice = StartCodeBefore(bytes, gap);
        // A result of -1 fails the first test as well, so the code byte is read only where a start
        // code was found.
        if (slice < from || !IsSliceCode(bytes[slice + 3]))
            return std::nullopt;
        int32_t next = CMPEGTool::FindStartCode(bytes, gap, length);
        if (next >= 0) {
            const uint8_t code = bytes[next + 3];
            // A slice of a lower row belongs to a picture whose header was lost; a new picture, GOP or
            // sequence starts clean.
            const bool sameOrNew = (IsSliceCode(code) && code >= bytes[slice + 3]) ||
                                   code == mpeg::kPictureStartCode || code == mpeg::kGOPStartCode ||
                                   code == mpeg::kSequenceHeaderCode || code == mpeg::kSequenceEndCode;
            if (!sameOrNew)
                return std::nullopt;
        }
        kept.insert(kept.end(), bytes + from, bytes + slice);
        from = next >= 0 ? next : length;
    }
    kept.insert(kept.end(), bytes + from, bytes + length);
    return kept;
}

// Bit n stands for the picture with temporal reference n. 0b0111 and 0b1000 share no bit, so
// pictures 0 to 2 are complete; 0b1011 and 0b1100 share bit 3, so picture 2 is missing. An empty
// mask counts as complete.
bool MissingPicture(uint64_t mask)
{
    // Every set bit must sit on a run of set bits from bit 0.
    return (mask & (mask + 1)) != 0;
}

// Whether a picture's slices reach its last row of macroblocks: one cut off before them is not whole.
bool ReachesLastRow(const uint8_t* bytes, int32_t length, const MPEGTool_VideoFrameInfo& info)
{
    // Structures 1 and 2 are single fields, where a row of macroblocks spans 32 lines of the frame
    // instead of 16. A height of 480 gives 30 rows for a frame picture and 15 for a field.
    const int32_t rowHeight = info.pictureStructure == 1 || info.pictureStructure == 2 ? 32 : 16;
    const int32_t rows = (info.height + rowHeight - 1) / rowHeight;
    int32_t last = 0;
    for (int32_t at = 0; (at = CMPEGTool::FindStartCode(bytes, at, length)) >= 0; at += 4) {
        const uint8_t code = bytes[at + 3];
        if (code >= 1 && code <= 0xAF)
            last = code;
    }
    // With no height known there are no rows to reach, and the picture does not count as whole.
    return rows > 0 && last >= rows;
}

}  // namespace

// Lasts for the scan of one PES: CheckVideo makes a new one each time.
struct CMediaDemuxerTS::ScanState {
    // The PTS of a PES belongs to the first picture that begins in it, so only that picture may
    // set the GOP's base time.
    bool firstPictureOfPES = true;
    bool gopStarted = false;
};

// A negative PID stands for a stream that is not wanted: Begin registers no client for it and
// FollowMap leaves it alone.
CMediaDemuxerTS::CMediaDemuxerTS(int32_t videoPID, int32_t audioPID, int32_t vbiPID, Int64* start, Int64* end)
    : CMediaDemuxer(0, start, end), fVideoPID(videoPID), fAudioPID(audioPID), fVBIPID(vbiPID),
      fHasAudio(audioPID > 0), fHasVideo(videoPID >= 0)
{
    SetThreadName("CMediaDemuxerTS");
}

CMediaDemuxerTS::~CMediaDemuxerTS() = default;

// Must run before Feed, which ignores packets while there is no demultiplexer.
void CMediaDemuxerTS::Begin()
{
    fDemux = std::make_unique<TSDemux>();
    fVideoClient = std::make_unique<TSDemuxPESClientNoQueue>(fDemux->GetNextClientID(), kTSPESBufferVideo,
                                                             recordings::kVideoPESCapacity, this, false);
    fAudioClient = std::make_unique<TSDemuxPESClientNoQueue>(fDemux->GetNextClientID(), kTSPESBufferAudio,
                                                             recordings::kAudioPESCapacity, this, true);
    fVBIClient = std::make_unique<TSDemuxPESClientNoQueue>(fDemux->GetNextClientID(), kTSPESBufferVBI,
                                                           recordings::kVBIPESCapacity, this, false);
    const std::pair<int32_t, TSDemuxPESClientNoQueue*> clients[] = {
        {fVideoPID, fVideoClient.get()}, {fAudioPID, fAudioClient.get()}, {fVBIPID, fVBIClient.get()}};
    for (const auto& [pid, client] : clients)
        if (pid >= 0)
            fDemux->AddClient(pid, client->GetClientID(), client);
    fPrograms.FollowProgramOf(fVideoPID >= 0 ? fVideoPID : fAudioPID);
}

// Splits the packets at those that carry tables. With a table at index 2 of five packets, 0 and 1
// are delivered under the old PIDs, the table is read and the map followed, and 2 to 4 are
// delivered under the new ones.
void CMediaDemuxerTS::Feed(const uint8_t* packets, int32_t count)
{
    if (!fDemux || count <= 0)
        return;
    // The tables are read where they stand in the stream, so that a stream moved by a new map is
    // followed from the packet on which the map arrives.
    int32_t run = 0;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* packet = packets + int64_t(i) * ts::kPacketSize;
        if (!fPrograms.CarriesTables(TS::Of(packet).PID()))
            continue;
        if (i > run)
            fDemux->AddPackets(packets + int64_t(run) * ts::kPacketSize, i - run, 0);
        run = i;
        if (fPrograms.Read(packet))
            FollowMap();
    }
    fDemux->AddPackets(packets + int64_t(run) * ts::kPacketSize, count - run, 0);
}

// Keeps the three streams when a new program map gives them other PIDs. The arrays run in parallel
// with fKinds: video, audio, VBI. A kind of 0xFF means that no map has listed the stream yet.
void CMediaDemuxerTS::FollowMap()
{
    const std::vector<TSProgramStream>& streams = fPrograms.Streams();
    int32_t* pids[] = {&fVideoPID, &fAudioPID, &fVBIPID};
    TSDemuxPESClientNoQueue* clients[] = {fVideoClient.get(), fAudioClient.get(), fVBIClient.get()};
    auto listed = [&](int32_t pid) {
        return std::find_if(streams.begin(), streams.end(), [&](const auto& s) { return s.pid == pid; });
    };
    for (size_t i = 0; i < std::size(pids); ++i) {
        int32_t& pid = *pids[i];
        if (pid < 0)
            continue;
        if (const auto found = listed(pid); found != streams.end()) {
            // The kind is noted from the first map that lists the PID; it is the only thing by
            // which the stream can be recognised after a move.
            if (fKinds[i] == 0xFF)
                fKinds[i] = found->kind;
            continue;
        }
        if (fKinds[i] == 0xFF)
            continue;
        // The first stream of the same kind that is not already followed. The PIDs are compared as
        // they stand now, so a stream just taken in this loop is not taken twice.
        const auto moved = std::find_if(streams.begin(), streams.end(), [&](const auto& s) {
            return s.kind == fKinds[i] && std::none_of(std::begin(pids), std::end(pids),
                                                       [&](const int32_t* p) { return *p == s.pid; });
        });
        // The old PID stays in force, and the next map that is read gets another try.
        if (moved == streams.end())
            continue;
        clients[i]->MoveToNewPID();
        fDemux->ChangeClientPID(moved->pid, clients[i]->GetClientID());
        // A reference to the member: PESArrived tells the streams apart by these values and must
        // see the new one.
        pid = moved->pid;
    }
}

// The order matters. The flush delivers the last PES packets into the raw buffers, the video flush
// then takes the sound that belongs to its GOPs, and only what is left over goes out in the audio
// flush.
void CMediaDemuxerTS::Finish()
{
    // The PES packets still gathered are as whole as they will get: the end of the source ends them.
    if (fDemux)
        fDemux->Flush();
    FlushBufferedVideo();
    FlushBufferedAudio();
}

int32_t CMediaDemuxerTS::EncodeSelf()
{
    Begin();
    std::vector<uint8_t> block(size_t(recordings::kBlockPackets) * ts::kPacketSize);
    // Bytes at the front of the block left over from the last read, less than one packet.
    int32_t held = 0;
    bool ended = !fSrcQueues;
    while (!ended && GetStopCode() == 0) {
        UPauseEncoder::BlockWhilePaused();
        int32_t length = int32_t(block.size()) - held;
        ended = fSrcQueues->ReadData(block.data() + held, length) == kMediaBufferEOD;
        // Counted even when this read met the end, so that bytes delivered along with it are still
        // fed below.
        held += std::max(length, 0);
        // A packet that lost its sync byte is passed over to the next place where the sync repeats.
        int32_t at = NextSync(block.data(), 0, held);
        // Feeds unbroken runs of packets. With 600 bytes held and the sync in place, three packets
        // are fed and 36 bytes remain; if the second packet has lost its sync, one is fed and the
        // search goes on from byte 189.
        while (held - at >= ts::kPacketSize) {
            int32_t run = at;
            while (held - run >= ts::kPacketSize && block[size_t(run)] == ts::kSyncByte)
                run += ts::kPacketSize;
            Feed(block.data() + at, (run - at) / ts::kPacketSize);
            at = held - run >= ts::kPacketSize ? NextSync(block.data(), run + 1, held) : run;
        }
        // The incomplete packet moves to the front, where the next read completes it.
        held -= at;
        std::copy(block.begin() + at, block.begin() + at + held, block.begin());
    }
    // A stopped thread leaves without flushing, so neither the held data nor an end mark is
    // written here.
    if (GetStopCode() != 0)
        return GetStopCode();
    // CheckStreamEnds compares the times of what was written, so everything held must go out
    // first. If it reports an error, the method returns before the end marks are written.
    Finish();
    if (const int32_t error = CheckStreamEnds())
        return error;
    FinishVideo();
    fEndOfSource = true;
    if (fDstAudioQueues) {
        fDstAudioQueues->FlushWriteBuffer();
        fDstAudioQueues->WriteEOD();
    }
    return 0;
}

// A negative end means that nothing of that stream was written, and then there is nothing to
// compare.
int32_t CMediaDemuxerTS::CheckStreamEnds() const
{
    if (fVideoEnd < 0 || fAudioEnd < 0)
        return kNoErr;
    return std::llabs(fVideoEnd - fAudioEnd) > recordings::kMaxStreamEndGap ? kErrMediaStreamEndsEarly
                                                                            : kNoErr;
}

int32_t CMediaDemuxerTS::PESArrived(int32_t pid, TSPESBufferNoQueue* buffer)
{
    if (pid == fVideoPID)
        CheckVideo(*buffer);
    else if (pid == fAudioPID)
        CheckAudio(*buffer, false);
    // Tested apart from the other two, so a VBI PID equal to the video or audio PID has its PES
    // used for both.
    if (pid == fVBIPID)
        CheckVBI(*buffer);
    return 0;
}

// Video.

Int64 CMediaDemuxerTS::PictureTime() const
{
    // The base time is unknown until a PTS has been tied to a picture. With a base of 90000 and 12
    // frames of 3003 counted, the result is 126036: the end of the pictures so far and the start
    // of the next.
    if (fGOPBaseTime < 0)
        return -1;
    return fGOPBaseTime + Int64(fPictureCount) * fPictureInfo.frameDuration + fFieldOffset;
}

// GOPs already waiting are complete and get their chance to go out first; only the one being
// gathered is lost. fDropping narrows the margin for the next match, and fResync makes CheckVideo
// discard data until StartGOP clears it.
void CMediaDemuxerTS::DropCurrentGOP()
{
    CheckWaitingGOPList();
    fCurrentGOP.Flush();
    fDropping = true;
    fResync = true;
}

void CMediaDemuxerTS::CheckVideo(const TSPESBufferNoQueue& buffer)
{
    CheckVideo(buffer, buffer.Buffer(), buffer.fLength);
}

void CMediaDemuxerTS::CheckVideo(const TSPESBufferNoQueue& buffer, const uint8_t* payload, int32_t length)
{
    bool broken = (buffer.fStatus & pes::kStatusBroken) != 0;
    // Must outlive the use of `payload`, which may point into it.
    std::optional<std::vector<uint8_t>> mended;
    if (!buffer.fGaps.empty()) {
        mended = WithoutDamagedSlices(payload, length, buffer.fGaps);
        if (mended) {
            payload = mended->data();
            length = int32_t(mended->size());
        } else {
            // As though the PES began after its last loss.
            const int32_t after = std::min(buffer.fGaps.back(), length);
            payload += after;
            length -= after;
            broken = true;
        }
    }
    fRawVideo.AppendData(payload, length);
    // Overwritten by each PES, so FlushBufferedVideo sees the state of the last one.
    fEndMayBeCut = (buffer.fStatus & pes::kStatusMayBeCut) != 0;
    // A PES after packets lost where no slice can be cut follows a gap: what was gathered around it
    // cannot be trusted.
    if (buffer.GetSeed() != fVideoSeed || broken) {
        DropCurrentGOP();
        fVideoSeed = buffer.GetSeed();
        // The position pointed into bytes that are no longer relied on.
        fSequenceCut = -1;
        if (broken)
            fRawVideo.TruncateStart(fRawVideo.Length() - length);
    }
    ScanState scan;
    ScanVideo(buffer, scan);
    if (fResync) {
        // Nothing before the next GOP is kept, but a sequence header that will open it.
        const int32_t keep = fSequenceCut >= 0 ? fRawVideo.Length() - fSequenceCut
                                               : std::min(fRawVideo.Length(), kKeptVideoBytes);
        fRawVideo.TruncateStart(fRawVideo.Length() - keep);
        // The truncation has brought the sequence header to the front.
        if (fSequenceCut >= 0)
            fSequenceCut = 0;
        return;
    }
    // The held-back tail stays, and so does anything from a sequence header on, because that
    // header opens the next GOP. With 1000 bytes held and a header at 900, 900 bytes move instead
    // of 988, and the header is then at 0.
    int32_t move = fRawVideo.Length() - kKeptVideoBytes;
    if (fSequenceCut >= 0)
        move = std::min(move, fSequenceCut);
    if (move > 0) {
        PushDataToActualGOPList(fRawVideo.Data(), move, PictureTime());
        fRawVideo.TruncateStart(move);
        if (fSequenceCut >= 0)
            fSequenceCut -= move;
    }
}

// Walks the start codes in fRawVideo. Positions count from its front, so they must be corrected
// whenever a GOP cut shortens it.
void CMediaDemuxerTS::ScanVideo(const TSPESBufferNoQueue& buffer, ScanState& scan)
{
    int32_t at = 0;
    while (fRawVideo.Length() - at > kKeptVideoBytes) {
        // Fetched again on each turn, since a GOP cut in the last one may have changed the buffer.
        const uint8_t* bytes = fRawVideo.Data();
        const int32_t found = CMPEGTool::FindStartCode(bytes, at, fRawVideo.Length() - kKeptVideoBytes + 3);
        if (found < 0 || fRawVideo.Length() - found <= kKeptVideoBytes)
            break;
        at = found;
        const uint8_t code = bytes[at + 3];
        BitIO in = BitIO::ForReading({bytes + at + 4, size_t(fRawVideo.Length() - at - 4)});
        switch (code) {
        case mpeg::kSequenceHeaderCode:
            CMPEGTool::GetVideoInfoFromSequenceHeader(&in, &fPictureInfo);
            // Remembered so that StartGOP cuts in front of this header rather than at the GOP or
            // picture after it.
            fSequenceCut = at;
            // Captions are switched on or off here only while a new beginning is sought, not at
            // the repeated sequence headers of a running stream.
            if (fResync)
                fCaptionsOn = fCaptionsAllowed && fPictureInfo.frameDuration == kCaptionedFrameDuration;
            at += kSequenceHeaderStep;
            break;
        case mpeg::kPictureStartCode: {
            const int32_t before = fRawVideo.Length();
            PictureHeader(buffer, scan, at);
            // A GOP cut at this picture moves it to the front of the raw video.
            at -= before - fRawVideo.Length();
            at += kPictureHeaderStep;
            break;
        }
        case mpeg::kExtensionStartCode:
            CMPEGTool::GetVideoInfoFromExtension(&in, &fPictureInfo);
            // The kind of extension is in the upper four bits of the byte after the start code.
            if ((bytes[at + 4] >> 4) == mpeg::kPictureCodingExtensionId)
                PictureExtension(at);
            at += kPictureHeaderStep;
            break;
        case mpeg::kGOPStartCode: {
            const int32_t before = fRawVideo.Length();
            StartGOP(buffer, scan, at, true);
            // If the GOP header was at 700 and 600 bytes were cut away, it is now at 100.
            at -= before - fRawVideo.Length();
            at += kGOPHeaderStep;
            break;
        }
        default: at += 1; break;
        }
    }
}

// Counts a picture into the current GOP, ties the GOP to the PTS and checks the temporal
// reference. `at` is corrected here for local use only; ScanVideo makes the same correction from
// the change in length.
void CMediaDemuxerTS::PictureHeader(const TSPESBufferNoQueue& buffer, ScanState& scan, int32_t at)
{
    BitIO in = BitIO::ForReading({fRawVideo.Data() + at + 4, size_t(fRawVideo.Length() - at - 4)});
    CMPEGTool::GetVideoInfoFromPictureHeader(&in, &fPictureInfo);
    const int32_t reference = fPictureInfo.temporalReference;
    const int32_t type = fPictureInfo.pictureCodingType;
    if (reference >= kLongGOPReference) {
        fLongGOP = true;
        fCaptionsOn = false;
    }
    if (type == 1 && (fPictureCount > recordings::kMaxCaptionedPictures || (fLongGOP && fResync))) {
        const int32_t before = fRawVideo.Length();
        StartGOP(buffer, scan, at, false);
        at -= before - fRawVideo.Length();
    }
    const bool firstOfPES = scan.firstPictureOfPES;
    scan.firstPictureOfPES = false;
    // Pictures before the new beginning are neither counted nor timed.
    if (fResync)
        return;
    if (firstOfPES && fFirstPicturePending && buffer.fPTS > 0 && fPictureCount == 0) {
        // The PTS is the display time of this picture; the GOP starts `reference` frames before it.
        const Int64 lead =
            reference < kLongGOPReference ? Int64(reference) * fPictureInfo.frameDuration : Int64(0);
        // With a PTS of 186006, a reference of 2 and frames of 3003, the GOP starts at 180000.
        fGOPBaseTime = buffer.fPTS - lead;
        fCurrentGOP.fStartTime = fGOPBaseTime;
        fFirstPicturePending = reference != 0;
    }
    if (fPictureCount == 1)
        fFirstPicturePending = false;
    // I, P and B pictures are 1, 2 and 3.
    const bool badType = type < 1 || type > 3;
    // A reference seen twice means that the pictures of two GOPs have run together. The range is
    // tested before the shift, which is undefined for 64 and above.
    const bool badReference =
        !fLongGOP && (reference >= kLongGOPReference || (fTemporalMask & (uint64_t(1) << reference)) != 0);
    if (badType || badReference) {
        DropCurrentGOP();
        scan.gopStarted = false;
        return;
    }
    // Before this picture is added, notes how far the GOP is complete, for FlushBufferedVideo to
    // cut back to. For references 0, 3, 1, 2, 6 a point is noted at 3 with one picture, none at 1
    // or 2, and the next at 6 with four pictures.
    if (!fLongGOP && fPictureCount > 0 && !MissingPicture(fTemporalMask))
        fWholePart = {fCurrentGOP.Length() + at, fPictureCount, PictureTime()};
    // Bytes in front of `at` are still in fRawVideo and will be appended to the GOP, so this is
    // the picture's offset in the finished GOP.
    fLastPictureAt = fCurrentGOP.Length() + at;
    if (!fLongGOP)
        fTemporalMask |= uint64_t(1) << reference;
    // The GOP's own count travels with it to the caption patch; fPictureCount serves the timing of
    // the GOP being gathered.
    fCurrentGOP.fPictureCount += 1;
    fPictureCount += 1;
    fPictureTime = PictureTime();
}

// Corrects the time for pictures that do not last one frame, since PictureTime counts each as a
// whole one. Two field pictures take off 1501 and 1502 ticks of 3003, so the pair lasts one frame.
// A repeated first field adds its own share; two repeats of opposite field order add exactly 3003.
void CMediaDemuxerTS::PictureExtension(int32_t)
{
    const int32_t duration = fPictureInfo.frameDuration;
    Int64 half = duration / 2;
    Int64 rest = duration - half;
    if (fPictureInfo.topFieldFirst == 0)
        std::swap(half, rest);
    switch (fPictureInfo.pictureStructure) {
    case 2: fFieldOffset -= half; break;
    case 1: fFieldOffset -= rest; break;
    case 3:
        if (fPictureInfo.repeatFirstField)
            fFieldOffset += half;
        break;
    default: break;
    }
    fPictureTime = PictureTime();
}

// Ends the current GOP at `at` and opens the next, with or without a GOP header.
void CMediaDemuxerTS::StartGOP(const TSPESBufferNoQueue& buffer, ScanState& scan, int32_t at, bool gopHeader)
{
    // The GOP that ends here lacks a picture and is dropped. That sets fResync, which the header
    // clears again below, so the new GOP is gathered at once.
    if (gopHeader && !fLongGOP && MissingPicture(fTemporalMask))
        DropCurrentGOP();
    // Cleared only after the check above, which concerns the GOP before this header.
    if (gopHeader)
        fLongGOP = false;
    // Taken before the counts are reset: it is the end of the old GOP and, until a PTS says
    // otherwise, the start of the new one.
    fPictureTime = PictureTime();
    // A sequence header in front belongs to the new GOP and goes with it.
    const int32_t cut = fSequenceCut >= 0 && fSequenceCut < at ? fSequenceCut : at;
    fSequenceCut = -1;
    if (cut > 0) {
        // While resynchronising, the bytes in front of the cut are thrown away instead.
        if (!fResync)
            PushDataToActualGOPList(fRawVideo.Data(), cut, fPictureTime);
        fRawVideo.TruncateStart(cut);
        at -= cut;
    }
    if (fResync) {
        if (buffer.fPTS > 0)
            DiscardAudioFromList(buffer.fPTS);
        // Without a GOP header, only a long-GOP stream can start again here; others go on looking.
        if (gopHeader || fLongGOP)
            fResync = false;
    } else {
        PushGOPListToWaitList();
        CheckWaitingGOPList();
    }
    scan.gopStarted = true;
    fFirstPicturePending = true;
    // Carries the time over from the last GOP, so one whose PES packets bear no usable PTS still
    // has a start.
    if (fPictureTime >= 0) {
        fGOPBaseTime = fPictureTime;
        fCurrentGOP.fStartTime = fPictureTime;
    }
    fPictureCount = 0;
    fFieldOffset = 0;
    fWholePart = {};
    fLastPictureAt = 0;
    if (gopHeader) {
        fTemporalMask = 0;
        // Captions are user data placed right behind the GOP header, given as an offset in the GOP
        // being gathered.
        if (fCaptionsOn)
            fCurrentGOP.fCaptionPosition = fCurrentGOP.Length() + at + kGOPHeaderStep;
    }
}

void CMediaDemuxerTS::PushDataToActualGOPList(const uint8_t* bytes, int32_t count, Int64 time)
{
    fCurrentGOP.AppendData(bytes, count);
    // Each append moves the end on, so the last one leaves the GOP's final end time.
    fCurrentGOP.fEndTime = time;
}

// Queues the finished GOP and leaves fCurrentGOP empty. An empty GOP is not queued.
void CMediaDemuxerTS::PushGOPListToWaitList()
{
    if (fCurrentGOP.Length() > 0) {
        // A GOP moves to the waiting list in its own buffer: it is not copied again on its way out.
        std::unique_ptr<ElementaryStreamBuffer> gop = std::move(fSpareGOP);
        if (!gop)
            gop = std::make_unique<ElementaryStreamBuffer>(kEStreamBufferVideo,
                                                           uint32_t(fCurrentGOP.Capacity()));
        gop->Swap(fCurrentGOP);
        // After the swap the current buffer holds what the spare did; it is given the times of the
        // GOP just queued until StartGOP or a PTS sets new ones.
        fCurrentGOP.fStartTime = gop->fStartTime;
        fCurrentGOP.fEndTime = gop->fEndTime;
        fWaitingGOPs.push_back(std::move(gop));
    }
    fCurrentGOP.Flush();
}

// Keeping audio and video in step.

bool CMediaDemuxerTS::AwaitsCaptions(const ElementaryStreamBuffer& gop) const
{
    // Without a parser no VBI PES has arrived yet, and the GOP is not held back for captions that
    // may never come.
    if (!fCaptionsOn || fVBIPID < 0 || !fVBIParser || CarriesClosedCaptions())
        return false;
    // The field that has come further decides: once it reaches the GOP's end, the wait is over.
    return std::max(fRunningFieldTime[0], fRunningFieldTime[1]) < gop.fEndTime;
}

// Matches waiting GOPs with sound, oldest first: each is written with its audio, dropped for lack
// of it, or left until more audio has arrived.
void CMediaDemuxerTS::CheckWaitingGOPList()
{
    // If sound never catches up, the oldest GOP is given up so that the list stays bounded. The
    // audio list below is bounded in the same way.
    if (fWaitingGOPs.size() > recordings::kMaxWaitingGOPs) {
        fWaitingGOPs.pop_front();
        fDropping = true;
    }
    if (fAudioFrames.size() > recordings::kMaxAudioFrames)
        fAudioFrames.pop_front();
    if (!fHasAudio) {
        // With no sound to wait for, a GOP still waits for the captions of its last pictures, which
        // come in packets of their own that may follow those pictures; never so long that one is lost.
        while (!fWaitingGOPs.empty() && (!AwaitsCaptions(*fWaitingGOPs.front()) ||
                                         fWaitingGOPs.size() >= recordings::kMaxWaitingGOPs)) {
            auto gop = std::move(fWaitingGOPs.front());
            fWaitingGOPs.pop_front();
            OutputVideo(std::move(gop));
        }
        return;
    }
    if (fAudioFrames.empty() || fWaitingGOPs.empty())
        return;
    Int64 min = fAudioFrames.front()->fStartTime;
    Int64 max = fAudioFrames.back()->fEndTime;
    // Two audio frames of headroom: a GOP is judged only once sound reaches that far past its end.
    const Int64 d = 2 * (fAudioFrames.front()->fEndTime - fAudioFrames.front()->fStartTime);
    while (!fWaitingGOPs.empty()) {
        ElementaryStreamBuffer& gop = *fWaitingGOPs.front();
        const Int64 margin = fDropping ? kMarginDropping : kMargin;
        // The sound begins too late for this GOP. With a start of 180000, no credit, a margin of
        // 9000 and the first frame at 200000, the test is 189000 < 200000 and the GOP is dropped.
        if (gop.fStartTime - fAudioCredit + margin < min) {
            fWaitingGOPs.pop_front();
            continue;
        }
        // The sound for this GOP has not all arrived; a later call looks again.
        if (max < gop.fEndTime - fAudioCredit + d)
            return;
        if (FindAudio(gop.fStartTime, gop.fEndTime, margin)) {
            PushAudioToMuxer(gop.fStartTime, gop.fEndTime);
            // The credit is video time written less audio time written. A GOP of 45045 ticks takes
            // 16 frames of 2880, or 46080, and leaves -1035; the next GOP asks for that much less,
            // so the difference does not build up.
            fAudioCredit += gop.fEndTime - gop.fStartTime;
            auto output = std::move(fWaitingGOPs.front());
            fWaitingGOPs.pop_front();
            OutputVideo(std::move(output));
            fDropping = false;
            if (fAudioFrames.empty())
                return;
            min = fAudioFrames.front()->fStartTime;
            max = fAudioFrames.back()->fEndTime;
        } else {
            // The sound has a hole or falls short within this GOP, so the picture goes too, and
            // the next GOP must match within the narrower margin.
            fWaitingGOPs.pop_front();
            fDropping = true;
        }
    }
}

// Whether the queued frames, from the first that ends at or after `start`, run on without a hole
// for the GOP's length plus the credit.
bool CMediaDemuxerTS::FindAudio(Int64 start, Int64 end, Int64 tolerance) const
{
    auto first = std::find_if(fAudioFrames.begin(), fAudioFrames.end(),
                              [&](const auto& frame) { return frame->fEndTime >= start; });
    if (first == fAudioFrames.end())
        return false;
    const Int64 target = (end - start) + (*first)->fStartTime + fAudioCredit;
    // Set to the first frame's own start, so that its gap is 0.
    Int64 previousEnd = (*first)->fStartTime;
    for (auto frame = first; frame != fAudioFrames.end(); ++frame) {
        const Int64 gap = (*frame)->fStartTime - previousEnd;
        if (std::llabs(gap) > kMaxAudioGap)
            return false;
        if ((*frame)->fStartTime >= target)
            return true;
        if (previousEnd >= 0 && std::llabs(gap) > tolerance)
            return false;
        previousEnd = (*frame)->fEndTime;
    }
    return fAudioFrames.back()->fEndTime >= target;
}

// Drops frames that ended before the GOP, without touching the credit, then writes those that
// start before the limit. The last one is written whole even if it runs past the GOP, which the
// credit records.
void CMediaDemuxerTS::PushAudioToMuxer(Int64 start, Int64 end)
{
    while (!fAudioFrames.empty() && fAudioFrames.front()->fEndTime < start)
        fAudioFrames.pop_front();
    if (fAudioFrames.empty())
        return;
    const Int64 limit = (end - start) + fAudioFrames.front()->fStartTime + fAudioCredit;
    while (!fAudioFrames.empty() && fAudioFrames.front()->fStartTime < limit) {
        const ElementaryStreamBuffer& frame = *fAudioFrames.front();
        fAudioCredit -= frame.fEndTime - frame.fStartTime;
        WriteAudioFrame(frame);
        fAudioFrames.pop_front();
    }
}

// A negative time empties the list. A positive one keeps half a second of lead: for 900000, frames
// that ended before 855000 go.
void CMediaDemuxerTS::DiscardAudioFromList(Int64 time)
{
    if (time < 0) {
        fAudioFrames.clear();
        return;
    }
    if (time > 0)
        time -= kAudioDiscardLead;
    while (!fAudioFrames.empty() && fAudioFrames.front()->fEndTime < time)
        fAudioFrames.pop_front();
}

void CMediaDemuxerTS::WriteAudioFrame(const ElementaryStreamBuffer& frame)
{
    // Set once, by the first frame written; the caller's value must be negative until then.
    if (fFirstAudioPTS && *fFirstAudioPTS < 0)
        *fFirstAudioPTS = frame.fStartTime;
    fAudioEnd = std::max(fAudioEnd, frame.fEndTime);
    if (fDstAudioQueues)
        fDstAudioQueues->WriteData(frame.Data(), frame.Length(), kMediaBufferMPEGAudio, true);
}

void CMediaDemuxerTS::OutputVideo(std::unique_ptr<ElementaryStreamBuffer> gop)
{
    // A caption file beside the recording is what the user chose to show: it takes the place of the
    // captions the recording carries.
    if (fCaptionsOn && !CarriesClosedCaptions())
        PatchGOBWithVBIInfo(*gop);
    else
        fCaptionUnits.clear();
    if (fFirstVideoPTS && *fFirstVideoPTS < 0)
        *fFirstVideoPTS = gop->fStartTime;
    fVideoEnd = std::max(fVideoEnd, gop->fEndTime);
    WriteVideo(gop->Data(), gop->Length());
    // The buffer goes back for PushGOPListToWaitList to use again, so this must follow the write.
    fSpareGOP = std::move(gop);
}

void CMediaDemuxerTS::FlushBufferedVideo()
{
    // The end of the source ends the GOP being gathered. A recording stopped in the middle of one may
    // have its last picture cut and the pictures displayed before that one not yet sent: the GOP is
    // kept as far as it holds every picture whole.
    if (!fResync) {
        // No further PES will come, so the held-back tail is appended too.
        PushDataToActualGOPList(fRawVideo.Data(), fRawVideo.Length(), PictureTime());
        fRawVideo.Flush();
        const int32_t last = std::min(fLastPictureAt, fCurrentGOP.Length());
        // Where the source may have ended in its last PES, the GOP is decoded to see: a picture cut off
        // faults, while one whose data only happened to fill its last packet is whole.
        const std::span<const uint8_t> gop(fCurrentGOP.Data(), size_t(fCurrentGOP.Length()));
        const bool lastWhole =
            ReachesLastRow(fCurrentGOP.Data() + last, fCurrentGOP.Length() - last, fPictureInfo) &&
            (!fEndMayBeCut || platform::media::DecodesWithoutDamage(gop));
        // If a GOP ends after references 0, 3 and 1, picture 2 is missing and it is cut back to
        // the first picture alone. Where no complete part was noted, nothing is left and nothing
        // is queued.
        if (!fLongGOP && (MissingPicture(fTemporalMask) || !lastWhole)) {
            fCurrentGOP.TruncateEnd(fWholePart.bytes);
            fCurrentGOP.fPictureCount = fWholePart.pictures;
            fCurrentGOP.fEndTime = fWholePart.end;
        }
        PushGOPListToWaitList();
    }
    CheckWaitingGOPList();
    // What still waits goes out with whatever sound there is, without the test for holes, as
    // nothing more will arrive.
    while (!fWaitingGOPs.empty()) {
        auto gop = std::move(fWaitingGOPs.front());
        fWaitingGOPs.pop_front();
        if (fHasAudio) {
            PushAudioToMuxer(gop->fStartTime, gop->fEndTime);
            fAudioCredit += gop->fEndTime - gop->fStartTime;
        }
        OutputVideo(std::move(gop));
    }
}

// Writes the sound beyond the last GOP, so it must follow FlushBufferedVideo.
void CMediaDemuxerTS::FlushBufferedAudio()
{
    for (const auto& frame : fAudioFrames)
        WriteAudioFrame(*frame);
    fAudioFrames.clear();
}

// Audio.

void CMediaDemuxerTS::PushDataToAudioList(const uint8_t* bytes, int32_t length, Int64 start, Int64 end)
{
    auto frame = std::make_unique<ElementaryStreamBuffer>(kEStreamBufferAudio, uint32_t(length), bytes);
    frame->SetPTS(start, end);
    // Without video to keep step with, every frame goes out as it comes.
    if (!fHasVideo) {
        WriteAudioFrame(*frame);
        return;
    }
    fAudioFrames.push_back(std::move(frame));
}

void CMediaDemuxerTS::CheckAudio(const TSPESBufferNoQueue& buffer, bool lpcm)
{
    if (lpcm) {
        CheckLPCM(buffer);
        return;
    }
    // Marks where this PES begins in fRawAudio. A frame that starts before it was begun by an
    // earlier PES, and this one's PTS does not apply to it.
    int32_t heldBefore = fRawAudio.Length();
    fRawAudio.AppendData(buffer.Buffer(), buffer.fLength);
    if (buffer.GetSeed() != fAudioSeed) {
        // GOPs whose sound is complete go out before the list is emptied; the old audio cannot be
        // joined to what follows the change of seed.
        CheckWaitingGOPList();
        DiscardAudioFromList(-1);
        fAudioSeed = buffer.GetSeed();
        fAudioTime = -1;
        fRawAudio.TruncateStart(heldBefore);
        heldBefore = 0;
    } else if (buffer.fStatus & pes::kStatusBroken) {
        // The frame begun before the gap cannot be completed by this PES.
        fRawAudio.TruncateStart(heldBefore);
        heldBefore = 0;
    }
    CutAudioFrames(buffer, heldBefore);
}

// Cuts whole frames out of fRawAudio and gives each a time. The first PTS sets the clock,
// durations carry it on, and a frame that is not complete stays for the next PES.
void CMediaDemuxerTS::CutAudioFrames(const TSPESBufferNoQueue& buffer, int32_t heldBefore)
{
    const uint8_t* bytes = fRawAudio.Data();
    const int32_t length = fRawAudio.Length();
    int32_t at = 0;
    bool ac3 = false;
    bool found = false;
    MPEGTool_AudioFrameInfo mpeg;
    // The first header found decides between AC-3 and MPEG audio for the rest of this call.
    for (; length - at > 4; ++at) {
        if (IsAC3Sync(bytes + at)) {
            ac3 = found = true;
            break;
        }
        if (IsMPEGAudioSync(bytes + at) && AcceptedMPEGAudio(bytes, length, at, mpeg)) {
            found = true;
            break;
        }
    }
    if (!found || (fAudioTime < 0 && buffer.fPTS < 0)) {
        // Keep the tail in which a header may begin.
        fRawAudio.TruncateStart(std::max(length - 4, 0));
        return;
    }
    // Reads the header at a position and returns the offset from there to the frame, or -1 where
    // there is none.
    auto frameAt = [&](int32_t position, int32_t& size, Int64& duration) {
        BitIO in = BitIO::ForReading({bytes + position, size_t(length - position)});
        if (ac3) {
            MPEGTool_AC3AudioFrameInfo info;
            CMPEGTool::GetAC3AudioInfo2(&in, &info, false);
            size = info.frameSize;
            duration = info.duration;
            return info.frameSize > 0 ? info.syncOffset : -1;
        }
        MPEGTool_AudioFrameInfo info;
        if (!AcceptedMPEGAudio(bytes, length, position, info))
            return -1;
        size = info.frameSize;
        duration = info.duration;
        return 0;
    };
    // A frame begun in an earlier PES is completed by this one.
    if (at < heldBefore) {
        int32_t size = 0;
        Int64 duration = 0;
        const int32_t offset = frameAt(at, size, duration);
        if (offset >= 0 && length - (at + offset) >= size) {
            // Runs before the new PTS is taken: the frame keeps the time that followed from the
            // ones before it. Without a known time it is passed over unwritten.
            if (fAudioTime > 0) {
                PushDataToAudioList(bytes + at + offset, size, fAudioTime, fAudioTime + duration);
                fAudioTime += duration;
            }
            at += offset + size;
        }
    }
    // Applies to the first frame that begins in this PES.
    if (buffer.fPTS >= 0)
        fAudioTime = buffer.fPTS;
    while (length - at > 4) {
        int32_t size = 0;
        Int64 duration = 0;
        const int32_t offset = frameAt(at, size, duration);
        if (offset < 0 || size <= 0) {
            if (ac3) {
                // A header that the end of the PES cut is read whole with the next PES; only data
                // without a frame is passed over.
                if (!(IsAC3Sync(bytes + at) && length - at < kAC3HeaderBytes))
                    at = length - 4;
                break;
            }
            ++at;
            while (length - at > 4 && !IsMPEGAudioSync(bytes + at))
                ++at;
            continue;
        }
        // The rest of this frame comes with the next PES, so its beginning stays in fRawAudio.
        if (length - (at + offset) < size)
            break;
        PushDataToAudioList(bytes + at + offset, size, fAudioTime, fAudioTime + duration);
        fAudioTime += duration;
        at += offset + size;
    }
    fRawAudio.TruncateStart(std::min(at, length));
    if (at >= length)
        fRawAudio.Flush();
}

// Turns packed LPCM into samples with times. The six header bytes give the first access unit, the
// sample size, the rate and the channels.
void CMediaDemuxerTS::CheckLPCM(const TSPESBufferNoQueue& buffer)
{
    const bool seedChanged = buffer.GetSeed() != fAudioSeed;
    if (seedChanged) {
        CheckWaitingGOPList();
        DiscardAudioFromList(-1);
        fAudioSeed = buffer.GetSeed();
        fAudioTime = -1;
    }
    // A payload of nothing but the header has no samples.
    if (buffer.fLength > kMaxLPCMPayload || buffer.fLength <= kLPCMHeaderBytes)
        return;
    const uint8_t* bytes = buffer.Buffer();
    const int32_t pointer = bytes[1] << 8 | bytes[2];
    const int32_t quantization = bytes[4] >> 6 & 3;
    const int32_t frequency = bytes[4] >> 4 & 3;
    const int32_t channels = (bytes[4] & 7) + 1;
    int32_t start = kLPCMHeaderBytes;
    // After a change of seed the data may open in the middle of an access unit, so reading starts
    // at the first whole one. A pointer of 4 gives 2 + 4 = 6, the byte right after the header.
    if (seedChanged && pointer > 0)
        start = std::clamp(kLPCMPointerEnd + pointer, kLPCMHeaderBytes, buffer.fLength);
    if (seedChanged)
        fRawAudio.Flush();
    // Packed 20- and 24-bit groups straddle packets: the part of a group waits for the next packet.
    fRawAudio.AppendData(bytes + start, buffer.fLength - start);
    // Quantization 0, 1 and 2 give 16, 20 and 24 bits.
    const int32_t bits = kLPCMBaseBits + kLPCMBitsStep * quantization;
    const bool grouped = quantization == kLPCMQuantization20 || quantization == kLPCMQuantization24;
    // A group holds two samples of each channel: for stereo, 10 bytes at 20 bits and 12 at 24. Of
    // 2011 bytes at 20 bits, 2010 are unpacked and one waits.
    const int32_t packedGroup = quantization == kLPCMQuantization20 ? 5 * channels : 6 * channels;
    const int32_t packed = grouped ? fRawAudio.Length() / packedGroup * packedGroup : fRawAudio.Length();
    std::vector<uint8_t> samples;
    if (quantization == kLPCMQuantization20) {
        // 20-bit samples are widened to 24 bits, so a stereo group of 10 bytes becomes 12.
        samples.resize(size_t(packed / packedGroup) * 6 * size_t(channels));
        DVDAUnpack20(fRawAudio.Data(), samples.data(), packed, channels);
    } else if (quantization == kLPCMQuantization24) {
        samples.resize(size_t(packed));
        DVDAUnpack24(fRawAudio.Data(), samples.data(), packed, channels);
    } else {
        samples.assign(fRawAudio.Data(), fRawAudio.Data() + packed);
    }
    fRawAudio.TruncateStart(packed);
    if (packed == 0)
        return;
    // Reckoned from the packed size, before any widening. 1920 bytes of 16-bit stereo at 48 kHz
    // last 900 ticks, or 10 ms.
    const Int64 duration = Int64(packed) * 8 * 90000 / (Int64(channels) * bits * 48000 * (frequency + 1));
    // Only the first time stamp is used; after it the time runs on by durations until the seed
    // changes.
    if (fAudioTime < 0)
        fAudioTime = buffer.fPTS;
    if (fAudioTime < 0)
        return;  // samples are placed only from the first time stamp on
    PushDataToAudioList(samples.data(), int32_t(samples.size()), fAudioTime, fAudioTime + duration);
    fAudioTime += duration;
}

// Captions.

void CMediaDemuxerTS::CheckVBI(const TSPESBufferNoQueue& buffer)
{
    // Made with the first VBI PES; AwaitsCaptions takes its presence as the sign that captions are
    // coming.
    if (!fVBIParser)
        fVBIParser = std::make_unique<CVBIParser>(this);
    fVBIParser->ParseData(kVBIParserETSI, buffer.Buffer(), buffer.fLength, buffer.fPESLength,
                          buffer.fPESLength != 0, buffer.fPTS, buffer.fPTS);
}

void CMediaDemuxerTS::VBIDataArrived(AVFrameVBI* frame, CVBIParserClientDataFormat format,
                                     int32_t fieldParity, int32_t, uint8_t, const void* data, int32_t length)
{
    if (format != kVBIClosedCaptions || length < 2)
        return;
    const size_t parity = fieldParity ? 1 : 0;
    const Int64 t = frame->fPESTime;
    // A later PES time sets the field's clock, and further pairs from the same PES each move it on
    // by one frame: 90000, 93003, 96006. A stamp that is not ahead of the clock is treated the
    // same way, so the times do not run backwards.
    if (t != fLastFieldTime[parity] && t > fRunningFieldTime[parity])
        fLastFieldTime[parity] = fRunningFieldTime[parity] = t;
    else
        fRunningFieldTime[parity] += fPictureInfo.frameDuration;
    // Only field parity 0 passes its caption bytes on; units for the other field hold fill.
    uint8_t pair[2] = {kCaptionFill, kCaptionFill};
    if (parity == 0) {
        pair[0] = static_cast<const uint8_t*>(data)[0];
        pair[1] = static_cast<const uint8_t*>(data)[1];
    }
    auto unit = std::make_unique<ElementaryVBIStreamBuffer>(2, pair, parity == 0);
    unit->SetPTS(fRunningFieldTime[parity], fRunningFieldTime[parity]);
    fCaptionUnits.push_back(std::move(unit));
    if (fCaptionUnits.size() > kMaxCaptionUnits)
        fCaptionUnits.pop_front();
}

// Finds the caption pair for one field of the frame at `time`, or gives fill. The window is one
// frame wide and centred: for 90000 and 3003 it runs from 88499 up to, but not including, 91502.
void CMediaDemuxerTS::GetVBIForTime(Int64 time, int32_t duration, bool flag, uint8_t out[2])
{
    out[0] = out[1] = kCaptionFill;
    const Int64 from = time - duration / 2;
    auto found = std::find_if(fCaptionUnits.begin(), fCaptionUnits.end(), [&](const auto& unit) {
        return unit->fStartTime >= from && unit->fStartTime < from + duration && unit->fFieldFlag == flag;
    });
    if (found == fCaptionUnits.end() || (*found)->Length() < 2)
        return;
    const uint8_t* bytes = (*found)->Data();
    out[0] = CVBIParser::AddParityBit(bytes[0]);
    out[1] = CVBIParser::AddParityBit(bytes[1]);
    // Until a first-field pair opens with one of the two control bytes, fill is sent, so captions
    // do not start in the middle of a text. The comparison leaves out the parity bit.
    if (fWaitingForFirstCaption) {
        const uint8_t control = bytes[0] & 0x7F;
        if (flag && (control == kResumeCaptionLoading || control == kResumeCaptionLoadingField2))
            fWaitingForFirstCaption = false;
        else
            out[0] = out[1] = kCaptionFill;
    }
    // Removes this unit and those queued before it, of either field, so requests must go forward
    // in time.
    fCaptionUnits.erase(fCaptionUnits.begin(), found + 1);
}

// Writes 9 + 6 * `pairs` bytes to `out`, which must have room for them.
void CMediaDemuxerTS::GenerateVBIPrivateData(uint8_t* out, Int64 time, int32_t frameDuration, int32_t pairs)
{
    const uint8_t header[] = {0x00, 0x00, 0x01, mpeg::kUserDataStartCode, 'C', 'C', 0x01, 0xF8};
    std::copy(std::begin(header), std::end(header), out);
    // The top bit tells the field order and the rest counts fields: 15 pairs with the top field
    // first give 0x9E.
    out[8] = uint8_t((fPictureInfo.topFieldFirst ? 0x80 : 0) + pairs * 2);
    uint8_t* at = out + kCaptionHeaderBytes;
    for (int32_t i = 0; i < pairs; ++i) {
        const Int64 t = time + Int64(i) * frameDuration;
        *at++ = kCaptionMarker;
        GetVBIForTime(t, frameDuration, true, at);
        at += 2;
        *at++ = kCaptionMarker;
        GetVBIForTime(t, frameDuration, false, at);
        at += 2;
    }
}

void CMediaDemuxerTS::PatchGOBWithVBIInfo(ElementaryStreamBuffer& gop)
{
    const int32_t pairs = gop.fPictureCount;
    // A position that was set is at least 8, behind the GOP header; 0 or less means that no place
    // for captions was marked.
    if (!fCaptionsOn || gop.fCaptionPosition <= 0 || pairs < 1 || pairs > recordings::kMaxCaptionedPictures)
        return;
    // One pair for each picture of the GOP: 15 pictures need 99 bytes.
    std::vector<uint8_t> data(size_t(kCaptionHeaderBytes + kCaptionPairBytes * pairs));
    GenerateVBIPrivateData(data.data(), gop.fStartTime, fPictureInfo.frameDuration, pairs);
    gop.InsertDataAtPos(data.data(), int32_t(data.size()), gop.fCaptionPosition);
}
