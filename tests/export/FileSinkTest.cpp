#include "MovieFixtures.h"

#include "export/atoms/AtomTypes.h"
#include "export/atoms/AtomWalk.h"
#include "export/atoms/DHOverride.h"
#include "export/atoms/UQTUtilsMovieFile.h"
#include "export/tracks/CTrackOutputFile.h"
#include "platform/Errors.h"
#include "support/PlantedLinks.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Keeps what it saw; with `flip` it also changes every byte it is shown.
class Watcher : public DHOverride {
public:
    explicit Watcher(int64_t header, bool flip = false) : fHeader(header), fFlip(flip) {}
    void DHWriteCallback(uint8_t* data, int32_t size, int64_t offset) override
    {
        seen += size;
        lowest = std::min(lowest, offset);
        if (fFlip)
            for (int32_t i = 0; i < size; ++i)
                data[i] ^= 0xFF;
    }
    int64_t DHGetHeaderSize() override { return fHeader; }

    int64_t seen = 0;
    int64_t lowest = INT64_MAX;

private:
    int64_t fHeader;
    bool fFlip;
};

const std::vector<uint8_t> kOld = {'o', 'l', 'd'};

}  // namespace

// A muxer's bytes through the sink into the room the client asked for, then fast start into that room:
// the finished movie replaces the old target only when whole, and plays.
TEST(FileSink, MuxerBytesFollowTheReservedRoomAndFastStartUsesIt)
{
    TempFolder folder;
    const auto source = folder / "muxed.mp4";
    MakeMovie(source, Recipe("320x180", 3));
    const int64_t frames = CountVideoFrames(source);
    constexpr uint32_t kRoom = 10240;
    const auto shifted = WithRoomInFront(ReadBytes(source), kRoom);
    const std::span<const uint8_t> muxed = std::span<const uint8_t>(shifted).subspan(kRoom);
    std::filesystem::remove(source);

    const auto target = folder / "movie.mp4";
    WriteBytes(target, kOld);
    Watcher watcher(kRoom);
    DHFileSink sink(SpecOf(target), &watcher);
    ASSERT_EQ(sink.Open(), 0);
    EXPECT_EQ(sink.HeaderSize(), kRoom);
    EXPECT_EQ(sink.Size(), kRoom);
    // As a muxer does: the data in pieces, then the header patched at the start of its output.
    size_t done = 0;
    for (size_t piece : {40u, 1000u, 65536u, 300000u}) {
        piece = std::min(piece, muxed.size() - done);
        ASSERT_EQ(sink.Write(muxed.subspan(done, piece), kRoom + int64_t(done)), 0);
        done += piece;
    }
    ASSERT_EQ(sink.Write(muxed.subspan(done), kRoom + int64_t(done)), 0);
    ASSERT_EQ(sink.Write(muxed.first(40), kRoom), 0);
    EXPECT_EQ(watcher.seen, int64_t(muxed.size()) + 40);
    EXPECT_EQ(watcher.lowest, kRoom);
    EXPECT_EQ(ReadBytes(target), kOld) << "the target is untouched until the file is whole";
    ASSERT_EQ(sink.Close(), 0);

    const auto aside = std::filesystem::path(sink.AsideFile().GetPOSIXPath());
    const auto written = ReadBytes(aside);
    ASSERT_EQ(written, shifted) << "the room is one zero-filled 'free' atom and the muxer's bytes follow";
    ASSERT_EQ(UQTUtilsMovieFile::PlaceMovieAtomInFront(sink.AsideFile(), false), 0);
    ASSERT_EQ(sink.Commit(), 0);
    EXPECT_EQ(SortedNames(folder.Path()), std::vector<std::string>{"movie.mp4"});
    const auto top = TopLevelAtoms(target);
    ASSERT_GE(top.size(), 2u);
    EXPECT_EQ(top[0], "ftyp");
    EXPECT_EQ(top[1], "moov");
    EXPECT_TRUE(DecodesCleanly(target));
    EXPECT_EQ(CountVideoFrames(target), frames);
}

TEST(FileSink, ReservedRoomSizes)
{
    TempFolder folder;
    struct Case {
        int64_t asked;
        int64_t room;
    };
    for (const Case c : {Case{10240, 10240}, Case{3 * 1048576, 3 * 1048576}, Case{5, 8}, Case{0, 0}}) {
        SCOPED_TRACE(c.asked);
        const auto target = folder / "room.mov";
        Watcher watcher(c.asked);
        DHFileSink sink(SpecOf(target), &watcher);
        ASSERT_EQ(sink.Open(), 0);
        ASSERT_EQ(sink.Commit(), 0);
        const auto bytes = ReadBytes(target);
        ASSERT_EQ(int64_t(bytes.size()), c.room);
        if (c.room == 0)
            continue;
        EXPECT_EQ(atoms::U32(bytes, 0), uint32_t(c.room));
        EXPECT_EQ(atoms::U32(bytes, 4), atoms::kFree);
        // Only the first piece starts with the atom header: the rest is zeros.
        EXPECT_EQ(std::count(bytes.begin() + 8, bytes.end(), 0), int64_t(bytes.size()) - 8);
    }
    for (const int64_t refused : {int64_t(-1), DHFileSink::kMaxHeaderSize + 1}) {
        Watcher watcher(refused);
        DHFileSink sink(SpecOf(folder / "refused.mov"), &watcher);
        EXPECT_EQ(sink.Open(), kErrParam);
    }
    EXPECT_EQ(SortedNames(folder.Path()), std::vector<std::string>{"room.mov"});
}

