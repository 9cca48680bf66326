// A TV recorder's archive made by hand (plistlib writes the index and the recordings' property lists,
// ffmpeg the recordings): its recordings and playlists, the streams' facts against ffprobe's, the bit
// rate of the entry-point index, re-reading on a change of the folder, and damaged files.
#include "browser/kavri/KavriLibrary.h"

#include "platform/MainLoop.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/streams/KavriArchive.h"

#include <gtest/gtest.h>

#include <QStandardPaths>

#include <chrono>
#include <filesystem>
#include <sstream>

#include <sys/inotify.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// How often a file was opened, as the kernel tells it: every open is queued as it happens, and an open
// and its close alternate, so that no two are merged.
class FileOpens {
public:
    // The descriptor is non-blocking, so that `Take` can read until the queue is empty without
    // hanging there. The file must already exist: the watch follows the file itself and not its
    // name, and events queue up from here on.
    explicit FileOpens(const fs::path& file) : fQueue(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        // Closes are watched as well only to keep two opens from being adjacent; `Take` does not
        // count them. A failed watch is reported but does not stop the test.
        EXPECT_GE(::inotify_add_watch(fQueue, file.c_str(), IN_OPEN | IN_CLOSE), 0) << file;
    }
    // Closing the inotify descriptor also drops its watch.
    ~FileOpens() { ::close(fQueue); }
    // A copy would close the same descriptor a second time.
    FileOpens(const FileOpens&) = delete;
    FileOpens& operator=(const FileOpens&) = delete;
    // The opens since the last call.
    int Take()
    {
        int opens = 0;
        // The bytes are read in place as `inotify_event` structures, so the buffer needs their
        // alignment.
        alignas(inotify_event) char buffer[4096];
        // One read may return several events, so the inner loop walks through them. With the queue
        // empty, `read` returns -1 and the outer loop ends.
        for (ssize_t got; (got = ::read(fQueue, buffer, sizeof buffer)) > 0;)
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                opens += (event->mask & IN_OPEN) ? 1 : 0;
                // Events vary in size: `len` counts the bytes of a name that follows the fixed
                // part, and is zero when there is none.
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        return opens;
    }

private:
    int fQueue;
};

class KavriLibraryTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Static, so that the arguments outlive the test that passes them. As in `main`, the array
        // ends with a null pointer that `argc` does not count.
        static int argc = 1;
        static char name[] = "browser_kavri_tests";
        static char* argv[] = {name, nullptr};
        platform::InitializeMainLoop(argc, argv);
        fArchive = fWork / "Recorder Archive";
        fs::create_directories(fArchive);
        // This has to come before a test constructs its library, which looks up the archive folder
        // through the preference file.
        PointPreferencesAt(fArchive);
    }

    // The recorder's preference file names the archive.
    void PointPreferencesAt(const fs::path& archive)
    {
        const std::string config =
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString();
        fs::create_directories(config);
        // The path is pasted between single quotes into a Python literal, so it must contain
        // neither a quote nor a backslash. The audio values 2 and 7 are the ones the first test
        // expects back from `GetDefaultAudioInfo`.
        WriteKavriPropertyList(fs::path(config) / "com.marvok.kavri.plist",
                               "{'archive path': '" + archive.string() +
                                   "', 'preferred audio format': 2, 'preferred audio language': 7}");
    }

    // Returns the bare values of one stream, joined by commas in ffprobe's order: width and height
    // of a PAL recording come back as "720,576". `p=0` leaves out the section name that would
    // otherwise lead the line.
    static std::string FFprobe(const fs::path& file, const std::string& stream, const std::string& entries)
    {
        std::string out =
            ShellOutput("ffprobe -v error -select_streams " + stream + " -show_entries stream=" + entries +
                        " -of csv=p=0 " + Quoted(file.string()));
        // A stream of a program is told again among the streams: the first line is enough.
        out = out.substr(0, out.find('\n'));
        // ffprobe may end a line with a separator, which would spoil the exact comparisons. The
        // check for empty output comes first because `back()` on an empty string is undefined.
        while (!out.empty() && out.back() == ',')
            out.pop_back();
        return out;
    }

    TempFolder fWork;
    fs::path fArchive;
};

