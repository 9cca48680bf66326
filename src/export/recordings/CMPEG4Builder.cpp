/*
 * Writes encoded video and audio frames into an MP4 or AVI file as they arrive and adds the
 * container's tables at the end. Initialize opens the file and reserves room at its start, the Add
 * methods append frames and note where each one lies, and Finalize turns those notes into a movie
 * atom or an AVI index and header. The calls must come in that order, and a builder makes one file
 * only. The sizes at the start are known only at the end, so Finalize goes back and overwrites the
 * reserved bytes.
 */
#include "export/recordings/CMPEG4Builder.h"

#include "core/LException.h"
#include "core/Log.h"
#include "export/ExportTexts.h"
#include "export/recordings/CCachedBigFile.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"
#include "platform/Files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

using BE = platform::BigEndianWriter;
using LE = platform::LittleEndianWriter;

constexpr uint32_t Code(const char (&c)[5])
{
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
           uint32_t(uint8_t(c[3]));
}

// A four-character code as it stands in a RIFF file: its characters in reading order.
void RiffCode(LE& out, const char (&c)[5])
{
    out.U32(__builtin_bswap32(Code(c)));
}
void RiffCode(LE& out, uint32_t code)
{
    out.U32(__builtin_bswap32(code));
}

constexpr int32_t kAVIListStart = 2048;
constexpr int32_t kAVIMoviCode = kAVIListStart + 8;
// The movi code stands at 2,056. A chunk whose header follows it at 2,060 has its data at 2,068
// and so the index offset 4, which is its header's distance from the movi code.
constexpr int32_t kAVIIndexBase = kAVIMoviCode + 8;  // a chunk's data offset less this is its index offset
constexpr uint32_t kAVIHasIndex = 0x10;
constexpr uint32_t kAVIKeyFrame = 0x10;
constexpr int32_t kPSPFreeSize = 148;

constexpr int32_t kAACSampleRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                       22050, 16000, 12000, 11025, 8000,  7350};

int32_t SampleRateIndex(int32_t rate)
{
    for (int32_t i = 0; i < int32_t(std::size(kAACSampleRates)); ++i)
        if (kAACSampleRates[i] == rate)
            return i;
    // A rate that is not in the table gets index 3, the one of 48,000.
    return 3;
}

// An MPEG-4 descriptor: tag, length (short form; every one here is below 128 bytes) and contents.
void Descriptor(std::vector<uint8_t>& out, uint8_t tag, const std::vector<uint8_t>& contents)
{
    if (contents.size() > 127)
        LException::Throw(kErrParam);
    out.push_back(tag);
    out.push_back(uint8_t(contents.size()));
    out.insert(out.end(), contents.begin(), contents.end());
}

// Builds the descriptors from the inside out, because each length byte needs its finished
// contents. With 2 bytes of decoder info the config is 17 bytes, the stream 25, the outer
// descriptor 27 and the atom 39. Decoder info of more than 104 bytes pushes the stream contents
// past 127, and Descriptor throws.
std::vector<uint8_t> ElementaryStreamAtom(uint8_t objectType, uint8_t streamType, int32_t bitRate,
                                          const std::vector<uint8_t>& decoderInfo)
{
    std::vector<uint8_t> config;
    BE c(config);
    c.U8(objectType);
    // The stream type fills the upper six bits and the lowest bit is a reserved 1: audio, 0x05,
    // becomes 0x15.
    c.U8(uint8_t(streamType << 2 | 1));
    c.U24(0);
    c.U32(uint32_t(std::max(bitRate, 0)));
    c.U32(uint32_t(std::max(bitRate, 0)));
    if (!decoderInfo.empty())
        Descriptor(config, 0x05, decoderInfo);
    std::vector<uint8_t> stream = {0x00, 0x01, 0x00};  // ES_ID 1, no flags
    Descriptor(stream, 0x04, config);
    Descriptor(stream, 0x06, {0x02});
    std::vector<uint8_t> esd;
    Descriptor(esd, 0x03, stream);
    std::vector<uint8_t> atom;
    BE a(atom);
    a.U32(uint32_t(12 + esd.size()));
    a.U32(Code("esds"));
    a.U32(0);
    a.Bytes(esd);
    return atom;
}

