// Movies whose sound track plays only part of its media: ffmpeg makes the movies, their edit lists are
// rewritten here as another program would write them, and ffmpeg's own decode of the same stretch is
// the judge.
#include "SoxFiles.h"

#include "audio/files/CQTSoundConverter.h"
#include "audio/files/UMovieAtoms.h"
#include "core/LException.h"
#include "core/types/CResFile.h"
#include "platform/media/MovieSound.h"
#include "support/ErrorOf.h"

#include <gmock/gmock.h>
#include <zlib.h>

namespace {

using Edit = UMovieAtoms::Edit;

constexpr int32_t kRateOne = 0x10000;
constexpr int64_t kAACPriming = 1024;

uint32_t Get32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(value >> (24 - 8 * i));
}

void Append32(std::vector<uint8_t>& b, uint32_t value)
{
    b.resize(b.size() + 4);
    Put32(b, b.size() - 4, value);
}

uint32_t Type(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 |
           uint32_t(uint8_t(code[2])) << 8 | uint8_t(code[3]);
}

// The offset of the first atom of `type` among those from `begin` to `end`.
size_t Child(const std::vector<uint8_t>& b, size_t begin, size_t end, const char (&type)[5])
{
    for (size_t at = begin; at + 8 <= end; at += Get32(b, at)) {
        if (Get32(b, at + 4) == Type(type))
            return at;
        if (Get32(b, at) < 8)
            break;
    }
    throw std::runtime_error(std::string("no atom ") + type);
}

// The bytes of an ffmpeg movie (one sound track, its movie atom last) with the track's edit list, track
// and movie durations replaced.
std::vector<uint8_t> WithEdits(std::vector<uint8_t> file, const std::vector<Edit>& edits)
{
    const size_t moov = Child(file, 0, file.size(), "moov");
    const size_t moovEnd = moov + Get32(file, moov);
    EXPECT_EQ(moovEnd, file.size());
    const size_t trak = Child(file, moov + 8, moovEnd, "trak");
    const size_t trakEnd = trak + Get32(file, trak);
    const size_t edts = Child(file, trak + 8, trakEnd, "edts");
    const size_t elst = Child(file, edts + 8, edts + Get32(file, edts), "elst");
    int64_t played = 0;
    for (const Edit& edit : edits)
        played += edit.trackDuration;
    Put32(file, Child(file, moov + 8, moovEnd, "mvhd") + 24, uint32_t(played));
    Put32(file, Child(file, trak + 8, trakEnd, "tkhd") + 28, uint32_t(played));
    std::vector<uint8_t> list;
    Append32(list, uint32_t(16 + 12 * edits.size()));
    Append32(list, Type("elst"));
    Append32(list, 0);
    Append32(list, uint32_t(edits.size()));
    for (const Edit& edit : edits) {
        Append32(list, uint32_t(edit.trackDuration));
        Append32(list, uint32_t(int32_t(edit.mediaTime)));
        Append32(list, uint32_t(edit.rate));
    }
    const auto grown = uint32_t(list.size() - Get32(file, elst));
    for (const size_t holder : {moov, trak, edts})
        Put32(file, holder, Get32(file, holder) + grown);
    file.erase(file.begin() + std::ptrdiff_t(elst), file.begin() + std::ptrdiff_t(elst + Get32(file, elst)));
    file.insert(file.begin() + std::ptrdiff_t(elst), list.begin(), list.end());
    return file;
}

// The movie atom stored compressed, as a 'cmov' atom holding a zlib stream.
std::vector<uint8_t> Compressed(std::vector<uint8_t> file, bool damage = false)
{
    const size_t moov = Child(file, 0, file.size(), "moov");
    const std::vector<uint8_t> atom(file.begin() + std::ptrdiff_t(moov), file.end());
    uLongf packedSize = compressBound(uLong(atom.size()));
    std::vector<uint8_t> packed(packedSize);
    EXPECT_EQ(compress2(packed.data(), &packedSize, atom.data(), uLong(atom.size()), 9), Z_OK);
    packed.resize(packedSize);
    if (damage)
        std::fill(packed.begin() + 2, packed.begin() + 40, uint8_t(0x55));
    std::vector<uint8_t> cmov;
    for (const uint32_t word :
         {uint32_t(40 + packed.size()), Type("moov"), uint32_t(32 + packed.size()), Type("cmov"), 12u,
          Type("dcom"), Type("zlib"), uint32_t(12 + packed.size()), Type("cmvd"), uint32_t(atom.size())})
        Append32(cmov, word);
    cmov.insert(cmov.end(), packed.begin(), packed.end());
    file.resize(moov);
    file.insert(file.end(), cmov.begin(), cmov.end());
    return file;
}