// Remembers the changes a library tells.
struct Told {
    int count = 0;
    // A start value that differs from the 0 expected after a change, so that a call that never
    // came cannot pass for one.
    Int64 id = -5;
    // Static, to serve as a plain callback; `data` carries the `Told` object, which therefore has
    // to outlive the library that calls it.
    static void Hear(Int64 id, void* data)
    {
        auto* told = static_cast<Told*>(data);
        ++told->count;
        told->id = id;
    }
};

// Gives the placeholders widths that no other picture in the test has: 3 for radio and 5
// otherwise, against 64 for the recorder's own preview. The width of a thumbnail then tells where
// it came from.
class PicturedLibrary : public KavriLibrary {
public:
    using KavriLibrary::KavriLibrary;

protected:
    TCGImage PlaceholderImage(bool radio) const override
    {
        QImage picture(radio ? 3 : 5, 1, QImage::Format_ARGB32);
        picture.fill(Qt::gray);
        return TCGImage(picture);
    }
};

// Good entries mixed with malformed ones: a key that is no number, a recording and a playlist that
// are plain strings, a missing location, and one that climbs out of the archive. Of the seven
// items of 'Evening' just 101 and 104 survive.
const char kArchive[] = R"PY({
  'Recordings': {
    '101': {'Location': 'file://' + A + '/Harbour.kavri', 'Title': 'Harbour', 'Display Title': 'Harbour Lights',
            'Episode': 'The Night Ferry', 'Channel Name': 'Coast One', 'Duration': 7507.9,
            'Date Recorded': datetime.datetime(2026, 12, 30, 20, 15), 'Currently Recording': False},
    '102': {'Location': A + '/Live.kavri', 'Title': 'Live', 'Currently Recording': True},
    '103': {'Title': 'Nowhere'},
    '104': {'Location': 'Radio.kavri', 'Title': 'Radio Hour', 'Duration': 59},
    '105': {'Location': '../Outside.kavri', 'Title': 'Outside'},
    'abc': {'Location': A + '/Bad.kavri'},
    '106': 'not a recording',
  },
  'Playlists': [
    {'Playlist ID': 5, 'Name': 'Evening', 'Playlist Items': [
        {'Recording ID': 101}, {'Recording ID': 102}, {'Recording ID': -1}, {'Recording ID': 999},
        {'Recording ID': 104}, 'junk', {'Recording ID': 'x'}]},
    {'Name': 'No id', 'Playlist Items': [{'Recording ID': 103}]},
    {'Playlist ID': 5, 'Name': 'Same id again'},
    'not a playlist',
  ],
})PY";

}  // namespace

