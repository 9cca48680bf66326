/*
 * Cuts elementary streams into frames and gives them the decoding and presentation times the muxer
 * works by. A Fill resets the frame, finds the next unit in a CMuxerDataStream and sets its size,
 * duration and stamps; GetData then hands the payload out piece by piece. Sound and subpicture
 * frames are copied into fBuffer and timed from the caller's dts. A video frame normally stays in
 * the stream's held bytes until the following Fill, and its stamps come from GOP, temporal
 * reference and chapter state kept across calls. With a synchronizer set, coded sound and video
 * report their times to it.
 */
#include "media/convert/mpeg/CMuxerFrame.h"

#include "core/BitIO.h"
#include "core/LException.h"
#include "media/convert/mpeg/AudioSync.h"
#include "media/convert/mpeg/CMPEGTool.h"
#include "media/convert/mpeg/CMuxerDataStream.h"
#include "media/convert/mpeg/CSynchronizer.h"
#include "media/convert/mpeg/DVDAPack.h"
#include "media/convert/mpeg/MPEGErrors.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

constexpr int32_t kStartCodeBytes = 4;
// Enough of the stream past a start code for every header the scan reads but user data.
constexpr int32_t kHeaderLookAhead = 16;
// A B picture of a high-rate stream is well under this; beyond it the missing durations count as the
// sequence's frame duration.
constexpr size_t kMaxBPictureLookAhead = 8 * 1024 * 1024;
// The least a video fetch asks for beyond the held bytes, unless the frame's size limit leaves
// less, so that a scan does not go to the stream for a few bytes at a time.
constexpr int32_t kReadChunk = 16384;
constexpr int32_t kAudioProbeBytes = 16;
// Fewer bytes than this at the start of a Fill count as the end of the stream and are dropped.
constexpr int32_t kMinAudioBytes = 9;
constexpr int32_t kMinAC3Bytes = 9;

constexpr int32_t kPictureB = 3;

// The scan information of a Super Video CD's pictures, user data that a player seeks by: its tag and
// length, then the offsets of the I pictures around the picture, reserved for the authoring to fill in.
constexpr uint8_t kScanInformationTag = 0x10;
constexpr uint8_t kScanInformation[] = {
    0x00, 0x00, 0x01, 0xB2, kScanInformationTag, 0x0E, 0x00, 0x80, 0x81, 0x00, 0x80, 0x81, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF};
static_assert(kScanInformation[3] == mpeg::kUserDataStartCode);
// MPEG numbers slices from 0x01 to 0xAF, and the extension and user data codes lie above, so this
// range marks where a picture's headers are over.
constexpr uint8_t kFirstSliceStartCode = 0x01;
constexpr uint8_t kLastSliceStartCode = 0xAF;

}  // namespace

// ---- the base frame

CMuxerFrame::CMuxerFrame(int32_t bufferSize)
    : fBufferSize(std::max<int32_t>(bufferSize, 1)), fBuffer(size_t(fBufferSize)), fData(fBuffer.data())
{
}

// For frames read in place: fBuffer stays empty and fData is not set here, so the subclass must
// point fData at the bytes before GetData is used. The size then only limits how long a frame may
// get.
CMuxerFrame::CMuxerFrame(int32_t bufferSize, LeftInStream) : fBufferSize(std::max<int32_t>(bufferSize, 1)) {}

CMuxerFrame::~CMuxerFrame() = default;

void CMuxerFrame::SetSynchronizer(CSynchronizer* synchronizer, int32_t index)
{
    fSynchronizer = synchronizer;
    fStreamIndex = index;
}

void CMuxerFrame::SetChapterSpec(const MediaChapterSpec&) {}

// Clears what belongs to one frame. State that spans frames, such as the video's fStreamBytes and
// GOP counters or the sound's fFraction, must survive it, since each Fill begins with a Reset.
void CMuxerFrame::Reset()
{
    fDTS = 0;
    fPTS = 0;
    fDuration = 0;
    fNeedsDTS = false;
    fNeedsPTS = false;
    fNewSector = false;
    fFrameSize = 0;
    fBytesRead = 0;
    fPictureType = 0;
    fKeyFrame = false;
    fSceneChange = false;
    fSequenceEnd = false;
    fClosedCaptions = false;
    fFrameStartOffset = 0;
    fTemporalReference = 0;
    fVirgin = true;
}

int32_t CMuxerFrame::Fill(CMuxerDataStream*, Int64, Int64, int32_t)
{
    Reset();
    return kErrEndOfFile;
}

