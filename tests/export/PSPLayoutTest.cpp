/*
 * Converts ffmpeg movies to the layout the PSP reads and checks the result at fixed byte offsets
 * and with outside tools. MakeExport supplies files with free space at the start, which the
 * conversion needs for its own header atoms; the tests vary that room, the tracks and the profile.
 * Further tests call the helpers for metadata atoms, local time and file names directly, without a
 * movie. Conversion works in place, so whatever is to be compared with the source is read before
 * the call.
 */
#include "MovieFixtures.h"

#include "export/atoms/AtomTypes.h"
#include "export/atoms/AtomWalk.h"
#include "export/atoms/CQTContainer.h"
#include "export/atoms/PSPUtils.h"
#include "export/atoms/UQTUtilsAtoms.h"
#include "platform/Errors.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

using atoms::Type;
using atoms::U32;

// An export as the muxer leaves it for the player: room in front of what ffmpeg wrote.
void MakeExport(const std::filesystem::path& file, uint32_t room, const MovieRecipe& recipe)
{
    const auto plain = file.parent_path() / ("plain-" + file.filename().string());
    MakeMovie(plain, recipe);
    WriteBytes(file, WithRoomInFront(ReadBytes(plain), room));
    std::filesystem::remove(plain);
}

MovieRecipe PlayerRecipe(std::string video = "libx264 -profile:v main -bf 0")
{
    return Recipe("320x240", 2, std::move(video));
}

int64_t ProbedNumber(const std::filesystem::path& file, const std::string& stream, const std::string& entry)
{
    const std::string text =
        ShellOutput("ffprobe -v error -select_streams " + stream + " -show_entries stream=" + entry +
                    " -of csv=p=0 " + Quoted(file.string()));
    // The csv=p=0 writer leaves the bare value; if ffprobe has no number to give, stoll throws and
    // the test fails here.
    return std::stoll(text);
}

// Sets TZ for a scope and puts the old one back.
class TimeZone {
public:
    explicit TimeZone(const char* zone)
    {
        // Copied before setenv, which may invalidate the pointer that getenv returned. An fOld
        // left empty makes the destructor unset TZ.
        if (const char* old = std::getenv("TZ"))
            fOld = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TimeZone()
    {
        if (fOld.empty())
            ::unsetenv("TZ");
        else
            ::setenv("TZ", fOld.c_str(), 1);
        ::tzset();
    }

private:
    std::string fOld;
};

}  // namespace