// Lays out the 86 fixed bytes of a video sample entry, then the child atoms. The size at the front
// starts as 0 and is patched once the children are in, so they may be of any length.
std::vector<uint8_t> VisualEntry(uint32_t type, int32_t width, int32_t height, const char* name,
                                 const std::vector<uint8_t>& children)
{
    std::vector<uint8_t> entry;
    BE e(entry);
    e.U32(0);
    e.U32(type);
    e.Zeros(6);
    e.U16(1);
    e.Zeros(16);
    e.U16(uint16_t(width));
    e.U16(uint16_t(height));
    e.U32(0x00480000);
    e.U32(0x00480000);
    e.U32(0);
    e.U16(1);
    uint8_t compressor[32] = {};
    // The name is a Pascal string in a 32-byte field: a length byte and at most 31 characters.
    const size_t nameLength = std::min<size_t>(std::char_traits<char>::length(name), 31);
    compressor[0] = uint8_t(nameLength);
    std::copy(name, name + nameLength, compressor + 1);
    e.Bytes(compressor);
    e.U16(0x18);
    e.U16(0xFFFF);
    e.Bytes(children);
    e.PatchU32(0, uint32_t(entry.size()));
    return entry;
}

}  // namespace

CMPEG4Builder::CMPEG4Builder(const TFSSpec& destination, uint32_t videoCodec, uint32_t audioCodec, bool avi,
                             double frameRate, int32_t sampleRate, int16_t channels, int32_t audioBitRate,
                             int32_t usage)
    : fDestination(destination), fVideoCodec(videoCodec), fAudioCodec(audioCodec), fAVI(avi),
      fFrameRate(frameRate), fSampleRate(sampleRate), fChannels(channels), fAudioBitRate(audioBitRate),
      fUsage(usage)
{
    // An MP4 holds H.264 only as length-prefixed frames.
    if (!fAVI && fVideoCodec == mp4codes::kH264Video)
        LException::Throw(kErrParam);
    // The sample rate later serves as divisor and as the sound track's time scale, so zero is
    // refused here.
    if (HasAudio() && (fSampleRate <= 0 || fChannels <= 0))
        LException::Throw(kErrParam);
}

CMPEG4Builder::~CMPEG4Builder()
{
    // The try stands inside the loop, so that a failed close of one file does not keep the other
    // open.
    for (auto* file : {&fFile, &fCompanion}) {
        try {
            if (*file)
                (*file)->Close();
        } catch (...) {
            LogCaught();
        }
    }
}

bool CMPEG4Builder::HasAudio() const
{
    return fAudioCodec == mp4codes::kMPEGAudio || fAudioCodec == mp4codes::kMP3Audio ||
           fAudioCodec == mp4codes::kAC3Audio || fAudioCodec == mp4codes::kAACAudio;
}

int32_t CMPEG4Builder::AudioSamplesPerFrame() const
{
    switch (fAudioCodec) {
    case mp4codes::kAACAudio: return 1024;
    case mp4codes::kAC3Audio: return 1536;
    // MP3 at 24,000 Hz and below has half-length frames: 576 samples at 24,000 Hz last 24 ms, as
    // 1,152 do at 48,000 Hz.
    case mp4codes::kMP3Audio: return fSampleRate <= 24000 ? 576 : 1152;
    case mp4codes::kMPEGAudio: return 1152;
    default: return 0;
    }
}

void CMPEG4Builder::Initialize()
{
    if (fInitialized)
        LException::Throw(kErrParam);
    // Set before the files are opened, so a builder whose opening failed cannot be initialized
    // again.
    fInitialized = true;
    ResetVideo();
    fAudioChunks.clear();
    fFile = CCachedBigFile::OpenNew(fDestination);
    if (HasAudio() && fCompanionSpec.IsValid())
        fCompanion = CCachedBigFile::OpenNew(fCompanionSpec);
    if (fAVI) {
        // Zeros hold the place of the AVI header, which WriteAVIInfo writes over them at the end.
        const std::vector<uint8_t> room(size_t(kAVIHeaderRoom), 0);
        fFile->WriteSome(room.data(), int32_t(room.size()));
    } else {
        WriteMP4Start();
    }
}