// Hands out the next part of the payload, cut to what is left; a negative n counts as 0. A null
// destination copies nothing but still advances fBytesRead, so a caller can measure a read and go
// back with Repeat.
int32_t CMuxerFrame::GetData(void* destination, int32_t n)
{
    const int32_t count = std::clamp(n, 0, GetBytesLeft());
    if (count > 0 && destination)
        std::memcpy(destination, fData + fBytesRead, size_t(count));
    fBytesRead += count;
    fVirgin = false;
    return count;
}

// Moves only the frame now held; the video's AddSCRDelay moves the later ones too.
void CMuxerFrame::AdjustTimeStamps(Int64 d)
{
    fDTS += d;
    fPTS += d;
}

void CMuxerFrame::StartSynchronizing()
{
    if (fSynchronizer) {
        fSynchronizer->SetMuxTime(fStreamIndex, fPTS);
        fSynchronizer->StartSynchronizing(fStreamIndex);
    }
}

void CMuxerFrame::Repeat()
{
    fVirgin = true;
    fBytesRead = 0;
}

// Copies a frame of fFrameSize bytes into fBuffer and takes it from the stream. The caller must
// have set fFrameSize, kept it within the buffer size and skipped to the frame's first byte. If
// the probe held too little, the second Peek may move the bytes, which is why it sets `data` anew.
bool CMuxerFrame::TakeFrame(CMuxerDataStream* stream, const uint8_t* data, int32_t held)
{
    if (held < fFrameSize) {
        held = fFrameSize;
        stream->Peek(data, held);
        // A frame cut short by the end of the stream would only make the decoder stumble.
        if (held < fFrameSize) {
            stream->Skip(held);
            return false;
        }
    }
    std::memcpy(fBuffer.data(), data, size_t(fFrameSize));
    stream->Skip(fFrameSize);
    return true;
}

// Reads until `want` bytes, the end of the buffer or the end of the stream is reached; `got`
// counts what arrived even when the result is an error.
int32_t CMuxerFrame::ReadInto(CMuxerDataStream* stream, int32_t offset, int32_t want, int32_t& got)
{
    got = 0;
    int32_t result = 0;
    const int32_t room = std::min(want, GetBufferSize() - offset);
    while (got < room) {
        int32_t n = room - got;
        result = stream->GetData(fBuffer.data() + offset + got, n);
        got += std::max(n, 0);
        if (result != 0 || n <= 0)
            break;
    }
    return result;
}

// ---- MPEG video

struct CMuxerFrameMPEG1Video::Scan {
    // Each fetch may move the held bytes and sets this anew, so the scan remembers places as
    // offsets and not as pointers.
    const uint8_t* data = nullptr;  // the stream's held bytes, from the frame's start
    int32_t held = 0;
    // The offset just past the frame, or -1 while the scan still looks for it.
    int32_t end = -1;
    // Set by a failed read as well as by one that brings nothing new.
    bool streamEnded = false;
    bool pictureSeen = false;
    bool gopStarts = false;
    bool scanInformation = false;  // the picture carries its scan information
    // 0 means that no time was found.
    int64_t userDataTime = 0;
};

CMuxerFrameMPEG1Video::CMuxerFrameMPEG1Video(int32_t bufferSize, bool useUserDataTimeAsRead,
                                             bool newSectorAtSequenceHeader)
    : CMuxerFrame(bufferSize, LeftInStream{}), fNewSectorAtSequenceHeader(newSectorAtSequenceHeader),
      fUseUserDataTimeAsRead(useUserDataTimeAsRead)
{
}

void CMuxerFrameMPEG1Video::Reset()
{
    CMuxerFrame::Reset();
}

// fSCRDelay goes into the stamps of all later pictures, while the frame already stamped has to be
// moved directly.
void CMuxerFrameMPEG1Video::AddSCRDelay(Int64 d)
{
    fSCRDelay += d;
    AdjustTimeStamps(d);
}

void CMuxerFrameMPEG1Video::ResetStatistics()
{
    fFramesTotal = 0;
    fTotalDuration = 0;
}

// The caller's dts is not used, because the stamps follow from the stream itself. A given duration
// is only a start: a sequence header or a picture's extension found in the frame replaces it.
int32_t CMuxerFrameMPEG1Video::Fill(CMuxerDataStream* stream, Int64, Int64, int32_t duration)
{
    for (;;) {
        Reset();
        fDuration = duration > 0 ? duration : fBaseDuration;
        Scan scan;
        if (!FindFrame(stream, scan))
            return kErrEndOfFile;
        if (scan.pictureSeen) {
            StampFrame(stream, scan);
            CountFrame();
            return 0;
        }
        // Bytes without a picture (junk between pictures, a lone sequence end) are passed over.
        if (scan.streamEnded)
            return kErrEndOfFile;
    }
}

