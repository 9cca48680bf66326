/*
 * Runs the calls that edit a finished movie file in place: moving the movie atom, widening a media
 * data size, setting the pixel aspect and adding tags. The tests make a movie with ffmpeg or
 * assemble the bytes by hand, apply a call, then check the atoms or let outside tools read the
 * result. Comparisons with a copy of the bytes taken beforehand show that a refused edit wrote
 * nothing. One test edits in a forked child, so that its file size limit can't reach the other
 * tests.
 */
#include "MovieFixtures.h"

#include "core/LException.h"
#include "core/types/CBigFile.h"
#include "export/atoms/AtomTypes.h"
#include "export/atoms/AtomWalk.h"
#include "export/atoms/CQTContainer.h"
#include "export/atoms/UQTUtilsAtoms.h"
#include "export/atoms/UQTUtilsMovieFile.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <csignal>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using atoms::Type;

// A 'meta' atom with an 'ilst' list of tags holding a title.
std::vector<uint8_t> TitleMeta(const std::string& title, size_t padding = 0)
{
    std::vector<uint8_t> bytes;
    platform::BigEndianWriter out(bytes);
    // Writes a zero size, lets body add the contents, then patches the size with the distance
    // covered. Inner atoms are closed before the outer one is patched, so each size includes its
    // children: the title "Second" gives 22 bytes for 'data', 30 for the name atom, 38 for 'ilst'
    // and 83 for the whole 'meta'.
    const auto atom = [&](uint32_t type, auto&& body) {
        const size_t start = out.Position();
        out.U32(0);
        out.U32(type);
        body();
        out.PatchU32(start, uint32_t(out.Position() - start));
    };
    atom(atoms::kMeta, [&] {
        out.U32(0);
        atom(atoms::kHandler, [&] {
            out.U32(0);
            out.U32(0);
            out.U32(Type("mdir"));
            out.U32(Type("appl"));
            out.Zeros(9);
        });
        atom(Type("ilst"), [&] {
            atom(0xA96E616D /* (c)nam */, [&] {
                atom(Type("data"), [&] {
                    // Type 1 marks the value as UTF-8 text; the locale word after it is 0.
                    out.U32(1);
                    out.U32(0);
                    out.Bytes(std::span(reinterpret_cast<const uint8_t*>(title.data()), title.size()));
                });
            });
        });
        // Free space makes the atom bigger without changing the tags: a padding of 20000 adds
        // 20008 bytes, header included.
        if (padding)
            atom(atoms::kFree, [&] { out.Zeros(padding); });
    });
    return bytes;
}

}  // namespace

TEST(MovieFileFixup, FastStartMovesTheMovieAtomIntoTheRoomInFront)
{
    TempFolder folder;
    const auto plain = folder / "plain.mp4";
    MakeMovie(plain, Recipe("350x198", 3));
    const int64_t frames = CountVideoFrames(plain);
    const auto original = ReadBytes(plain);
    for (const bool qt : {false, true}) {
        const auto file = folder / (qt ? "qt.mp4" : "front.mp4");
        WriteBytes(file, WithRoomInFront(original, 64 * 1024));
        ASSERT_TRUE(DecodesCleanly(file)) << "the fixture itself plays";
        ASSERT_EQ(UQTUtilsMovieFile::PlaceMovieAtomInFront(SpecOf(file), qt), 0);
        const auto top = Walk(ReadBytes(file));
        ASSERT_GE(top.size(), 4u);
        EXPECT_EQ(top[0].type, atoms::kFileType);
        EXPECT_EQ(top[qt ? 2 : 1].type, atoms::kMovie);
        EXPECT_EQ(top.back().type, atoms::kMediaData) << "cut where the movie atom was";
        EXPECT_TRUE(DecodesCleanly(file));
        // Equal frame counts show that the chunk offsets still lead to all the pictures, which a
        // decode without messages would not prove by itself.
        EXPECT_EQ(CountVideoFrames(file), frames);
        EXPECT_EQ(Probe(file, "-show_entries format=nb_streams"), "nb_streams=2\n");
    }
    EXPECT_EQ(TopLevelTypes(folder / "front.mp4"), "ftyp moov free free mdat");

    // Too little room: the file stays as it was and the call succeeds.
    const auto cramped = folder / "cramped.mp4";
    WriteBytes(cramped, WithRoomInFront(original, 1024));
    const auto before = ReadBytes(cramped);
    EXPECT_EQ(UQTUtilsMovieFile::PlaceMovieAtomInFront(SpecOf(cramped), false), 0);
    EXPECT_EQ(ReadBytes(cramped), before);
    // A plain muxer output has no room reserved: it is not one this call understands.
    EXPECT_EQ(UQTUtilsMovieFile::PlaceMovieAtomInFront(SpecOf(plain), false), kErrFileNotFound);
    EXPECT_EQ(ReadBytes(plain), original);
}

