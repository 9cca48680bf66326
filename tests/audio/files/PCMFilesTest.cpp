/*
 * Builds sound files with sox, and in one case ffmpeg, then checks what the readers make of them.
 * The usual path runs from SoxFiles::Make to a file on disk, through AsCD, which opens it in CD
 * mode and reads it whole, to a comparison with sox's own conversion or with a second reading.
 * Other tests edit the bytes of such a file first, to see which layouts are accepted, repaired or
 * refused. The sox folder is shared between tests, so a file name there stands for one content;
 * edited headers go into a TempFolder instead.
 */
#include "SoxFiles.h"

#include "audio/files/CAIFFFile.h"
#include "audio/files/CSD2File.h"
#include "audio/files/CWaveSoundFile.h"
#include "core/LException.h"
#include "core/types/UFSSpec.h"
#include "platform/Errors.h"
#include "support/ErrorOf.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>
#include <random>

namespace {

// The reader is a temporary that lives until the end of the return statement, long enough for
// ReadWhole to drain it. Calling this twice therefore opens the file twice and shares no reader
// state.
std::vector<uint8_t> AsCD(const std::filesystem::path& file)
{
    return ReadWhole(*CSoundFile::OpenSoundFile(Spec(file), kSoundModeCD));
}

// The comparison is byte for byte, with no tolerance, because no rate conversion comes between the
// samples and the CD bytes.
TEST(PCMFiles, EveryFormatAt44kHzReadsAsSoxReadsIt)
{
    SoxFiles& sox = SoxFiles::Shared();
    const struct {
        const char* name;
        const char* options;
    } cases[] = {
        {"s8.aiff", "-b 8 -e signed"},   {"s16.aiff", "-b 16 -e signed"}, {"s24.aiff", "-b 24 -e signed"},
        {"s32.aiff", "-b 32 -e signed"}, {"f32.aifc", "-b 32 -e float"},  {"f64.aifc", "-b 64 -e float"},
        {"s8.aifc", "-b 8 -e signed"},   {"s16.aifc", "-b 16 -e signed"}, {"s24.aifc", "-b 24 -e signed"},
        {"s32.aifc", "-b 32 -e signed"}, {"u8.wav", "-b 8 -e unsigned"},  {"s16.wav", "-b 16 -e signed"},
        {"s24.wav", "-b 24 -e signed"},  {"s32.wav", "-b 32 -e signed"},  {"f32.wav", "-b 32 -e float"},
        {"f64.wav", "-b 64 -e float"},
    };
    for (const auto& c : cases) {
        const std::filesystem::path file = sox.Make(c.name, c.options);
        EXPECT_EQ(AsCD(file), sox.AsCDAudio(file)) << c.name;
    }
    // Little-endian AIFF-C ('sowt'), as another tool writes it.
    const std::filesystem::path big = sox.Make("s16.aiff", "-b 16 -e signed");
    // The expected bytes come from the big-endian source, not from this file, so a reader that
    // forgot to swap the samples would fail here.
    const std::filesystem::path little = sox.Folder() / "sowt.aifc";
    ShellOutput("ffmpeg -v error -y -i " + Quoted(big.string()) + " -c:a pcm_s16le -f aiff " +
                Quoted(little.string()));
    EXPECT_EQ(AsCD(little), sox.AsCDAudio(big));
}

TEST(PCMFiles, OtherRatesAndMonoMatchSoxWithTheRoundedLength)
{
    SoxFiles& sox = SoxFiles::Shared();
    const struct {
        const char* name;
        const char* options;
    } cases[] = {
        {"r48.wav", "-r 48000 -b 16"}, {"r22.aiff", "-r 22050 -b 16"},         {"r32.wav", "-r 32000 -b 24"},
        {"mono.wav", "-c 1 -b 16"},    {"mono48.aiff", "-c 1 -r 48000 -b 16"},
    };
    for (const auto& c : cases) {
        const std::filesystem::path file = sox.Make(c.name, c.options);
        const int64_t frames = sox.Frames(file);
        const double rate = std::stod(ShellOutput("soxi -r " + Quoted(file.string())));
        const std::vector<uint8_t> ours = AsCD(file);
        // Frames are scaled to 44,100 a second, rounded to the nearest whole one, then multiplied
        // by the 4 bytes of a 16-bit stereo frame. For instance 1,000 frames at 48,000 give
        // 918.75, so 919 frames or 3,676 bytes. Rounding after the multiplication by 4 could end
        // in part of a frame.
        EXPECT_EQ(int64_t(ours.size()), int64_t(std::llround(double(frames) * 44100 / rate)) * 4) << c.name;
        const std::vector<uint8_t> theirs = sox.AsCDAudio(file);
        EXPECT_EQ(ours.size(), theirs.size()) << c.name;
        // Two rate converters need not agree to the bit, so the difference is only held under a
        // level, while the lengths above must match exactly.
        EXPECT_LT(DifferenceLevel(ours, theirs), -60.0) << c.name;
    }
}

// Guards against state carried from one read to the next: a rate filter or file position that
// relies on the previous call would give other bytes once the pieces come out of order.
TEST(PCMFiles, ReadInRandomOrderTheyGiveTheSameSound)
{
    SoxFiles& sox = SoxFiles::Shared();
    for (const char* name : {"r48.wav", "s24.aiff", "mono48.aiff"}) {
        const std::filesystem::path file =
            sox.Make(name, std::string(name) == "r48.wav"    ? "-r 48000 -b 16"
                           : std::string(name) == "s24.aiff" ? "-b 24 -e signed"
                                                             : "-c 1 -r 48000 -b 16");
        const std::vector<uint8_t> straight = AsCD(file);
        std::unique_ptr<CSoundFile> reader = CSoundFile::OpenSoundFile(Spec(file), kSoundModeCD);
        // A fixed seed repeats the same pieces and order on each run with the same library, so a
        // failure can be reproduced.
        std::mt19937 random(7);
        std::vector<std::pair<int64_t, int32_t>> pieces;
        for (int64_t at = 0; at < int64_t(straight.size());) {
            // A piece is 1 to 5,000 frames, thus 4 to 20,000 bytes, and the last is cut to what is
            // left. Offsets stay on frame boundaries, and the pieces cover the sound without gap
            // or overlap.
            const auto count =
                int32_t(std::min<int64_t>(4 * (1 + random() % 5000), int64_t(straight.size()) - at));
            pieces.emplace_back(at, count);
            at += count;
        }
        std::shuffle(pieces.begin(), pieces.end(), random);
        std::vector<uint8_t> scattered(straight.size());
        for (const auto& [at, count] : pieces)
            reader->ReadCDBytes(reinterpret_cast<char*>(scattered.data() + at), count, at);
        EXPECT_EQ(scattered, straight) << name;
    }
}

// Appends a chunk of loud noise after the sample data and sets the container's size to match.
void AppendNoiseChunk(const std::filesystem::path& file, bool littleEndian)
{
    // Expects a file whose chunks run to its very end, since the new chunk's id goes directly
    // after the last byte.
    std::vector<uint8_t> bytes = ReadBytes(file);
    const char* id = littleEndian ? "junk" : "APPL";
    bytes.insert(bytes.end(), id, id + 4);
    // An even size, so the chunk needs no padding byte after it.
    const uint32_t size = 20000;
    // The size takes the container's byte order: 20,000 is 0x4E20, written 20 4E 00 00 for WAVE
    // and 00 00 4E 20 for AIFF.
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(littleEndian ? size >> (8 * i) : size >> (24 - 8 * i)));
    const std::vector<uint8_t> noise = RandomBytes(size, 3);
    bytes.insert(bytes.end(), noise.begin(), noise.end());
    // Taken after the noise is in place, and without the first 8 bytes, since the container's size
    // does not count its own id and size field.
    const auto form = uint32_t(bytes.size() - 8);
    for (int i = 0; i < 4; ++i)
        bytes[size_t(4 + i)] = uint8_t(littleEndian ? form >> (8 * i) : form >> (24 - 8 * i));
    WriteBytes(file, bytes);
}