bool CMuxerFrameMPEG1Video::FindFrame(CMuxerDataStream* stream, Scan& scan)
{
    const int32_t size = GetBufferSize();
    // The frame before is sent: its bytes go.
    stream->Skip(fStreamBytes);
    fStreamBytes = 0;
    // The scan runs over the bytes where the stream holds them, and the frame is handed out from there.
    // Only what the scan needs is asked for: the other streams' encoders must not wait on a video
    // read-ahead.
    auto fetch = [&](int32_t need) {
        // No frame grows past the buffer size, so a need beyond it is cut to it; otherwise the
        // loop could not end. From nothing held, a need of 20 bytes asks for 16384 if the buffer
        // size allows that many.
        need = std::min(need, size);
        while (!scan.streamEnded && scan.held < need) {
            int32_t got = scan.held + std::min(size - scan.held, std::max(need - scan.held, kReadChunk));
            const int32_t result = stream->Peek(scan.data, got);
            if (result != 0 || got == scan.held)
                scan.streamEnded = true;
            scan.held = got;
        }
    };
    if (fWaitingForSequenceHeader) {
        // The first sequence header has to lie within one buffer size of the stream's start. What
        // precedes it is dropped, because the base duration that times the pictures comes from
        // that header.
        fetch(size);
        if (scan.held == 0)
            return false;
        int32_t at = 0;
        while ((at = CMPEGTool::FindStartCode(scan.data, at, scan.held)) >= 0 &&
               scan.data[size_t(at) + 3] != mpeg::kSequenceHeaderCode)
            ++at;
        if (at < 0)
            LException::Throw(kErrNoSequenceHeader);
        stream->Skip(at);
        scan.data += at;
        scan.held -= at;
        fWaitingForSequenceHeader = false;
    }
    // Passing over leading junk may have left less than a header's worth of bytes.
    fetch(kStartCodeBytes + kHeaderLookAhead);
    if (scan.held == 0)
        return false;

    int32_t position = 0;
    while (scan.end < 0) {
        fetch(position + kStartCodeBytes + kHeaderLookAhead);
        const int32_t at = CMPEGTool::FindStartCode(scan.data, position, scan.held);
        if (at < 0) {
            // The data held ends the frame: the stream is over or the buffer is full.
            if (!scan.streamEnded && scan.held < size) {
                // A start code may straddle the end of the held bytes, so the last three are
                // searched again: with 16384 held, the search resumes at 16381.
                position = std::max(position, scan.held - 3);
                fetch(scan.held + 1);
                continue;
            }
            scan.end = scan.held;
            if (scan.held >= kStartCodeBytes) {
                const uint8_t* last = scan.data + scan.held - kStartCodeBytes;
                fSequenceEnd =
                    last[0] == 0 && last[1] == 0 && last[2] == 1 && last[3] == mpeg::kSequenceEndCode;
            }
            break;
        }
        // The code may have been found close to the end of the held bytes, and ReadHeader needs
        // the bytes that follow it.
        fetch(at + kStartCodeBytes + kHeaderLookAhead);
        const uint8_t code = scan.data[size_t(at) + 3];
        const bool endsFrame = code == mpeg::kPictureStartCode || code == mpeg::kSequenceHeaderCode ||
                               code == mpeg::kGOPStartCode;
        // Sequence and GOP headers ahead of a picture belong to its frame; after a picture they
        // begin the next one. In the order sequence, GOP, I, P, the first frame ends where P's
        // start code begins, and that code stays held for the next Fill.
        if (endsFrame && scan.pictureSeen) {
            scan.end = at;
            break;
        }
        // The end code is kept as the last four bytes of this frame, so that the next scan does
        // not meet it again.
        if (code == mpeg::kSequenceEndCode) {
            scan.end = at + kStartCodeBytes;
            fSequenceEnd = true;
            break;
        }
        ReadHeader(code, at, scan);
        position = at + kStartCodeBytes;
    }
    if (scan.pictureSeen && fPictureType != kPictureB && fPictureType != 0)
        LookAheadAtBPictures(stream, scan.end, scan.held);
    // The look ahead may have moved the held bytes.
    int32_t held = scan.end;
    stream->Peek(fData, held);
    // Counts the bytes to skip in the stream at the next Fill. It is kept apart from fFrameSize,
    // which AddScanInformation enlarges with bytes the stream never held.
    fStreamBytes = scan.end;
    fFrameSize = scan.end;
    if (fScanInformation && scan.pictureSeen && !scan.scanInformation)
        AddScanInformation();
    return true;
}

