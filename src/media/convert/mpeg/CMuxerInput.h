#pragma once

#include "core/types/Int64.h"
#include "media/convert/mpeg/MediaChapterSpec.h"

#include <array>
#include <cstdint>
#include <memory>

class CMuxerDataStream;
class CMuxerFrame;
class CSynchronizer;

// What GetInputType answers.
enum MuxerInputType : int32_t {
    kMuxerInputBase = 0,
    kMuxerInputSubpicture = 1,
    kMuxerInputMPEGVideo = 2,
    kMuxerInputMPEGAudio = 3,
    kMuxerInputAC3Audio = 4,
    kMuxerInputPCMAudio = 5,
};

// One elementary stream entering the program-stream muxer: it cuts the stream into frames, stamps them
// and models the decoder's input buffer (the STD or P-STD buffer), from which the muxer learns when the
// stream may take more data.
class CMuxerInput {
public:
    static constexpr int32_t kStdQueueEntries = 2000;

    CMuxerInput(CMuxerDataStream* stream, int32_t streamId, int32_t stdScale, int32_t stdSize,
                int32_t sectorSize, int32_t paddingSize);
    virtual ~CMuxerInput();
    CMuxerInput(const CMuxerInput&) = delete;
    CMuxerInput& operator=(const CMuxerInput&) = delete;

    virtual void SetSynchronizer(CSynchronizer* synchronizer, int32_t index);
    virtual int32_t GetInputType() const { return kMuxerInputBase; }
    virtual int32_t GetSectorSize() const { return fSectorSize; }
    virtual int32_t GetPaddingSize() const { return fPaddingSize; }
    virtual int32_t GetMaxPacketDataLength() const { return fSectorSize; }
    virtual bool IsAudio() const;
    virtual bool IsVideo() const;
    virtual int32_t GetStreamID() const { return fStreamId; }
    // Which of the program's tracks of its kind it is, from 0: private streams tell theirs in the
    // sub-stream number.
    void SetTrackNumber(int32_t number) { fTrackNumber = number; }
    int32_t GetTrackNumber() const { return fTrackNumber; }
    virtual int32_t GetSTDBufferScale() const { return fStdScale; }
    virtual int32_t GetSTDBufferSize() const { return fStdSize; }
    virtual void AddSCRDelay(Int64 d);
    // Reads the first frame: 0, or the error of reading it (-39 for an empty stream is no error).
    virtual int32_t Prepare();
    virtual void StartSynchronizing();
    virtual void CleanupStdBuffer(Int64 scr);
    virtual void AddToStdBuffer(int32_t bytes, Int64 dts);
    virtual int32_t GetBytesAvailableInStdBuffer() const { return fAvailable; }
    virtual bool GetStdBufferNeedsData();
    virtual bool GetNeedsStdBuffer() const { return false; }
    virtual bool FrameIsVirgin();
    virtual bool FrameIsKeyFrame();
    virtual int32_t GetIPBFrameType();
    virtual int32_t GetTemporalReference();
    virtual bool FrameHasSceneChange();
    virtual bool FrameHasSequenceEnd();
    virtual bool FrameHasCC();
    virtual bool FrameNeedsNewSector();
    virtual bool FrameNeedsDTS();
    virtual bool FrameNeedsPTS();
    virtual int32_t GetDistanceToFrameStartOffset();
    virtual int32_t GetFrameSize();
    virtual int64_t GetFrameCount() const { return fFrameCount; }
    virtual Int64 GetNextDataDTS();
    virtual Int64 GetNextDataPTS();
    // Up to `len` bytes of the current frame (null skips them); `len` answers the count.
    virtual void GetNextData(void* destination, int32_t& len);
    virtual Int64 GetCurrentDTS();
    virtual Int64 GetCurrentPTS();
    virtual int32_t GetCurrentDuration();
    virtual Int64 GetEndDTS() const { return fHighestDTS + fCurrentDuration; }
    virtual Int64 GetEndPTS() const { return fHighestPTS + fCurrentDuration; }
    virtual bool IsFinished();
    virtual bool ThisFrameIsEmpty() const;
    virtual void AdjustTimeStamps(Int64 d);
    virtual void SetChapterSpec(const MediaChapterSpec& spec) { fChapters = spec; }
    virtual const MediaChapterSpec& GetChapterSpec() const { return fChapters; }
    virtual void SetSyncOffset(Int64 offset) { fSyncOffset = offset; }
    virtual Int64 GetSyncOffset() const { return fSyncOffset; }
    // Fills the next frame once the current one is used up; 0, -39 at the end, or the fill's error.
    virtual int32_t CheckNextFrame(bool unused = false);
    virtual void CreateFrame();
    virtual std::unique_ptr<CMuxerFrame> CreateFrameSelf() = 0;

    // The modelled buffer, also the size of a frame's buffer.
    int32_t GetStdBytes() const { return fStdBytes; }
    CMuxerFrame* GetFrame() const { return fFrame.get(); }
    // The error that ended the stream other than its end, 0 if none.
    int32_t GetFillError() const { return fFillError; }

protected:
    void SetStdBytes(int32_t bytes);