TEST(PCMFiles, BytesAfterTheSampleDataAreNeverHeard)
{
    SoxFiles& sox = SoxFiles::Shared();
    // Both rates differ from 44.1 kHz on purpose: only a rate filter looks at samples beyond the
    // one it is producing, and so could pull in the noise.
    for (const auto& [name, options, little] : {std::tuple{"tail48.aiff", "-r 48000 -b 16", false},
                                                std::tuple{"tail22.wav", "-r 22050 -b 16", true}}) {
        const std::filesystem::path clean = sox.Make(std::string("clean-") + name, options);
        const std::filesystem::path file = sox.Folder() / name;
        // The noise goes onto a copy because the clean file still has to supply the expected
        // sound.
        std::filesystem::copy_file(clean, file, std::filesystem::copy_options::overwrite_existing);
        AppendNoiseChunk(file, little);
        const std::vector<uint8_t> ours = AsCD(file);
        const std::vector<uint8_t> expected = AsCD(clean);
        // Must stop the test on failure: the comparison below steps back from both ends and
        // assumes equal lengths.
        ASSERT_EQ(ours.size(), expected.size()) << name;
        // The last tenth of a second, where the rate filter reaches past the data.
        const size_t tail = 4410 * 4;
        EXPECT_TRUE(std::equal(ours.end() - tail, ours.end(), expected.end() - tail)) << name;
    }
}