TEST(PSPLayout, AMovieBecomesThePlayersLayoutWithItsProfile)
{
    TempFolder folder;
    const auto file = folder / "M4V00001.MP4";
    MakeExport(file, 64 * 1024, PlayerRecipe());
    const int64_t frames = CountVideoFrames(file);
    const int64_t videoRate = ProbedNumber(file, "v:0", "bit_rate");
    const int64_t audioRate = ProbedNumber(file, "a:0", "bit_rate");

    ASSERT_EQ(PSPUtils::ConvertFileToPSP(SpecOf(file), TCFString("Holiday")), 0);
    EXPECT_EQ(TopLevelTypes(file), "ftyp uuid moov free mdat");
    const auto bytes = ReadBytes(file);
    // The file type atom is 28 bytes and the profile atom 148, which puts the movie atom at 176.
    EXPECT_EQ(U32(bytes, 0), 28u);
    EXPECT_EQ(U32(bytes, 8), Type("MSNV"));
    EXPECT_EQ(U32(bytes, 12), 0x010026C0u);
    EXPECT_EQ(U32(bytes, 16), Type("MSNV"));
    EXPECT_EQ(U32(bytes, 20), Type("isom"));
    EXPECT_EQ(U32(bytes, 24), Type("mp42"));
    EXPECT_EQ(U32(bytes, 28), 148u);
    EXPECT_EQ(U32(bytes, 36), Type("PROF"));
    // The profile atom's sound and video parts.
    EXPECT_EQ(U32(bytes, 28 + 52 + 4), Type("APRF"));
    // The sound part begins 52 bytes into the profile atom, at 80 in the file, and the video part
    // 96 bytes in, at 124.
    EXPECT_EQ(U32(bytes, 28 + 52 + 12), 2u);
    EXPECT_EQ(U32(bytes, 28 + 52 + 16), atoms::kMPEG4Audio);
    EXPECT_EQ(U32(bytes, 28 + 52 + 20), 527u);
    EXPECT_NEAR(double(U32(bytes, 28 + 52 + 32)), double(audioRate) / 1000, 9);
    EXPECT_EQ(U32(bytes, 28 + 52 + 36), 44100u);
    EXPECT_EQ(U32(bytes, 28 + 52 + 40), 2u);
    EXPECT_EQ(U32(bytes, 28 + 96 + 4), Type("VPRF"));
    EXPECT_EQ(U32(bytes, 28 + 96 + 12), 1u);
    EXPECT_EQ(U32(bytes, 28 + 96 + 16), atoms::kAVC);
    // The byte 0x4D is the main profile, 77, and 0x15 is level 21, as ffprobe reports them below.
    EXPECT_EQ(U32(bytes, 28 + 96 + 20), 0x014D4015u);
    // This field repeats the rate that follows it but stops at 768: a rate of 600 stays 600, and
    // 900 becomes 768.
    EXPECT_EQ(U32(bytes, 28 + 96 + 28), std::min<uint32_t>(U32(bytes, 28 + 96 + 32), 768));
    EXPECT_NEAR(double(U32(bytes, 28 + 96 + 32)), double(videoRate) / 1000, 9);
    EXPECT_NEAR(double(U32(bytes, 28 + 96 + 36)) / 65536, 30000.0 / 1001, 0.01);
    // The width is in the upper half and the height in the lower: 0x014000F0.
    EXPECT_EQ(U32(bytes, 28 + 96 + 44), 320u << 16 | 240u);
    EXPECT_EQ(U32(bytes, 176 + 4), atoms::kMovie);

    // Players read it all; the main profile is labelled level 2.1.
    EXPECT_TRUE(DecodesCleanly(file));
    EXPECT_EQ(CountVideoFrames(file), frames);
    EXPECT_EQ(Probe(file, "-select_streams v:0 -show_entries stream=codec_name,profile,level"),
              "codec_name=h264\nprofile=Main\nlevel=21\n");
    EXPECT_EQ(Probe(file, "-select_streams a:0 -show_entries stream=codec_name,channels"),
              "codec_name=aac\nchannels=2\n");

    const CQTContainer moov = MovieAtomOf(file);
    // The movie header starts at 8 and, in version 0, ends with the next track number at 104: two
    // tracks give 3.
    EXPECT_EQ(moov.U32At(8 + 104), 3u) << "the next track number";
    const int64_t movieMeta = moov.GetIndChild(0, moov.CountChildren(0) - 1);
    EXPECT_EQ(moov.TypeAt(movieMeta), atoms::kUUID);
    // Each title character takes 2 bytes, so "Holiday" makes 164.
    EXPECT_EQ(moov.SizeAt(movieMeta), 150 + 2 * 7);
    EXPECT_EQ(moov.U32At(movieMeta + 8), Type("USMT"));
    for (int32_t t = 0; t < 2; ++t) {
        SCOPED_TRACE(t);
        const int64_t trak = moov.GetIndTrack(t);
        ASSERT_GE(trak, 0);
        // The mask drops the version byte; 7 sets the enabled, in-movie and in-preview flags.
        EXPECT_EQ(moov.U32At(moov.GetChildByType(trak, atoms::kTrackHeader) + 8) & 0xFFFFFF, 7u);
        const int64_t last = moov.GetIndChild(trak, moov.CountChildren(trak) - 1);
        EXPECT_EQ(moov.TypeAt(last), atoms::kUUID);
        EXPECT_EQ(moov.SizeAt(last), 52);
        const int64_t minf = moov.FindPath(trak, {atoms::kMedia, atoms::kMediaInfo});
        EXPECT_LT(moov.GetChildByType(minf, atoms::kHandler), 0);
        // That is 8 for the atom itself, 16 for the header of the reference list inside and 12 for
        // a single entry.
        EXPECT_EQ(moov.SizeAt(moov.GetChildByType(minf, atoms::kDataInfo)), 36);
        const int64_t stbl = moov.GetChildByType(minf, atoms::kSampleTable);
        // Collects the types in file order, so the comparison catches a leftover atom as well as a
        // wrong order. The sync sample list is expected for the video track alone.
        std::vector<uint32_t> kept;
        for (int32_t i = 0; i < moov.CountChildren(stbl); ++i) {
            uint32_t type = 0;
            moov.GetIndChild(stbl, i, &type);
            kept.push_back(type);
        }
        const std::vector<uint32_t> video = {atoms::kSampleDescriptions, atoms::kTimeToSample,
                                             atoms::kSampleToChunk,      atoms::kSampleSizes,
                                             atoms::kChunkOffsets,       atoms::kSyncSamples};
        const std::vector<uint32_t> sound = {atoms::kSampleDescriptions, atoms::kTimeToSample,
                                             atoms::kSampleToChunk, atoms::kSampleSizes,
                                             atoms::kChunkOffsets};
        EXPECT_EQ(kept, t == 0 ? video : sound);
    }
    // There is no third track: the lookup fails and TypeAt answers 0 for it.
    EXPECT_EQ(moov.TypeAt(moov.GetIndTrack(2)), 0u);
}

