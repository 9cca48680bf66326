#pragma once

#include "audio/pipeline/CSampleFunnel.h"
#include "audio/pipeline/CSoundSocket.h"

#include <memory>
#include <vector>

// Delivers its source's frames in another sample type, reading the source in chunks of `bufferFrames`
// frames and running each through a funnel; channels and rate are the source's. When the source already
// has the type (and no filter is set), reads pass straight through.
class CSoundConverterInputSocket : public CSoundPullSocket {
public:
    // A type that no funnel reaches from the source's is refused with -50.
    CSoundConverterInputSocket(const TRackPtr<CSoundPullSocket>& source, const CSampleType& type,
                               const TRackPtr<CSampleFunnel::Filter>& filter, int32_t bufferFrames);

    int32_t Read(void* buffer, int32_t frames, int64_t position) override;
    int64_t GetFrameCount() const override { return fSource->GetFrameCount(); }
    // Takes a source of the same channels and rate, whatever its sample type.
    bool ChangeSoundSource(const TRackPtr<CSoundPullSocket>& source) override;

private:
    void MakeConverterAndBuffer();

    int32_t fBufferFrames = 0;
    TRackPtr<CSoundPullSocket> fSource;
    TRackPtr<CSampleFunnel::Filter> fFilter;
    std::unique_ptr<CSampleFunnel> fConverter;
    std::vector<uint8_t> fBuffer;
};