TEST(PCMFiles, HeadersThatCannotBeUsedAreRefused)
{
    TempFolder folder;
    SoxFiles& sox = SoxFiles::Shared();
    // These three are filled by the validity checks and reused from call to call, so look at them
    // only right after a check that succeeded.
    tSoundInfo info;
    int64_t size = 0;
    uint32_t compression = 0;

    // 'in24' said to hold 16 bits.
    std::vector<uint8_t> wrongBits = ReadBytes(sox.Make("s16.aifc", "-b 16 -e signed -t aifc"));
    const auto comm =
        std::search(wrongBits.begin(), wrongBits.end(), std::begin("COMM"), std::end("COMM") - 1) -
        wrongBits.begin();
    // The compression type lies 26 bytes into the chunk: 8 of id and size, 2 of channels, 4 of
    // frame count, 2 of sample bits and 10 of rate. Only these four bytes change, so the bits
    // field still says 16 and the chunk sizes still hold.
    std::memcpy(&wrongBits[size_t(comm + 26)], "in24", 4);
    WriteBytes(folder / "wrong.aifc", wrongBits);
    EXPECT_FALSE(CAIFFFile::IsValidAIFFFile(Spec(folder / "wrong.aifc"), info, size, compression));
    CAIFFFile reader(kSoundModeCD);
    // The same fault seen from the other entry: the check answers false, while Initialize throws.
    EXPECT_EQ(ErrorOf([&] { reader.Initialize(Spec(folder / "wrong.aifc")); }), kErrBadFileFormat);

    // A data chunk that runs past the end of the file is not refused: it holds the whole frames that are
    // left, as a cut AIFF file does.
    std::vector<uint8_t> cut = ReadBytes(sox.Make("s16.wav", "-b 16 -e signed"));
    // 1,001 is no multiple of 4, so the cut falls inside a frame.
    cut.resize(cut.size() - 1001);
    WriteBytes(folder / "cut.wav", cut);
    EXPECT_TRUE(CWaveSoundFile::IsValidWaveFile(Spec(folder / "cut.wav"), info, size, compression));
    // 44 bytes of header come before the samples, and dividing then multiplying by 4 drops the
    // broken frame. With 100,000 bytes of samples, 98,999 are left and 98,996 count.
    EXPECT_EQ(size, int64_t(cut.size() - 44) / 4 * 4);

    // Files under 4,096 bytes.
    std::vector<uint8_t> small = ReadBytes(sox.Make("s16.wav", "-b 16 -e signed"));
    // The header is still intact and the length is one byte short of the limit, so length alone
    // decides.
    small.resize(4095);
    WriteBytes(folder / "small.wav", small);
    EXPECT_FALSE(CWaveSoundFile::IsValidWaveFile(Spec(folder / "small.wav"), info, size, compression));
    WriteBytes(folder / "small.cdda", std::vector<uint8_t>(4095));
    EXPECT_FALSE(CAIFFFile::IsValidAIFFFile(Spec(folder / "small.cdda"), info, size, compression));
    // Not a sound file at all, under any name.
    WriteBytes(folder / "notes.wav", RandomBytes(10000));
    // 10,000 bytes clear the minimum length, so the refusal comes from the content.
    EXPECT_EQ(ErrorOf([&] { CSoundFile::OpenSoundFile(Spec(folder / "notes.wav"), kSoundModeCD); }),
              kErrBadFileFormat);
}

