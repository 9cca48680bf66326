#pragma once

#include "audio/files/CAudioConverter.h"
#include "audio/files/ChannelMix.h"
#include "audio/files/SoundMode.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CBigFile;

// The format report of the readers' validity tests.
struct tSoundInfo {
    int16_t channels = 0;
    int16_t bitsPerChannel = 0;
    int32_t sampleRate = 0;  // truncated
    int64_t frameCount = 0;
    int32_t bytesPerFrame = 0;
    int32_t one = 0;  // every reader sets it to 1
    uint32_t formatFlags = 0;
};

class CSoundFile;
// Fills a format report from a reader's native mode and frame count.
void FillSoundInfo(const CSoundFile& reader, tSoundInfo& info);

// A reader of kind R for `mode`, initialised on the file, when `test()` lets it try; null where the test
// says no or the reader fails. Never throws.
template <class R, class Test>
std::unique_ptr<R> OpenTestedReader(const TFSSpec& file, const AudioStreamBasicDescription& mode, Test&& test)
{
    try {
        if (!test())
            return nullptr;
        auto reader = std::make_unique<R>(mode);
        reader->Initialize(file);
        return reader;
    } catch (...) {
        if (HandlingReadError())
            throw;  // the file may well be of this kind: it cannot be read
        LogCaughtUnlessNotOfTheKind();
        return nullptr;
    }
}

// The base of every sound-file reader. A reader is made for one file and one output mode; its subclass
// parses the header into the file's own (native) mode and frame count, and the base serves the sound in
// the output mode at any byte position, through sixteen cached chunks of 1/50 to 1/100 second, each
// converted on its own. It also serves the sound as the bytes of a whole AIFF-C file, and carries the
// title, artist and album its subclass found.
class CSoundFile {
public:
    // A reader for the file, made by the first reader whose test accepts it and initialised; the caller
    // owns it. A file that no reader takes, or whose reader fails, is tried by the movie reader, whose
    // failure is thrown.
    static std::unique_ptr<CSoundFile> OpenSoundFile(const TFSSpec& file,
                                                     const AudioStreamBasicDescription& mode);
    // Tries a file as a track of a disc image: the reader, or null. The image layer installs it.
    using ImageTrackProbe = std::function<std::unique_ptr<CSoundFile>(
        const TFSSpec& file, const AudioStreamBasicDescription& mode)>;
    static void SetImageTrackProbe(ImageTrackProbe probe);

    // The largest n from 100 down to 50 that divides both; 0 when none does.
    static int32_t CalculateChunksPerSecond(int32_t a, int32_t b);
    // Reverses each sample's bytes in place; sizes other than 1, 2, 3, 4 and 8: -50.
    static void SwapAudioBytes(void* data, int32_t byteCount, int32_t bytesPerSample);

    explicit CSoundFile(const AudioStreamBasicDescription& outputMode);
    virtual ~CSoundFile();
    CSoundFile(const CSoundFile&) = delete;
    CSoundFile& operator=(const CSoundFile&) = delete;

    virtual void GetSoundInfo(tSoundInfo* info) const;
    // Output frames times output bytes per frame.
    virtual int64_t GetSoundDataLength() const;
    // The title, or the file's name without its suffix.
    virtual TCFString GetTrackTitle() const;
    virtual TCFString GetTrackArtist() const { return fArtist; }
    virtual TCFString GetAlbum() const { return fAlbum; }
    // Held to 0 ... GetSoundDataLength().
    virtual void SetSoundMark(int64_t position);
    virtual void UpdateFileInfo();
    virtual TFSSpec GetFSSpec() const;
    virtual TCFString GetName() const;
    virtual void GetDescription(TCFString& name, TCFString& kind) const;
    // The number of markers of the kinds asked for (bit 0 kind 1, bit 1 kind 2), their positions when
    // `positions` is given; none in the base.
    virtual int16_t GetMarkers(int16_t kinds, int16_t maxCount, uint32_t* positions) const;
    // ReadCDBytes at the mark, which then advances.
    virtual void ReadSoundBytes(char* destination, int32_t byteCount);
    virtual bool ShouldPrecache() const { return false; }
    // Whether the file was found to hold less sound than its header declares, as a file cut off by a
    // download or copy that stopped: its length is then what it holds, found on opening or cut back by
    // the read that met the end of its data, and a conversion that took the first length asks here.
    virtual bool CutOff() const { return fEndsEarly; }
    // The sound data plus the 60-byte AIFF-C header before it.
    virtual int64_t GetQTDataLength() const;
    virtual void ReadQTData(void* destination, int32_t byteCount, int64_t position);