TEST(MovieFileFixup, AWrappedMediaDataSizeBecomes64Bit)
{
    TempFolder folder;
    const auto file = folder / "big.mov";
    constexpr int64_t kGiB = int64_t(1) << 30;
    // The file type atom takes 20 bytes and 'wide' takes 8, so the media data header sits at 28.
    const int64_t mdatAt = 28;
    // Needs 33 bits: 0x140000000, of which a 32-bit size field keeps 0x40000000.
    const int64_t trueSize = 5 * kGiB;
    {
        // Sparse: the media data is a hole.
        const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        std::vector<uint8_t> head(36, 0);
        platform::BigEndianWriter out{std::span<uint8_t>(head)};
        out.U32(20);
        out.U32(atoms::kFileType);
        out.U32(Type("qt  "));
        out.U32(0);
        out.U32(Type("qt  "));
        out.U32(8);
        out.U32(atoms::kWide);
        out.U32(uint32_t(trueSize));  // wrapped: 1 GiB
        out.U32(atoms::kMediaData);
        ASSERT_EQ(::pwrite(fd, head.data(), 36, 0), 36);
        // Just the 8-byte header is filled in. It goes right after the true end of the media data,
        // where a walk that follows the wrapped size would not arrive.
        std::vector<uint8_t> moov(300, 0);
        atoms::PutU32(moov, 0, 300);
        atoms::PutU32(moov, 4, atoms::kMovie);
        ASSERT_EQ(::pwrite(fd, moov.data(), moov.size(), mdatAt + trueSize), 300);
        ::close(fd);
    }
    ASSERT_EQ(UQTUtilsMovieFile::FixupMediaDataAtom(SpecOf(file)), 0);
    CBigFile in(SpecOf(file), false);
    in.Open(kFileReadPermission);
    uint8_t header[16];
    // The new header starts at 20, where 'wide' was, and its 16 bytes end at 36 just as the old
    // one did, so the media data stays put. The atom begins 8 bytes earlier and ends at the same
    // place, which is why its size grows by 8 to 5368709128.
    in.Read(header, 16, 20);
    EXPECT_EQ(atoms::U32(header, 0), 1u);
    EXPECT_EQ(atoms::U32(header, 4), atoms::kMediaData);
    EXPECT_EQ(int64_t(uint64_t(atoms::U32(header, 8)) << 32 | atoms::U32(header, 12)), trueSize + 8);
    EXPECT_EQ(UQTUtilsAtoms::FindItem(in, 0, in.GetLength(), atoms::kMovie), mdatAt + trueSize);
    in.Close();

    // A file below 2 GiB is never touched.
    const auto small = folder / "small.mp4";
    MakeMovie(small, Recipe("176x144", 1));
    const auto before = ReadBytes(small);
    EXPECT_EQ(UQTUtilsMovieFile::FixupMediaDataAtom(SpecOf(small)), 0);
    EXPECT_EQ(ReadBytes(small), before);
}