// Takes from one header what the frame needs; `at` is the offset of its start code. Sequence, GOP
// and extension data may come in several headers, so the results build up in the frame and in
// `scan`.
void CMuxerFrameMPEG1Video::ReadHeader(uint8_t code, int32_t at, Scan& scan)
{
    const int32_t body = at + kStartCodeBytes;
    BitIO io = BitIO::ForReading(std::span<const uint8_t>(scan.data + body, size_t(scan.held - body)));
    MPEGTool_VideoFrameInfo info;
    switch (code) {
    case mpeg::kPictureStartCode:
        fFrameStartOffset = at;
        CMPEGTool::GetVideoInfoFromPictureHeader(&io, &info);
        fTemporalReference = info.temporalReference;
        fPictureType = info.pictureCodingType;
        scan.pictureSeen = true;
        break;
    case mpeg::kSequenceHeaderCode:
        if (fNewSectorAtSequenceHeader)
            fNewSector = true;
        CMPEGTool::GetVideoInfoFromSequenceHeader(&io, &info);
        // A rate code outside the table keeps the duration in force rather than stop the clock.
        if (info.frameDuration > 0)
            fBaseDuration = info.frameDuration;
        // Replaces the duration passed to Fill, so a picture without a usable extension lasts the
        // sequence's frame duration.
        fDuration = fBaseDuration;
        break;
    case mpeg::kGOPStartCode:
        CMPEGTool::GetVideoInfoFromGOPHeader(&io, &info);
        fKeyFrame = true;
        scan.gopStarts = true;
        break;
    case mpeg::kExtensionStartCode:
        CMPEGTool::GetVideoInfoFromExtension(&io, &info);
        // Only an extension that names a picture structure says how long the picture is shown;
        // others leave the duration alone.
        if (info.pictureStructure != 0)
            fDuration = DurationOfExtension(info);
        break;
    case mpeg::kUserDataStartCode:
        if (scan.pictureSeen && body < scan.held && scan.data[size_t(body)] == kScanInformationTag)
            scan.scanInformation = true;
        // Captions, scene changes and times are taken only from user data that follows a GOP
        // header in the same frame.
        if (!scan.gopStarts)
            break;
        CMPEGTool::GetVideoInfoFromUserData(&io, &info);
        if (info.sceneChange)
            fSceneChange = true;
        if (info.closedCaptions)
            fClosedCaptions = true;
        // The two 32-bit halves make one stamp. A stamp of 0 counts as none and does not reach the
        // wrap detection, which would take it for a step back.
        if (const int64_t stamp = int64_t(info.userDataTimeHigh) << 32 | info.userDataTimeLow)
            scan.userDataTime = fUseUserDataTimeAsRead ? stamp : ExtendUserDataTime(stamp);
        break;
    default: break;
    }
}

// Inserts the reserved user data into a picture that lacks it, which makes the frame 18 bytes
// longer. A frame without a slice stays as it is.
void CMuxerFrameMPEG1Video::AddScanInformation()
{
    // It goes after the picture's headers and their extensions, before the first slice. The frame is
    // then no longer the stream's bytes: it is copied with the user data in place.
    int32_t slice = fFrameStartOffset;
    // Starting past the picture's own start code, the search steps over extension and user data
    // codes until a slice code turns up.
    while ((slice = CMPEGTool::FindStartCode(fData, slice + kStartCodeBytes, fFrameSize)) >= 0) {
        const uint8_t code = fData[size_t(slice) + 3];
        if (code >= kFirstSliceStartCode && code <= kLastSliceStartCode)
            break;
    }
    if (slice < 0)
        return;
    const auto bytes = int32_t(sizeof kScanInformation);
    if (fBuffer.size() < size_t(fFrameSize + bytes))
        fBuffer.resize(size_t(fFrameSize + bytes));
    uint8_t* frame = fBuffer.data();
    std::memmove(frame, fData, size_t(slice));
    std::memcpy(frame + slice, kScanInformation, sizeof kScanInformation);
    std::memmove(frame + slice + bytes, fData + slice, size_t(fFrameSize - slice));
    // From here on GetData reads the copy; the next FindFrame points fData at the stream again.
    fData = frame;
    fFrameSize += bytes;
}