void CMPEG4Builder::WriteMP4Start()
{
    std::vector<uint8_t> start;
    BE out(start);
    if (fUsage == mp4codes::kUsageLibraryVideo) {
        out.U32(32);
        out.U32(Code("ftyp"));
        out.U32(Code("M4V "));
        out.U32(1);
        for (uint32_t brand : {Code("M4V "), Code("M4A "), Code("mp42"), Code("isom")})
            out.U32(brand);
    } else if (fUsage == mp4codes::kUsagePSP) {
        out.U32(28);
        out.U32(Code("ftyp"));
        out.U32(Code("MSNV"));
        out.U32(0x010026C0);
        for (uint32_t brand : {Code("MSNV"), Code("isom"), Code("mp42")})
            out.U32(brand);
        out.U32(kPSPFreeSize);
        out.U32(Code("free"));
        out.Zeros(kPSPFreeSize - 8);
    } else {
        out.U32(32);
        out.U32(Code("ftyp"));
        out.U32(Code("mp42"));
        out.U32(0);
        out.U32(Code("mp42"));
        out.U32(fVideoCodec == mp4codes::kAVC1Video ? Code("avc1") : Code("mp41"));
        out.U32(Code("isom"));
        out.U32(0);
    }
    fMediaDataStart = int64_t(start.size());
    // Room for a 64-bit media-data header, used as 'wide' plus a 32-bit one while the file is short.
    out.U32(8);
    out.U32(Code("wide"));
    out.U32(0);
    out.U32(Code("mdat"));
    fFile->WriteSome(start.data(), int32_t(start.size()));
}

// For an AVI the caller's buffer must be writable for 8 bytes before `data` and, when the length
// is odd, for one byte after the frame. An MP4 gets the bare frame, because its tables alone say
// where frames lie.
void CMPEG4Builder::WriteChunk(uint8_t* data, int32_t length, uint32_t aviChunkID)
{
    if (!fFile || fFinalized)
        LException::Throw(kErrParam);
    if (!fAVI) {
        if (length > 0)
            fFile->WriteSome(data, length);
        return;
    }
    // The 8 header bytes plus the frame, rounded up to an even count: a frame of 5 bytes takes 14,
    // and so does one of 6.
    const int64_t padded = (int64_t(length) + 9) & ~int64_t(1);
    const int64_t chunks = int64_t(fVideoChunks.size() + fAudioChunks.size()) + 1;
    // Counts the index as well, 8 bytes and 16 for each chunk including this one, so that the
    // index still fits when the file is finished. The check comes before the write, so a refused
    // chunk leaves nothing behind.
    if (fFile->GetMark() + padded + 8 + chunks * 16 > fAVILimit)
        LException::Throw(kErrFileTooLargeForHeader,
                          TCFString(exporttexts::kList, exporttexts::kRecordingAVITooLarge));
    // The header goes into the bytes just before the frame, so header, frame and padding leave in
    // one write.
    LE header(std::span<uint8_t>(data - 8, 8));
    RiffCode(header, aviChunkID);
    header.U32(uint32_t(length));
    if (length % 2 != 0)
        data[length] = 0;  // the provider's buffers have room after every frame
    fFile->WriteSome(data - 8, int32_t(padded));
}

void CMPEG4Builder::AddVideoChunk(uint8_t* data, int32_t length, int32_t kind, int64_t pts)
{
    if (kind == 0)
        return;
    // The mark has to be read before the write moves it. In an AVI the locator points past the
    // 8-byte chunk header to the frame itself. Without an open file the 0 is never used, as
    // WriteChunk throws.
    const int64_t offset = fFile ? fFile->GetMark() + (fAVI ? 8 : 0) : 0;
    WriteChunk(data, length, Code("00dc"));
    AddVideoChunkLocator(offset, length, kind, pts);
}

void CMPEG4Builder::AddAudioChunk(uint8_t* data, int32_t length, int32_t kind, int64_t pts)
{
    if (kind == 0)
        return;
    // Sound for the companion file is written bare and gets no locator. fAudioChunks stays empty,
    // and Finalize therefore puts no sound track into the main file.
    if (fCompanion) {
        if (fFinalized)
            LException::Throw(kErrParam);
        fCompanion->WriteSome(data, length);
        return;
    }
    const int64_t offset = fFile ? fFile->GetMark() + (fAVI ? 8 : 0) : 0;
    // Kept from the first frame of at least 8 bytes; AudioSampleEntry reads the AC-3 set-up from
    // it.
    if (fFirstAudioHeader.empty() && length >= 8)
        fFirstAudioHeader.assign(data, data + 8);
    // The digits are the stream number: sound is stream 1 beside a picture and stream 0 alone.
    WriteChunk(data, length, fVideoCodec != 0 ? Code("01wb") : Code("00wb"));
    fAudioChunks.emplace_back(offset, length, kind, pts, 0);
}

void CMPEG4Builder::DropLastAudioChunk()
{
    // Only the locator goes. The frame's bytes stay in the file, but the tables made from the list
    // no longer name them.
    if (!fAudioChunks.empty())
        fAudioChunks.pop_back();
}