TEST_F(KavriLibraryTest, RecordingsAndPlaylistsAreTheArchiveIndexLessWhatIsBeingRecorded)
{
    WriteKavriArchive(fArchive, kArchive);
    KavriLibrary library(nullptr, nullptr);
    EXPECT_TRUE(KavriLibrary::KavriIsInstalled());
    EXPECT_EQ(library.GetArchiveFolder(), fArchive.string());

    // Two of the four entries count: the second playlist with id 5 and the plain string add
    // nothing.
    ASSERT_EQ(library.GetNumPlaylists(), 2);
    EXPECT_EQ(library.GetNthPlaylistID(0), 5);
    // Here -1 is the id given to the playlist that has none of its own, as the title looked up
    // below confirms. In the next two lines it means an index out of range.
    EXPECT_EQ(library.GetNthPlaylistID(1), -1);
    EXPECT_EQ(library.GetNthPlaylistID(2), -1);
    EXPECT_EQ(library.GetNthPlaylistID(-1), -1);
    EXPECT_EQ(library.GetTitleOfPlaylist(5).UTF8(), "Evening");
    EXPECT_EQ(library.GetTitleOfPlaylist(-1).UTF8(), "No id");
    // The recording in progress, a negative id and unknown ones are dropped.
    ASSERT_EQ(library.GetNumRecordingsInPlaylist(5), 2);
    EXPECT_EQ(library.GetNthRecordingID(5, 0), 101);
    EXPECT_EQ(library.GetNthRecordingID(5, 1), 104);
    EXPECT_EQ(library.GetNthRecordingID(5, 2), -1);
    EXPECT_EQ(library.GetNthRecordingID(77, 0), -1);
    EXPECT_EQ(library.GetNumRecordingsInPlaylist(77), 0);

    EXPECT_TRUE(library.IsItemRecording(101));
    EXPECT_FALSE(library.IsItemRecording(102));
    // 106 is a key of the index, but its value is a string and not a dictionary.
    EXPECT_FALSE(library.IsItemRecording(106));
    EXPECT_TRUE(library.IsItemPlaylist(5));
    EXPECT_EQ(library.GetRecordingDisplayTitle(101).UTF8(), "Harbour Lights");
    EXPECT_EQ(library.GetRecordingEpisode(101).UTF8(), "The Night Ferry");
    EXPECT_EQ(library.GetRecordingChannelName(101).UTF8(), "Coast One");
    // 7507.9 seconds are 2 hours (7200), 5 minutes (300) and 7.9 seconds; the fraction is cut off,
    // not rounded up to 8.
    EXPECT_EQ(library.GetRecordingDurationStr(101).UTF8(), "2:05:07");
    // Under an hour the hours are left out, while a zero for the minutes stays.
    EXPECT_EQ(library.GetRecordingDurationStr(104).UTF8(), "0:59");
    EXPECT_FALSE(library.GetRecordingDate(101).IsEmpty());
    EXPECT_TRUE(library.GetRecordingDate(104).IsEmpty());
    // A recording without a location is listed, but nothing is known of it.
    EXPECT_TRUE(library.IsItemRecording(103));
    // The index does give 103 a title, 'Nowhere', yet it is not reported without a location.
    EXPECT_TRUE(library.GetRecordingTitle(103).IsEmpty());
    EXPECT_FALSE(library.GetRecordingMediaFile(103).IsValid());

    // A file URL and a path relative to the archive give the same kind of base; a relative location
    // never leads out of the archive.
    EXPECT_EQ(library.GetRecordingMediaFile(101).GetPOSIXPath(), (fArchive / "Harbour.mpg").string());
    EXPECT_EQ(library.GetRecordingMediaFile(104).GetPOSIXPath(), (fArchive / "Radio.mpg").string());
    EXPECT_FALSE(library.GetRecordingMediaFile(105).IsValid());
    // The URL is the base path that the recording's files share, without an extension.
    EXPECT_EQ(library.GetRecordingURL(101).FileSystemPath().UTF8(), (fArchive / "Harbour").string());

    // Both start at 0, so the values checked below must have been filled in by the call.
    long format = 0;
    long language = 0;
    ASSERT_TRUE(KavriLibrary::GetDefaultAudioInfo(format, language));
    EXPECT_EQ(format, 2);
    EXPECT_EQ(language, 7);
}

