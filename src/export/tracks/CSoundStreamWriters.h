#pragma once

#include "core/types/TCFString.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class CBigFile;
class COggVorbisSettings;

// The texts a FLAC or Ogg file is tagged with; empty ones are left out.
struct SoundFileTags {
    TCFString title;
    TCFString artist;
    TCFString album;
};

// A writer of a sound stream into a file, fed with 16-bit little-endian interleaved samples of whole
// frames (a trailing part of a frame is dropped). Errors are thrown; a failed stream is left as it is
// for its owner to remove.
class CSoundStreamWriter {
public:
    virtual ~CSoundStreamWriter() = default;
    virtual void Push(std::span<const uint8_t> samples) = 0;
    // Ends the stream; nothing may be pushed after it.
    virtual void Finish() = 0;
};

// Encodes 16-bit little-endian interleaved samples into a FLAC stream written at the file's mark. The
// library seeks back at the end to complete the stream information, so the file must be open for
// writing from its start. A write, seek or tell failure of the file ends the encoding with the file's
// own error code.
class CFLACStreamWriter : public CSoundStreamWriter {
public:
    struct Format {
        int32_t rate = 44100;
        int32_t channels = 2;
        int32_t level = 5;  // 0 to 8; any other level works as 5
        int64_t totalSamples = 0;
    };

    // With `tags` the stream carries a comment block (possibly of no entries) before its padding;
    // without, only the padding. 'nilP', 'asrt' for a setting the encoder refuses.
    CFLACStreamWriter(CBigFile& file, const Format& format, const SoundFileTags* tags);
    ~CFLACStreamWriter() override;
    CFLACStreamWriter(const CFLACStreamWriter&) = delete;
    CFLACStreamWriter& operator=(const CFLACStreamWriter&) = delete;

    void Push(std::span<const uint8_t> samples) override;
    // Drains the encoder and completes the stream information.
    void Finish() override;

    struct State;

private:
    std::unique_ptr<State> fState;
};

// Encodes 16-bit little-endian interleaved samples into an Ogg Vorbis stream written at the file's
// mark. The header packets go out on pages of their own before any sound.
class COggVorbisStreamWriter : public CSoundStreamWriter {
public:
    // The comments are ENCODER (the program's name) and, with `tags`, the tags. -50 when the encoder
    // refuses the rate, channels, quality or bit rates.
    COggVorbisStreamWriter(CBigFile& file, const COggVorbisSettings& settings, int32_t rate, int32_t channels,
                           const SoundFileTags* tags);
    ~COggVorbisStreamWriter() override;
    COggVorbisStreamWriter(const COggVorbisStreamWriter&) = delete;
    COggVorbisStreamWriter& operator=(const COggVorbisStreamWriter&) = delete;

    void Push(std::span<const uint8_t> samples) override;
    // Its last pages carry the end-of-stream flag.
    void Finish() override;

    // The nominal bit rate an encoder set up with these settings would have; 0 when it refuses them.
    static int32_t NominalBitRate(const COggVorbisSettings& settings, int32_t rate, int32_t channels);

    struct State;

private:
    void Encode(int frames);

    std::unique_ptr<State> fState;
    int32_t fChannels = 2;
};

// Plain samples in an AIFF-C (big-endian) or WAVE (little-endian) file: a placeholder header first, the
// real one over it at the end, when the length is known. A WAVE file whose sound is expected to pass
// what its 32-bit sizes hold is written as RF64; -1310 for a file longer than its header can describe.
class CPCMStreamWriter : public CSoundStreamWriter {
public:
    // With `tags`, the texts follow the samples in the chunks each format has for them.
    CPCMStreamWriter(CBigFile& file, bool aiff, int32_t rate, int32_t channels, int64_t expectedBytes = 0,
                     const SoundFileTags* tags = nullptr);

    void Push(std::span<const uint8_t> samples) override;
    void Finish() override;

private:
    CBigFile& fFile;
    bool fAIFF = false;
    int32_t fRate = 44100;
    int32_t fChannels = 2;
    bool fRF64 = false;
    std::vector<uint8_t> fTextChunks;
    std::vector<uint8_t> fSwapped;
};