std::vector<uint8_t> CMPEG4Builder::AudioSpecificConfig(int32_t sampleRate, int32_t channels)
{
    // Five bits of object type (2, AAC-LC), four of rate index and four of channels, with three
    // zero bits below. 48,000 Hz stereo gives 0x1190, the bytes 0x11 and 0x90.
    const uint32_t config =
        2u << 11 | uint32_t(SampleRateIndex(sampleRate)) << 7 | uint32_t(std::clamp(channels, 1, 7)) << 3;
    return {uint8_t(config >> 8), uint8_t(config)};
}

std::vector<uint8_t> CMPEG4Builder::VideoSampleEntry() const
{
    if (fVideoCodec == mp4codes::kAVC1Video) {
        const std::vector<uint8_t> record = AVCUtils::AVCInfoToAVCConfiguration(fAVCInfo);
        if (record.empty())
            LException::Throw(kErrBadFileFormat,
                              TCFString("The recording's H.264 video carries no parameter sets, which an MP4 "
                                        "file needs."));
        std::vector<uint8_t> avcC;
        BE a(avcC);
        a.U32(uint32_t(8 + record.size()));
        a.U32(Code("avcC"));
        a.Bytes(record);
        return VisualEntry(Code("avc1"), fAVCInfo.mWidth, fAVCInfo.mHeight, "H.264/AVC", avcC);
    }
    const int32_t width = int32_t(fMPEG4Info.mVOL.video_object_layer_width);
    const int32_t height = int32_t(fMPEG4Info.mVOL.video_object_layer_height);
    // MPEG-4 video carries its stream headers as decoder info in the descriptor, where H.264 has
    // an avcC atom. The bit rate is left at 0.
    return VisualEntry(Code("mp4v"), width, height, "MPEG-4",
                       ElementaryStreamAtom(0x20, 0x04, 0, fMPEG4Headers));
}

std::vector<uint8_t> CMPEG4Builder::AudioSampleEntry() const
{
    std::vector<uint8_t> entry;
    BE e(entry);
    e.U32(0);
    e.U32(fAudioCodec == mp4codes::kAC3Audio ? Code("ac-3") : Code("mp4a"));
    e.Zeros(6);
    e.U16(1);
    e.Zeros(8);
    e.U16(uint16_t(fChannels));
    e.U16(16);
    e.U16(0);
    e.U16(0);
    // The rate is 16.16 fixed point, so the whole part has only 16 bits: 44,100 becomes
    // 0xAC440000, and 96,000 is capped at 65,535.
    e.U32(uint32_t(std::min(fSampleRate, 0xFFFF)) << 16);
    if (fAudioCodec == mp4codes::kAACAudio) {
        e.Bytes(ElementaryStreamAtom(0x40, 0x05, fAudioBitRate, AudioSpecificConfig(fSampleRate, fChannels)));
    } else if (fAudioCodec == mp4codes::kAC3Audio) {
        // The decoder set-up of AC-3 comes from its first frame's header.
        uint32_t fscod = 0, frmsizecod = 0, bsid = 8, bsmod = 0, acmod = 2, lfeon = 0;
        // Without a stored header the defaults above stand, which describe 48 kHz stereo.
        if (fFirstAudioHeader.size() >= 8) {
            const uint8_t* h = fFirstAudioHeader.data();
            fscod = h[4] >> 6;
            frmsizecod = h[4] & 0x3F;
            bsid = h[5] >> 3;
            bsmod = h[5] & 7;
            acmod = h[6] >> 5;
            // The LFE bit follows mix levels that only some channel modes carry.
            int32_t bit = 3;
            if ((acmod & 1) && acmod != 1)
                bit += 2;
            if (acmod & 4)
                bit += 2;
            if (acmod == 2)
                bit += 2;
            // `bit` counts from the top of these two bytes, past the three bits of acmod. Mode 7
            // carries both a centre and a surround mix level, so the LFE flag is at 3 + 2 + 2 = 7,
            // bit 8 of the word; in stereo it is at 5.
            const uint16_t word = uint16_t(h[6] << 8 | h[7]);
            lfeon = (word >> (15 - bit)) & 1;
        }
        // Frame size codes come in pairs for one bit rate, hence the shift by one. For 48 kHz 5.1
        // sound with bsid 8, bsmod 0 and size code 28 the result is 0x103DC0.
        const uint32_t dac3 =
            fscod << 22 | bsid << 17 | bsmod << 14 | acmod << 11 | lfeon << 10 | (frmsizecod >> 1) << 5;
        e.U32(11);
        e.U32(Code("dac3"));
        e.U24(dac3);
    } else {
        // MPEG audio of the first phase, or of the second at the lower rates.
        const uint8_t object = fSampleRate < 32000 ? 0x69 : 0x6B;
        e.Bytes(ElementaryStreamAtom(object, 0x05, fAudioBitRate, {}));
    }
    e.PatchU32(0, uint32_t(entry.size()));
    return entry;
}