TEST_F(KavriLibraryTest, StreamFactsAreWhatFfprobeFindsInTheRecordings)
{
    RecordingSpec pal;
    pal.size = "720x576";
    pal.rate = "25";
    pal.seconds = 3;
    const fs::path harbour = WriteKavriRecording(fArchive, "Harbour", pal);
    RecordingSpec hd;
    hd.size = "1920x1080";
    hd.rate = "25";
    hd.seconds = 2;
    // At 25 frames a second the clip has 50 frames. A key frame at least every 12 gives it
    // several; x264's default spacing of up to 250 could leave it with a single one.
    hd.video = "-c:v libx264 -preset ultrafast -g 12";
    hd.audio = "-c:a ac3 -b:a 192k -ar 48000 -ac 2";
    hd.videoType = 13;
    hd.audioType = 6;
    const fs::path night = WriteKavriRecording(fArchive, "Night", hd);
    RecordingSpec ntsc;
    ntsc.seconds = 2;
    const fs::path sport = WriteKavriRecording(fArchive, "Sport", ntsc);
    // A program stream is no transport stream: nothing is probed.
    ShellOutput("ffmpeg -v error -y -f lavfi -i testsrc2=size=352x288:rate=25:duration=1 -c:v mpeg2video "
                "-f vob " +
                Quoted((fArchive / "Old.mpg").string()));
    // Ids 4 and 5 are the failing cases: the program stream just made, and a recording for which
    // no file is written.
    WriteKavriArchive(fArchive, R"({'Recordings': {
        '1': {'Location': A + '/Harbour.kavri'}, '2': {'Location': A + '/Night.kavri'},
        '3': {'Location': A + '/Sport.kavri'}, '4': {'Location': A + '/Old.kavri'},
        '5': {'Location': A + '/Missing.kavri'}}})");
    KavriLibrary library(nullptr, nullptr);

    const struct {
        Int64 id;
        fs::path base;
        const char* codecName;
        const char* audioName;
        int32_t standard;
        bool hd;
    } cases[] = {
        {1, harbour, "MPEG-2", "MPEG", KavriLibraryItem::kStandard25, false},
        {2, night, "H-264", "AC3", KavriLibraryItem::kStandard25, true},
        {3, sport, "MPEG-2", "MPEG", KavriLibraryItem::kStandard30, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base.string());
        const fs::path media = c.base.string() + ".mpg";
        const std::optional<KavriLibraryItem> facts = library.GetExtendedData(c.id);
        ASSERT_TRUE(facts);
        // Builds the same "width,height" text that ffprobe prints, so that one comparison covers
        // both numbers.
        std::ostringstream size;
        size << facts->width << "," << facts->height;
        EXPECT_EQ(size.str(), FFprobe(media, "v:0", "width,height"));
        // Anything that is not H.264 counts as MPEG-2 in this comparison; the codec name searched
        // for in the info string below catches a wrong third value.
        EXPECT_EQ(facts->videoCodec == KavriLibraryItem::kCodecH264 ? "h264" : "mpeg2video",
                  FFprobe(media, "v:0", "codec_name"));
        EXPECT_EQ(std::to_string(facts->audioSampleRate), FFprobe(media, "a:0", "sample_rate"));
        EXPECT_EQ(std::to_string(facts->audioChannels), FFprobe(media, "a:0", "channels"));
        EXPECT_EQ(facts->videoStandard, c.standard);
        EXPECT_EQ(facts->hd, c.hd);
        EXPECT_TRUE(facts->isTransportStream);
        EXPECT_EQ(facts->mediaLength, int64_t(fs::file_size(media)));

        const std::string video = library.GetVideoInfoString(c.id).UTF8();
        EXPECT_NE(video.find(c.codecName), std::string::npos) << video;
        EXPECT_NE(video.find(std::to_string(facts->width) + " × " + std::to_string(facts->height)),
                  std::string::npos)
            << video;
        const std::string audio = library.GetAudioInfoString(c.id).UTF8();
        EXPECT_EQ(audio, std::string(c.audioName) + " sound, 48 kHz");

        // The bit rate of the index lies near the file's: its bytes over its length in time.
        const double fileRate =
            double(facts->mediaLength) * 8 /
            std::stod(ShellOutput("ffprobe -v error -show_entries format=duration -of csv=p=0 " +
                                  Quoted(media.string())));
        // The bounds are wide because the two rates cover different stretches: the index rate runs
        // from the first to the second-to-last entry point, the file's over its full length. In
        // clips of two or three seconds that difference weighs heavily.
        EXPECT_GT(facts->bitRate, fileRate * 0.5);
        EXPECT_LT(facts->bitRate, fileRate * 2.0);
    }

    const std::optional<KavriLibraryItem> old = library.GetExtendedData(4);
    // A recording that cannot be probed still yields a value; its fields say that nothing was
    // found, with -1 for width and bit rate.
    ASSERT_TRUE(old);
    EXPECT_FALSE(old->isTransportStream);
    EXPECT_EQ(old->videoCodec, KavriLibraryItem::kCodecNotTransportStream);
    EXPECT_EQ(old->width, -1);
    EXPECT_EQ(old->bitRate, -1);
    EXPECT_TRUE(library.GetVideoInfoString(4).IsEmpty());
    const std::optional<KavriLibraryItem> missing = library.GetExtendedData(5);
    ASSERT_TRUE(missing);
    // With no media file the length is 0, not -1.
    EXPECT_EQ(missing->mediaLength, 0);
    EXPECT_FALSE(missing->isTransportStream);
    EXPECT_TRUE(library.GetAudioInfoString(5).IsEmpty());
}