// Who is called: a watcher that changes the bytes, none at all, one destroyed since, and one that found
// no place among the 256.
TEST(FileSink, OnlyLiveRegisteredWatchersAreCalled)
{
    TempFolder folder;
    const std::vector<uint8_t> data = RandomBytes(3 * 1048576 + 17);
    std::vector<uint8_t> flipped = data;
    for (auto& byte : flipped)
        byte ^= 0xFF;

    {
        Watcher flipper(0, true);
        DHFileSink sink(SpecOf(folder / "flipped"), &flipper);
        ASSERT_EQ(sink.Open(), 0);
        ASSERT_EQ(sink.Write(data, 0), 0);
        ASSERT_EQ(sink.Commit(), 0);
        EXPECT_EQ(ReadBytes(folder / "flipped"), flipped);
        EXPECT_EQ(flipper.seen, int64_t(data.size()));
    }
    {
        DHFileSink sink(SpecOf(folder / "plain"), nullptr);
        ASSERT_EQ(sink.Open(), 0);
        ASSERT_EQ(sink.Write(data.data(), int32_t(data.size())), 0);
        ASSERT_EQ(sink.Commit(), 0);
        EXPECT_EQ(ReadBytes(folder / "plain"), data);
    }
    {
        auto gone = std::make_unique<Watcher>(4096, true);
        DHFileSink sink(SpecOf(folder / "gone"), gone.get());
        gone.reset();
        ASSERT_EQ(sink.Open(), 0);
        EXPECT_EQ(sink.HeaderSize(), 0);
        ASSERT_EQ(sink.Write(data, 0), 0);
        ASSERT_EQ(sink.Commit(), 0);
        EXPECT_EQ(ReadBytes(folder / "gone"), data);
    }
    {
        std::vector<std::unique_ptr<Watcher>> crowd;
        while (crowd.size() < size_t(DHOverride::kMaxClients))
            crowd.push_back(std::make_unique<Watcher>(0));
        Watcher late(4096, true);
        EXPECT_FALSE(late.IsRegistered());
        DHFileSink sink(SpecOf(folder / "late"), &late);
        ASSERT_EQ(sink.Open(), 0);
        ASSERT_EQ(sink.Write(data, 0), 0);
        ASSERT_EQ(sink.Commit(), 0);
        EXPECT_EQ(ReadBytes(folder / "late"), data);
        EXPECT_EQ(late.seen, 0);
        crowd.pop_back();
        Watcher next(0);
        EXPECT_TRUE(next.IsRegistered()) << "a freed place is taken again";
    }
}

// Failures stick, lose nothing and leave nothing behind.
TEST(FileSink, FailuresKeepTheOldTargetAndLeaveNoPartialFile)
{
    TempFolder folder;
    const auto target = folder / "old.mp4";
    WriteBytes(target, kOld);
    {
        Watcher watcher(1024);
        DHFileSink sink(SpecOf(target), &watcher);
        ASSERT_EQ(sink.Open(), 0);
        EXPECT_EQ(sink.Write(kOld, 1000), kErrParam) << "the room is not the muxer's";
        EXPECT_EQ(sink.Write(kOld, 2000), kErrParam) << "the first failure sticks";
        EXPECT_EQ(sink.Commit(), kErrParam);
    }
    {
        DHFileSink sink(SpecOf(target), nullptr);
        ASSERT_EQ(sink.Open(), 0);
        ASSERT_EQ(sink.Write(RandomBytes(5000), 0), 0);
        // Cancelled: destroyed without a commit.
    }
    EXPECT_EQ(ReadBytes(target), kOld);
    EXPECT_EQ(SortedNames(folder.Path()), std::vector<std::string>{"old.mp4"});
    DHFileSink intoFolder(SpecOf(folder.Path()), nullptr);
    EXPECT_EQ(intoFolder.Open(), kErrParam);
    {
        // A name as long as a folder entry may be still has room for its hidden sibling.
        const std::string longName = std::string(245, 'n') + ".mp4";
        DHFileSink sink(SpecOf(folder / longName), nullptr);
        ASSERT_EQ(sink.Open(), 0);
        ASSERT_EQ(sink.Write(kOld, 0), 0);
        ASSERT_EQ(sink.Commit(), 0);
        EXPECT_EQ(ReadBytes(folder / longName), kOld);
        std::filesystem::remove(folder / longName);
    }

    // A file that may not grow past 64 KiB, as on a full disk: the write fails with the system's answer.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{65536, 65536};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        int32_t result = 0;
        {
            DHFileSink sink(SpecOf(target), nullptr);
            result = sink.Open();
            if (result == 0)
                result = sink.Write(RandomBytes(200000), 0);
            if (result != 0 && sink.Commit() != result)
                result = 0;
        }
        ::_exit(result == kErrDiskFull || result == kErrFileTooLarge ? 1 : 2);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "the failure is reported as such";
    EXPECT_EQ(ReadBytes(target), kOld);
    EXPECT_EQ(SortedNames(folder.Path()), std::vector<std::string>{"old.mp4"});
}