void CMPEG4Builder::FixMediaDataSize()
{
    // Everything from the reserved header to the end of the file counts as media data, so this
    // must run before the movie atom is appended. With the header at 32 and a length of 1,048 the
    // remainder is 1,016: 8 for 'wide' and 1,008 for 'mdat', of which 1,000 are frames. Past the
    // limit a size of 1 announces the 64-bit size, which covers all 16 header bytes.
    const int64_t remaining = fFile->GetLength() - fMediaDataStart;
    std::vector<uint8_t> header;
    BE out(header);
    if (remaining > kLargestShortMediaData) {
        out.U32(1);
        out.U32(Code("mdat"));
        out.U64(uint64_t(remaining));
    } else {
        out.U32(8);
        out.U32(Code("wide"));
        out.U32(uint32_t(remaining - 8));
        out.U32(Code("mdat"));
    }
    fFile->Write(header.data(), int32_t(header.size()), fMediaDataStart);
}

// Closes the file whether or not the tables could be written. A second call, or one without an
// open file, does nothing. The flag is set first, so no chunk is accepted after a failed attempt
// either.
void CMPEG4Builder::Finalize()
{
    if (!fFile || fFinalized)
        return;
    fFinalized = true;
    try {
        if (fCompanion) {
            fCompanion->Close();
            fCompanion.reset();
        }
        if (fAVI) {
            WriteAVIInfo();
        } else {
            FixMediaDataSize();
            std::vector<ChunkTrack> tracks;
            // A track is made only when its chunks exist. The sample entries are built this late
            // because they need what was learned from the stream while frames were added.
            if (!fVideoChunks.empty()) {
                ChunkTrack video;
                video.video = true;
                TimeScaleForRate(fFrameRate, video.timeScale, video.sampleDuration);
                video.sampleEntry = VideoSampleEntry();
                video.chunks = fVideoChunks;
                video.width = fVideoCodec == mp4codes::kAVC1Video
                                  ? fAVCInfo.mWidth
                                  : int32_t(fMPEG4Info.mVOL.video_object_layer_width);
                video.height = fVideoCodec == mp4codes::kAVC1Video
                                   ? fAVCInfo.mHeight
                                   : int32_t(fMPEG4Info.mVOL.video_object_layer_height);
                tracks.push_back(std::move(video));
            }
            if (HasAudio() && !fAudioChunks.empty()) {
                ChunkTrack sound;
                sound.video = false;
                // With the sample rate as time scale a frame's duration is simply its sample
                // count: 1,536 at 48,000 for AC-3, 32 ms.
                sound.timeScale = uint32_t(fSampleRate);
                sound.sampleDuration = uint32_t(AudioSamplesPerFrame());
                sound.sampleEntry = AudioSampleEntry();
                sound.chunks = fAudioChunks;
                tracks.push_back(std::move(sound));
            }
            if (tracks.empty())
                LException::Throw(kErrBadFileFormat,
                                  TCFString("The recording holds no picture or sound to copy."));
            const std::vector<uint8_t> movie = BuildMovieAtom(tracks);
            // The movie atom goes behind the media data, so the offsets noted for the chunks stay
            // true.
            fFile->Write(movie.data(), int32_t(movie.size()), fFile->GetLength());
        }
        fFile->Close();
    } catch (...) {
        // A failure of this close is only logged, so that the caller gets the failure that came
        // first.
        try {
            fFile->Close();
        } catch (...) {
            LogCaught();
        }
        fFile.reset();
        throw;
    }
    fFile.reset();
}

