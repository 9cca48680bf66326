/*
 * Makes MP3 files with ffmpeg and lame and holds the project's own decoding of them against what
 * ffmpeg makes of the same files. The first tests decode whole files and then jump about in them,
 * using streams without an information frame. The next ones put damage, tags and a wrong layer
 * around real frames and check the counts, titles and error codes that come back. The last ones
 * use files that do start with an information frame, where each reader must deliver the trimmed
 * length. The tests need the command-line tools, and the encoded files sit in a folder shared
 * between tests.
 */
#include "SoxFiles.h"

#include "../items/ItemFiles.h"

#include "audio/files/CMPEGAudioFile.h"
#include "audio/files/CQTSoundFile.h"
#include "audio/files/TMP3_MPEGFileReader.h"
#include "audio/files/UMP3.h"
#include "audio/items/CMP3Item.h"
#include "core/LException.h"
#include "core/types/CBigFile.h"
#include "platform/Errors.h"
#include "support/ErrorOf.h"

#include <gmock/gmock.h>

#include <cstring>
#include <random>

namespace {

// The grainy source encoded by ffmpeg's MP3 encoder, without an information frame.
std::filesystem::path Encoded(const std::string& name, const std::string& options)
{
    return SoxFiles::Shared().Encoded(name, options + " -c:a libmp3lame -write_xing 0");
}

struct Case {
    // Rate and channels must be what the options produce, since they become the mode the file is
    // opened in: "-ac 1 -ar 8000" goes with 8000 and 1. Where the options name neither, the
    // numbers are those of the source itself.
    const char* name;
    const char* options;
    int rate;
    int channels;
};
const Case kCases[] = {
    {"cbr.mp3", "-b:a 192k", 44100, 2},
    {"vbr.mp3", "-q:a 2", 44100, 2},
    {"mono22.mp3", "-ac 1 -ar 22050 -b:a 48k", 22050, 1},  // MPEG-2
    {"low8.mp3", "-ac 1 -ar 8000 -b:a 16k", 8000, 1},      // MPEG-2.5
    {"high48.mp3", "-ar 48000 -b:a 256k", 48000, 2},
    {"stereo22.mp3", "-ar 22050 -b:a 64k", 22050, 2},  // MPEG-2
    {"stereo11.mp3", "-ar 11025 -b:a 32k", 11025, 2},  // MPEG-2.5
};

// Largest difference of two streams of big-endian 16-bit samples, and whether their lengths agree.

TEST(MP3Files, EveryVersionDecodesAsFFmpegDecodesIt)
{
    for (const Case& c : kCases) {
        const std::filesystem::path file = Encoded(c.name, c.options);
        // In the file's own channels: ffmpeg would spread a single channel to two at a lower level.
        const std::vector<uint8_t> ours =
            ReadWhole(*CSoundFile::OpenSoundFile(Spec(file), CreateSoundMode(c.rate, c.channels, 16, 14)));
        // The raw copy is big-endian, like the bytes asked of the reader, so the two can be
        // compared without swapping.
        const std::filesystem::path raw = file.string() + ".raw";
        ShellOutput("ffmpeg -v error -y -threads 1 -i " + Quoted(file.string()) + " -f s16be " +
                    Quoted(raw.string()));
        // Both decoders round their own way: a step at most.
        EXPECT_LE(LargestDifference(ours, ReadBytes(raw)), 2) << c.name;
    }
}

TEST(MP3Files, ASeekGivesWhatAStraightReadGives)
{
    for (const Case& c : kCases) {
        int64_t off = 0;
        int64_t compared = 0;
        const std::filesystem::path file = Encoded(c.name, c.options);
        // Two channels even for the mono files, so a frame is 4 bytes in every case and the
        // arithmetic below can use that number throughout.
        const AudioStreamBasicDescription mode = CreateSoundMode(c.rate, 2, 16, 14);
        const std::vector<uint8_t> straight = ReadWhole(*CSoundFile::OpenSoundFile(Spec(file), mode));
        // One reader serves all thirty reads, so whatever it keeps from one position is still
        // there when it jumps to the next, backwards as well as forwards.
        std::unique_ptr<CSoundFile> reader = CSoundFile::OpenSoundFile(Spec(file), mode);
        // A fixed seed, set anew for each file, makes a failure repeat on the next run.
        std::mt19937 random(5);
        for (int n = 0; n < 30; ++n) {
            // A whole frame inside the sound: the last possible start is 4 bytes before the end,
            // so at least one frame is left to read. An empty decode would divide by zero here.
            const int64_t at = int64_t(random() % (straight.size() / 4)) * 4;
            // From 4 to 20,000 bytes, cut at the end of the sound: with 1,000,000 bytes and a
            // start at 999,000, at most 1,000 are asked for.
            const auto count =
                int32_t(std::min<int64_t>(4 * (1 + random() % 5000), int64_t(straight.size()) - at));
            std::vector<uint8_t> piece(static_cast<size_t>(count));
            // Layer III frames may draw bits from earlier frames and overlap with the one before,
            // so a decoder that starts cold at the target gives other samples than a straight
            // read. This read shows whether the jump allows for that.
            reader->ReadCDBytes(reinterpret_cast<char*>(piece.data()), count, at);
            const std::vector<uint8_t> expected(straight.begin() + at, straight.begin() + at + count);
            // Counted by samples of two bytes: one with both bytes wrong adds 1, not 2.
            for (size_t i = 0; i + 1 < piece.size(); i += 2)
                off += piece[i] != expected[i] || piece[i + 1] != expected[i + 1];
            compared += count / 2;
        }
        EXPECT_EQ(off, 0) << c.name << ": " << off << " of " << compared << " samples differ";
    }
}

// The frames of a file, after its tags, for making damaged copies.
std::vector<uint8_t> Frames(const std::filesystem::path& file)
{
    std::vector<uint8_t> bytes = ReadBytes(file);
    // The check is given no length, so the file must be long enough to hold a tag's header. A
    // positive result is the size of the whole tag, header included; otherwise the bytes stay as
    // they are.
    const int32_t tag = TMP3_ID3v2Tag::CheckStartOfTag(bytes.data());
    if (tag > 0)
        bytes.erase(bytes.begin(), bytes.begin() + tag);
    return bytes;
}

// A reader started on a file of these bytes.
struct Started {
    // The order of the members matters: they are destroyed from the last to the first, so the
    // reader goes before the file it was given, and the file before the folder it lies in.
    TempFolder folder;
    std::unique_ptr<CBigFile> file;
    std::unique_ptr<TMP3_MPEGFileReader> reader;
    int32_t result = 0;
};

std::unique_ptr<Started> StartOn(const std::vector<uint8_t>& bytes)
{
    auto started = std::make_unique<Started>();
    WriteBytes(started->folder / "probe.mp3", bytes);
    started->file = std::make_unique<CBigFile>(Spec(started->folder / "probe.mp3"), false);
    started->file->Open(kFileReadPermission);
    started->reader = std::make_unique<TMP3_MPEGFileReader>(*started->file, true, 32768, 4096, 8);
    // The result is kept, not checked, because some callers expect an error. Callers that go on to
    // use the counts expect a start that gave 0.
    started->result = started->reader->Start(true);
    return started;
}

TEST(MP3Files, DamageAtTheEndsIsToleratedWithinItsLimits)
{
    const std::vector<uint8_t> frames = Frames(Encoded("cbr.mp3", "-b:a 192k"));
    const std::unique_ptr<Started> whole = StartOn(frames);
    ASSERT_EQ(whole->result, 0);
    // An MPEG-1 Layer III frame holds 1,152 samples per channel, so 100 frames would have to
    // report 115,200.
    const int32_t count = whole->reader->GetMPEGFrameCount();
    EXPECT_EQ(whole->reader->GetAudioFrameCount(), count * 1152);

    // Neither filler byte is 0xFF, with which a frame's sync begins, so the filler can't be
    // mistaken for a frame. The result must be used within the same expression or stored, as it
    // owns the reader.
    const auto with = [&](size_t junk, size_t trailer) {
        std::vector<uint8_t> bytes(junk, 0x41);
        bytes.insert(bytes.end(), frames.begin(), frames.end());
        bytes.insert(bytes.end(), trailer, 0x42);
        return StartOn(bytes);
    };
    // In front, the limit is only bracketed, between 16,000 and 17,000 bytes. Behind, it is exact:
    // 16,384 bytes pass and one more is an error.
    EXPECT_EQ(with(16000, 0)->reader->GetMPEGFrameCount(), count);
    EXPECT_EQ(with(17000, 0)->result, kMP3NoSyncErr);
    EXPECT_EQ(with(0, 16384)->reader->GetMPEGFrameCount(), count);
    EXPECT_EQ(with(0, 16385)->result, kMP3LostSyncErr);
    // A last frame cut 13 bytes in is counted; 12 bytes in is too short.
    for (const auto& [keep, expected] : {std::pair{13, 0}, std::pair{12, kMP3ShortDataErr}}) {
        std::vector<uint8_t> cut = frames;
        // The piece added is the start of a real frame, so it has a valid header and is judged as
        // a cut frame and not as trailing junk.
        cut.insert(cut.end(), frames.begin(), frames.begin() + keep);
        EXPECT_EQ(StartOn(cut)->result, expected) << keep;
    }
}

TEST(MP3Files, TitlesComeFromEveryTagTheFileHas)
{
    TempFolder folder;
    const std::vector<uint8_t> frames = Frames(Encoded("cbr.mp3", "-b:a 192k"));
    // An ID3v1 tag with a title and an artist behind the frames, and an ID3v2 tag with a title before.
    std::vector<uint8_t> v1(128, 0);
    // Twelve bytes are "TAG" and the nine letters of the title, without a terminator, since the
    // field is already zero. The title field is 30 bytes long, which puts the artist at 3 + 30 =
    // 33.
    std::memcpy(v1.data(), "TAGOld title", 12);
    std::memcpy(v1.data() + 33, "Old artist", 10);
    // The last byte is the genre, where 0 would be a real one; 255 stands for none.
    v1[127] = 255;
    std::vector<uint8_t> bytes = frames;
    bytes.insert(bytes.end(), v1.begin(), v1.end());
    WriteBytes(folder / "both.mp3", bytes);
    // The tool is given a title but no artist, so the artist expected below goes back to the bytes
    // laid down by hand above.
    ShellOutput("mid3v2 -t 'New title' " + Quoted((folder / "both.mp3").string()));
    std::unique_ptr<CSoundFile> both = CSoundFile::OpenSoundFile(Spec(folder / "both.mp3"), kSoundModeCD);
    EXPECT_EQ(both->GetTrackTitle().Ref().toStdString(), "New title");
    EXPECT_EQ(both->GetTrackArtist().Ref().toStdString(), "Old artist");

    // A tag at the end, found by its footer.
    std::vector<uint8_t> tag = {'I', 'D', '3', 4, 0, 0x10};
    // The leading 3 says that the text is UTF-8. With it the text is 14 bytes, and the single size
    // byte in the frame header below is enough only while this stays under 128.
    const std::string text = std::string(1, '\3') + "Footer artist";
    std::vector<uint8_t> frame = {'T', 'P', 'E', '1', 0, 0, 0, uint8_t(text.size()), 0, 0};
    frame.insert(frame.end(), text.begin(), text.end());
    const auto size = uint32_t(frame.size());
    // The size is written with seven bits to a byte, highest first, and leaves out the tag's own
    // header and footer: 10 + 14 = 24 becomes 0, 0, 0, 24.
    for (const int shift : {21, 14, 7, 0})
        tag.push_back(uint8_t((size >> shift) & 0x7F));
    tag.insert(tag.end(), frame.begin(), frame.end());
    // The footer repeats the header's version, flags and size under the reversed mark, so it has
    // to be copied after the size is in place. The flag 0x10 in both announces it.
    std::vector<uint8_t> footer(tag.begin(), tag.begin() + 10);
    std::memcpy(footer.data(), "3DI", 3);
    tag.insert(tag.end(), footer.begin(), footer.end());
    bytes = frames;
    bytes.insert(bytes.end(), tag.begin(), tag.end());
    WriteBytes(folder / "footer.mp3", bytes);
    std::unique_ptr<CSoundFile> footed = CSoundFile::OpenSoundFile(Spec(folder / "footer.mp3"), kSoundModeCD);
    EXPECT_EQ(footed->GetTrackArtist().Ref().toStdString(), "Footer artist");
    // The tag's 44 bytes must not count as sound, so the length equals that of the untagged end.
    EXPECT_EQ(footed->GetNativeFrameCount(),
              CSoundFile::OpenSoundFile(Spec(Encoded("cbr.mp3", "-b:a 192k")), kSoundModeCD)
                  ->GetNativeFrameCount());
}

TEST(MP3Files, ALayerIIStreamNamedAsMP3IsRefusedWithItsReason)
{
    SoxFiles& sox = SoxFiles::Shared();
    const std::filesystem::path file = sox.Folder() / "layer2.mp3";
    // The format is forced because ffmpeg would otherwise choose it by the .mp3 ending.
    ShellOutput("ffmpeg -v error -y -i " + Quoted(sox.Make("s16.wav", "-b 16 -e signed").string()) +
                " -c:a mp2 -f mp2 " + Quoted(file.string()));
    // The first check accepts the file and the second refuses it, so passing the first doesn't
    // mean that the file can be decoded.
    EXPECT_TRUE(UMP3::IsMP3File(Spec(file), 0xFFFFFFFF));
    EXPECT_FALSE(CMPEGAudioFile::IsValidMP3File(Spec(file), nullptr));
    CMPEGAudioFile reader(kSoundModeCD);
    try {
        reader.Initialize(Spec(file));
        // Reached only if nothing was thrown. It ends the test by returning, so the handler below
        // doesn't see it.
        FAIL() << "a Layer II stream was read as MP3";
    } catch (const LException& failure) {
        EXPECT_EQ(failure.GetErrorCode(), kMP3WrongLayerErr);
        EXPECT_THAT(failure.GetErrorString().Ref().toStdString(), testing::HasSubstr("layer2.mp3"));
    }
}

// Files as encoders write them by default: an information frame first, recording the encoder's delay and
// padding, which a player trims so that the sound is as long as what was encoded. ffmpeg honours the record.
struct GaplessCase {
    const char* name;
    const char* command;  // makes the file from the source WAVE file and the output's name
    int rate;
    int channels;
};
// Each command is the front part of a shell line, to which the source and the output are appended.
// Those that need a path twice, or a step in between, define a function and end with its name, so
// the two paths arrive as $1 and $2. The 10 ms file is 441 frames long, less than a single MP3
// frame, so most of what is decoded has to be trimmed.
const GaplessCase kGaplessCases[] = {
    {"lame-cbr.mp3", "lame --quiet -b 128", 44100, 2},
    {"lame-vbr.mp3", "lame --quiet -V 2", 44100, 2},
    {"lame-mpeg2.mp3", "lame --quiet --resample 22.05 -b 64", 22050, 2},
    {"lame-mpeg25.mp3", "lame --quiet --resample 8 -b 16 -m m", 8000, 1},
    {"lame-10ms.mp3",
     "f() { sox \"$1\" \"$1.10ms.wav\" trim 0 0.01; lame --quiet \"$1.10ms.wav\" \"$2\"; }; f", 44100, 2},
    {"ffmpeg-xing.mp3", "f() { ffmpeg -v error -y -i \"$1\" -c:a libmp3lame -b:a 160k \"$2\"; }; f", 44100,
     2},
    // The other encoders' information frame, which names no delays, before a stream without lame's.
    {"vbri.mp3", "f() { lame --quiet -t \"$1\" \"$2.t.mp3\" && python3 VBRI.PY \"$2.t.mp3\" \"$2\"; }; f",
     44100, 2},
};

// Puts a silent frame carrying a VBRI record of the stream's bytes and frames before an MPEG-1 Layer III
// stream of constant rate, as that record's encoders write it.
constexpr const char* kVBRIScript = R"(import struct, sys
data = open(sys.argv[1], "rb").read()
rates = [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320]
def length(at):
    b = data[at + 2]
    return 144000 * rates[b >> 4] // [44100, 48000, 32000][(b >> 2) & 3] + ((b >> 1) & 1)
frames, at = 0, 0
while at + 4 <= len(data) and data[at] == 0xFF:
    at += length(at)
    frames += 1
header = bytearray(data[:4])
header[2] &= 0xFD
size = length(0) - ((data[2] >> 1) & 1)
frame = bytearray(size)
frame[:4] = header
frame[36:40] = b"VBRI"
struct.pack_into(">HHHII", frame, 40, 1, 0, 75, size + len(data), frames + 1)
open(sys.argv[2], "wb").write(bytes(frame) + data)
)";