// Three seconds of grainy music in a movie by ffmpeg, made once.
std::filesystem::path Movie(const std::string& name, const std::string& codec)
{
    SoxFiles& sox = SoxFiles::Shared();
    const std::filesystem::path file = sox.Folder() / name;
    if (!std::filesystem::exists(file)) {
        const std::filesystem::path source = sox.Make("three.wav", "-b 16 -e signed");
        ShellOutput("ffmpeg -v error -y -i " + Quoted(source.string()) + " -c:a " + codec + " " +
                    Quoted(file.string()));
    }
    return file;
}

std::filesystem::path Written(const std::string& name, const std::vector<uint8_t>& bytes)
{
    const std::filesystem::path file = SoxFiles::Shared().Folder() / name;
    WriteBytes(file, bytes);
    return file;
}

// ffmpeg's decode of the media, its own edit list aside, from frame `first` for `count` frames.
std::vector<uint8_t> FfmpegStretch(const std::filesystem::path& file, int64_t first, int64_t count)
{
    const std::filesystem::path raw = file.string() + ".stretch.raw";
    ShellOutput("ffmpeg -v error -y -threads 1 -ignore_editlist 1 -i " + Quoted(file.string()) +
                " -af atrim=start_sample=" + std::to_string(first) +
                ":end_sample=" + std::to_string(first + count) + " -f s16be " + Quoted(raw.string()));
    return ReadBytes(raw);
}

// ffmpeg's decode as the movie's edit list has it.
std::vector<uint8_t> FfmpegEdited(const std::filesystem::path& file)
{
    const std::filesystem::path raw = file.string() + ".edited.raw";
    ShellOutput("ffmpeg -v error -y -threads 1 -i " + Quoted(file.string()) + " -f s16be " +
                Quoted(raw.string()));
    return ReadBytes(raw);
}

// The converter's whole output, big-endian.
std::vector<uint8_t> Converted(CQTSoundConverter& converter)
{
    std::vector<uint8_t> bytes(size_t(converter.GetDataSize()));
    int32_t got = 0;
    for (size_t at = 0; at < bytes.size(); at += size_t(got)) {
        const auto count = int32_t(std::min<size_t>(65536, bytes.size() - at));
        if (converter.ReadBytes(reinterpret_cast<char*>(bytes.data() + at), count, &got) != 0 || got == 0) {
            bytes.resize(at);
            break;
        }
    }
    return bytes;
}

int32_t OpenError(const std::filesystem::path& file)
{
    return ErrorOf([&] { CQTSoundConverter(Spec(file), true, false); });
}

class AskedQuestions : public IMovieEditQuestions {
public:
    explicit AskedQuestions(bool answer) : fAnswer(answer) { fPrevious = SetMovieEditQuestions(this); }
    ~AskedQuestions() override { SetMovieEditQuestions(fPrevious); }
    bool ConvertAtOwnSpeed(const TCFString& fileName, double rate) override
    {
        names.push_back(fileName.UTF8());
        rates.push_back(rate);
        return fAnswer;
    }
    std::vector<std::string> names;
    std::vector<double> rates;

private:
    bool fAnswer = true;
    IMovieEditQuestions* fPrevious = nullptr;
};