// Splits the frame duration into two fields whose sum is exact even when it is odd. For 3003 they
// last 1501 and 1502, swapped when the bottom field comes first. A repeated field adds the first
// one again: 1502 + 2 * 1501 = 4504, or 4505 when swapped, so one of each makes 9009, exactly
// three frames.
int32_t CMuxerFrameMPEG1Video::DurationOfExtension(const MPEGTool_VideoFrameInfo& info) const
{
    int32_t half = fBaseDuration / 2;
    int32_t other = fBaseDuration - half;
    if (info.topFieldFirst == 0)
        std::swap(half, other);
    switch (info.pictureStructure) {
    case 1: return half;
    case 2: return other;
    default: return info.repeatFirstField ? other + 2 * half : fBaseDuration;
    }
}

// Turns stamps that wrap around into rising ones by setting a wrap count above their bits. Any
// stamp below the one before counts as a wrap, so the stamps must come in rising order.
int64_t CMuxerFrameMPEG1Video::ExtendUserDataTime(int64_t stamp)
{
    auto extend = [&] {
        return fWrapCount != 0 && fWrapShift != 0 ? stamp | (fWrapCount << fWrapShift) : stamp;
    };
    int64_t value = extend();
    if (value < fLastUserDataTime) {
        fWrapCount += 1;
        // The first wrap fixes the stamp's width from the highest bit of the last value. After
        // 0xFFF0 a stamp of 0x10 gives a shift of 16 and the value 0x10010; later wraps only raise
        // the count.
        if (fWrapShift == 0) {
            int32_t highest = 0;
            for (int32_t bit = 62; bit >= 1; --bit) {
                if (fLastUserDataTime >> bit & 1) {
                    highest = bit;
                    break;
                }
            }
            fWrapShift = 1 + highest;
        }
        value = extend();
    }
    fLastUserDataTime = value;
    return value;
}

// Notes the display durations of the B pictures that follow the frame, by temporal reference,
// without taking a byte from the stream. It ends at the next picture that is no B picture, at a
// sequence or GOP header, at a sequence end, at the end of the stream or at the size limit.
void CMuxerFrameMPEG1Video::LookAheadAtBPictures(CMuxerDataStream* stream, int32_t frameEnd, int32_t held)
{
    // The anchor is shown after the B pictures that follow it in coding order; their field repeats
    // decide when. They are looked at where the stream holds them, past the frame.
    const uint8_t* data = nullptr;
    int32_t peeked = held;
    stream->Peek(data, peeked);
    const uint8_t* ahead = data + frameEnd;
    size_t size = size_t(peeked - frameEnd);
    size_t position = 0;
    int32_t reference = -1;
    bool ended = false;
    for (;;) {
        int32_t at = CMPEGTool::FindStartCode(ahead, int32_t(position), int32_t(size));
        // A code whose header is not wholly held is not read yet: more is fetched first and the
        // search resumes at that code.
        if (at < 0 || size_t(at) + kStartCodeBytes + kHeaderLookAhead > size) {
            if (ended || size >= kMaxBPictureLookAhead)
                break;
            const size_t before = size;
            int32_t n = int32_t(size_t(frameEnd) + before) + kReadChunk;
            const int32_t result = stream->Peek(data, n);
            // The Peek may have moved the bytes, so the pointer past the frame is formed again.
            ahead = data + frameEnd;
            size = size_t(n - frameEnd);
            if (result != 0 || size <= before)
                ended = true;
            position = before >= 3 ? before - 3 : 0;
            if (at >= 0)
                position = size_t(at);
            continue;
        }
        const uint8_t code = ahead[size_t(at) + 3];
        BitIO io = BitIO::ForReading(
            std::span<const uint8_t>(ahead + at + kStartCodeBytes, size - size_t(at) - kStartCodeBytes));
        MPEGTool_VideoFrameInfo info;
        if (code == mpeg::kPictureStartCode) {
            CMPEGTool::GetVideoInfoFromPictureHeader(&io, &info);
            // The reference indexes fDisplayDurations, so one outside the table ends the look
            // ahead; StampFrame throws for it when the picture's turn comes.
            if (info.pictureCodingType != kPictureB || info.temporalReference > kMaxTemporalReference)
                break;
            reference = info.temporalReference;
            // Stands until the picture's extension, which follows its header, gives a better
            // value.
            fDisplayDurations[size_t(reference)] = fBaseDuration;
        } else if (code == mpeg::kExtensionStartCode && reference >= 0) {
            CMPEGTool::GetVideoInfoFromExtension(&io, &info);
            if (info.pictureStructure != 0)
                fDisplayDurations[size_t(reference)] = DurationOfExtension(info);
        } else if (code == mpeg::kSequenceHeaderCode || code == mpeg::kGOPStartCode ||
                   code == mpeg::kSequenceEndCode) {
            break;
        }
        position = size_t(at) + kStartCodeBytes;
    }
}

