#pragma once

#include "core/types/Int64.h"
#include "media/convert/mpeg/MediaChapterSpec.h"

#include <array>
#include <cstdint>
#include <vector>

class CMuxerDataStream;
class CSynchronizer;

// One access unit of an elementary stream on its way into the muxer: its bytes, time stamps and the
// facts about it that decide where its packets go. A frame is filled, handed out chunk by chunk, then
// refilled in place.
class CMuxerFrame {
public:
    explicit CMuxerFrame(int32_t bufferSize);
    virtual ~CMuxerFrame();
    CMuxerFrame(const CMuxerFrame&) = delete;
    CMuxerFrame& operator=(const CMuxerFrame&) = delete;

    virtual void SetSynchronizer(CSynchronizer* synchronizer, int32_t index);
    virtual void SetChapterSpec(const MediaChapterSpec& spec);
    virtual void Reset();
    // Reads the next access unit. 0, or -39 at the end of the stream (the frame is then empty).
    virtual int32_t Fill(CMuxerDataStream* stream, Int64 dts, Int64 ptsBase, int32_t duration);
    virtual bool IsVirgin() const { return fVirgin; }
    virtual bool IsKeyFrame() const { return fKeyFrame; }
    virtual int32_t GetIPBFrameType() const { return fPictureType; }
    virtual bool HasSceneChange() const { return fSceneChange; }
    virtual bool HasSequenceEnd() const { return fSequenceEnd; }
    virtual bool HasCC() const { return fClosedCaptions; }
    virtual void SetFrameNeedsNewSector(bool value) { fNewSector = value; }
    virtual bool NeedsNewSector() const { return fNewSector; }
    virtual bool NeedsDTS() const { return fNeedsDTS; }
    virtual bool NeedsPTS() const { return fNeedsPTS; }
    virtual Int64 GetDTS() const { return fDTS; }
    virtual Int64 GetPTS() const { return fPTS; }
    virtual int32_t GetDuration() const { return fDuration; }
    virtual int32_t GetBaseDuration() const { return fDuration; }
    virtual int32_t GetFrameSize() const { return fFrameSize; }
    virtual int32_t GetTemporalReference() const { return fTemporalReference; }
    virtual int32_t GetFrameStartOffset() const { return fFrameStartOffset; }
    virtual bool IsFinished() const { return fBytesRead >= fFrameSize; }
    virtual int32_t GetBytesRead() const { return fBytesRead; }
    virtual int32_t GetBytesLeft() const { return fFrameSize - fBytesRead; }
    // Copies min(n, bytes left) (null skips them) and answers the count; the frame is begun from then on.
    virtual int32_t GetData(void* destination, int32_t n);
    virtual void AdjustTimeStamps(Int64 d);
    virtual void StartSynchronizing();
    // The same frame is sent again from its start.
    virtual void Repeat();

    // The most bytes a frame holds.
    int32_t GetBufferSize() const { return fBufferSize; }

protected:
    // For a frame whose bytes stay where its stream holds them, until the next fill: no buffer of its own.
    struct LeftInStream {};
    CMuxerFrame(int32_t bufferSize, LeftInStream);

    // Copies the frame of fFrameSize bytes, of which `held` are peeked at `data`, out of the stream,
    // reading the rest; false when the stream ends before the frame does (its bytes are dropped).
    bool TakeFrame(CMuxerDataStream* stream, const uint8_t* data, int32_t held);
    // Reads until `want` bytes are held or the stream ends; answers the stream's last result.
    int32_t ReadInto(CMuxerDataStream* stream, int32_t offset, int32_t want, int32_t& got);

    CSynchronizer* fSynchronizer = nullptr;
    int32_t fStreamIndex = -1;
    int64_t fDTS = 0;
    int64_t fPTS = 0;
    int32_t fDuration = 0;
    bool fNeedsDTS = false;
    bool fNeedsPTS = false;
    bool fNewSector = false;
    int32_t fBufferSize = 0;
    std::vector<uint8_t> fBuffer;
    const uint8_t* fData = nullptr;  // the frame's bytes: in fBuffer, or in the stream
    int32_t fFrameSize = 0;
    int32_t fBytesRead = 0;
    int32_t fPictureType = 0;
    bool fKeyFrame = false;
    bool fVirgin = true;
    bool fSceneChange = false;
    bool fSequenceEnd = false;
    bool fClosedCaptions = false;
    int32_t fFrameStartOffset = 0;
    int32_t fTemporalReference = 0;
};

// An MPEG-1 or MPEG-2 video picture with the headers in front of it. Time stamps follow the display
// order that the temporal references and the field repeats give.
class CMuxerFrameMPEG1Video : public CMuxerFrame {
public:
    static constexpr int32_t kMaxTemporalReference = 128;
    static constexpr int32_t kDefaultFrameDuration = 3003;

    CMuxerFrameMPEG1Video(int32_t bufferSize, bool useUserDataTimeAsRead, bool newSectorAtSequenceHeader);

