// Files whose headers claim more sound, or other sound, than their frames hold: made by flac, oggenc and
// sox from grainy music, then cut or patched as a broken download or a careless tagger leaves them, and
// judged by ffmpeg and sox, which read what the data holds.
#include "SoxFiles.h"

#include "audio/files/CAIFFFile.h"
#include "audio/files/CFlacSoundFile.h"
#include "audio/files/COggVorbisSoundFile.h"
#include "core/types/CBigFile.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace {

// Eight seconds of the grainy source, long enough that a FLAC file holds more than a megabyte.
fs::path Source()
{
    SoxFiles& sox = SoxFiles::Shared();
    const fs::path three = sox.Make("claims3.wav", "-b 16 -e signed");
    const fs::path eight = sox.Folder() / "claims.wav";
    if (!fs::exists(eight))
        ShellOutput("sox " + Quoted(three.string()) + " " + Quoted(three.string()) + " " +
                    Quoted(three.string()) + " " + Quoted(eight.string()) + " trim 0 8");
    return eight;
}

// The file `command` makes from the source, named `name`, then changed by `patch`.
fs::path Made(const std::string& name, const std::string& command,
              const std::function<void(std::vector<uint8_t>&)>& patch)
{
    const fs::path file = SoxFiles::Shared().Folder() / name;
    const fs::path whole = SoxFiles::Shared().Folder() / ("whole-" + name);
    ShellOutput(command + " " + Quoted(Source().string()) + " " + Quoted(whole.string()));
    std::vector<uint8_t> bytes = ReadBytes(whole);
    patch(bytes);
    WriteBytes(file, bytes);
    return file;
}

// The CRC of an Ogg page, whose header holds it as zeros while it is computed.
uint32_t OggChecksum(std::span<const uint8_t> page)
{
    uint32_t crc = 0;
    for (const uint8_t byte : page) {
        crc ^= uint32_t(byte) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 0x80000000 ? crc << 1 ^ 0x04C11DB7 : crc << 1;
    }
    return crc;
}

// The last page's granule position set to `granule`, its checksum made again so the page stays valid.
void SetLastGranule(std::vector<uint8_t>& ogg, uint64_t granule)
{
    const auto last =
        size_t(std::find_end(ogg.begin(), ogg.end(), std::begin("OggS"), std::end("OggS") - 1) - ogg.begin());
    for (int k = 0; k < 8; ++k)
        ogg[last + 6 + size_t(k)] = uint8_t(granule >> (8 * k));
    std::memset(&ogg[last + 22], 0, 4);
    const size_t segments = ogg[last + 26];
    size_t length = 27 + segments;
    for (size_t s = 0; s < segments; ++s)
        length += ogg[last + 27 + s];
    const uint32_t crc = OggChecksum({ogg.data() + last, length});
    for (int k = 0; k < 4; ++k)
        ogg[last + 22 + size_t(k)] = uint8_t(crc >> (8 * k));
}

// STREAMINFO's rate (20 bits), channels less one (3), depth less one (5) and sample count (36), which
// stand from byte 18 of a file whose first block it is.
void SetStreamInfo(std::vector<uint8_t>& flac, uint32_t rate, uint32_t channels, uint32_t bits,
                   uint64_t samples)
{
    flac[18] = uint8_t(rate >> 12);
    flac[19] = uint8_t(rate >> 4);
    flac[20] = uint8_t((rate & 15) << 4 | (channels - 1) << 1 | (bits - 1) >> 4);
    flac[21] = uint8_t(((bits - 1) & 15) << 4 | (samples >> 32 & 15));
    for (int k = 0; k < 4; ++k)
        flac[22 + size_t(k)] = uint8_t(samples >> (24 - 8 * k));
}

uint32_t StreamInfoRate(const std::vector<uint8_t>& flac)
{
    return uint32_t(flac[18]) << 12 | uint32_t(flac[19]) << 4 | flac[20] >> 4;
}

std::string FlacCommand()
{
    return "f() { flac -s -f -o \"$2\" \"$1\"; }; f";
}
std::string OggCommand()
{
    return "f() { oggenc -Q -q 4 -o \"$2\" \"$1\"; }; f";
}
std::string AiffCommand()
{
    return "sox";
}

struct Damage {
    const char* name;
    std::function<std::string()> command;
    std::function<void(std::vector<uint8_t>&)> patch;
    bool endsEarly;  // the file holds less than its header declares
};