// Closes the GOP before and moves fGOPStart to where the new one begins, passing to the next
// chapter if its segment is complete. Chapters therefore change only at a GOP header.
void CMuxerFrameMPEG1Video::BeginGOP()
{
    if (fFirstFrame) {
        // Pictures are shown one frame after the GOP's decoding time, so this puts the first one
        // on the requested delay: with a delay of 9000 and frames of 3600, fSCRDelay becomes 5400,
        // and reference 0 is decoded at 5400 and shown at 9000.
        fSCRDelay -= fBaseDuration;
    } else {
        // The pictures of a GOP must use each reference from 0 to their count less one exactly
        // once, as the presentation times are built on it. Four pictures numbered 0, 1, 1, 3
        // throw.
        for (int32_t r = 0; r <= kMaxTemporalReference; ++r) {
            const int32_t expected = r < fFramesInGOP ? 1 : 0;
            if (fReferenceCounts[size_t(r)] != expected)
                LException::Throw(kErrBadTemporalReferences);
        }
    }
    fGOPStart += fGOPDuration;
    const uint32_t chapters = fChapters.CountedItems();
    if (fChapterIndex < chapters && fSegmentDuration >= fChapters.items[fChapterIndex].length) {
        fChapterIndex += 1;
        if (fChapterIndex < chapters) {
            // Makes the GOP start as far after the old chapter's start as the new chapter does.
            // With starts 0 and 900000 and 450000 played, the gap added is 450000, which takes
            // fGOPStart from 450000 to 900000.
            fGOPStart += fChapters.items[fChapterIndex].start - fChapters.items[fChapterIndex - 1].start -
                         fSegmentDuration;
            fSegmentDuration = 0;
        }
    }
    fReferenceCounts.fill(0);
    fFramesInGOP = 0;
    fGOPDuration = 0;
}

void CMuxerFrameMPEG1Video::StampFrame(CMuxerDataStream*, const Scan& scan)
{
    // Has to come first, since the reference indexes the tables here and in CountFrame.
    if (fTemporalReference > kMaxTemporalReference)
        LException::Throw(kErrBadTemporalReferences);
    // BeginGOP must run before gopDTS is formed from fGOPStart, and before CountFrame adds this
    // picture, so that it checks the finished GOP alone.
    if (scan.gopStarts) {
        BeginGOP();
        fDisplayDurations.fill(0);
    }
    fFirstFrame = false;
    const int64_t gopDTS = fGOPStart + fSCRDelay;
    // Presentation follows display order: the GOP's pictures before this one, each for its own time
    // (a repeated field included), one frame after the GOP's first decoding time.
    fDisplayDurations[size_t(fTemporalReference)] = fDuration;
    int64_t shownBefore = 0;
    for (int32_t r = 0; r < fTemporalReference; ++r) {
        const int32_t d = fDisplayDurations[size_t(r)];
        shownBefore += d > 0 ? d : fBaseDuration;
    }
    // With gopDTS 0, frames of 3600 and the coded order I0 P3 B1 B2, the presentation times are
    // 3600, 14400, 7200 and 10800.
    fPTS = gopDTS + fBaseDuration + shownBefore;
    // A B picture is decoded as it is shown; an anchor when the anchor before it is shown.
    // A segment's gap moves the GOP's decoding time past the anchor before it.
    if (fPictureType == kPictureB) {
        fDTS = fPTS;
    } else {
        // A negative fLastAnchorPTS means that no anchor came before. In the example I0 is decoded
        // at 0 and P3 at 3600, when I0 is shown; with the B pictures at 7200 and 10800 the
        // decoding times rise steadily. The outer min keeps a picture from being decoded after it
        // is shown.
        fDTS = std::min(fPTS, fLastAnchorPTS >= 0 ? std::max(fLastAnchorPTS, gopDTS) : gopDTS);
        fLastAnchorPTS = fPTS;
    }
    // The stream's own time and the PTS are reported as a pair for the same picture, so this has
    // to wait until fPTS is known.
    if (fSynchronizer && scan.userDataTime > 0) {
        fSynchronizer->SetRealTime(fStreamIndex, scan.userDataTime);
        fSynchronizer->SetMuxTime(fStreamIndex, fPTS);
    }
    fNeedsPTS = true;
    // When both times are equal, as for B pictures, the PTS alone says it all.
    fNeedsDTS = fDTS != fPTS;
}