namespace {

// The sound of an AVI: its wave format and its stream header's scale, rate, sample size and length.
struct AVIAudio {
    std::vector<uint8_t> format;
    uint32_t scale = 1;
    uint32_t rate = 0;
    uint32_t sampleSize = 0;
    uint32_t length = 0;
};

// What the wave format and the stream header of an AVI's sound are made from.
struct AVISound {
    uint32_t codec = 0;
    int32_t channels = 0;
    int32_t sampleRate = 0;
    int32_t bitRate = 0;
    int32_t samplesPerFrame = 0;
    // The frames the encoder counted, or -1 for one a chunk.
    int64_t frames = -1;
    size_t chunks = 0;
    int64_t total = 0;
    int32_t averageChunk = 0;
};

AVIAudio MakeAVIAudio(const AVISound& sound)
{
    AVIAudio audio;
    const int32_t samples = sound.samplesPerFrame;
    const int64_t frames = sound.frames >= 0 ? sound.frames : int64_t(sound.chunks);
    // The byte rate is averaged over the playing time. 100 AC-3 frames of 1,536 samples at 48,000
    // Hz last 3.2 seconds; if they hold 179,200 bytes, the rate is 56,000 bytes a second.
    const double seconds = double(frames) * samples / double(sound.sampleRate);
    const uint32_t bytesPerSecond = uint32_t(std::lround(seconds > 0 ? double(sound.total) / seconds : 0));
    LE f(audio.format);
    const uint16_t tags[] = {0x0050, 0x0055, 0x2000, 0x00FF};
    const int32_t which = sound.codec == mp4codes::kMPEGAudio  ? 0
                          : sound.codec == mp4codes::kMP3Audio ? 1
                          : sound.codec == mp4codes::kAC3Audio ? 2
                                                               : 3;
    f.U16(tags[which]);
    f.U16(uint16_t(sound.channels));
    f.U32(uint32_t(sound.sampleRate));
    f.U32(bytesPerSecond);
    // AAC names the size of one decoded frame in 16-bit samples, 1024 * 2 * 2 = 4,096 for stereo.
    // The others are treated as a plain run of bytes, with a block of 1.
    f.U16(which == 3 ? uint16_t(samples * sound.channels * 2) : 1);
    f.U16(0);
    if (which == 0) {
        // The size of the fields that follow: 22 bytes here, 12 for MP3, 0 for AC-3 and the length
        // of the config for AAC. It has to change with them.
        f.U16(22);
        f.U16(2);  // layer II
        f.U32(uint32_t(sound.bitRate));
        f.U16(sound.channels == 1 ? 8 : 1);
        f.U16(0);
        f.U16(1);
        f.U16(sound.sampleRate > 24000 ? 0x10 : 0);
        f.U32(0);
        f.U32(0);
    } else if (which == 1) {
        f.U16(12);
        f.U16(1);
        f.U32(0x00000102);
        f.U16(uint16_t(std::clamp(sound.averageChunk, 1, 0xFFFF)));
        f.U16(1);
        f.U16(0);
    } else if (which == 2) {
        f.U16(0);
    } else {
        const std::vector<uint8_t> config =
            CMPEG4Builder::AudioSpecificConfig(sound.sampleRate, sound.channels);
        f.U16(uint16_t(config.size()));
        f.Bytes(config);
    }
    // AAC is timed by chunk: sample size 0 means one frame a chunk, 48000 / 1024 = 46.875 a
    // second, and the length counts chunks. The others are timed by byte: the rate is bytes a
    // second and the length is the byte total, so length over rate is the playing time.
    if (which == 3) {
        audio.scale = uint32_t(samples);
        audio.rate = uint32_t(sound.sampleRate);
        audio.sampleSize = 0;
        audio.length = uint32_t(sound.chunks);
    } else {
        audio.scale = 1;
        audio.rate = bytesPerSecond;
        audio.sampleSize = 1;
        audio.length = uint32_t(std::min<int64_t>(sound.total, INT32_MAX));
    }
    if (audio.format.size() % 2 != 0)
        audio.format.push_back(0);
    return audio;
}

// The index chunk: every chunk of the movie list, video and sound in the order of the file.
std::vector<uint8_t> AVIIndex(const std::vector<MPEGChunkLocator>& video,
                              const std::vector<MPEGChunkLocator>& audio, bool hasAudio)
{
    struct Entry {
        uint32_t id;
        uint32_t flags;
        int64_t offset;
        int64_t length;
    };
    std::vector<Entry> entries;
    entries.reserve(video.size() + audio.size());
    size_t v = 0, a = 0;
    const uint32_t audioID = !video.empty() ? Code("01wb") : Code("00wb");
    while (v < video.size() || (hasAudio && a < audio.size())) {
        // Merges two lists that each rise in offset by taking the lower head. Once one list is
        // used up, the other supplies the rest; without sound the audio list is ignored.
        const bool takeVideo =
            v < video.size() && (!hasAudio || a >= audio.size() || video[v].offset <= audio[a].offset);
        if (takeVideo) {
            const MPEGChunkLocator& c = video[v++];
            // A player can start only at frames that need no earlier one, so just these two kinds
            // are flagged. Every sound chunk is flagged below.
            const bool key = c.kind == kFrameWithHeaders || c.kind == kFrameIntra;
            entries.push_back({Code("00dc"), key ? kAVIKeyFrame : 0, c.offset, c.length});
        } else {
            const MPEGChunkLocator& c = audio[a++];
            entries.push_back({audioID, kAVIKeyFrame, c.offset, c.length});
        }
    }
    std::vector<uint8_t> index;
    LE idx(index);
    RiffCode(idx, "idx1");
    idx.U32(uint32_t(16 * entries.size()));
    for (const Entry& e : entries) {
        RiffCode(idx, e.id);
        idx.U32(e.flags);
        idx.U32(uint32_t(e.offset - kAVIIndexBase));
        idx.U32(uint32_t(e.length));
    }

    return index;
}

// The video stream's list of the header.
void PutAVIVideoStream(LE& h, uint32_t compression, int32_t width, int32_t height, int32_t scale,
                       int32_t rate, size_t frames, int32_t largest)
{
    RiffCode(h, "LIST");
    // The list size is a sum to keep in step with the fields below: 4 for strl, 8 + 56 for strh
    // and 8 + 40 for strf.
    h.U32(116);
    RiffCode(h, "strl");
    RiffCode(h, "strh");
    h.U32(56);
    RiffCode(h, "vids");
    RiffCode(h, compression == Code("DX50") ? Code("DIVX") : Code("H264"));
    h.U32(0);
    h.U32(0);
    h.U32(0);
    h.U32(uint32_t(scale));
    h.U32(uint32_t(rate));
    h.U32(0);
    h.U32(uint32_t(frames));
    h.U32(uint32_t(largest));
    h.U32(0xFFFFFFFF);
    h.U32(0);
    h.U16(0);
    h.U16(0);
    h.U16(uint16_t(width));
    h.U16(uint16_t(height));
    RiffCode(h, "strf");
    h.U32(40);
    h.U32(40);
    h.U32(uint32_t(width));
    h.U32(uint32_t(height));
    h.U16(1);
    h.U16(24);
    RiffCode(h, compression);
    h.U32(uint32_t(width * height * 3));
    h.Zeros(16);
}

// The sound stream's list of the header.
void PutAVIAudioStream(LE& h, const AVIAudio& audio, int32_t largest)
{
    RiffCode(h, "LIST");
    // The 76 is 4 for strl, 8 + 56 for strh and the 8 header bytes of strf; the wave format's own
    // length comes on top.
    h.U32(uint32_t(audio.format.size() + 76));
    RiffCode(h, "strl");
    RiffCode(h, "strh");
    h.U32(56);
    RiffCode(h, "auds");
    h.U32(0);
    h.U32(0);
    h.U32(0);
    h.U32(0);
    h.U32(audio.scale);
    h.U32(audio.rate);
    h.U32(0);
    h.U32(audio.length);
    h.U32(uint32_t(largest));
    h.U32(0xFFFFFFFF);
    h.U32(audio.sampleSize);
    h.Zeros(8);
    RiffCode(h, "strf");
    h.U32(uint32_t(audio.format.size()));
    h.Bytes(audio.format);
}

}  // namespace