const Damage kDamages[] = {
    {"claims-forever.flac", FlacCommand,
     [](std::vector<uint8_t>& f) { SetStreamInfo(f, StreamInfoRate(f), 2, 16, (uint64_t(1) << 36) - 1); },
     true},
    {"claims-other.flac", FlacCommand,
     [](std::vector<uint8_t>& f) { SetStreamInfo(f, 1000000, 8, 16, 352800); }, false},
    {"claims-forever.ogg", OggCommand, [](std::vector<uint8_t>& f) { SetLastGranule(f, uint64_t(1) << 40); },
     true},
    {"cut.flac", FlacCommand, [](std::vector<uint8_t>& f) { f.resize(f.size() * 3 / 5); }, true},
    {"cut.aiff", AiffCommand, [](std::vector<uint8_t>& f) { f.resize(f.size() * 3 / 5 + 1); }, true},
    {"cut.wav", AiffCommand, [](std::vector<uint8_t>& f) { f.resize(f.size() * 3 / 5 + 1); }, true},
    // Written to a pipe, the sizes stay all ones: the sound runs to the end, and nothing is missing.
    {"streamed.wav",
     [] { return std::string("f() { ffmpeg -v error -i \"$1\" -f wav - | cat > \"$2\"; }; f"); },
     [](std::vector<uint8_t>&) {}, false},
};

// What ffmpeg decodes of a file, as 44.1 kHz stereo big-endian 16-bit samples.
std::vector<uint8_t> FFmpegDecoded(const fs::path& file)
{
    const fs::path raw = file.string() + ".ffmpeg.raw";
    ShellOutput("ffmpeg -v error -y -threads 1 -i " + Quoted(file.string()) + " -f s16be " +
                Quoted(raw.string()));
    return ReadBytes(raw);
}

TEST(HeaderClaims, AReaderGivesWhatTheFramesHoldAndSaysWhenTheFileEndsEarly)
{
    for (const Damage& d : kDamages) {
        const fs::path file = Made(d.name, d.command(), d.patch);
        const std::vector<uint8_t> judged = FFmpegDecoded(file);
        ASSERT_GT(judged.size(), 44100u * 4) << d.name;
        const std::unique_ptr<CSoundFile> reader = CSoundFile::OpenSoundFile(Spec(file), kSoundModeCD);
        // The length is known before any decoding, and it is the data's.
        EXPECT_EQ(reader->GetSoundDataLength(), int64_t(judged.size())) << d.name;
        EXPECT_EQ(reader->GetNativeMode().mSampleRate, 44100) << d.name;
        EXPECT_EQ(reader->GetNativeMode().mChannelsPerFrame, 2u) << d.name;
        // Two decoders of the same frames round their own way: a step or two at most.
        const std::vector<uint8_t> whole = ReadWhole(*reader);
        EXPECT_LE(LargestDifference(whole, judged), 2) << d.name;
        EXPECT_EQ(reader->CutOff(), d.endsEarly) << d.name;
        // A seek, which the decoders make from the header's count, lands where a straight read does.
        const std::unique_ptr<CSoundFile> seeker = CSoundFile::OpenSoundFile(Spec(file), kSoundModeCD);
        for (const double place : {0.9, 0.1, 0.55, 0.999, 0.3}) {
            const int64_t at = int64_t(double(whole.size() / 4) * place) * 4;
            std::vector<uint8_t> piece(std::min<size_t>(20000, whole.size() - size_t(at)));
            seeker->ReadCDBytes(reinterpret_cast<char*>(piece.data()), int32_t(piece.size()), at);
            EXPECT_TRUE(std::equal(piece.begin(), piece.end(), whole.begin() + at))
                << d.name << " at " << place;
        }
    }
}

TEST(HeaderClaims, FlacSaysItsFilesAreDamaged)
{
    // The judge of the FLAC cases agrees they are not what their headers say.
    for (const Damage& d : kDamages) {
        if (fs::path(d.name).extension() != ".flac")
            continue;
        const fs::path file = Made(d.name, d.command(), d.patch);
        EXPECT_NE(Shell("flac -s -t " + Quoted(file.string()) + " 2>&1").status, 0) << d.name;
    }
}

// A FLAC file of which only the metadata came through, the rest zeros, with STREAMINFO claiming the most
// samples it can count: no frame bears the claim out, so it is held to what the file's bytes could carry
// at most, and the file still reads as silence with an AIFF-C view, where the claim came to more sound
// than that view can count and refused it.
TEST(HeaderClaims, AFlacClaimThatNoFrameBearsOutIsHeldToWhatTheBytesCanCarry)
{
    const fs::path file = Made("claims-nothing.flac", FlacCommand(), [](std::vector<uint8_t>& f) {
        SetStreamInfo(f, StreamInfoRate(f), 2, 16, (uint64_t(1) << 36) - 1);
        size_t at = 4;
        while (at + 4 <= f.size()) {
            const bool last = f[at] & 0x80;
            at += 4 + (size_t(f[at + 1]) << 16 | size_t(f[at + 2]) << 8 | f[at + 3]);
            if (last)
                break;
        }
        f.resize(at);
        f.resize(at + 16384, 0);
    });
    // ffmpeg finds no sound in it.
    EXPECT_TRUE(FFmpegDecoded(file).empty());
    const std::unique_ptr<CSoundFile> reader = CSoundFile::OpenSoundFile(Spec(file), kSoundModeCD);
    ASSERT_TRUE(reader);
    EXPECT_TRUE(reader->CutOff());
    // 16 KiB hold at most 2,048 frames of 65,536 samples.
    EXPECT_GT(reader->GetSoundDataLength(), 0);
    EXPECT_LE(reader->GetSoundDataLength(), int64_t(16384 / 8) * 65536 * 4);
    char view[70] = {};
    EXPECT_NO_THROW(reader->ReadQTData(view, sizeof view, 0));
    EXPECT_EQ(std::memcmp(view, "FORM", 4), 0);
    std::vector<char> start(4000, 1);
    reader->ReadCDBytes(start.data(), int32_t(start.size()), 0);
    EXPECT_TRUE(std::all_of(start.begin(), start.end(), [](char b) { return b == 0; }));
}