std::filesystem::path Gapless(const GaplessCase& c)
{
    SoxFiles& sox = SoxFiles::Shared();
    const std::filesystem::path file = sox.Folder() / c.name;
    // Made once and then shared by the tests below. While the file exists, a changed command under
    // the same name has no effect.
    if (!std::filesystem::exists(file)) {
        std::string command = c.command;
        if (const size_t script = command.find("VBRI.PY"); script != std::string::npos) {
            const std::filesystem::path path = sox.Folder() / "vbri.py";
            // The script steps from header to header: at 128 kbit/s and 44,100 Hz a frame is
            // 144000 * 128 // 44100 = 417 bytes, or 418 with padding. The stream must therefore
            // start directly with a frame.
            WriteText(path, kVBRIScript);
            // Seven is the length of the placeholder, which may occur only once in a command.
            command.replace(script, 7, Quoted(path.string()));
        }
        ShellOutput(command + " " + Quoted(sox.Make("s16.wav", "-b 16 -e signed").string()) + " " +
                    Quoted(file.string()));
    }
    return file;
}

TEST(MP3Files, EveryReaderTrimsWhatTheEncoderRecordsItAdded)
{
    for (const GaplessCase& c : kGaplessCases) {
        const std::filesystem::path file = Gapless(c);
        const std::vector<int16_t> judged = FFmpegSamples(file, "", "", "gapless");
        // The sound-file reader, in the file's own rate and channels.
        const std::unique_ptr<CSoundFile> reader =
            CSoundFile::OpenSoundFile(Spec(file), CreateSoundMode(c.rate, c.channels, 16, 12));
        EXPECT_NE(dynamic_cast<CMPEGAudioFile*>(reader.get()), nullptr) << c.name;
        // Asked before anything is read, so the trimmed length must be known from the start. The
        // judged samples count every channel: 441 stereo frames are 882 samples and 1,764 bytes.
        EXPECT_EQ(reader->GetSoundDataLength(), int64_t(judged.size() * 2)) << c.name;
        const std::vector<uint8_t> bytes = ReadWhole(*reader);
        std::vector<int16_t> ours(bytes.size() / 2);
        // Copied without swapping, so the mode must deliver samples in the machine's own byte
        // order, unlike the big-endian bytes of the earlier tests.
        std::memcpy(ours.data(), bytes.data(), bytes.size());
        EXPECT_LE(LargestSampleDifference(ours, judged), 2) << c.name;
        // The sound item of a disc's track.
        TRackPtr<CMP3Item> item(new CMP3Item(Spec(file)));
        EXPECT_EQ(item->GetFrameCount() * c.channels, int64_t(judged.size())) << c.name;
        EXPECT_LE(LargestSampleDifference(ReadInOrder<int16_t>(*item, 1001), judged), 2) << c.name;
        // The movie reader, which tells the library's estimate until it has read to the end.
        CQTSoundFile movie(CreateSoundMode(c.rate, 2, 16, 12));
        movie.Initialize(Spec(file));
        std::vector<uint8_t> read;
        // The length is asked anew on every pass, because it may change while the reading goes on.
        for (int64_t at = 0; at < movie.GetSoundDataLength(); at += 4096) {
            char piece[4096];
            movie.ReadCDBytes(piece, 4096, at);
            // Every read asks for 4,096 bytes, but only those within the length are kept: of
            // 10,000 bytes the third piece adds 1,808. The length is taken after the read, so a
            // correction made by that read already applies.
            read.insert(read.end(), piece, piece + std::min<int64_t>(4096, movie.GetSoundDataLength() - at));
        }
        // The movie is opened with two channels even for a mono file, so each frame is 4 bytes
        // whatever the number of channels judged.
        EXPECT_EQ(movie.GetSoundDataLength(), int64_t(judged.size() / size_t(c.channels) * 4)) << c.name;
        EXPECT_EQ(read.size(), judged.size() / size_t(c.channels) * 4) << c.name;
        // For a mono file the judged samples have one channel and these have two, so only the
        // lengths are compared.
        if (c.channels == 2) {
            std::vector<int16_t> samples(read.size() / 2);
            std::memcpy(samples.data(), read.data(), read.size());
            EXPECT_LE(LargestSampleDifference(samples, judged), 2) << c.name;
        }
    }
}