TEST(PCMFiles, LayoutsTheReadersAccept)
{
    TempFolder folder;
    SoxFiles& sox = SoxFiles::Shared();
    tSoundInfo info;
    int64_t size = 0;
    uint32_t compression = 0;

    // The sample data before the format.
    const std::vector<uint8_t> aiff = ReadBytes(sox.Make("s16.aiff", "-b 16 -e signed"));
    const auto comm = size_t(std::search(aiff.begin(), aiff.end(), std::begin("COMM"), std::end("COMM") - 1) -
                             aiff.begin());
    const auto ssnd = size_t(std::search(aiff.begin(), aiff.end(), std::begin("SSND"), std::end("SSND") - 1) -
                             aiff.begin());
    // The slices below run from the format chunk to the sound chunk and would be invalid ranges in
    // the other order.
    ASSERT_LT(comm, ssnd);
    std::vector<uint8_t> swapped(aiff.begin(), aiff.begin() + int64_t(comm));
    // Everything from the sound chunk on moves ahead of the format chunk. The total length stays
    // the same, so the container's size needs no correction.
    swapped.insert(swapped.end(), aiff.begin() + int64_t(ssnd), aiff.end());
    swapped.insert(swapped.end(), aiff.begin() + int64_t(comm), aiff.begin() + int64_t(ssnd));
    WriteBytes(folder / "data-first.aiff", swapped);
    EXPECT_EQ(AsCD(folder / "data-first.aiff"), AsCD(sox.Make("s16.aiff", "-b 16 -e signed")));
    // A damaged copy of the format after the sound (little-endian samples on no channels) lends nothing
    // to the format before it.
    std::vector<uint8_t> twice = aiff;
    const uint8_t common[] = {'C',  'O',  'M',  'M',  0, 0, 0, 24, 0, 0, 0,   0,   0,   0,   0, 16,
                              0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0,  0, 0, 's', 'o', 'w', 't', 0, 0};
    twice.insert(twice.end(), std::begin(common), std::end(common));
    // The container must be made to cover the added chunk, or a reader could stop before it and
    // the test would prove nothing.
    const uint32_t form = uint32_t(twice.size() - 8);
    for (int i = 0; i < 4; ++i)
        twice[size_t(4 + i)] = uint8_t(form >> (24 - 8 * i));
    WriteBytes(folder / "format-twice.aiff", twice);
    ASSERT_TRUE(CAIFFFile::IsValidAIFFFile(Spec(folder / "format-twice.aiff"), info, size, compression));
    EXPECT_EQ(compression, uint32_t(platform::FourCharCode("twos")));
    EXPECT_EQ(AsCD(folder / "format-twice.aiff"), AsCD(sox.Make("s16.aiff", "-b 16 -e signed")));

    // Raw CD audio without a header: 1,000,002 bytes are 250,000 frames from byte 0.
    std::vector<uint8_t> raw = RandomBytes(1000002, 5);
    WriteBytes(folder / "track.cdda", raw);
    ASSERT_TRUE(CAIFFFile::IsValidAIFFFile(Spec(folder / "track.cdda"), info, size, compression));
    EXPECT_EQ(info.frameCount, 250000);
    // The file is already written, so this trims only the expected sound: 250,000 frames of 4
    // bytes, without the 2 bytes left over.
    raw.resize(1000000);
    EXPECT_EQ(AsCD(folder / "track.cdda"), raw);

    // 32-bit WAVE samples of a program that writes them big-endian, marked by its creator code.
    std::vector<uint8_t> wave = ReadBytes(sox.Make("s32.wav", "-b 32 -e signed"));
    WriteBytes(folder / "big.wav", wave);
    // The sample bytes stay as sox wrote them; the creator code alone makes the reader report the
    // big-endian 'in32'.
    UFSSpec::SetCreatorAndType(Spec(folder / "big.wav"), uint32_t(platform::FourCharCode("auFM")),
                               uint32_t(platform::FourCharCode("WAVE")));
    ASSERT_TRUE(CWaveSoundFile::IsValidWaveFile(Spec(folder / "big.wav"), info, size, compression));
    EXPECT_EQ(compression, uint32_t(platform::FourCharCode("in32")));
    EXPECT_EQ(info.formatFlags, 14u);

    // A damaged copy of the format after the sound (16-bit samples on no channels) lends nothing to the
    // 24-bit format before it.
    const std::filesystem::path deep = sox.Make("s24.wav", "-b 24 -e signed");
    wave = ReadBytes(deep);
    const uint8_t second[] = {'f',  'm',  't', ' ', 16, 0, 0, 0, 1, 0, 0,  0,
                              0x44, 0xAC, 0,   0,   0,  0, 0, 0, 4, 0, 16, 0};
    wave.insert(wave.end(), std::begin(second), std::end(second));
    const uint32_t riff = uint32_t(wave.size() - 8);
    for (int i = 0; i < 4; ++i)
        wave[size_t(4 + i)] = uint8_t(riff >> (8 * i));
    WriteBytes(folder / "format-twice.wav", wave);
    ASSERT_TRUE(CWaveSoundFile::IsValidWaveFile(Spec(folder / "format-twice.wav"), info, size, compression));
    // The code is 'in24' spelled backwards, which this reader reports for 24-bit WAVE samples.
    EXPECT_EQ(compression, uint32_t(platform::FourCharCode("42ni")));
    EXPECT_EQ(AsCD(folder / "format-twice.wav"), AsCD(deep));

    // An extensible header with the PCM sub-format.
    const std::filesystem::path extensible = sox.Make("ext24.wav", "-b 24 -e signed -c 4");
    ASSERT_TRUE(CWaveSoundFile::IsValidWaveFile(Spec(extensible), info, size, compression));
    EXPECT_EQ(compression, uint32_t(platform::FourCharCode("42ni")));
    EXPECT_EQ(info.channels, 4);
}

