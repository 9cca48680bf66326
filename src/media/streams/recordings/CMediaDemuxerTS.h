#pragma once

// The demultiplexer thread of a television recording: the chosen video, audio and caption PIDs of a
// transport stream rebuilt into PES packets, the MPEG-2 video cut into whole GOPs, the audio into whole
// frames, the two kept in step, closed captions written into every GOP as DVD caption user data, and
// the result written into the job's video and audio queues.

#include "core/types/Int64.h"
#include "media/convert/mpeg/CMPEGTool.h"
#include "media/convert/threads/CMediaDemuxer.h"
#include "media/streams/recordings/CVBIParser.h"
#include "media/streams/recordings/ElementaryStreamBuffer.h"
#include "media/streams/recordings/TSDemuxPESClientNoQueue.h"
#include "media/streams/recordings/TSProgramFollower.h"

#include <cstdint>
#include <deque>
#include <memory>

namespace recordings {
constexpr int32_t kBlockPackets = 1000;
constexpr int32_t kVideoPESCapacity = 307200;
constexpr int32_t kAudioPESCapacity = 10240;
constexpr int32_t kVBIPESCapacity = 1024;
constexpr size_t kMaxWaitingGOPs = 20;
constexpr size_t kMaxAudioFrames = 500;
constexpr int32_t kMaxCaptionedPictures = 20;
// Picture and sound that end further apart than this (90 kHz ticks) are a stream that ended early.
constexpr int64_t kMaxStreamEndGap = 2 * 90000;
}  // namespace recordings

class CMediaDemuxerTS : public CMediaDemuxer, public CVBIParserClient, public TSPESReceiver {
public:
    // A PID below 0 is not followed; the job passes -2 for a stream it does not want.
    CMediaDemuxerTS(int32_t videoPID, int32_t audioPID, int32_t vbiPID, Int64* start, Int64* end);
    ~CMediaDemuxerTS() override;

    int32_t EncodeSelf() override;
    int32_t PESArrived(int32_t pid, TSPESBufferNoQueue* buffer) override;
    void VBIDataArrived(AVFrameVBI* frame, CVBIParserClientDataFormat format, int32_t fieldParity,
                        int32_t lineOffset, uint8_t dataUnitId, const void* data, int32_t length) override;

    // The stream from its transport packets to the queues, without the thread: `Feed` whole packets, then
    // `Finish` once the source has ended.
    void Begin();
    void Feed(const uint8_t* packets, int32_t count);
    void Finish();
    // Only a DVD's pictures take caption user data: other discs' checkers refuse the unknown tag.
    void SetCaptionsAllowed(bool allowed) { fCaptionsAllowed = allowed; }

protected:
    void CheckVideo(const TSPESBufferNoQueue& buffer);
    // The same with the payload kept elsewhere: `buffer` gives only the header's values.
    void CheckVideo(const TSPESBufferNoQueue& buffer, const uint8_t* payload, int32_t length);
    void CheckAudio(const TSPESBufferNoQueue& buffer, bool lpcm);
    void CheckVBI(const TSPESBufferNoQueue& buffer);
    // Writes every GOP and audio frame still held; the end of the source makes them complete.
    void FlushBufferedVideo();
    void FlushBufferedAudio();