// Links planted at every name the sink might put its file aside under, this process's numbered names
// included, are never written through: a cancelled write and a finished one leave the linked file as
// it was, and the finished one replaces the target alone.
TEST(FileSink, LinksPlantedAtAsideNamesAreNeverWrittenThrough)
{
    TempFolder folder;
    const auto target = folder / "planted.mov";
    WriteBytes(target, kOld);
    std::vector<std::string> names = PlantedLinks::UsualAsideNames("planted.mov");
    for (int serial = 0; serial < 16; ++serial)
        names.push_back(".planted.mov." + std::to_string(::getpid()) + "-" + std::to_string(serial) +
                        ".partial");
    const PlantedLinks planted(folder.Path(), names);
    const std::vector<std::string> before = SortedNames(folder.Path());
    const std::vector<uint8_t> movie = RandomBytes(70000);
    for (const bool finish : {false, true}) {
        SCOPED_TRACE(finish ? "finished" : "cancelled");
        Watcher watcher(4096);
        DHFileSink sink(SpecOf(target), &watcher);
        ASSERT_EQ(sink.Open(), 0);
        ASSERT_EQ(sink.Write(movie, sink.HeaderSize()), 0);
        ASSERT_EQ(sink.Close(), 0);
        // A fix-up between the close and the commit reaches the file being written.
        EXPECT_EQ(ReadBytes(sink.AsideFile().GetPOSIXPath()).size(), movie.size() + 4096);
        if (finish)
            ASSERT_EQ(sink.Commit(), 0);
        else
            sink.Abandon();
        EXPECT_TRUE(planted.Untouched());
        EXPECT_EQ(SortedNames(folder.Path()), before);
    }
    const std::vector<uint8_t> written = ReadBytes(target);
    ASSERT_EQ(written.size(), movie.size() + 4096);
    EXPECT_TRUE(std::equal(movie.begin(), movie.end(), written.begin() + 4096));
}

// A fix-up made between the last write and the commit (fast start, tags, the file type) reaches the
// file being written even when someone has meanwhile swapped its name in the folder for a link to a
// file of their own: the writers name the file aside through the descriptor they hold.
TEST(FileSink, FixupsReachTheFileAsideWhateverItsNameNowLeadsTo)
{
    namespace fs = std::filesystem;
    struct Writer {
        const char* name;
        // Writes the file aside and answers the name that its fix-ups are handed.
        std::function<std::string(const TFSSpec&)> write;
        std::function<void()> commit;
    };
    TempFolder folder;
    const auto target = folder / "fixed.mov";
    const std::vector<uint8_t> movie = RandomBytes(30000);
    std::unique_ptr<DHFileSink> sink;
    std::unique_ptr<CTrackOutputFile> track;
    const Writer writers[] = {
        {"movie sink",
         [&](const TFSSpec& spec) {
             sink = std::make_unique<DHFileSink>(spec, nullptr);
             EXPECT_EQ(sink->Open(), 0);
             EXPECT_EQ(sink->Write(movie, 0), 0);
             EXPECT_EQ(sink->Close(), 0);
             return sink->AsideFile().GetPOSIXPath();
         },
         [&] { EXPECT_EQ(sink->Commit(), 0); }},
        {"track file",
         [&](const TFSSpec& spec) {
             track = std::make_unique<CTrackOutputFile>(spec);
             track->Open(0, 0).Write(movie.data(), int32_t(movie.size()), 0);
             track->Close();
             return track->GetAside().GetPOSIXPath();
         },
         [&] { track->Commit(); }},
    };
    const auto bait = folder / "bait";
    for (const Writer& writer : writers) {
        SCOPED_TRACE(writer.name);
        WriteBytes(target, kOld);
        WriteBytes(bait, kOld);
        const std::string fixups = writer.write(SpecOf(target));
        std::vector<std::string> names = SortedNames(folder.Path());
        std::erase(names, "bait");
        std::erase(names, "fixed.mov");
        ASSERT_EQ(names.size(), 1u) << "one file aside";
        const auto aside = folder / names[0];
        fs::rename(aside, folder / "moved away");
        fs::create_symlink(bait, aside);
        WriteBytes(fixups, RandomBytes(100));  // a fix-up that rewrites the file by the name it was given
        fs::remove(aside);
        fs::rename(folder / "moved away", aside);
        writer.commit();
        EXPECT_EQ(ReadBytes(bait), kOld);
        EXPECT_EQ(ReadBytes(target).size(), 100u) << "the fix-up went into the new file";
    }
}
