/*
 * Chapter and caption tracks are added to movies that ffmpeg has just written, and the results are
 * checked from three sides: by ffprobe and ffmpeg, by the program's own chapter import, and by
 * reading atom fields straight from the file. Sample times are handed over in ticks of 90,000 a
 * second but stored in the movie's own time scale, so comparisons after a round trip allow a small
 * tolerance. Each test works in its own temporary folder, and the tracks are added in place, so
 * later checks in a test see the tracks of the earlier steps. Refused calls are compared byte for
 * byte with the file as it was.
 */
#include "MovieFixtures.h"

#include "export/atoms/AtomTypes.h"
#include "export/atoms/AtomWalk.h"
#include "export/atoms/CQTContainer.h"
#include "export/atoms/UQTUtilsAtoms.h"
#include "export/atoms/UQTUtilsTracks.h"
#include "media/convert/CChapterMarkersImporter.h"
#include "media/convert/CClosedCaptionImporter.h"
#include "platform/Errors.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using atoms::Type;

// Ticks per second in the times and durations of chapter and caption samples; 1.5 seconds are
// 135,000.
constexpr int64_t kSecond = 90000;

// Turns marks in seconds into samples without gaps: a chapter lasts until the next mark, the last
// one until the end given. Marks at 0, 2 and 4 with an end of 6 give three durations of 180,000
// ticks. The marks must be in ascending order, or a duration turns out negative.
std::vector<ChapterMarkersSample> Chapters(std::initializer_list<std::pair<double, std::string>> marks,
                                           double end)
{
    std::vector<ChapterMarkersSample> chapters;
    for (auto it = marks.begin(); it != marks.end(); ++it) {
        const double next = it + 1 != marks.end() ? (it + 1)->first : end;
        chapters.push_back({int64_t(it->first * kSecond), int64_t((next - it->first) * kSecond),
                            TCFString(it->second, kCFStringEncodingUTF8)});
    }
    return chapters;
}

struct ProbedChapter {
    double start = 0;
    double end = 0;
    std::string title;
};

// Reads ffprobe's key=value lines. A start_time line opens a new chapter and the end and title
// lines fill the latest one, so anything before the first start is ignored. The rfind calls with
// position 0 test for a prefix, and the substr offsets 11, 9 and 10 are the lengths of those
// prefixes.
std::vector<ProbedChapter> ProbeChapters(const std::filesystem::path& file)
{
    std::istringstream lines(
        Probe(file, "-show_chapters -show_entries chapter=start_time,end_time:chapter_tags=title"));
    std::vector<ProbedChapter> chapters;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("start_time=", 0) == 0) {
            chapters.push_back({});
            chapters.back().start = std::stod(line.substr(11));
        } else if (!chapters.empty() && line.rfind("end_time=", 0) == 0) {
            chapters.back().end = std::stod(line.substr(9));
        } else if (!chapters.empty() && line.rfind("TAG:title=", 0) == 0) {
            chapters.back().title = line.substr(10);
        }
    }
    return chapters;
}

// The tracks of a movie atom of one media type, in order.
std::vector<int64_t> TracksOfType(const CQTContainer& moov, uint32_t mediaType)
{
    std::vector<int64_t> tracks;
    // Track indexes count from 0, and a negative result marks the end of the list.
    for (int32_t i = 0; moov.GetIndTrack(i) >= 0; ++i)
        if (moov.GetTrackMediaType(moov.GetIndTrack(i)) == mediaType)
            tracks.push_back(moov.GetIndTrack(i));
    return tracks;
}

uint32_t TrackID(const CQTContainer& moov, int64_t trak)
{
    // In a version 0 track header the number follows the 8-byte atom header, 4 bytes of version
    // and flags and two 4-byte dates, hence 20. A version 1 header has 8-byte dates and would need
    // another offset.
    return moov.U32At(moov.GetChildByType(trak, atoms::kTrackHeader) + 20);
}