TEST_F(KavriLibraryTest, TheBitRateComesFromTheSecondToLastAndTheFirstEntryPoints)
{
    const fs::path index = fWork / "show.kavrii";
    // Records of (position, time); a trailing partial record is not one.
    const auto write = [&](const std::string& records, int extra) {
        // A record is 40 bytes: 4 of filler, position and time as big-endian signed 64-bit
        // numbers, and 20 more of filler. Opening with 'wb' empties the file, so each case starts
        // afresh at the same path.
        ShellOutput("python3 -c " +
                    Quoted("import struct, sys\nout = open(sys.argv[1], 'wb')\nfor p, t in " + records +
                           ":\n    out.write(b'\\xAA' * 4 + struct.pack('>qq', p, t) + b'\\xBB' * 20)\n"
                           "out.write(b'\\xCC' * " +
                           std::to_string(extra) + ")\n") +
                    " " + Quoted(index.string()));
    };
    const TFSSpec spec = TFSSpec::FromPOSIXPath(index.string());
    // The rate is bytes times 8 over time, at 90000 ticks a second. In the third case 376188 - 188
    // = 376000 bytes pass in 180900 - 900 = 180000 ticks, or 2 seconds: 1504000 bits a second. In
    // the second, 39 extra bytes fall one short of a record; counting them as one would make (5,
    // 5) the second to last and give 720000. With two records the second to last is also the
    // first, so there is no span to measure.
    const struct {
        const char* records;
        int extra;
        int64_t mediaLength;
        int32_t rate;
    } cases[] = {
        {"[(0, 0), (1000000, 90000)]", 0, 2000000, -1},                // two records
        {"[(0, 0), (1000000, 90000), (5, 5)]", 39, 2000000, 8000000},  // records 1 and 0
        {"[(188, 900), (9, 9), (376188, 180900), (1, 1)]", 0, 400000, 1504000},
        {"[(0, 0), (0, 90000), (9, 9)]", 0, 2000000, -1},          // no bytes between
        {"[(0, 90000), (1000, 0), (9, 9)]", 0, 2000000, -1},       // time runs back
        {"[(0, 0), (2**62, 90000), (9, 9)]", 0, 2000000, -1},      // past the data
        {"[(0, 0), (1500000000, 1), (9, 9)]", 0, 2000000000, -1},  // beyond 32 bits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.records);
        write(c.records, c.extra);
        EXPECT_EQ(KavriBitRateFromIndex(spec, c.mediaLength), c.rate);
    }
    fs::remove(index);
    // An index that does not exist gives the same -1 as one without a usable rate.
    EXPECT_EQ(KavriBitRateFromIndex(spec, 1000), -1);
}

TEST_F(KavriLibraryTest, ThumbnailsAreTheRecordersPicturesElseARadioOrANewRecordingsPicture)
{
    WriteKavriPropertyList(fArchive / "Harbour.kavrir", "{'preview': png, 'info': {'has video': True}}");
    WriteKavriPropertyList(fArchive / "Radio.kavrir", "{'info': {'has video': False}}");
    // The preview is bytes that are no image, and the info does not say whether there is video.
    // The recording then gets the ordinary placeholder, not the radio one.
    WriteKavriPropertyList(fArchive / "Plain.kavrir", "{'preview': b'no picture', 'info': {}}");
    WriteKavriArchive(fArchive, R"({'Recordings': {'1': {'Location': A + '/Harbour.kavri'},
        '2': {'Location': A + '/Radio.kavri'}, '3': {'Location': A + '/Plain.kavri'}}})");
    PicturedLibrary library(nullptr, nullptr);
    const TCGImage picture = library.GetThumbnail(1);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture.Width(), 64u);
    EXPECT_EQ(picture.Height(), 48u);
    EXPECT_EQ(library.GetThumbnail(2).Width(), 3u);
    EXPECT_EQ(library.GetThumbnail(3).Width(), 5u);
    // An id the index does not know gets the ordinary placeholder too, not an empty image.
    EXPECT_EQ(library.GetThumbnail(42).Width(), 5u);
}

TEST_F(KavriLibraryTest, AChangedIndexIsReadAgainWhenTheFolderChanges)
{
    WriteKavriArchive(fArchive, "{'Recordings': {'1': {'Location': A + '/One.kavri', 'Title': 'One'}}}");
    // Declared before the library, so that it is destroyed after it and the callback's pointer
    // stays valid.
    Told told;
    KavriLibrary library(Told::Hear, &told);
    ASSERT_TRUE(library.IsWatchingArchive());
    // The first reading, in the constructor, is not told as a change.
    EXPECT_EQ(told.count, 0);
    EXPECT_TRUE(library.IsItemRecording(1));

    WriteKavriArchive(fArchive, R"({'Recordings': {'2': {'Location': A + '/Two.kavri', 'Title': 'Two'}},
        'Playlists': [{'Playlist ID': 9, 'Name': 'New', 'Playlist Items': [{'Recording ID': 2}]}]})");
    // The wait runs the main loop in short turns, so that the notice of the changed folder can be
    // handled. The steady clock is immune to changes of the system time, and the limit turns a
    // missing notice into a failure instead of a hang.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!library.IsItemRecording(2) && std::chrono::steady_clock::now() < end)
        platform::WaitForEvents(50);
    EXPECT_TRUE(library.IsItemRecording(2));
    EXPECT_FALSE(library.IsItemRecording(1));
    EXPECT_EQ(library.GetNthRecordingID(9, 0), 2);
    // At least one, since a single rewrite of the index may touch the folder more than once.
    EXPECT_GE(told.count, 1);
    EXPECT_EQ(told.id, 0);
    EXPECT_EQ(library.GetChangeCount(), told.count);
}