TEST(HeaderClaims, TheToolWritesWhatTheFileHoldsAndStops)
{
    const fs::path folder = SoxFiles::Shared().Folder() / "claims-tool";
    fs::create_directories(folder);
    for (const Damage& d : kDamages) {
        const fs::path file = Made(d.name, d.command(), d.patch);
        const fs::path out = folder / (std::string(d.name) + ".wav");
        // Held to 20 MB: a tool that wrote on past the data would be stopped there, not fill the disk.
        const ShellResult run =
            Shell("ulimit -f 20000; " + Quoted((ProgramFolder() / "quilvar-audio").string()) + " " +
                  Quoted(file.string()) + " " + Quoted(out.string()) + " 2>&1");
        ASSERT_EQ(run.status, 0) << d.name << ": " << run.output;
        EXPECT_EQ(run.output.find("ends early") != std::string::npos, d.endsEarly)
            << d.name << ": " << run.output;
        // The WAVE header, as sox reads it, tells the length that was written.
        const int64_t frames = int64_t(FFmpegDecoded(file).size() / 4);
        EXPECT_EQ(SoxFiles::Shared().Frames(out), frames) << d.name;
        EXPECT_EQ(int64_t(fs::file_size(out)), 44 + frames * 4) << d.name;
    }
}

}  // namespace

namespace {

// A file cut short while it is read, as a download that is stopped or a disk that fills leaves it: what
// follows the cut is no silence of the length the reader first saw. Each reader gives the sound up to
// where the data ends, says that the file ends early, and its length is then what it gave.
TEST(HeaderClaims, AFileCutWhileItIsReadEndsWhereItsDataDoes)
{
    struct Cut {
        const char* name;
        std::string command;
    };
    const Cut cuts[] = {
        {"while.flac", FlacCommand()},
        {"while.ogg", OggCommand()},
        {"while.mp3", "f() { lame --quiet \"$1\" \"$2\"; }; f"},
        {"while.wav", "sox"},
        {"while.aiff", "sox"},
    };
    // CD audio, and the rate and floats a studio asks for, whose resampler reads around each place.
    const AudioStreamBasicDescription modes[] = {
        kSoundModeCD, CreateSoundMode(96000, 2, 32, kSoundFlagFloat | kSoundFlagPacked)};
    for (const Cut& c : cuts)
        for (const AudioStreamBasicDescription& mode : modes) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(int(mode.mSampleRate)));
            const fs::path file = Made(c.name, c.command, [](std::vector<uint8_t>&) {});
            const auto whole = int64_t(fs::file_size(file));
            const std::unique_ptr<CSoundFile> reader = CSoundFile::OpenSoundFile(Spec(file), mode);
            const int64_t claimed = reader->GetSoundDataLength();
            const int64_t tenth = int64_t(mode.mSampleRate) / 10 * mode.mBytesPerFrame;
            std::vector<char> piece(static_cast<size_t>(tenth));
            reader->ReadCDBytes(piece.data(), int32_t(piece.size()), 0);
            fs::resize_file(file, uint64_t(whole / 3));
            int64_t at = int64_t(piece.size());
            int64_t lastHeard = 0;
            while (at < reader->GetSoundDataLength()) {
                const auto count =
                    int32_t(std::min<int64_t>(int64_t(piece.size()), reader->GetSoundDataLength() - at));
                reader->ReadCDBytes(piece.data(), count, at);
                for (int32_t i = 0; i < count; ++i)
                    if (piece[size_t(i)] != 0)
                        lastHeard = at + i;
                at += count;
            }
            EXPECT_TRUE(reader->CutOff());
            const int64_t length = reader->GetSoundDataLength();
            EXPECT_LT(length, claimed);
            // A tenth of a second of silence at most where the data ended: a decoder's last frame.
            EXPECT_GT(lastHeard, length - tenth);
        }
}

}  // namespace
