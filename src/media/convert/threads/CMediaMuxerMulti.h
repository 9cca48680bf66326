#pragma once

#include "core/types/Int64.h"
#include "media/convert/mpeg/CMuxer.h"
#include "media/convert/mpeg/CMuxerDataStream.h"
#include "media/convert/mpeg/MediaChapterSpec.h"
#include "media/convert/settings/CMediaInformation.h"
#include "media/convert/settings/TMediaSettings.h"
#include "media/convert/threads/CMediaMuxer.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class CMediaEncoderBufferQueues;
class CMuxerInput;

// One elementary stream of the muxer, read from a queue up to its end-of-data marker.
class CMediaMuxerDataStream : public CMuxerDataStream {
public:
    CMediaMuxerDataStream(CMediaEncoderBufferQueues* queues, int32_t capacity);
    int32_t ReadData(void* destination, int32_t& len) override;

private:
    CMediaEncoderBufferQueues* fQueues = nullptr;
    bool fEnded = false;
};

// The muxer's sectors into a queue, or nowhere (the first pass only measures).
class CMediaMuxerOutput : public CMuxerOutput {
public:
    explicit CMediaMuxerOutput(CMediaEncoderBufferQueues* queues) : fQueues(queues) {}
    // The packs are made in the queue's buffers.
    uint8_t* GetSectorPlace(int32_t size) override;
    int32_t PutData(const void* data, int32_t size) override;

private:
    CMediaEncoderBufferQueues* fQueues = nullptr;
    const uint8_t* fPlace = nullptr;  // the place given out last
};

// Multiplexes the video (queue 0), audio (1), subpicture (2) and further audio (3 on) streams into a
// program stream, and
// turns the muxer's sector reports into one record per video object unit for its client.
class CMediaMuxerMulti : public CMediaMuxer, public CMuxerInfoClient {
public:
    static constexpr int32_t kVideoStreamCapacity = 300000;
    static constexpr int32_t kOtherStreamCapacity = 40000;
    // The queue of the second sound track; each further one takes the next.
    static constexpr int32_t kFirstOtherAudioSource = 3;
    static constexpr int32_t kMostAudioTracks = 8;
    static constexpr int32_t kMaxOverrunsPerSecond = 100;
    // The shape of the queue the packs leave by. They travel in runs: one write and one queue trip for
    // every pack would cost more than making them.
    static constexpr int32_t kPacksPerOutputBuffer = 256;
    static constexpr int32_t kOutputBuffers = 16;
    // The flags of a navigation pack that closes a segment.
    static constexpr int32_t kNavPackEndingSegment = 0x1402;

    CMediaMuxerMulti(const TMediaSettingsSystem* settings, Int64 expectedTotal, Int64* byteCounter);
    ~CMediaMuxerMulti() override;

    int32_t Initialize() override;
    void Finalize() override;
    int32_t EncodeSelf() override;

    virtual void AddSequenceEndCodes(int32_t count, const unsigned char* ids);
    virtual void SetDoSystemHeader(bool on);
    virtual void SetDoISOEndCode(int32_t count);
    virtual void SetChapterSpec(const MediaChapterSpec& spec);
    virtual MediaChapterSpec GetChapterSpec() const;
    virtual void SetFirstPTS(Int64 video, Int64 audio);
    // How each further sound track is coded, in the order of their sources; one not given is coded as the
    // settings' sound.
    void SetOtherSoundSettings(std::vector<TMediaSettingsAudio> settings)
    {
        fOtherSoundSettings = std::move(settings);
    }
    // See CMuxer::SetCutNote.
    void SetCutNote(const std::atomic<int64_t>* note) { fCutNote = note; }
    void AddMuxerInfo(MuxerInfoType type, int32_t sectorBytes, int32_t streamId, Int64 scr,
                      Int64 scrExtension, Int64 dts, Int64 pts, int32_t duration, int32_t flags) override;
    bool GetNV_PCK_Data(uint8_t* sector) override;
    // Hands the finished unit to the client, when it has any time, and starts an empty one.
    virtual void CheckCurrentNV_PCK();
    virtual void CheckRefFrameEnded(int32_t flags);

    // The unit being collected: its start times are -1 until a stream gives one.
    const MediaInformationEntry& GetCurrentUnit() const { return fUnit; }
    int32_t GetSectorCount() const { return fSectorCount; }

private:
    void ClearUnit();
    void StartUnit(Int64 scr, Int64 scrExtension);
    void TakeTimes(bool video, int32_t flags, Int64 pts, int32_t duration);
    std::unique_ptr<CMuxerInput> MakeAudioInput(CMuxerDataStream* stream, int32_t track,
                                                const TMediaSettingsAudio& audio) const;

    TMediaSettingsSystem fSettings;
    std::vector<TMediaSettingsAudio> fOtherSoundSettings;
    std::unique_ptr<CMediaMuxerDataStream> fVideoStream;
    std::unique_ptr<CMediaMuxerDataStream> fAudioStream;
    std::unique_ptr<CMediaMuxerDataStream> fSubpictureStream;
    std::unique_ptr<CMuxerInput> fVideoInput;
    std::unique_ptr<CMuxerInput> fAudioInput;
    std::unique_ptr<CMuxerInput> fSubpictureInput;
    std::vector<std::unique_ptr<CMediaMuxerDataStream>> fOtherAudioStreams;
    std::vector<std::unique_ptr<CMuxerInput>> fOtherAudioInputs;
    std::unique_ptr<CMediaMuxerOutput> fOutput;
    std::unique_ptr<CMuxer> fMuxer;
    Int64 fExpectedTotal = 0;
    Int64* fByteCounter = nullptr;
    int32_t fSectorCount = 0;
    MediaInformationEntry fUnit;
    int32_t fLastReportType = 0;
    bool fDoSystemHeader = true;
    int32_t fISOEndCode = 0;
    int32_t fSequenceEndCount = 0;
    std::array<unsigned char, CMuxer::kMaxSequenceEndCodes> fSequenceEndIds{};
    MediaChapterSpec fChapters;
    Int64 fFirstVideoPTS = -1;
    Int64 fFirstAudioPTS = -1;
    const std::atomic<int64_t>* fCutNote = nullptr;
};