TEST_F(KavriLibraryTest, ADamagedIndexGivesAnEmptyLibraryOrKeepsTheLastGoodOne)
{
    const fs::path indexFile = fArchive / "Kavri Archive.xml";
    WriteKavriArchive(fArchive, kArchive);
    // The number of opens that reading a whole index takes is measured, not assumed; the damaged
    // ones are held to it below.
    int wholeOpens = 0;
    {
        // Created after the index is written and before the library, so that the writer's opens
        // stay out of the count and the library's are in it.
        FileOpens opens(indexFile);
        KavriLibrary whole(nullptr, nullptr);
        ASSERT_EQ(whole.GetNumPlaylists(), 2);
        wholeOpens = opens.Take();
        ASSERT_GE(wholeOpens, 1);
    }
    // Cut short, random bytes, and a property list of the wrong shape.
    for (const std::string& damage : {std::string("cut"), std::string("random"), std::string("array")}) {
        SCOPED_TRACE(damage);
        // Each round begins with a whole index, so the damage of the round before does not carry
        // over.
        WriteKavriArchive(fArchive, kArchive);
        if (damage == "cut")
            fs::resize_file(indexFile, fs::file_size(indexFile) / 2);
        else if (damage == "random")
            WriteBytes(indexFile, RandomBytes(4000, 7));
        else
            WriteKavriArchive(fArchive, "[{'Recordings': 1}] * 40");
        FileOpens opens(indexFile);
        KavriLibrary library(nullptr, nullptr);
        // A new library has no earlier contents to fall back on, so it stays empty; the library at
        // the end of the test has.
        EXPECT_EQ(library.GetNumPlaylists(), 0);
        EXPECT_FALSE(library.IsItemRecording(101));
        // A damaged index that does not change is not waited for: it is read once, as a whole one is,
        // not tried again as one the recorder is still writing.
        EXPECT_EQ(opens.Take(), wholeOpens);
    }

    WriteKavriArchive(fArchive, kArchive);
    KavriLibrary library(nullptr, nullptr);
    ASSERT_EQ(library.GetNumPlaylists(), 2);
    WriteBytes(indexFile, RandomBytes(4000, 8));
    // Called directly, so the check does not depend on when the folder's change is noticed. The
    // failed reading must leave the playlists and recordings of the earlier one in place.
    library.ParseArchive();
    EXPECT_EQ(library.GetNumPlaylists(), 2);
    EXPECT_TRUE(library.IsItemRecording(101));
}

TEST_F(KavriLibraryTest, TheArchiveIsLookedForInTheDocumentsFolderWhenThePreferenceNamesNone)
{
    // The preference names a folder that is never created, which must count as naming none.
    PointPreferencesAt(fWork / "gone");
    const fs::path documents =
        fs::path(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString()) /
        "Kavri Archive";
    // These checks have to precede the link made below, while neither place holds an archive.
    EXPECT_EQ(KavriLibrary::FindArchiveFolder(), std::string());
    EXPECT_FALSE(KavriLibrary::KavriIsInstalled());
    KavriLibrary none(nullptr, nullptr);
    EXPECT_EQ(none.GetNumPlaylists(), 0);
    EXPECT_FALSE(none.IsWatchingArchive());

    // The documents folder itself may not exist yet, and the link cannot be made without it.
    fs::create_directories(documents.parent_path());
    fs::create_directory_symlink(fArchive, documents);
    WriteKavriArchive(fArchive, kArchive);
    // The folder is found through the link, but the path returned is the one the link leads to.
    EXPECT_EQ(KavriLibrary::FindArchiveFolder(), fArchive.string());
    KavriLibrary library(nullptr, nullptr);
    EXPECT_EQ(library.GetNumPlaylists(), 2);
    // Removes the link and not the archive behind it. It lies outside the test's temporary folder;
    // left there, it would make the checks for a missing archive fail on the next run.
    fs::remove(documents);
}