TEST(MovieEdits, ATrackPlaysItsWholeMediaWhenTheDurationsAreATenthOfASecondApartAtMost)
{
    using platform::media::SoundTiming;
    const struct {
        SoundTiming timing;
        bool onePiece;
    } cases[] = {
        {{1000, 1000, 48510, 44100}, true},    // 1.0 s and 1.1 s: exactly a tenth apart
        {{1000, 1000, 39690, 44100}, true},    // 1.0 s and 0.9 s
        {{1000, 1000, 48951, 44100}, false},   // 1.11 s
        {{1000, 1000, 39248, 44100}, false},   // 0.89 s
        {{75808, 44100, 76800, 44100}, true},  // ffmpeg's cut: the last packet's padding
        {{0, 1000, 44100, 44100}, true},       // nothing known
    };
    for (const auto& c : cases)
        EXPECT_EQ(CQTSoundConverter::TrackIsAllInOnePiece(c.timing), c.onePiece)
            << c.timing.trackDuration << "/" << c.timing.trackScale << " " << c.timing.mediaDuration << "/"
            << c.timing.mediaScale;
}

TEST(MovieEdits, AnEditThatStartsLateAndEndsEarlyPlaysExactlyItsStretchOfTheMedia)
{
    // Linear PCM: ffmpeg's decode of the edited movie is the judge, to the byte.
    const std::filesystem::path pcm =
        Written("late.mov", WithEdits(ReadBytes(Movie("three.mov", "pcm_s16be")), {{1500, 30000, kRateOne}}));
    CQTSoundConverter converter(Spec(pcm), true, false);
    EXPECT_EQ(converter.GetMediaStart(), 30000);
    EXPECT_EQ(converter.GetMediaDuration(), 66150);
    EXPECT_EQ(converter.GetDataSize(), 66150 * 4);
    const std::vector<uint8_t> ours = Converted(converter);
    // ffmpeg ends its decode of an edited movie only at the next packet's end.
    const std::vector<uint8_t> edited = FfmpegEdited(pcm);
    EXPECT_TRUE(edited.size() >= ours.size() && std::equal(ours.begin(), ours.end(), edited.begin()));
    EXPECT_TRUE(ours == FfmpegStretch(pcm, 30000, 66150));
    // The sound-file reader of such files reads the same stretch.
    EXPECT_TRUE(ReadWhole(*CSoundFile::OpenSoundFile(Spec(pcm), kSoundModeCD)) == ours);

    // AAC, whose media starts with the encoder's priming: the same stretch of ffmpeg's decode, and the
    // edit's length exactly.
    const int64_t start = kAACPriming + 30000;
    const std::filesystem::path aac = Written(
        "late.m4a", WithEdits(ReadBytes(Movie("three.m4a", "aac -b:a 128k")), {{1500, start, kRateOne}}));
    CQTSoundConverter lossy(Spec(aac), true, false);
    const std::vector<uint8_t> heard = Converted(lossy);
    const std::vector<uint8_t> theirs = FfmpegStretch(aac, start, 66150);
    EXPECT_EQ(heard.size(), size_t(66150 * 4));
    EXPECT_EQ(heard.size(), theirs.size());
    EXPECT_LT(DifferenceLevel(heard, theirs), -90);
    // Positioned back into the middle, the same bytes as read straight through.
    lossy.SetPosition(40000);
    std::vector<uint8_t> piece(4000);
    int32_t got = 0;
    ASSERT_EQ(lossy.ReadBytes(reinterpret_cast<char*>(piece.data()), 4000, &got), 0);
    ASSERT_EQ(got, 4000);
    EXPECT_TRUE(std::equal(piece.begin(), piece.end(), heard.begin() + 40000));
}