// Where the movie atom goes depends on the room in front of the media data.
TEST(PSPLayout, TheRoomInFrontDecidesWhereTheMovieAtomGoes)
{
    TempFolder folder;
    // The new ftyp and uuid atoms need 28 + 148 = 176 bytes before the media data. Room 136 gives
    // 136 + 40 = 176, an exact fit; 144 leaves 8, an empty free atom; 140 leaves 4, too little for
    // an atom header, so the call refuses. With 0 the plain file has just 40, while the psp
    // format's 188 leaves a free atom of 12. In the cases that succeed the movie atom ends up
    // last.
    struct Case {
        uint32_t room;  // the media data starts 40 bytes after it
        const char* format;
        // Null where the call must refuse and leave the file as it was.
        const char* layout;
    };
    // Plain muxer output has its media data at 40, ffmpeg's own output for the player at 188.
    for (const Case c :
         {Case{136, "mp4", "ftyp uuid mdat moov"}, Case{144, "mp4", "ftyp uuid free mdat moov"},
          Case{140, "mp4", nullptr}, Case{0, "mp4", nullptr}, Case{0, "psp", "ftyp uuid free mdat moov"}}) {
        SCOPED_TRACE(std::to_string(c.room) + c.format);
        const auto file = folder / "room.mp4";
        MovieRecipe recipe = PlayerRecipe();
        recipe.format = c.format;
        // A reserve of 0 could not hold the free atom's header, so the file is used as ffmpeg
        // writes it.
        if (c.room == 0)
            MakeMovie(file, recipe);
        else
            MakeExport(file, c.room, recipe);
        const auto before = ReadBytes(file);
        const int32_t result = PSPUtils::ConvertFileToPSP(SpecOf(file), TCFString("Room"));
        if (!c.layout) {
            EXPECT_EQ(result, kErrFileNotFound);
            EXPECT_EQ(ReadBytes(file), before);
            continue;
        }
        ASSERT_EQ(result, 0);
        EXPECT_EQ(TopLevelTypes(file), c.layout);
        EXPECT_TRUE(DecodesCleanly(file));
        const auto bytes = ReadBytes(file);
        EXPECT_EQ(U32(bytes, 8), Type("MSNV"));
        EXPECT_EQ(U32(bytes, 36), Type("PROF"));
        EXPECT_EQ(Probe(file, "-show_entries stream=codec_name"), "codec_name=h264\ncodec_name=aac\n");
    }
}