void CMPEG4Builder::WriteAVIInfo()
{
    const bool hasVideo = !fVideoChunks.empty();
    const bool hasAudio = HasAudio() && !fAudioChunks.empty();
    if (!hasVideo && !hasAudio)
        LException::Throw(kErrBadFileFormat, TCFString("The recording holds no picture or sound to copy."));
    // A frame lasts `scale` of `rate` seconds: 90 kHz ticks, over 3, against 30,000.
    const int32_t frameTicks = int32_t(std::lround(90000.0 / (fFrameRate > 0 ? fFrameRate : 25.0)));
    // At 25 frames a second 3,600 ticks give 1,200 over 30,000, the same as 1/25. The max keeps
    // the scale from becoming 0 at very high rates.
    int32_t scale = std::max(1, frameTicks / 3);
    int32_t rate = 30000;
    Reduce(scale, rate);
    // 29.97 frames a second gives 3,003 ticks and thus 1001/30000, which is written as 100/2997
    // instead.
    if (scale == 1001 && rate == 30000) {
        scale = 100;
        rate = 2997;
    }
    int64_t videoTotal = 0;
    int32_t videoLargest = 0, videoAverage = 0;
    GetChunkStatistics(fVideoChunks, videoTotal, videoLargest, videoAverage);
    int64_t audioTotal = 0;
    int32_t audioLargest = 0, audioAverage = 0;
    GetChunkStatistics(fAudioChunks, audioTotal, audioLargest, audioAverage);

    AVIAudio audio;
    if (hasAudio)
        audio = MakeAVIAudio({fAudioCodec, fChannels, fSampleRate, fAudioBitRate, AudioSamplesPerFrame(),
                              fAudioFrameCount, fAudioChunks.size(), audioTotal, audioAverage});

    const int32_t width = fVideoCodec == mp4codes::kMPEG4Video
                              ? int32_t(fMPEG4Info.mVOL.video_object_layer_width)
                              : fAVCInfo.mWidth;
    const int32_t height = fVideoCodec == mp4codes::kMPEG4Video
                               ? int32_t(fMPEG4Info.mVOL.video_object_layer_height)
                               : fAVCInfo.mHeight;
    const uint32_t compression = fVideoCodec == mp4codes::kMPEG4Video ? Code("DX50") : Code("H264");

    // The index first: its size belongs in the RIFF size.
    const std::vector<uint8_t> index = AVIIndex(fVideoChunks, fAudioChunks, hasAudio);
    // RIFF chunks start at even offsets, so the movie list is padded before its end is measured;
    // the index begins there.
    if (fFile->GetLength() % 2 != 0) {
        const uint8_t zero = 0;
        fFile->Write(&zero, 1, fFile->GetLength());
    }
    const int64_t moviEnd = fFile->GetLength();
    const int64_t indexSize = int64_t(index.size());
    if (moviEnd + indexSize > fAVILimit)
        LException::Throw(kErrFileTooLargeForHeader);

    std::vector<uint8_t> header;
    LE h(header);
    RiffCode(h, "RIFF");
    // A RIFF size leaves out its own 8 bytes of code and size.
    h.U32(uint32_t(moviEnd + indexSize - 8));
    RiffCode(h, "AVI ");
    RiffCode(h, "LIST");
    // The position of the header list's size, patched below once the stream lists are in. The 4
    // taken off there is the size field itself.
    const size_t hdrlSize = h.Position();
    h.U32(0);
    RiffCode(h, "hdrl");
    RiffCode(h, "avih");
    h.U32(56);
    h.U32(uint32_t(std::lround(double(scale) * 1000000.0 / rate)));
    h.U32(0);
    h.U32(0);
    h.U32(kAVIHasIndex);
    // A file of sound alone counts its sound chunks as frames.
    h.U32(uint32_t(hasVideo ? fVideoChunks.size() : fAudioChunks.size()));
    h.U32(0);
    h.U32(uint32_t(hasVideo) + uint32_t(hasAudio));
    h.U32(0);
    h.U32(uint32_t(width));
    h.U32(uint32_t(height));
    h.Zeros(16);
    if (hasVideo)
        PutAVIVideoStream(h, compression, width, height, scale, rate, fVideoChunks.size(), videoLargest);
    if (hasAudio)
        PutAVIAudioStream(h, audio, audioLargest);
    h.PatchU32(hdrlSize, uint32_t(h.Position() - hdrlSize - 4));
    const size_t junk = h.Position();
    // JUNK fills the header up to 2,048, so the movie list starts at the same place whatever
    // streams there are. It needs 8 bytes for its own header. With a picture only, the lists end
    // at 212 and the filler is 1,828 bytes.
    if (junk + 8 > size_t(kAVIListStart))
        LException::Throw(kErrParam);
    RiffCode(h, "JUNK");
    h.U32(uint32_t(kAVIListStart - junk - 8));
    h.Zeros(size_t(kAVIListStart) - junk - 8);
    RiffCode(h, "LIST");
    // Counts from the movi code to the end of the last chunk, without the index, which lies
    // outside the list.
    h.U32(uint32_t(moviEnd - kAVIListStart - 8));
    RiffCode(h, "movi");
    // The index is written first and the header last, so the zeros at the start are replaced only
    // once the index is in place.
    fFile->Write(index.data(), int32_t(index.size()), moviEnd);
    fFile->Write(header.data(), int32_t(header.size()), 0);
}