TEST(MovieEdits, AMovieAtomInTheResourceForkComesBeforeTheOneOfTheData)
{
    const std::vector<uint8_t> movie = ReadBytes(Movie("three.mov", "pcm_s16be"));
    const std::vector<uint8_t> edited = WithEdits(movie, {{1500, 30000, kRateOne}});
    const std::vector<uint8_t> editedAtom(
        edited.begin() + std::ptrdiff_t(Child(edited, 0, edited.size(), "moov")), edited.end());
    const std::vector<uint8_t> dataAtom(movie.begin() + std::ptrdiff_t(Child(movie, 0, movie.size(), "moov")),
                                        movie.end());
    const auto withFork = [&](const std::string& name, platform::ResType type) {
        const std::filesystem::path file = Written(name, movie);
        const int16_t fork = UResFiles::Open(file.string(), kFileReadWritePermission);
        {
            const StCurResFile current(fork);
            UResFiles::Store(type, 128, editedAtom);
        }
        EXPECT_EQ(UResFiles::Close(fork), kNoErr);
        return file;
    };

    const std::filesystem::path forked = withFork("forked.mov", UMovieAtoms::kMovieAtom);
    EXPECT_EQ(MovieHandle(Spec(forked)), editedAtom);
    EXPECT_EQ(MovieHandleFromDataFork(Spec(forked)), dataAtom);

    // A fork without one, and no fork at all, leave the data's atom.
    EXPECT_EQ(MovieHandle(Spec(withFork("other.mov", platform::MakeResType("PICT")))), dataAtom);
    EXPECT_EQ(MovieHandle(Spec(Written("plain.mov", movie))), dataAtom);
}

TEST(MovieEdits, TwoEditsConvertOnlyWhenTheSecondIsAShortTailAfterTheFirst)
{
    const std::vector<uint8_t> movie = ReadBytes(Movie("three.mov", "pcm_s16be"));
    const std::vector<uint8_t> firstOnly = FfmpegStretch(Written("first.mov", movie), 22050, 66150);
    const struct {
        const char* name;
        Edit second;
        bool converts;
    } cases[] = {
        {"tail99.mov", {99, 88300, kRateOne}, true},   {"tail100.mov", {100, 88300, kRateOne}, false},
        {"overlap.mov", {50, 88200, kRateOne}, false},  // the second starts where the first ends
        {"rates.mov", {50, 88300, 0x8000}, false},      // at another rate
        {"behind.mov", {50, 1000, kRateOne}, false},    // plays media from before the first
    };
    for (const auto& c : cases) {
        const std::filesystem::path file =
            Written(c.name, WithEdits(movie, {{1500, 22050, kRateOne}, c.second}));
        if (!c.converts) {
            EXPECT_EQ(OpenError(file), 1) << c.name;
            continue;
        }
        CQTSoundConverter converter(Spec(file), true, false);
        EXPECT_TRUE(Converted(converter) == firstOnly) << c.name;
    }
    // Longer lists and an empty first edit are not followed.
    EXPECT_EQ(OpenError(Written(
                  "three.mov",
                  WithEdits(movie, {{1000, 0, kRateOne}, {10, 50000, kRateOne}, {10, 60000, kRateOne}}))),
              1);
    EXPECT_EQ(OpenError(Written("empty.mov", WithEdits(movie, {{1000, -1, kRateOne}}))), 1);
    // An edit past the media's end plays none of it.
    EXPECT_EQ(OpenError(Written("past.mov", WithEdits(movie, {{1000, 200000, kRateOne}}))), 1);
}

TEST(MovieEdits, ACompressedMovieAtomIsReadAsTheAtomItHolds)
{
    const std::vector<uint8_t> edited =
        WithEdits(ReadBytes(Movie("three.mov", "pcm_s16be")), {{1500, 30000, kRateOne}});
    const std::filesystem::path packed = Written("packed.mov", Compressed(edited));
    CQTSoundConverter converter(Spec(packed), true, false);
    EXPECT_EQ(converter.GetMediaStart(), 30000);
    EXPECT_TRUE(Converted(converter) == FfmpegStretch(Written("unpacked.mov", edited), 30000, 66150));
    // A stream that does not inflate leaves no edit list to follow.
    EXPECT_NE(OpenError(Written("damaged.mov", Compressed(edited, true))), 0);
}