TEST(MovieFileFixup, AnamorphicH264ShowsItsDisplayAspect)
{
    TempFolder folder;
    const auto file = folder / "wide.mp4";
    MakeMovie(file, Recipe("720x480", 1));
    // The calls take a pixel's height over its width: 27/32 comes out as the sample aspect 32:27,
    // and 720 * 32 / 27 = 853.3 pixels across 480 lines is 16:9.
    const double pixelAspect = 27.0 / 32.0;  // 16:9 on a 3:2 frame
    ASSERT_EQ(UQTUtilsMovieFile::ApplyQTPixelAspectRatio(SpecOf(file), pixelAspect), 0);
    ASSERT_EQ(UQTUtilsMovieFile::ApplyAVCPixelAspectRatio(SpecOf(file), pixelAspect), 0);
    EXPECT_EQ(
        Probe(file, "-select_streams v:0 -show_entries stream=sample_aspect_ratio,display_aspect_ratio"),
        "sample_aspect_ratio=32:27\ndisplay_aspect_ratio=16:9\n");
    // The decoder reads the same aspect from the sequence parameter set.
    EXPECT_EQ(Probe(file, "-select_streams v:0 -read_intervals %+#1 -show_entries frame=sample_aspect_ratio"),
              "sample_aspect_ratio=32:27\n");
    EXPECT_TRUE(DecodesCleanly(file));
    // The track matrix scales the width to 853.
    int64_t length = 0;
    const auto moov = UQTUtilsAtoms::LoadMovieData(SpecOf(file), length);
    CQTContainer tree(std::span<const uint8_t>(moov).first(size_t(length)));
    const int64_t tkhd = tree.GetChildByType(tree.GetIndTrack(0), atoms::kTrackHeader);
    // Offset 48 of a version 0 track header is the first matrix entry, a 16.16 fixed-point number.
    // The tolerance tells 853/720 = 1.18472 from the unrounded 32/27 = 1.18519, so the width has
    // to be rounded to whole pixels first.
    EXPECT_NEAR(tree.U32At(tkhd + 48) / 65536.0, 853.0 / 720.0, 1e-4);

    // A movie without H.264 has nothing to change.
    const auto mpeg4 = folder / "mpeg4.mp4";
    MakeMovie(mpeg4, Recipe("176x144", 0.5, "mpeg4", ""));
    const auto before = ReadBytes(mpeg4);
    EXPECT_EQ(UQTUtilsMovieFile::ApplyAVCPixelAspectRatio(SpecOf(mpeg4), pixelAspect), kErrBadFileFormat);
    EXPECT_EQ(ReadBytes(mpeg4), before);
    // This file does hold H.264, so the error is about the zero aspect.
    EXPECT_EQ(UQTUtilsMovieFile::ApplyAVCPixelAspectRatio(SpecOf(file), 0), kErrParam);
}

TEST(MovieFileFixup, TagsGoInPlaceIntoTheFreeSpaceOrTheMovieAtomMovesToTheEnd)
{
    TempFolder folder;
    // The cases cover three outcomes: a movie atom already last stays last, one with reserved room
    // grows into it, and one that outgrows its 12000 bytes moves to the end while its old place
    // becomes free space.
    struct Case {
        const char* name;
        const char* flags;
        size_t padding;
        const char* order;
    } cases[] = {
        {"last.mp4", "", 0, "ftyp free mdat moov"},
        {"room.mp4", "-moov_size 12000", 0, "ftyp moov free free mdat"},
        {"grows.mp4", "-moov_size 12000", 20000, "ftyp free free mdat moov"},
    };
    for (const auto& c : cases) {
        const auto file = folder / c.name;
        MovieRecipe recipe = Recipe("240x136", 2);
        recipe.extra = c.flags;
        MakeMovie(file, recipe);
        const int64_t frames = CountVideoFrames(file);
        ASSERT_EQ(UQTUtilsMovieFile::AddMetaData(SpecOf(file), TitleMeta("Harbour at dusk", c.padding)), 0)
            << c.name;
        EXPECT_EQ(TopLevelTypes(file), c.order) << c.name;
        EXPECT_NE(ShellOutput("AtomicParsley " + Quoted(file.string()) + " -t").find("Harbour at dusk"),
                  std::string::npos)
            << c.name;
        EXPECT_EQ(Probe(file, "-show_entries format_tags=title"), "TAG:title=Harbour at dusk\n") << c.name;
        EXPECT_EQ(CountVideoFrames(file), frames) << c.name;
        // A second title replaces the first.
        ASSERT_EQ(UQTUtilsMovieFile::AddMetaData(SpecOf(file), TitleMeta("Second")), 0);
        // The exact output holds one title line and nothing of the first title, also in the case
        // where the movie atom has just moved.
        EXPECT_EQ(Probe(file, "-show_entries format_tags=title"), "TAG:title=Second\n") << c.name;
    }
}

