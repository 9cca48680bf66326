#pragma once

#include "audio/files/CSoundFile.h"

#include <array>
#include <exception>
#include <memory>

// The readers of compressed files whose library decodes frames in order: sixteen decoded chunks of
// 16-bit samples in the machine's order, and the file read through a position of the reader's own.
class CDecodedSoundFile : public CSoundFile {
public:
    // A chunk's frames at the rates of CD audio and below; a higher rate has as many times more as it
    // is faster, so that a chunk keeps its length in time.
    static constexpr int32_t kChunkFrames = 1024;

    using CSoundFile::CSoundFile;

    bool ShouldPrecache() const override { return GetNativeMode().mSampleRate != 44100; }
    void ReadNativeFrames(int64_t firstFrame, int32_t frameCount, void* destination) override;
    // Decoded bytes from `position`; past the end, silence.
    virtual void ReadNativeBytes(char* destination, int32_t byteCount, int64_t position);

protected:
    // The chunk's slot, decoded when it is not held; each load lets other threads run first.
    const uint8_t* LoadNativeChunk(int64_t chunk);
    // Decodes `frameCount` frames from `firstFrame` straight from the library; what it cannot give is
    // silence. Never throws for a decoding problem.
    virtual void ReadUncached(int64_t firstFrame, int32_t frameCount, void* destination) = 0;
    // Empties the chunk cache once the native mode is known; the first read makes it, and throws -208
    // when it cannot be had.
    void MakeChunkCache();
    // The library's reads of the file: up to `count` bytes at the reader's position, which advances.
    int64_t FileRead(void* buffer, int64_t count);
    // FileRead for a library's callback, which nothing may throw through: -1 where the read failed. A read
    // error is held until ThrowHeldReadError, called once the library's call has returned, so that the
    // library's word of an input that ended is never taken for the end of the sound.
    int64_t CallbackRead(void* buffer, int64_t count) noexcept;
    void ThrowHeldReadError();

    int64_t fFilePosition = 0;
    int64_t fFileLength = 0;

private:
    std::array<int64_t, 16> fChunkSlots = [] {
        std::array<int64_t, 16> empty;
        empty.fill(-1);
        return empty;
    }();
    std::unique_ptr<uint8_t[]> fChunkCache;
    std::exception_ptr fReadError;
    // The frames of a chunk at the native rate: every chunk is decoded by a call to the library, which
    // at a high rate would otherwise be made for every millisecond of sound.
    int32_t fChunkFrames = kChunkFrames;
};

// A file's name ends in the suffix, letter case ignored.
bool HasSuffixIgnoringCase(const TFSSpec& file, const char* suffix);