// Adds the stamped picture to the totals of its GOP and segment, which BeginGOP reads at the next
// GOP header.
void CMuxerFrameMPEG1Video::CountFrame()
{
    fFramesTotal += 1;
    fFramesInGOP += 1;
    fGOPDuration += fDuration;
    fReferenceCounts[size_t(fTemporalReference)] += 1;
    fTotalDuration += fDuration;
    fSegmentDuration += fDuration;
    const uint32_t chapters = fChapters.CountedItems();
    // The segment's length is reached, so its sequence ends here. Further pictures up to the next
    // GOP header are flagged too, because only BeginGOP moves the chapter index.
    if (fChapterIndex < chapters && fSegmentDuration >= fChapters.items[fChapterIndex].length)
        fSequenceEnd = true;
}

// ---- Coded sound

void CMuxerFrameCodedAudio::StampFrame(Int64 dts, double exactDuration)
{
    // fDuration is in whole ticks, so the part it misses is summed up. For 1152 samples at 44100
    // Hz the exact duration is 2351.02 ticks; with fDuration 2351 the sum reaches a whole tick
    // after about 49 frames.
    fFraction += exactDuration - fDuration;
    // Truncation works both ways: durations rounded up make the sum negative, and the stamp then
    // moves back a tick.
    const double whole = std::trunc(fFraction);
    int64_t stamp = dts;
    if (whole != 0) {
        // Only the remainder is kept. The whole tick now lives in this frame's stamps, and later
        // frames have it only if the dts passed in carries it on.
        fFraction -= whole;
        stamp += int64_t(whole);
        if (fSynchronizer)
            fSynchronizer->AddRealTime(fStreamIndex, int64_t(whole));
    }
    fDTS = stamp;
    fPTS = stamp;
    if (fSynchronizer) {
        // With the whole ticks added above, the real time advances by the corrected duration and
        // stays in step with the stamps.
        fSynchronizer->AddRealTime(fStreamIndex, fDuration);
        fSynchronizer->SetMuxTime(fStreamIndex, fPTS);
    }
    fNeedsPTS = true;
    fKeyFrame = true;
}

// ---- MPEG audio

int32_t CMuxerFrameMPEG1Audio::Fill(CMuxerDataStream* stream, Int64 dts, Int64, int32_t)
{
    // Fewer than nine bytes left are the end of the stream, but longer junk that runs to the end
    // without a frame throws.
    Reset();
    const int32_t size = GetBufferSize();
    const uint8_t* data = nullptr;
    int32_t held = std::min(kAudioProbeBytes, size);
    stream->Peek(data, held);
    if (held < kMinAudioBytes) {
        stream->Skip(held);
        return kErrEndOfFile;
    }
    MPEGTool_AudioFrameInfo info;
    // Garbage, and a sync pattern inside it that is no header, is passed over up to the first frame.
    for (int32_t start = 0;;) {
        while (start + 1 < held && !mpeg::IsAudioSync(data + start))
            ++start;
        if (start + 4 > held) {
            // Keep the last bytes: a header may begin in them.
            const int32_t keep = std::min(held, 3);
            // A sync too near the end for its four header bytes lies within the last three held,
            // so those are kept. Found at byte 13 of 16, it comes to byte 0 after 13 are skipped,
            // and the search goes on over up to a whole buffer.
            stream->Skip(held - keep);
            held = size;
            stream->Peek(data, held);
            if (held == keep)
                LException::Throw(kErrAudioFrameHeader);
            start = 0;
            continue;
        }
        BitIO io = BitIO::ForReading(std::span<const uint8_t>(data + start, size_t(held - start)));
        info = {};
        CMPEGTool::GetAudioInfo(&io, &info);
        // A header counts only if it gives a duration and a size that fits the buffer; otherwise
        // the search moves on by a single byte, so that a true header inside the false one is not
        // missed.
        if (info.duration > 0 && info.frameSize >= 4 && info.frameSize <= size) {
            stream->Skip(start);
            // Skip leaves the bytes where they are, so the pointer still holds and only has to
            // follow.
            data += start;
            held -= start;
            break;
        }
        ++start;
    }
    fDuration = info.duration;
    fFrameSize = info.frameSize;
    if (!TakeFrame(stream, data, held)) {
        Reset();
        return kErrEndOfFile;
    }
    StampFrame(dts, info.exactDuration);
    return 0;
}

// ---- AC-3

