#pragma once

#include "audio/items/KDuration.h"
#include "audio/pipeline/CDataSocket.h"
#include "audio/pipeline/CSampleType.h"

#include <cstdint>

class CProgressIndicator;
class CSoundPushSocket;

// The format of a sound stream: sample type, interleaved channels and frames a second.
class CSoundTraits {
public:
    CSoundTraits(CSampleType type, int channels, int rate)
        : fSampleType(type), fChannels(channels), fRate(rate)
    {
    }
    CSoundTraits(const CSoundTraits&) = default;
    CSoundTraits& operator=(const CSoundTraits&) = default;
    virtual ~CSoundTraits() = default;

    CSampleType GetSampleType() const { return fSampleType; }
    int GetChannels() const { return fChannels; }
    int GetSampleRate() const { return fRate; }
    // Bytes of one frame; 0 for a sample type outside 1 to 24.
    int32_t GetTraitsFrameSize() const { return fSampleType.GetSize() * fChannels; }

    // The frames that a duration lasts at this rate, truncated toward zero.
    int64_t Convert(const KDuration& duration) const;
    // The duration of `frames` frames at this rate.
    KDuration Convert(int64_t frames) const;

    // Virtual, so that a socket changed through its traits keeps its frame size.
    virtual void SetSampleType(const CSampleType& type) { fSampleType = type; }
    virtual void SetChannels(int channels) { fChannels = channels; }
    virtual void SetSampleRate(int rate) { fRate = rate; }

    friend bool operator==(const CSoundTraits& a, const CSoundTraits& b)
    {
        return a.fSampleType == b.fSampleType && a.fChannels == b.fChannels && a.fRate == b.fRate;
    }

private:
    CSampleType fSampleType;
    int fChannels = 0;
    int fRate = 0;
};

// A source of sound: a data pull socket whose frames are of its traits.
class CSoundPullSocket : public CDataPullSocket, public CSoundTraits {
public:
    explicit CSoundPullSocket(const CSoundTraits& traits);
    CSoundPullSocket(const CSoundPullSocket& other);

    // Moves the whole stream into `sink`, converted to the sink's format, in blocks of `blockFrames`
    // frames, then flushes the sink with false.
    virtual void PushSoundTo(const TRackPtr<CSoundPushSocket>& sink, double parameter, int32_t blockFrames,
                             CDataSocket::Progress* progress);
    // Moves `frames` frames from `position` (or sequentially) and answers how many moved.
    virtual int64_t PushSomeSoundTo(const TRackPtr<CSoundPushSocket>& sink, int64_t frames, int64_t position,
                                    double parameter, int32_t blockFrames, CDataSocket::Progress* progress);

    // A chain that delivers this socket's sound in another format: the rate first, then the sample type
    // (always through a converter input socket, which passes equal types straight through), then the
    // channels. MakeSizeAndRateConverter keeps the channel count (-50 otherwise).
    virtual TRackPtr<CSoundPullSocket> MakeSizeAndRateConverter(const CSoundTraits& traits, double parameter,
                                                                int32_t blockFrames);
    virtual TRackPtr<CSoundPullSocket> MakeTraitsConverter(const CSoundTraits& traits, double parameter,
                                                           int32_t blockFrames);
    // One channel of this socket: output channel i carries channel i modulo this socket's channels.
    virtual TRackPtr<CSoundPullSocket> MakeChannelSelector(int channel, int channels, int32_t passFrames);
    // The pass of each selector of a channel change.
    static constexpr int32_t kSelectorPassFrames = 16384;

    // Reads from another source from now on; the base refuses.
    virtual bool ChangeSoundSource(const TRackPtr<CSoundPullSocket>& source);

    void SetSampleType(const CSampleType& type) override;
    void SetChannels(int channels) override;

private:
    // Moves `frames` frames of `converter` from `position` into `sink`, then flushes it.
    static int64_t Push(const TRackPtr<CSoundPullSocket>& converter, const TRackPtr<CSoundPushSocket>& sink,
                        int64_t frames, int64_t position, int32_t blockFrames,
                        CDataSocket::Progress* progress);
};

// A sink of sound.
class CSoundPushSocket : public CDataPushSocket, public CSoundTraits {
public:
    explicit CSoundPushSocket(const CSoundTraits& traits);

    // Writes into another sink from now on; the base refuses.
    virtual bool ChangeSoundDestination(const TRackPtr<CSoundPushSocket>& destination);

    void SetSampleType(const CSampleType& type) override;
    void SetChannels(int channels) override;
};

// Silence in a given format, of a given length or endless (kOpenLength). Silence is each format's zero,
// which for the unsigned formats is not zero bytes.
class CSilencePullSocket : public CSoundPullSocket {
public:
    CSilencePullSocket(const CSoundTraits& traits, int64_t frames);

    int32_t Read(void* buffer, int32_t frames, int64_t position) override;
    int64_t GetFrameCount() const override { return fFrames; }

private:
    int64_t fFrames = 0;
};

// Passes its source's frames on and tells a progress indicator how far the reading has come; the
// indicator's cancel check may end a read by throwing.
class CProgressReporterPullSocket : public CSoundPullSocket {
public:
    CProgressReporterPullSocket(const TRackPtr<CSoundPullSocket>& source, CProgressIndicator* indicator);

    int32_t Read(void* buffer, int32_t frames, int64_t position) override;
    int64_t GetFrameCount() const override { return fFrames; }

private:
    TRackPtr<CSoundPullSocket> fSource;
    int64_t fPosition = 0;
    int64_t fFrames = 0;
    CProgressIndicator* fIndicator = nullptr;
};
