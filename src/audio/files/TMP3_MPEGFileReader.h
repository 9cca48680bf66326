#pragma once

#include "audio/files/TMP3_FileStream.h"
#include "audio/files/TMP3_TagInformation.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform::media {
class Mp3Decoder;
}

class CBigFile;

// Codes of the frame reader.
constexpr int32_t kMP3WrongLayerErr = -9376;
constexpr int32_t kMP3DecoderErr = -9377;
constexpr int32_t kMP3NoDecoderErr = -9378;
constexpr int32_t kMP3ShortDataErr = -9379;
constexpr int32_t kMP3StateErr = -9380;
constexpr int32_t kMP3LostSyncErr = -9381;
constexpr int32_t kMP3HeaderMismatchErr = -9382;
constexpr int32_t kMP3BadHeaderErr = -9383;
constexpr int32_t kMP3BadBitRateErr = -9384;
constexpr int32_t kMP3NoSyncErr = -9385;

// The CRC-16 of MPEG audio frames: polynomial 0x8005, from 0xFFFF, most significant bit first.
class TMP3_CRC16 {
public:
    TMP3_CRC16() = default;
    void Add(const uint8_t* data, int32_t count);
    uint16_t GetCRC() const { return fValue; }

private:
    uint16_t fValue = 0xFFFF;
};

// The decoded header of a stream's first frame, against which later frames are checked.
class TMP3_FrameDescriptor {
public:
    // 0, or the code of what makes the header unusable.
    int32_t Compute(uint32_t header);
    // The length of a later frame with this header, or kMP3LostSyncErr / kMP3HeaderMismatchErr.
    int32_t CrossCompute(uint32_t header) const;
    // Layer III frames with a CRC: the CRC over the header's last two bytes and the side information.
    bool CrossCheckCRC(const uint8_t* frame, int32_t length) const;
    // The frame from which decoding must start to decode frame `index`, allowing for the bit reservoir;
    // `lengths` is a ring of the last `ringSize` frame lengths.
    int32_t CrossCalcReferenceFrameIndex(const uint8_t* frame, const int16_t* lengths, int32_t ringSize,
                                         int32_t index) const;
    // The same from the frame's main-data back pointer.
    int32_t ReferenceFrame(int32_t backPointer, const int16_t* lengths, int32_t ringSize,
                           int32_t index) const;
    // The main-data back pointer of a Layer III frame: 9 bits in MPEG-1, 8 in the lower sampling
    // frequencies; 0 for the other layers.
    int32_t BackPointer(const uint8_t* frame) const;
    // An information frame: "Xing" after the side information, with its frame and byte counts (-1 when
    // missing).
    bool IsXingFrame(const uint8_t* frame, int32_t& bytes, int32_t& frames) const;

    double bitRate = 0;
    double sampleRate = 0;
    uint32_t header = 0;
    uint32_t version = 0;  // 0 MPEG-2.5, 2 MPEG-2, 3 MPEG-1
    uint32_t layer = 0;    // 1 Layer III, 2 Layer II, 3 Layer I
    bool hasCRC = false;
    bool padding = false;
    uint32_t channelMode = 0;
    int32_t frameLength = 0;
    int32_t samplesPerFrame = 0;
    int32_t channels = 0;
    int32_t slots = 0;
    int32_t slotSize = 1;
    int32_t sideInfoLength = 0;

private:
    int32_t Coefficient() const;
    const int32_t* BitRates() const;
};

// Turns an MPEG audio file into 16-bit PCM and seeks in it by audio frame. Start checks the whole file
// once: tags at both ends, every frame against the first, CRCs, damage it tolerates at the ends, and a
// sparse seek index that allows for the Layer III bit reservoir. Failures are returned codes.
class TMP3_MPEGFileReader {
public:
    enum State { kCreated = 1, kReading = 2, kEnded = 3, kFailed = 4 };

    TMP3_MPEGFileReader(CBigFile& file, bool strongChecking, int32_t bufferSize, int32_t blockSize,
                        int32_t minimumBlocks);
    virtual ~TMP3_MPEGFileReader();

    virtual int32_t GetState() const { return fState; }
    virtual bool IsInStrongCheckingMode() const { return fStrongChecking; }
    virtual int32_t GetIndexFrameQuant() const { return fQuantum; }
    virtual TMP3_MPEGFileReader& SetStrongCheckingMode(bool on) { return Set(fStrongChecking, on); }
    virtual TMP3_MPEGFileReader& SetTolerateUnknownHeaders(bool on) { return Set(fUnknownHeaders, on); }
    virtual TMP3_MPEGFileReader& SetTolerateUnknownTrailers(bool on) { return Set(fUnknownTrailers, on); }
    virtual TMP3_MPEGFileReader& SetTolerateExtraPadbytes(bool on) { return Set(fExtraPadBytes, on); }
    virtual TMP3_MPEGFileReader& SetTolerateCutoffTailbytes(bool on) { return Set(fCutOffTail, on); }
    virtual TMP3_MPEGFileReader& SetHackedSupportForQTEncapsulation(bool on) { return Set(fQuickTime, on); }
    virtual void SetIndexFrameQuant(int32_t quantum);