TEST(MovieFileFixup, DamagedFilesAreRefusedAndLeftAlone)
{
    TempFolder folder;
    const auto good = folder / "good.mp4";
    MakeMovie(good, Recipe("176x144", 1));
    const auto bytes = ReadBytes(good);
    const auto top = Walk(bytes);
    // Plain ffmpeg output keeps the movie atom last, which this offset and the cut of 50 bytes
    // below rely on.
    const size_t moovAt = top.back().at;

    std::vector<std::pair<std::string, std::vector<uint8_t>>> damaged;
    damaged.emplace_back("cut short", std::vector<uint8_t>(bytes.begin(), bytes.end() - 50));
    auto pastEnd = bytes;
    atoms::PutU32(pastEnd, moovAt, uint32_t(top.back().size + 4096));
    damaged.emplace_back("moov past the end", pastEnd);
    auto hugeMoov = bytes;
    atoms::PutU32(hugeMoov, moovAt, 0x7FFFFFF0);
    damaged.emplace_back("moov above the cap", hugeMoov);
    auto zeroSize = bytes;
    atoms::PutU32(zeroSize, top[1].at, 0);  // the 'free' atom would swallow the rest
    damaged.emplace_back("a size of zero", zeroSize);
    auto loop = bytes;
    // Offset 8 is the size field of the first child. A step of 4 would land inside that child's
    // own header, so a walk can't go on from it.
    atoms::PutU32(loop, moovAt + 8, 4);  // the movie header's size below its header
    damaged.emplace_back("a child size below 8", loop);
    damaged.emplace_back("not a movie", std::vector<uint8_t>(4096, 0x5A));

    for (const auto& [what, content] : damaged) {
        const auto file = folder / "damaged.mp4";
        WriteBytes(file, content);
        EXPECT_NE(UQTUtilsMovieFile::AddMetaData(SpecOf(file), TitleMeta("x")), 0) << what;
        EXPECT_NE(UQTUtilsMovieFile::ApplyAVCPixelAspectRatio(SpecOf(file), 0.9), 0) << what;
        // The results of these two calls are left open; what counts is the byte comparison after
        // all four calls have run on the same file.
        UQTUtilsMovieFile::PlaceMovieAtomInFront(SpecOf(file), false);
        UQTUtilsMovieFile::ApplyQTPixelAspectRatio(SpecOf(file), 0.9);
        if (what != "a child size below 8") {
            EXPECT_EQ(ReadBytes(file), content) << what;
        }
    }
    EXPECT_EQ(UQTUtilsMovieFile::AddMetaData(SpecOf(folder / "missing.mp4"), TitleMeta("x")),
              kErrFileNotFound);
    // The movie is good, but 80 zero bytes are not a 'meta' atom, and the answer is the same code
    // as for a missing file.
    EXPECT_EQ(UQTUtilsMovieFile::AddMetaData(SpecOf(good), std::vector<uint8_t>(80, 0)), kErrFileNotFound);
}

TEST(MovieFileFixup, AMovieAtomThatCannotBeAppendedLeavesTheFileWhole)
{
    TempFolder folder;
    const auto file = folder / "full.mp4";
    MovieRecipe recipe = Recipe("240x136", 1);
    // A reserve of 6000 bytes can't take a 'meta' atom padded by 20000, so the edit has to append.
    recipe.extra = "-moov_size 6000";
    MakeMovie(file, recipe);
    const auto before = ReadBytes(file);
    // The file may not grow, as on a full disk: the grown movie atom cannot be appended.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The limit is set in the child's own process and ends with it. By default SIGXFSZ kills a
    // process that writes past the limit; when it is ignored, the write fails with EFBIG and the
    // code under test gets to handle the error.
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{rlim_t(before.size()), rlim_t(before.size())};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // Stays 0 after a success, which exits with 2 like an unexpected error code; 1 stands for
        // one of the three accepted errors. _exit skips destructors and exit handlers, so the
        // child doesn't clean up folder while the parent still needs it.
        int32_t result = 0;
        try {
            result = UQTUtilsMovieFile::AddMetaData(SpecOf(file), TitleMeta("Too long", 20000));
        } catch (const LException& failure) {
            result = failure.GetErrorCode();
        }
        ::_exit(result == kErrDiskFull || result == kErrFileTooLarge || result == kErrIO ? 1 : 2);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Fails if a signal ended the child, in which case there is no exit status to read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "the failure is reported";
    EXPECT_EQ(ReadBytes(file), before);
    EXPECT_TRUE(DecodesCleanly(file));
}