TEST(MovieEdits, AnEditAtAnotherSpeedIsAskedAboutAndRefusedWhenTheUserSaysSo)
{
    const std::vector<uint8_t> movie = ReadBytes(Movie("three.mov", "pcm_s16be"));
    const struct {
        int32_t rate;
        bool asked;
    } cases[] = {{66191, false}, {66847 - 1, false}, {66911, true}, {63570, true}, {64226, false}};
    for (const auto& c : cases) {
        const std::filesystem::path file = Written("speed.mov", WithEdits(movie, {{2000, 44100, c.rate}}));
        AskedQuestions keep(true);
        CQTSoundConverter converter(Spec(file), true, false);
        EXPECT_EQ(keep.rates.size(), size_t(c.asked)) << c.rate;
        EXPECT_EQ(converter.GetDataSize(), 88200 * 4) << c.rate;
        if (c.asked) {
            EXPECT_EQ(keep.names.front(), "speed.mov");
            EXPECT_NEAR(keep.rates.front(), c.rate / 65536.0, 1e-9);
            AskedQuestions refuse(false);
            EXPECT_EQ(OpenError(file), 1) << c.rate;
        }
    }
}

TEST(MovieEdits, AMovieAtomIsFoundWhereverTheFileLeadsToItAndNeverBeyondTheFile)
{
    TempFolder folder;
    const std::vector<uint8_t> movie = ReadBytes(Movie("three.mov", "pcm_s16be"));
    const size_t moov = Child(movie, 0, movie.size(), "moov");
    const std::vector<uint8_t> atom(movie.begin() + std::ptrdiff_t(moov), movie.end());
    // Behind an odd-sized atom, at an offset that is no multiple of four.
    std::vector<uint8_t> odd = {0, 0, 0, 11, 'f', 'r', 'e', 'e', 1, 2, 3};
    odd.insert(odd.end(), atom.begin(), atom.end());
    WriteBytes(folder / "odd.mov", odd);
    EXPECT_EQ(MovieHandleFromDataFork(Spec(folder / "odd.mov")), atom);

    // A file whose atoms do not lead anywhere is searched at its start and end.
    const auto buried = [&](size_t at, size_t length) {
        std::vector<uint8_t> bytes = RandomBytes(length, 3);
        std::replace(bytes.begin(), bytes.end(), uint8_t('m'), uint8_t('n'));
        std::copy(atom.begin(), atom.end(), bytes.begin() + std::ptrdiff_t(at));
        WriteBytes(folder / "buried.mov", bytes);
        return MovieHandleFromDataFork(Spec(folder / "buried.mov"));
    };
    constexpr size_t kTenMB = 10 * 1024 * 1024;
    EXPECT_EQ(buried(kTenMB - 100 * 1024, kTenMB), atom);
    EXPECT_EQ(buried(150 * 1024 + 3, kTenMB), atom);
    EXPECT_EQ(buried(500 * 1024, kTenMB), std::nullopt);

    // Sizes that claim more than the file holds are never read, nor allocated.
    std::vector<uint8_t> claims = {0,    0,    0,    8,   'f', 'r', 'e', 'e', 0x7F,
                                   0xFF, 0xFF, 0xF0, 'm', 'o', 'o', 'v', 0,   0};
    WriteBytes(folder / "claims.mov", claims);
    EXPECT_EQ(MovieHandleFromDataFork(Spec(folder / "claims.mov")), std::nullopt);
    claims = {0, 0, 0, 1, 'm', 'o', 'o', 'v', 0, 0, 0, 0x7F, 0, 0, 0, 0, 0, 0};
    WriteBytes(folder / "large.mov", claims);
    EXPECT_EQ(MovieHandleFromDataFork(Spec(folder / "large.mov")), std::nullopt);

    // A compressed atom whose sizes claim more than it holds, or more than any movie atom is, stays.
    std::vector<uint8_t> packed = Compressed(movie);
    packed.erase(packed.begin(), packed.begin() + std::ptrdiff_t(moov));
    for (const auto& [at, value] : {std::pair{size_t(28), 0xFFFFFFF0u}, std::pair{size_t(36), 0xFFFFFFF0u}}) {
        std::vector<uint8_t> bad = packed;
        Put32(bad, at, value);
        const std::vector<uint8_t> before = bad;
        EXPECT_FALSE(UMovieAtoms::Decompress(bad)) << at;
        EXPECT_EQ(bad, before);
    }
    EXPECT_TRUE(UMovieAtoms::Decompress(packed));
    EXPECT_EQ(packed, atom);
}

}  // namespace