// Sound the player cannot play is dropped; a file without sound, or with an empty track, is refused
// and left alone; a high-profile stream keeps the labels its parameters need.
TEST(PSPLayout, TracksThePlayerCannotUse)
{
    TempFolder folder;
    const auto mp3 = folder / "mp3.mov";
    MovieRecipe withMP3 = PlayerRecipe();
    withMP3.audio = "libmp3lame";
    withMP3.format = "mov";
    MakeExport(mp3, 64 * 1024, withMP3);
    ASSERT_EQ(PSPUtils::ConvertFileToPSP(SpecOf(mp3), TCFString("Sound")), 0);
    EXPECT_EQ(Probe(mp3, "-show_entries stream=codec_name"), "codec_name=h264\n");
    EXPECT_TRUE(DecodesCleanly(mp3));

    const auto silent = folder / "silent.mp4";
    MovieRecipe noSound = PlayerRecipe();
    noSound.audio.clear();
    MakeExport(silent, 64 * 1024, noSound);
    auto before = ReadBytes(silent);
    EXPECT_EQ(PSPUtils::ConvertFileToPSP(SpecOf(silent), TCFString("Silent")), kErrFileNotFound);
    EXPECT_EQ(ReadBytes(silent), before);

    // A video track of no duration: its bit rate would divide by zero.
    const auto empty = folder / "empty.mp4";
    MakeExport(empty, 64 * 1024, PlayerRecipe());
    auto bytes = ReadBytes(empty);
    const auto top = Walk(bytes);
    const auto moovAt = std::find_if(top.begin(), top.end(), [](auto& a) { return a.type == atoms::kMovie; });
    ASSERT_NE(moovAt, top.end());
    CQTContainer moov(std::span<const uint8_t>(bytes).subspan(moovAt->at, moovAt->size));
    const int64_t mdhd = moov.FindPath(moov.GetIndTrack(0), {atoms::kMedia, atoms::kMediaHeader});
    // Offset 24 of a version 0 media header is the track's duration; the time scale before it
    // stays as it was.
    moov.SetU32At(mdhd + 24, 0);
    std::copy(moov.Bytes().begin(), moov.Bytes().end(), bytes.begin() + int64_t(moovAt->at));
    WriteBytes(empty, bytes);
    EXPECT_EQ(PSPUtils::ConvertFileToPSP(SpecOf(empty), TCFString("Empty")), kErrFileNotFound);
    EXPECT_EQ(ReadBytes(empty), bytes);
    EXPECT_EQ(PSPUtils::ConvertFileToPSP(SpecOf(folder / "missing.mp4"), TCFString("x")), kErrFileNotFound);

    const auto high = folder / "high.mp4";
    MakeExport(high, 64 * 1024, PlayerRecipe("libx264 -profile:v high"));
    const int64_t frames = CountVideoFrames(high);
    ASSERT_EQ(PSPUtils::ConvertFileToPSP(SpecOf(high), TCFString("High")), 0);
    EXPECT_TRUE(DecodesCleanly(high));
    EXPECT_EQ(CountVideoFrames(high), frames);
    EXPECT_EQ(Probe(high, "-select_streams v:0 -show_entries stream=profile"), "profile=High\n");
}

TEST(PSPLayout, MetaDataAtoms)
{
    std::vector<uint8_t> buffer(1024, 0xAA);
    EXPECT_EQ(PSPUtils::SetPSPTrackMetaData(buffer), 52);
    // The 'uuid' header takes 8 + 16 = 24 bytes, and the 28 of the inner atom complete the 52. The
    // 18 bytes counted from 34 end at 52 as well.
    EXPECT_EQ(U32(buffer, 24), 28u);
    EXPECT_EQ(U32(buffer, 28), Type("MTDT"));
    EXPECT_EQ(atoms::U16(buffer, 34), 18);
    EXPECT_EQ(atoms::U16(buffer, 40), 0x55C4);

    // A title of 200 characters keeps its first 127.
    const std::string title(200, 'T');
    ASSERT_EQ(PSPUtils::SetPSPMovieMetaData(buffer, TCFString(title)), 404);
    EXPECT_EQ(U32(buffer, 0), 404u);
    EXPECT_EQ(U32(buffer, 24), 380u);
    EXPECT_EQ(atoms::U16(buffer, 32), 4);
    // The entries follow each other by their lengths: 46 + 42 = 88 for the title, 88 + 266 = 354
    // for the next, and 354 + 50 = 404, the end of the atom.
    EXPECT_EQ(atoms::U16(buffer, 46), 42);
    EXPECT_EQ(atoms::U16(buffer, 56), uint16_t('M'));
    // Ten bytes before the text, 127 characters of 2 bytes and a 2-byte terminator make 266.
    EXPECT_EQ(atoms::U16(buffer, 88), 12 + 254);
    EXPECT_EQ(atoms::U16(buffer, 98), uint16_t('T'));
    EXPECT_EQ(atoms::U16(buffer, 98 + 2 * 127), 0);
    EXPECT_EQ(atoms::U16(buffer, 100 + 254), 50);
    EXPECT_EQ(buffer[404], 0xAA) << "nothing written past the atom";
    std::vector<uint8_t> small(100);
    // A buffer that is too small gives 0 rather than a shortened atom.
    EXPECT_EQ(PSPUtils::SetPSPMovieMetaData(small, TCFString(title)), 0);

    // POSIX counts zones west of UTC as positive, so this one lies 5 hours 30 minutes east, the
    // 330 minutes expected below. The object lives to the end of the test, which keeps both time
    // calls in that zone.
    const TimeZone zone("IST-5:30");
    std::array<uint16_t, 20> text{};
    // 2001-01-01 00:00:00 UTC plus 400 days, 3 hours, 4 minutes and 5.9 seconds.
    const double time = 400 * 86400.0 + 3 * 3600 + 4 * 60 + 5.9;
    PSPUtils::GetTimeString(time, text);
    // From 2001-01-01, 400 days lead to 2002-02-05; 03:04:05.9 plus 5:30 is 08:34:05, with the
    // fraction dropped.
    EXPECT_EQ(std::string(text.begin(), text.begin() + 19), "2002/02/05 08:34:05");
    EXPECT_EQ(text[19], 0);
    EXPECT_EQ(PSPUtils::GetTimeZoneOffset(time), 330);
}

