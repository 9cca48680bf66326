#pragma once

#include "audio/files/SoundMode.h"
#include "core/types/TFSSpec.h"
#include "media/convert/threads/CMediaEncoderBuffer.h"
#include "media/convert/threads/CMediaLeafThread.h"

#include <cstdint>
#include <memory>

class CSoundFile;

// Reads the samples of a sound file, delivered in the PCM format asked for, into its queue.
class CSoundFileProducer : public CMediaProducer {
public:
    // Throws what opening the sound file throws.
    CSoundFileProducer(const TFSSpec& file, MediaEncoderBufferType type, int32_t readSize,
                       const AudioStreamBasicDescription& format);
    ~CSoundFileProducer() override;

    int32_t Initialize() override { return 0; }
    void Finalize() override {}
    int32_t Produce() override;

private:
    std::unique_ptr<CSoundFile> fSoundFile;
    MediaEncoderBufferType fType = kMediaBufferNone;
    int32_t fReadSize = 0;
    std::unique_ptr<char[]> fBlock;
};