// A pop-on caption saying HELLO two seconds in: load, erase, position, the letters with odd parity,
// end of caption; then an erase of the displayed caption at four seconds.
constexpr char kCaptionFile[] = "Scenarist_SCC V1.0\r\n\r\n"
                                "00:00:02:00\t9420 9420 94ae 94ae 9452 9452 c845 4c4c 4f80 942f 942f\r\n\r\n"
                                "00:00:04:00\t942c 942c\r\n";

}  // namespace

// The chapters and captions of an export, added to what ffmpeg wrote, as other players see them.
TEST(ChapterTracks, FfprobeSeesTheAddedChaptersAndCaptions)
{
    TempFolder folder;
    const auto movie = folder / "item.mp4";
    MakeMovie(movie, Recipe("160x120", 6));
    // Counted before anything is added, to be compared once both tracks are in the file.
    const int64_t frames = CountVideoFrames(movie);

    // The accented title shows that text outside ASCII survives the way into the file and back
    // through ffprobe.
    const auto chapters = Chapters({{0, "Opening"}, {2, "Étoile du Nord"}, {4, "Finale"}}, 6);
    ASSERT_EQ(UQTUtilsTracks::AddChapterTrack(SpecOf(movie), chapters), 0);
    const auto probed = ProbeChapters(movie);
    ASSERT_EQ(probed.size(), 3u);
    const char* titles[] = {"Opening", "Étoile du Nord", "Finale"};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(probed[i].start, 2.0 * double(i), 0.01);
        EXPECT_NEAR(probed[i].end, 2.0 * double(i + 1), 0.01);
        EXPECT_EQ(probed[i].title, titles[i]);
    }

    const auto scc = folder / "item.scc";
    WriteText(scc, kCaptionFile);
    CClosedCaptionImporter importer;
    ASSERT_EQ(importer.InitWithFile(SpecOf(scc)), 0);
    ASSERT_EQ(UQTUtilsTracks::AddClosedCaptionTrack(SpecOf(movie), importer.Samples()), 0);
    EXPECT_EQ(Probe(movie, "-select_streams s -show_entries stream=codec_name"), "codec_name=eia_608\n");
    // The caption decodes to its text at its time.
    const std::string srt =
        ShellOutput("ffmpeg -v error -nostdin -i " + Quoted(movie.string()) + " -map 0:s:0 -f srt - 2>&1");
    // The match stops after the first digit of the milliseconds, so any start from 2.000 to 2.099
    // seconds passes.
    EXPECT_NE(srt.find("00:00:02,0"), std::string::npos) << srt;
    EXPECT_NE(srt.find("HELLO"), std::string::npos) << srt;

    // The samples went into media data of their own at the end, the grown movie atom after them.
    EXPECT_EQ(TopLevelTypes(movie), "ftyp free mdat free mdat free mdat moov");
    // The picture and sound are untouched and the chapters still read.
    EXPECT_EQ(CountVideoFrames(movie), frames);
    EXPECT_TRUE(DecodesCleanly(movie));
    EXPECT_EQ(ProbeChapters(movie).size(), 3u);

    std::vector<ChapterMarkersSample> read;
    ASSERT_EQ(UQTUtilsTracks::ImportChapterMarkers(SpecOf(movie), read), 0);
    ASSERT_EQ(read.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read[i].name, chapters[i].name);
        // The tolerance is 900 ticks, a hundredth of a second, which leaves room for rounding to
        // the video's time scale and back.
        EXPECT_NEAR(double(read[i].time), double(chapters[i].time), kSecond / 100.0);
        EXPECT_NEAR(double(read[i].duration), double(chapters[i].duration), kSecond / 100.0);
    }
}