int32_t CMuxerFrameAC3Audio::Fill(CMuxerDataStream* stream, Int64 dts, Int64, int32_t)
{
    Reset();
    const uint8_t* data = nullptr;
    int32_t held = std::min(kAudioProbeBytes, GetBufferSize());
    stream->Peek(data, held);
    if (held < kMinAC3Bytes) {
        stream->Skip(held);
        return kErrEndOfFile;
    }
    BitIO io = BitIO::ForReading(std::span<const uint8_t>(data, size_t(held)));
    MPEGTool_AC3AudioFrameInfo info;
    CMPEGTool::GetAC3AudioInfo(&io, &info);
    // Unlike MPEG sound, nothing is searched for here: the stream must stand at a header, and a
    // bad one throws.
    if (info.duration == 0 || info.frameSize > GetBufferSize())
        LException::Throw(kErrAudioFrameHeader);
    fDuration = int32_t(info.duration);
    fFrameSize = info.frameSize;
    if (!TakeFrame(stream, data, held)) {
        Reset();
        return kErrEndOfFile;
    }
    // Swapped pairs are put right in the copy, so this has to follow TakeFrame.
    if (info.byteSwapped) {
        for (int32_t i = 0; i + 1 < fFrameSize; i += 2)
            std::swap(fBuffer[size_t(i)], fBuffer[size_t(i) + 1]);
    }
    StampFrame(dts, info.exactDuration);
    return 0;
}

// ---- LPCM

CMuxerFramePCMAudio::CMuxerFramePCMAudio(int32_t bufferSize, int32_t hz, int32_t channels,
                                         int32_t bitsPerSample)
    : CMuxerFrame(bufferSize), fHz(hz), fChannels(channels), fBitsPerSample(bitsPerSample)
{
}

// The bytes of 1/600 s of packed sound, or 0 for a layout or bit rate that is not supported. At
// 48000 Hz, stereo and 16 bits that is 80 * 2 * 16 / 8 = 320. Eight such channels reach the limit
// of 6144000 bits per second exactly and still pass.
int32_t CMuxerFramePCMAudio::BytesPerFrame(int32_t hz, int32_t channels, int32_t bitsPerSample)
{
    constexpr int32_t kFramesPerSecond = 600;
    constexpr int64_t kMaxBitRate = 6144000;
    if ((hz != 48000 && hz != 96000) || channels < 1 || channels > 8 ||
        (bitsPerSample != 16 && bitsPerSample != 20 && bitsPerSample != 24))
        return 0;
    if (int64_t(hz) * channels * bitsPerSample > kMaxBitRate)
        return 0;
    return hz / kFramesPerSecond * channels * bitsPerSample / 8;
}

int32_t CMuxerFramePCMAudio::Fill(CMuxerDataStream* stream, Int64 dts, Int64, int32_t)
{
    Reset();
    const int32_t packed = BytesPerFrame(fHz, fChannels, fBitsPerSample);
    // Samples of 20 bits are read as three bytes each and packed afterwards: for 48000 Hz stereo
    // 480 bytes are read and 400 remain. An unsupported layout gives 0 here and throws below.
    const int32_t request = fBitsPerSample == 20 ? packed * 6 / 5 : packed;
    if (request <= 0 || request > GetBufferSize())
        LException::Throw(kErrLPCMLayout);
    int32_t got = 0;
    ReadInto(stream, 0, request, got);
    if (got == 0)
        return kErrEndOfFile;
    // A last frame that the stream cuts short is filled up with silence, so the packing works on a
    // full one.
    std::fill(fBuffer.begin() + got, fBuffer.begin() + request, uint8_t(0));
    fFrameSize = request;
    if (fBitsPerSample == 24) {
        DVDAPack24(fBuffer.data(), request, fChannels);
    } else if (fBitsPerSample == 20) {
        DVDAPack20(fBuffer.data(), request, fChannels);
        fFrameSize = request / 6 * 5;
    }
    fDuration = kFrameDuration;
    fDTS = dts;
    fPTS = dts;
    fNeedsPTS = true;
    fKeyFrame = true;
    return 0;
}

// ---- subpictures

int32_t CMuxerFrameSubpicture::Fill(CMuxerDataStream* stream, Int64 dts, Int64, int32_t)
{
    Reset();
    // The bytes are not parsed: a frame is whatever one read delivers, up to the buffer size, and
    // a shorter last piece still makes a frame.
    int32_t got = GetBufferSize();
    stream->GetData(fBuffer.data(), got);
    if (got <= 0)
        return kErrEndOfFile;
    fFrameSize = got;
    fDuration = kFrameDuration;
    fDTS = dts;
    fPTS = dts;
    fNeedsPTS = true;
    fKeyFrame = true;
    return 0;
}