    // Opens the file, parses it and sets up the conversion; a second call: -50.
    virtual void Initialize(const TFSSpec& file);
    // Sets the native mode and frame count, and may set the texts; the base has no format: -50.
    virtual void ParseSound();
    virtual void SetupConverter();
    // Where the native mode's channels are, for mixing them into fewer.
    virtual ChannelOrder NativeChannelOrder() const { return ChannelOrder::kWave; }
    // Whether the native samples are a lossy codec's floats, rounded to integers as its own library does.
    virtual bool NativeSamplesAreCodecFloats() const { return false; }

    virtual void ReadCDFrames(int64_t firstFrame, int32_t frameCount, char* destination);
    // Output bytes from `position`; positions beyond the end read as silence.
    virtual void ReadCDBytes(char* destination, int32_t byteCount, int64_t position);
    // The cached output chunk `chunk`, loaded when it is not held.
    virtual const uint8_t* LoadCDChunk(int64_t chunk);
    // Native frames from `firstFrame`; the base has none: -50.
    virtual void ReadNativeFrames(int64_t firstFrame, int32_t frameCount, void* destination);

    const AudioStreamBasicDescription& GetNativeMode() const { return fNativeMode; }
    const AudioStreamBasicDescription& GetOutputMode() const { return fOutputMode; }
    int64_t GetNativeFrameCount() const { return fNativeFrameCount; }
    int64_t GetOutputFrameCount() const { return fOutputFrameCount; }
    int32_t GetChunksPerSecond() const { return fChunksPerSecond; }

    static constexpr size_t kCacheSlots = 16;
    // A rate stream read straight through takes up to this many chunks, or bytes, at once.
    static constexpr uint32_t kStreamFeedChunks = 16;
    static constexpr uint32_t kStreamFeedBytes = 1 << 16;

protected:
    // The file opened by Initialize, or null.
    CBigFile* File() const { return fFile.get(); }
    void SetNativeMode(const AudioStreamBasicDescription& mode, int64_t frames)
    {
        fNativeMode = mode;
        fNativeFrameCount = frames;
    }
    // The decoder reached the end of the data at native frame `frames`, before the length it was told:
    // the sound's length is cut back to it, so that a length taken from a header or an estimate never
    // becomes silence.
    void DataEndsAt(int64_t frames);
    // The file holds less than its header declares.
    void SetEndsEarly() { fEndsEarly = true; }
    // Each text that is not empty replaces the reader's.
    void TakeTexts(const TCFString& title, const TCFString& artist, const TCFString& album);
    // The texts of an ID3v2 tag in the chunk of `size` bytes whose data starts at `position`; chunks of
    // more than 16 MiB are passed over.
    void TakeID3Chunk(int64_t position, uint32_t size);
    // Stored sample bytes of the data that starts at `dataStart` and runs for `dataSize` bytes: what lies
    // past the data, whether other chunks or the end of the file, reads as zeros. A negative position: -50.
    void ReadStoredBytes(int64_t dataStart, int64_t dataSize, char* destination, int32_t byteCount,
                         int64_t position);

    TCFString fTitle;
    TCFString fArtist;
    TCFString fAlbum;

private:
    void MakeBuffers();
    // The chunks' frames at both rates.
    void LayChunks();
    void ConvertChunk(int64_t chunk, uint8_t* slot);
    // Native frames from `first`, silence for those before the first frame.
    void ReadNativeSpan(int64_t first, uint32_t frames, uint8_t* into);

    std::unique_ptr<CBigFile> fFile;
    std::unique_ptr<CAudioConverter> fConverter;
    AudioStreamBasicDescription fNativeMode;
    // Cut back by a read that meets the data's end while other threads may ask for the length.
    std::atomic<int64_t> fNativeFrameCount = 0;
    AudioStreamBasicDescription fOutputMode;
    std::atomic<int64_t> fOutputFrameCount = 0;
    int64_t fMark = 0;
    std::atomic<bool> fEndsEarly = false;
    RateRatio fRatio;
    int32_t fChunksPerSecond = 0;
    uint32_t fOutputFramesPerChunk = 0;
    uint32_t fNativeFramesPerChunk = 0;
    uint32_t fNativeBytesPerChunk = 0;
    uint32_t fOutputBytesPerChunk = 0;
    uint32_t fLeading = 0;
    uint32_t fTrailing = 0;
    std::vector<uint8_t> fNativeBuffer;
    std::vector<uint8_t> fChunkCache;
    size_t fNativeBufferBytes = 0;
    size_t fChunkCacheBytes = 0;
    std::array<int64_t, kCacheSlots> fSlots;
    int64_t fStreamChunk = -1;  // the chunk the rate stream gives next
    int64_t fStreamFed = 0;     // the native frame it takes next
    uint32_t fStreamFeed = 1;   // the chunks it takes at once
    uint32_t fStreamFeedMost = 1;
};
