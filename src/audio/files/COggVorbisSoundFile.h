#pragma once

#include "audio/files/CDecodedSoundFile.h"

#include <array>
#include <memory>

// Ogg Vorbis files named ".ogg", decoded to the codec's float samples of the file's channels and rate.
class COggVorbisSoundFile : public CDecodedSoundFile {
public:
    explicit COggVorbisSoundFile(const AudioStreamBasicDescription& outputMode);
    ~COggVorbisSoundFile() override;

    static bool HasOggVorbisExtension(const TFSSpec& file);
    // Never throws: false for a file this reader cannot read for CD audio.
    static bool IsValidOggVorbisFile(const TFSSpec& file, tSoundInfo& info, int64_t& dataSize);
    // The reader that validity test makes, opened for `mode`; null where it fails. Never throws.
    static std::unique_ptr<COggVorbisSoundFile> OpenIfValid(const TFSSpec& file,
                                                            const AudioStreamBasicDescription& mode);

    void GetDescription(TCFString& name, TCFString& kind) const override;
    bool NativeSamplesAreCodecFloats() const override { return true; }
    void ParseSound() override;
    ChannelOrder NativeChannelOrder() const override { return ChannelOrder::kVorbis; }

    // The library's calls of the file.
    int64_t OggRead(void* buffer, int64_t count) { return CallbackRead(buffer, count); }
    int OggSeek(int64_t offset, int whence);
    int64_t OggTell() const { return fFilePosition; }

protected:
    void ReadUncached(int64_t firstFrame, int32_t frameCount, void* destination) override;

private:
    // The sound's length in frames: the last page's granule position, unless the pages before it show
    // that page could not hold that much, when the frames after the page before it are counted.
    int64_t FindLength(int64_t claimed);

    struct State;
    class Ahead;
    std::unique_ptr<State> fState;
    std::array<std::unique_ptr<Ahead>, 3> fAhead;
    int64_t fDecoderPosition = 0;
    // Where the last read ended: a read that starts there is part of a straight read.
    int64_t fLastEnd = -1;
};