TEST(PSPLayout, FileNames)
{
    TempFolder folder;
    const TFSSpec spec = SpecOf(folder.Path());
    // The first name of a run, then the next number free in the folder.
    EXPECT_EQ(PSPUtils::GetUniqueFileNameInFolder(spec, false).UTF8(), "M4V00001.MP4");
    WriteText(folder / "M4V00002.MP4", "");
    WriteText(folder / "MAQ00003.MP4", "");
    // Numbers go on from the one present with the same prefix: M4V from 2 to 3, MAQ from 3 to 4.
    // The unused number 1 is not filled in.
    EXPECT_EQ(PSPUtils::GetUniqueFileNameInFolder(spec, false).UTF8(), "M4V00003.MP4");
    EXPECT_EQ(PSPUtils::GetUniqueFileNameInFolder(spec, true).UTF8(), "MAQ00004.MP4");

    // A valid name is the prefix, M4V for video or MAQ for sound, then exactly five digits and
    // .MP4 in capitals. Adjusting swaps the prefix of a name that would be valid for the other
    // kind and returns the others unchanged.
    struct Case {
        const char* name;
        bool audio;
        bool valid;
        const char* adjusted;
    };
    for (const Case c :
         {Case{"M4V00012.MP4", false, true, "M4V00012.MP4"},
          Case{"MAQ00012.MP4", false, false, "M4V00012.MP4"},
          Case{"M4V00012.MP4", true, false, "MAQ00012.MP4"}, Case{"M4V0012.MP4", false, false, "M4V0012.MP4"},
          Case{"M4V000123.MP4", false, false, "M4V000123.MP4"},
          Case{"M4V0001a.MP4", false, false, "M4V0001a.MP4"},
          Case{"M4V00012.mp4", false, false, "M4V00012.mp4"},
          Case{"Holiday.mp4", true, false, "Holiday.mp4"}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PSPUtils::IsValidUniqueFileName(TCFString(c.name), c.audio), c.valid);
        EXPECT_EQ(PSPUtils::AdjustFileName(TCFString(c.name), c.audio).UTF8(), c.adjusted);
    }

    // A memory stick is a volume with the player's video folder.
    TFSSpec found;
    // MP_ROOT is created below "stick" and not at the top of this folder, so the second call has
    // to pass over the first entry and go on to the next.
    EXPECT_FALSE(PSPUtils::FindPSPVolumeAmong({folder.Path().string()}, found));
    std::filesystem::create_directories(folder / "stick" / "MP_ROOT" / "100MNV01");
    ASSERT_TRUE(PSPUtils::FindPSPVolumeAmong({folder.Path().string(), (folder / "stick").string()}, found));
    // The result is the video folder itself, not the root of the volume.
    EXPECT_EQ(found.GetPOSIXPath(), (folder / "stick" / "MP_ROOT" / "100MNV01").string());
}