    int32_t fVideoPID = -2;
    int32_t fAudioPID = -2;
    int32_t fVBIPID = -2;
    bool fHasAudio = false;
    bool fHasVideo = false;  // without it the audio goes out as it comes

private:
    struct ScanState;
    // A new version of the program's map: a stream it no longer lists goes on under the PID that the
    // map gives to a stream of the same kind.
    void FollowMap();
    // The stream that ended well before the other, for a recording that holds both.
    int32_t CheckStreamEnds() const;
    void ScanVideo(const TSPESBufferNoQueue& buffer, ScanState& scan);
    void PictureHeader(const TSPESBufferNoQueue& buffer, ScanState& scan, int32_t at);
    void PictureExtension(int32_t at);
    void StartGOP(const TSPESBufferNoQueue& buffer, ScanState& scan, int32_t at, bool gopHeader);
    void DropCurrentGOP();
    Int64 PictureTime() const;
    void PushDataToActualGOPList(const uint8_t* bytes, int32_t count, Int64 time);
    void PushGOPListToWaitList();
    void CheckWaitingGOPList();
    // Whether the captions of the GOP's pictures may still be on their way.
    bool AwaitsCaptions(const ElementaryStreamBuffer& gop) const;
    bool FindAudio(Int64 start, Int64 end, Int64 tolerance) const;
    void PushAudioToMuxer(Int64 start, Int64 end);
    void DiscardAudioFromList(Int64 time);
    void PushDataToAudioList(const uint8_t* bytes, int32_t length, Int64 start, Int64 end);
    void OutputVideo(std::unique_ptr<ElementaryStreamBuffer> gop);
    void WriteAudioFrame(const ElementaryStreamBuffer& frame);
    // MPEG audio or AC-3 frames cut from raw audio.
    void CutAudioFrames(const TSPESBufferNoQueue& buffer, int32_t heldBefore);
    void CheckLPCM(const TSPESBufferNoQueue& buffer);

    void GenerateVBIPrivateData(uint8_t* out, Int64 time, int32_t frameDuration, int32_t pairs);
    void GetVBIForTime(Int64 time, int32_t duration, bool flag, uint8_t out[2]);
    void PatchGOBWithVBIInfo(ElementaryStreamBuffer& gop);

    std::unique_ptr<TSDemux> fDemux;
    TSProgramFollower fPrograms;
    // The kind of each followed stream (video, audio, captions) as the first map gave it; 0xFF unknown.
    uint8_t fKinds[3] = {0xFF, 0xFF, 0xFF};
    Int64 fVideoEnd = -1;
    Int64 fAudioEnd = -1;
    std::unique_ptr<TSDemuxPESClientNoQueue> fVideoClient;
    std::unique_ptr<TSDemuxPESClientNoQueue> fAudioClient;
    std::unique_ptr<TSDemuxPESClientNoQueue> fVBIClient;

    MPEGTool_VideoFrameInfo fPictureInfo;
    ElementaryStreamBuffer fRawVideo{kEStreamBufferVideo, 10000};
    ElementaryStreamBuffer fCurrentGOP{kEStreamBufferVideo, 10000};
    ElementaryStreamBuffer fRawAudio{kEStreamBufferAudio, 1000};
    bool fResync = true;
    int32_t fVideoSeed = -1;
    int32_t fAudioSeed = -1;
    Int64 fGOPBaseTime = -1;
    Int64 fPictureTime = -1;
    int32_t fPictureCount = 0;
    Int64 fFieldOffset = 0;
    bool fFirstPicturePending = true;
    Int64 fAudioTime = -1;
    Int64 fAudioCredit = 0;
    std::deque<std::unique_ptr<ElementaryStreamBuffer>> fWaitingGOPs;
    // The buffer of the last GOP written, which the next finished GOP takes over.
    std::unique_ptr<ElementaryStreamBuffer> fSpareGOP;
    std::deque<std::unique_ptr<ElementaryStreamBuffer>> fAudioFrames;
    std::deque<std::unique_ptr<ElementaryVBIStreamBuffer>> fCaptionUnits;
    uint64_t fTemporalMask = 0;
    std::unique_ptr<CVBIParser> fVBIParser;
    bool fCaptionsOn = false;
    bool fCaptionsAllowed = true;
    Int64 fLastFieldTime[2] = {-1, -1};
    Int64 fRunningFieldTime[2] = {0, 0};
    bool fWaitingForFirstCaption = true;
    bool fLongGOP = false;
    bool fDropping = true;
    // The sequence header ahead of the next GOP, where the GOP is cut; -1 when none was seen since.
    int32_t fSequenceCut = -1;
    // Where the GOP being gathered last held every picture up to one, in bytes from its start, with its
    // pictures and end time then: a recording stopped in a GOP is kept up to there. 0 bytes before its
    // second picture.
    struct WholePart {
        int32_t bytes = 0;
        int32_t pictures = 0;
        Int64 end = -1;
    } fWholePart;
    int32_t fLastPictureAt = 0;  // the last picture's start, in bytes from the GOP's
    bool fEndMayBeCut = false;   // the source may have ended in the last picture's PES
};