// A three-minute item with a chapter every minute and a caption file beside it, as an export makes them.
TEST(ChapterTracks, AThreeMinuteItemWithMinuteChaptersAndCaptions)
{
    TempFolder folder;
    const auto movie = folder / "item.mp4";
    MovieRecipe recipe = Recipe("96x64", 180);
    recipe.rate = "5";
    recipe.video = "libx264 -preset ultrafast";
    MakeMovie(movie, recipe);
    CChapterMarkersImporter marks;
    // The interval is in minutes and the length in seconds: 1 and 180 give chapters at 0, 60 and
    // 120 seconds.
    ASSERT_EQ(marks.InitWithChapterMarkersInterval(1, 180), 0);
    ASSERT_EQ(UQTUtilsTracks::AddChapterTrack(SpecOf(movie), marks.Samples()), 0);
    const auto scc = folder / "item.scc";
    WriteText(scc, kCaptionFile);
    CClosedCaptionImporter captions;
    ASSERT_EQ(captions.InitWithFile(SpecOf(scc)), 0);
    ASSERT_EQ(UQTUtilsTracks::AddClosedCaptionTrack(SpecOf(movie), captions.Samples()), 0);

    const auto probed = ProbeChapters(movie);
    ASSERT_EQ(probed.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(probed[i].start, 60.0 * double(i), 0.05);
        EXPECT_NEAR(probed[i].end, 60.0 * double(i + 1), 0.05);
        // The expected titles come from the importer itself, so this checks that they arrive
        // unchanged, not how they are worded.
        EXPECT_EQ(probed[i].title, marks.Samples()[i].name.UTF8());
    }
    EXPECT_EQ(Probe(movie, "-select_streams s -show_entries stream=codec_name"), "codec_name=eia_608\n");
    EXPECT_TRUE(DecodesCleanly(movie));
}

TEST(ChapterTracks, ChaptersThatFfmpegWroteAreRead)
{
    TempFolder folder;
    const auto movie = folder / "theirs.mp4";
    const auto metadata = folder / "chapters.txt";
    WriteText(metadata, ";FFMETADATA1\n"
                        "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1500\ntitle=First\n"
                        "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1500\nEND=3000\ntitle=Zweites Kapitel\n");
    // The picture comes from input 0, the generated test pattern, and the chapters from input 1,
    // the metadata file.
    ShellOutput("ffmpeg -v error -nostdin -f lavfi -i testsrc=size=160x120:duration=3 -f ffmetadata -i " +
                Quoted(metadata.string()) + " -map 0:v -map_chapters 1 -c:v libx264 -pix_fmt yuv420p " +
                Quoted(movie.string()));
    // Makes sure ffmpeg really wrote both chapters, so that a failure further down points to the
    // import.
    ASSERT_EQ(ProbeChapters(movie).size(), 2u);

    // The list starts with an entry that must be gone afterwards: the import replaces the contents
    // and does not append to them.
    std::vector<ChapterMarkersSample> read{{1, 1, TCFString("stale")}};
    ASSERT_EQ(UQTUtilsTracks::ImportChapterMarkers(SpecOf(movie), read), 0);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].name.UTF8(), "First");
    EXPECT_EQ(read[1].name.UTF8(), "Zweites Kapitel");
    EXPECT_NEAR(double(read[1].time), 1.5 * kSecond, kSecond / 100.0);
    EXPECT_NEAR(double(read[0].duration), 1.5 * kSecond, kSecond / 100.0);
}