    CSynchronizer* fSynchronizer = nullptr;
    int32_t fStreamIndex = -1;
    int32_t fTrackNumber = 0;
    CMuxerDataStream* fStream = nullptr;
    int64_t fTimeOffset = 0;
    int32_t fSectorSize = 0;
    int32_t fPaddingSize = 0;
    int32_t fStreamId = 0;
    int32_t fStdScale = 0;
    int32_t fStdSize = 0;
    int32_t fStdBytes = 0;
    int32_t fAvailable = 0;
    struct StdEntry {
        int64_t dts = 0;
        int32_t bytes = 0;
    };
    std::array<StdEntry, kStdQueueEntries> fStdQueue{};
    int32_t fStdRead = -1;
    int32_t fStdWrite = -1;
    bool fNeedsStdField = true;
    std::unique_ptr<CMuxerFrame> fFrame;
    int64_t fNextDTS = 0;
    int64_t fPTSBase = 0;
    int32_t fCurrentDuration = 0;
    int64_t fFrameCount = 0;
    int64_t fHighestDTS = 0;
    int64_t fHighestPTS = 0;
    int64_t fSyncOffset = 0;
    MediaChapterSpec fChapters;
    bool fEnded = false;
    int32_t fFillError = 0;
};

class CMuxerInputSubpicture : public CMuxerInput {
public:
    static constexpr int32_t kStdBytes = 53248;

    explicit CMuxerInputSubpicture(CMuxerDataStream* stream);
    int32_t GetInputType() const override { return kMuxerInputSubpicture; }
    bool GetNeedsStdBuffer() const override { return fNeedsStdField; }
    std::unique_ptr<CMuxerFrame> CreateFrameSelf() override;
};

class CMuxerInputMPEG1Video : public CMuxerInput {
public:
    CMuxerInputMPEG1Video(CMuxerDataStream* stream, int32_t streamId, int32_t stdScale, int32_t stdSize,
                          bool useUserDataTimeAsRead, bool newSectorAtSequenceHeader, int32_t sectorSize,
                          int32_t paddingSize);
    int32_t GetInputType() const override { return kMuxerInputMPEGVideo; }
    bool GetNeedsStdBuffer() const override { return fNeedsStdField; }
    void AddSCRDelay(Int64 d) override;
    std::unique_ptr<CMuxerFrame> CreateFrameSelf() override;

    virtual Int64 GetGOPStartTime();
    virtual Int64 GetGOPDuration();
    // Pictures without scan information get it, as a Super Video CD needs.
    void SetScanInformation(bool add) { fScanInformation = add; }

private:
    bool fUseUserDataTimeAsRead = false;
    bool fNewSectorAtSequenceHeader = false;
    bool fScanInformation = false;
};

class CMuxerInputMPEG1Audio : public CMuxerInput {
public:
    CMuxerInputMPEG1Audio(CMuxerDataStream* stream, int32_t streamId, int32_t stdScale, int32_t stdSize,
                          int32_t sectorSize, int32_t paddingSize);
    int32_t GetInputType() const override { return kMuxerInputMPEGAudio; }
    bool GetNeedsStdBuffer() const override { return fNeedsStdField; }
    std::unique_ptr<CMuxerFrame> CreateFrameSelf() override;
};

class CMuxerInputAC3Audio : public CMuxerInput {
public:
    static constexpr int32_t kStdBytes = 4096;

    CMuxerInputAC3Audio(CMuxerDataStream* stream, int32_t streamId, int32_t stdScale, int32_t stdSize,
                        int32_t sectorSize, int32_t paddingSize);
    int32_t GetInputType() const override { return kMuxerInputAC3Audio; }
    bool GetNeedsStdBuffer() const override { return fNeedsStdField; }
    std::unique_ptr<CMuxerFrame> CreateFrameSelf() override;
};

// DVD linear PCM. Throws the LPCM-layout code for channels, bits or a rate that DVD packets cannot carry.
class CMuxerInputPCMAudio : public CMuxerInput {
public:
    static constexpr int32_t kStdBytes = 4096;

    CMuxerInputPCMAudio(CMuxerDataStream* stream, int32_t hz, int32_t channels, int32_t bitsPerSample);
    int32_t GetInputType() const override { return kMuxerInputPCMAudio; }
    bool GetNeedsStdBuffer() const override { return fNeedsStdField; }
    int32_t GetMaxPacketDataLength() const override;
    std::unique_ptr<CMuxerFrame> CreateFrameSelf() override;

    virtual int32_t GetHz() const { return fHz; }
    virtual int32_t GetChannels() const { return fChannels; }
    virtual int32_t GetBitsPerSample() const { return fBitsPerSample; }

    // The payload of one LPCM packet for a layout, 0 where none is defined.
    static int32_t MaxPacketDataLength(int32_t channels, int32_t bitsPerSample);

private:
    int32_t fHz = 0;
    int32_t fChannels = 0;
    int32_t fBitsPerSample = 0;
};