TEST(MP3Files, ATrimmedFileSeeksAsItReadsStraight)
{
    for (const GaplessCase& c : kGaplessCases) {
        const std::filesystem::path file = Gapless(c);
        const AudioStreamBasicDescription mode = CreateSoundMode(c.rate, c.channels, 16, 12);
        const std::vector<uint8_t> straight = ReadWhole(*CSoundFile::OpenSoundFile(Spec(file), mode));
        const std::unique_ptr<CSoundFile> reader = CSoundFile::OpenSoundFile(Spec(file), mode);
        // Two bytes for mono and four for stereo, so positions and counts stay on whole frames in
        // the file's own channels.
        const int64_t frameBytes = 2 * c.channels;
        std::mt19937 random(11);
        for (int n = 0; n < 20; ++n) {
            const int64_t at =
                int64_t(random() % uint64_t(straight.size() / size_t(frameBytes))) * frameBytes;
            const auto count =
                int32_t(std::min<int64_t>(frameBytes * (1 + random() % 3000), int64_t(straight.size()) - at));
            std::vector<uint8_t> piece(static_cast<size_t>(count));
            reader->ReadCDBytes(reinterpret_cast<char*>(piece.data()), count, at);
            // No tolerance here, unlike the comparison with ffmpeg: the same decoder produced both
            // sides, so a jump into a trimmed file must give identical bytes. An offset that
            // forgot the trimmed start would show at once.
            EXPECT_TRUE(std::equal(piece.begin(), piece.end(), straight.begin() + at))
                << c.name << " at " << at;
        }
    }
}

}  // namespace