// Sample sizes, times in the video's time scale, track numbers and where new tracks go.
TEST(ChapterTracks, SamplesTimesAndTrackNumbers)
{
    TempFolder folder;
    const auto movie = folder / "scale.mp4";
    MovieRecipe recipe = Recipe("160x120", 6);
    recipe.extra = "-video_track_timescale 2997";
    MakeMovie(movie, recipe);
    // The next free track number, the last field of a version 0 movie header: 104 bytes into that
    // atom, which is the first child after the movie atom's own 8-byte header.
    const uint32_t nextID = MovieAtomOf(movie).U32At(8 + 104);

    ASSERT_EQ(UQTUtilsTracks::AddChapterTrack(SpecOf(movie), Chapters({{0, "One"}, {5, "Two"}}, 6)), 0);
    ASSERT_EQ(UQTUtilsTracks::AddChapterTrack(SpecOf(movie), Chapters({{0, "Again"}}, 6)), 0);
    const CQTContainer moov = MovieAtomOf(movie);
    EXPECT_EQ(moov.U32At(8 + 104), nextID + 2);
    const auto text = TracksOfType(moov, atoms::kTextMedia);
    ASSERT_EQ(text.size(), 2u);
    EXPECT_EQ(TrackID(moov, text[0]), nextID);
    EXPECT_EQ(TrackID(moov, text[1]), nextID + 1);
    // Index 3 is the fourth track, after the video, the sound and the first chapter track.
    EXPECT_EQ(text[1], moov.GetIndTrack(3)) << "the second chapter track follows the first";

    // "One" is 3 characters: a 22-byte sample whose length field is 8; five seconds at 2997 are 14,985.
    const int64_t stbl = moov.FindPath(text[0], {atoms::kMedia, atoms::kMediaInfo, atoms::kSampleTable});
    const int64_t stsz = moov.GetChildByType(stbl, atoms::kSampleSizes);
    const int64_t stts = moov.GetChildByType(stbl, atoms::kTimeToSample);
    // The 22 bytes are a 2-byte length, 8 bytes of text (a 2-byte byte order mark and three 2-byte
    // characters) and a 12-byte encoding atom. Offset 20 is the first entry of the size table,
    // behind the atom header, version, common size and count.
    EXPECT_EQ(moov.U32At(stsz + 20), 22u);
    // Offset 16 holds how many samples the first entry covers, offset 20 their duration.
    EXPECT_EQ(moov.U32At(stts + 20), 14985u);
    const int64_t chunk = moov.U32At(moov.GetChildByType(stbl, atoms::kChunkOffsets) + 16);
    const auto bytes = ReadBytes(movie);
    EXPECT_EQ(atoms::U16(bytes, size_t(chunk)), 8);
    // Skips the length field, the 8 bytes of text and the encoding atom's 4-byte size to reach its
    // type.
    EXPECT_EQ(atoms::U32(bytes, size_t(chunk) + 2 + 8 + 4), Type("encd"));
    std::vector<ChapterMarkersSample> read;
    ASSERT_EQ(UQTUtilsTracks::ImportChapterMarkers(SpecOf(movie), read), 0);
    ASSERT_EQ(read.size(), 2u) << "the first chapter track is the one read";
    EXPECT_EQ(read[1].name.UTF8(), "Two");
    EXPECT_TRUE(DecodesCleanly(movie));

    // A movie without video: captions of 720 x 480 at 2997.
    const auto sound = folder / "sound.m4a";
    MakeMovie(sound, Recipe("", 3, "", "aac", "mp4"));
    // The duration of 3003 ticks is one frame at 29.97 frames a second, 100 units in a time scale
    // of 2997.
    ClosedCaptionSample caption{kSecond, 3003, {0x94, 0x2c}};
    ASSERT_EQ(UQTUtilsTracks::AddClosedCaptionTrack(SpecOf(sound), {caption}), 0);
    const CQTContainer soundMoov = MovieAtomOf(sound);
    const auto captions = TracksOfType(soundMoov, atoms::kCaptionMedia);
    ASSERT_EQ(captions.size(), 1u);
    const int64_t tkhd = soundMoov.GetChildByType(captions[0], atoms::kTrackHeader);
    // Width and height are the last two fields of the track header, in 16.16 fixed point, so whole
    // pixels sit in the upper 16 bits.
    EXPECT_EQ(soundMoov.U32At(tkhd + 84), 720u << 16);
    EXPECT_EQ(soundMoov.U32At(tkhd + 88), 480u << 16);
    EXPECT_EQ(soundMoov.U32At(soundMoov.FindPath(captions[0], {atoms::kMedia, atoms::kMediaHeader}) + 20),
              2997u);
    EXPECT_EQ(Probe(sound, "-select_streams s -show_entries stream=codec_name"), "codec_name=eia_608\n");
}