    void SetChapterSpec(const MediaChapterSpec& spec) override { fChapters = spec; }
    // Pictures without scan information get it (a Super Video CD's stream carries it in every picture).
    void SetScanInformation(bool add) { fScanInformation = add; }
    void Reset() override;
    // Throws -18774 for a GOP whose temporal references are wrong, and the no-sequence-header code when
    // the stream's first block holds no sequence header.
    int32_t Fill(CMuxerDataStream* stream, Int64 dts, Int64 ptsBase, int32_t duration) override;
    int32_t GetBaseDuration() const override { return fBaseDuration; }

    virtual void AddSkipDuration(Int64) {}
    virtual Int64 GetGOPStartTime() const { return fGOPStart + fSCRDelay; }
    virtual Int64 GetGOPDuration() const { return fGOPDuration; }
    virtual void AddSCRDelay(Int64 d);
    virtual void ResetStatistics();

    int64_t GetUserDataTime() const { return fLastUserDataTime; }

private:
    struct Scan;
    // The steps of Fill.
    bool FindFrame(CMuxerDataStream* stream, Scan& scan);
    void ReadHeader(uint8_t code, int32_t at, Scan& scan);
    void BeginGOP();
    void StampFrame(CMuxerDataStream* stream, const Scan& scan);
    void CountFrame();
    void AddScanInformation();
    // The durations of the B pictures that follow an anchor in coding order and are shown before it;
    // the stream holds `held` bytes from the frame's start, which ends at `frameEnd`.
    void LookAheadAtBPictures(CMuxerDataStream* stream, int32_t frameEnd, int32_t held);
    int64_t ExtendUserDataTime(int64_t stamp);
    int32_t DurationOfExtension(const struct MPEGTool_VideoFrameInfo& info) const;

    bool fWaitingForSequenceHeader = true;
    bool fNewSectorAtSequenceHeader = false;
    bool fUseUserDataTimeAsRead = false;
    bool fScanInformation = false;
    std::array<int32_t, kMaxTemporalReference + 1> fReferenceCounts{};
    // Display durations of this GOP's pictures by temporal reference; 0 where not known.
    std::array<int32_t, kMaxTemporalReference + 1> fDisplayDurations{};
    int32_t fFramesInGOP = 0;
    int64_t fFramesTotal = 0;
    int64_t fGOPStart = 0;
    int64_t fGOPDuration = 0;
    int32_t fBaseDuration = kDefaultFrameDuration;
    int64_t fSCRDelay = 0;
    int64_t fLastUserDataTime = 0;
    int64_t fWrapCount = 0;
    int32_t fWrapShift = 0;
    MediaChapterSpec fChapters;
    uint32_t fChapterIndex = 0;
    int64_t fTotalDuration = 0;
    int64_t fSegmentDuration = 0;
    // The PTS of the last anchor picture, the decoding time of the next one.
    int64_t fLastAnchorPTS = -1;
    bool fFirstFrame = true;
    int32_t fStreamBytes = 0;  // of the stream, held for the frame until the next fill
};

// A frame of coded sound, whose time in ticks is a fraction that the frames round.
class CMuxerFrameCodedAudio : public CMuxerFrame {
public:
    using CMuxerFrame::CMuxerFrame;

protected:
    // Stamps the frame just taken, of fDuration ticks rounded from `exactDuration`, at `dts`, and tells
    // the synchronizer: the rounded durations drift from the true ones in either direction, and whole
    // ticks go back into the decoding time as they build up.
    void StampFrame(Int64 dts, double exactDuration);

private:
    double fFraction = 0;
};

// MPEG audio frames (Layers I to III).
class CMuxerFrameMPEG1Audio : public CMuxerFrameCodedAudio {
public:
    using CMuxerFrameCodedAudio::CMuxerFrameCodedAudio;
    int32_t Fill(CMuxerDataStream* stream, Int64 dts, Int64 ptsBase, int32_t duration) override;
};

// AC-3 sync frames, stored in either byte order and delivered in stream order.
class CMuxerFrameAC3Audio : public CMuxerFrameCodedAudio {
public:
    using CMuxerFrameCodedAudio::CMuxerFrameCodedAudio;
    int32_t Fill(CMuxerDataStream* stream, Int64 dts, Int64 ptsBase, int32_t duration) override;
};

// 1/600 s of linear PCM, big-endian; 20 and 24 bits arrive as 3-byte samples and leave packed.
class CMuxerFramePCMAudio : public CMuxerFrame {
public:
    static constexpr int32_t kFrameDuration = 150;

    CMuxerFramePCMAudio(int32_t bufferSize, int32_t hz, int32_t channels, int32_t bitsPerSample);
    int32_t Fill(CMuxerDataStream* stream, Int64 dts, Int64 ptsBase, int32_t duration) override;

    // Plain bytes read per frame; 0 for a layout without a packet layout.
    static int32_t BytesPerFrame(int32_t hz, int32_t channels, int32_t bitsPerSample);

private:
    int32_t fHz = 0;
    int32_t fChannels = 0;
    int32_t fBitsPerSample = 0;
};

// One subpicture unit per request.
class CMuxerFrameSubpicture : public CMuxerFrame {
public:
    static constexpr int32_t kFrameDuration = 3600;

    using CMuxerFrame::CMuxerFrame;
    int32_t Fill(CMuxerDataStream* stream, Int64 dts, Int64 ptsBase, int32_t duration) override;
};