TEST(PCMFiles, TheAIFFViewIsAFileOtherToolsRead)
{
    SoxFiles& sox = SoxFiles::Shared();
    const std::filesystem::path source = sox.Make("r48.wav", "-r 48000 -b 16");
    std::unique_ptr<CSoundFile> reader = CSoundFile::OpenSoundFile(Spec(source), kSoundModeCD);
    // The view is a 60-byte AIFF-C header followed by the sound.
    EXPECT_EQ(reader->GetQTDataLength(), reader->GetSoundDataLength() + 60);
    std::vector<uint8_t> view(size_t(reader->GetQTDataLength()));
    reader->ReadQTData(view.data(), 58, 0);
    // The split at 58 makes this read start in the last two header bytes and run on into the
    // sound.
    reader->ReadQTData(view.data() + 58, int32_t(view.size() - 58), 58);
    TempFolder folder;
    WriteBytes(folder / "view.aifc", view);
    EXPECT_EQ(sox.AsCDAudio(folder / "view.aifc"), ReadWhole(*reader));
    // Two header bytes and then the sound.
    char across[10];
    // Bytes 58 and 59 are header and 60 to 67 are sound, now in one small read that must match the
    // large ones.
    reader->ReadQTData(across, 10, 58);
    EXPECT_EQ(std::vector<uint8_t>(across, across + 10),
              std::vector<uint8_t>(view.begin() + 58, view.begin() + 68));
}

// The test compares addresses, not sound: a returned pointer names the slot a chunk was put in.
// Such a pointer holds its chunk only until the slot is given to another one.
TEST(PCMFiles, TheChunkCacheKeepsTheChunksNearTheReadingPoint)
{
    SoxFiles& sox = SoxFiles::Shared();
    std::unique_ptr<CSoundFile> reader =
        CSoundFile::OpenSoundFile(Spec(sox.Make("r48.wav", "-r 48000 -b 16")), kSoundModeCD);
    std::vector<const uint8_t*> slots;
    // Sixteen chunks fill the cache, so the next new one has to push something out.
    for (int64_t chunk = 0; chunk < 16; ++chunk)
        slots.push_back(reader->LoadCDChunk(chunk));
    EXPECT_EQ(reader->LoadCDChunk(16), slots[0]);  // the farthest, chunk 0, goes
    EXPECT_EQ(reader->LoadCDChunk(1), slots[1]);   // still held
    // Chunk 1 was the last one asked for, so a cache that dropped the least recently used would
    // give up chunk 2 here. Distance decides instead: from 40, chunk 1 is 39 away and chunk 16
    // only 24.
    EXPECT_EQ(reader->LoadCDChunk(40), slots[1]);  // now chunk 1 is the farthest
    // CD sound is 176,400 bytes a second, so a chunk comes to 1,764 bytes or 441 frames.
    EXPECT_EQ(reader->GetChunksPerSecond(), 100);
    // A mark before the start must not make the read fail; the bytes it returns are not checked.
    reader->SetSoundMark(-5);
    char frame[4];
    reader->ReadSoundBytes(frame, 4);
    reader->SetSoundMark(reader->GetSoundDataLength() + 100);
    reader->ReadSoundBytes(frame, 4);
    EXPECT_EQ(std::vector<char>(frame, frame + 4), std::vector<char>(4, 0));  // past the end: silence
}

}  // namespace