TEST(ChapterTracks, RefusalsLeaveTheFileAlone)
{
    TempFolder folder;
    const auto movie = folder / "m.mp4";
    MakeMovie(movie, Recipe("160x120", 1));
    const auto before = ReadBytes(movie);
    const auto chapters = Chapters({{0, "One"}}, 1);
    EXPECT_EQ(UQTUtilsTracks::AddChapterTrack(SpecOf(folder / "missing.mp4"), chapters), kErrFileNotFound);
    // A folder is refused with the same error as a file that does not exist.
    EXPECT_EQ(UQTUtilsTracks::AddChapterTrack(SpecOf(folder.Path()), chapters), kErrFileNotFound);
    EXPECT_EQ(UQTUtilsTracks::AddChapterTrack(SpecOf(movie), {}), kErrParam);
    EXPECT_EQ(UQTUtilsTracks::AddClosedCaptionTrack(SpecOf(movie), {}), kErrParam);
    EXPECT_EQ(ReadBytes(movie), before);

    // Not a movie, and a movie atom cut short.
    const auto junk = folder / "junk.mp4";
    WriteBytes(junk, RandomBytes(5000));
    EXPECT_EQ(UQTUtilsTracks::AddChapterTrack(SpecOf(junk), chapters), kErrBadFileFormat);
    // The comparison relies on RandomBytes giving the same bytes for the same length each time.
    EXPECT_EQ(ReadBytes(junk), RandomBytes(5000));
    auto cut = before;
    // The movie atom is at the end of the file, so with 64 bytes gone its size field reaches past
    // the end.
    cut.resize(cut.size() - 64);
    WriteBytes(junk, cut);
    EXPECT_EQ(UQTUtilsTracks::AddChapterTrack(SpecOf(junk), chapters), kErrBadFileFormat);
    EXPECT_EQ(ReadBytes(junk), cut);

    std::vector<ChapterMarkersSample> read{{1, 1, TCFString("stale")}};
    EXPECT_EQ(UQTUtilsTracks::ImportChapterMarkers(SpecOf(folder / "missing.mp4"), read), kErrFileNotFound);
    // The list is emptied even when the import fails, so a caller cannot take old entries for the
    // file's chapters.
    EXPECT_TRUE(read.empty());
    EXPECT_EQ(UQTUtilsTracks::ImportChapterMarkers(SpecOf(junk), read), kErrBadFileFormat);
    // A sound movie without chapters is no error: the result is 0 with an empty list.
    EXPECT_EQ(UQTUtilsTracks::ImportChapterMarkers(SpecOf(movie), read), 0);
    EXPECT_TRUE(read.empty());
}

// A text track that no track names as chapters is no chapter list, and a sample too large for a title is
// skipped while its neighbours keep their times.
TEST(ChapterTracks, OnlyReferencedTextTracksAndSaneSamplesAreRead)
{
    TempFolder folder;
    const auto movie = folder / "m.mp4";
    MakeMovie(movie, Recipe("160x120", 6));
    // 2,041 characters make a sample of 4,098 bytes.
    const std::string huge(2041, 'x');
    ASSERT_EQ(UQTUtilsTracks::AddChapterTrack(SpecOf(movie), Chapters({{0, "A"}, {2, huge}, {4, "C"}}, 6)),
              0);
    std::vector<ChapterMarkersSample> read;
    ASSERT_EQ(UQTUtilsTracks::ImportChapterMarkers(SpecOf(movie), read), 0);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].name.UTF8(), "A");
    EXPECT_EQ(read[0].time, 0);
    // With the chapter at 2 seconds skipped, "A" reaches to the start of "C" and lasts 4 seconds
    // instead of 2, so the list has no gap.
    EXPECT_NEAR(double(read[0].duration), 4.0 * kSecond, kSecond / 100.0);
    EXPECT_EQ(read[1].name.UTF8(), "C");
    EXPECT_NEAR(double(read[1].time), 4.0 * kSecond, kSecond / 100.0);
    EXPECT_NEAR(double(read[1].duration), 2.0 * kSecond, kSecond / 100.0);

    // The track's reference to itself renamed: no track names it any more.
    auto bytes = ReadBytes(movie);
    const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The search runs from the end because the movie atom comes after the media data; the last
    // match is the reference type in it.
    const size_t chap = view.rfind("chap");
    ASSERT_NE(chap, std::string_view::npos);
    // Replacing one letter keeps all sizes and offsets valid, so the movie still parses and only
    // the reference is lost.
    bytes[chap] = 'x';
    WriteBytes(movie, bytes);
    // The list still holds the two chapters from before, so the empty result also shows that it
    // was cleared.
    ASSERT_EQ(UQTUtilsTracks::ImportChapterMarkers(SpecOf(movie), read), 0);
    EXPECT_TRUE(read.empty());
}