    // The frames read are the codec's floats of full scale 1 rather than 16-bit samples; before Start.
    TMP3_MPEGFileReader& SetFloatSamples(bool on) { return Set(fFloatSamples, on); }
    virtual int32_t Start(bool requireLayerIII);
    // Up to `count` audio frames (null: decoded and dropped); how many, or a code.
    virtual int32_t ReadAudioFrames(void* destination, int32_t count);
    virtual int32_t Rewind();
    virtual int32_t Seek(int32_t audioFrame);
    virtual int32_t GetAudioFramePointer() const { return std::max(fPointer - fSkip, 0); }
    virtual int32_t GetAudioFrameCount() const { return Usable() ? fAudioFrames : -1; }
    // Whether the file was found cut short while it was read.
    bool StreamWasCut() const { return fStream.WasCut(); }
    virtual double GetDuration() const { return Usable() ? fAudioFrames / fFirst.sampleRate : -1; }
    virtual double GetSampleRate() const { return Usable() ? fFirst.sampleRate : 0; }
    virtual int32_t GetAudioFramesPerMPEGFrame() const { return fSamplesPerFrame; }
    virtual bool IsStereo() const { return Usable() && fFirst.channels == 2; }
    virtual int32_t GetMPEGVersion() const { return Usable() ? int32_t(fFirst.version) : 999; }
    virtual int32_t GetMPEGLayer() const { return Usable() ? int32_t(fFirst.layer) : 999; }
    virtual int32_t GetChannelMode() const { return Usable() ? int32_t(fFirst.channelMode) : 999; }
    virtual int32_t GetTagInformationCount() const { return int32_t(fTags.size()); }
    virtual TMP3_TagInformation* GetTagInformation(int32_t index) const;

    int32_t GetMPEGFrameCount() const { return fMPEGFrames; }
    int32_t GetAudioStart() const { return fAudioStart; }

private:
    // Decoding for a seek starts at `frame`, at `offset`; the main data it borrows from the frames
    // before it begins in the frame at `reservoir`.
    struct IndexEntry {
        int32_t frame = 0;
        int32_t offset = 0;
        int32_t reservoir = 0;
    };
    TMP3_MPEGFileReader& Set(bool& option, bool on)
    {
        option = on;
        return *this;
    }
    bool Usable() const { return fState == kReading || fState == kEnded; }
    // The encoder's information frame that stands first in place of sound: skipped, and the delay and
    // padding it records, when it does, trimmed from the sound, so that the file gives what was encoded.
    void TakeInformationFrame();
    // The trims the information frame records, once the frames are counted.
    void Trim();
    // The decoder's own frames, the trimmed ones included.
    int32_t ReadDecoded(void* destination, int32_t count);
    int32_t SeekDecoded(int32_t frame);
    int32_t Scan();
    int32_t Feed();
    int32_t Prime(const IndexEntry& entry);
    void Clear();
    int32_t Fail(int32_t error)
    {
        fState = kFailed;
        return error;
    }

    int32_t fState = kCreated;
    int32_t fPending = 0;
    int32_t fPointer = 0;
    bool fInputEnded = false;
    bool fStrongChecking = true;
    bool fUnknownHeaders = true;
    bool fUnknownTrailers = true;
    bool fExtraPadBytes = true;
    bool fCutOffTail = true;
    bool fQuickTime = false;
    bool fFloatSamples = false;
    std::vector<TMP3_TagInformation*> fTags;
    std::unique_ptr<TMP3_ID3v1Tag> fV1;
    std::unique_ptr<TMP3_ID3v2Tag> fV2;
    std::unique_ptr<TMP3_ID3v2Tag> fAppended;  // a tag at the end of the file, found by its footer
    TMP3_FrameDescriptor fFirst;
    TMP3_FileStream fStream;
    int32_t fInitialBufferSize = 0;
    int32_t fQuantum = 8;
    std::vector<IndexEntry> fIndex;
    int32_t fAudioStart = -1;
    int32_t fAudioLength = -1;
    int32_t fMPEGFrames = 0;
    int32_t fAudioFrames = 0;    // as the file gives them, trimmed
    int32_t fDecodedFrames = 0;  // as the decoder gives them
    int32_t fSkip = 0;           // the decoder's frames trimmed at the start
    // What the information frame records: the frames after it, the encoder's delay and its padding;
    // -1 when it does not say.
    int32_t fRecordedFrames = -1;
    int32_t fEncoderDelay = -1;
    int32_t fEncoderPadding = -1;
    int32_t fSamplesPerFrame = 0;
    int32_t fBytesPerOutputFrame = 0;
    int32_t fMissingTail = 0;
    std::vector<uint8_t> fOutput;
    int32_t fOutputRead = 0;
    int32_t fOutputFill = 0;
    std::unique_ptr<platform::media::Mp3Decoder> fDecoder;
};
