// The CD-information database: the disc hash and id against Python's reading of the same tables of
// contents, titles that Python finds in the file we write and that a fresh pool reads back, damaged files
// refused without harm, and a write cut short by the system that leaves the old database whole.
#include "TOCFixtures.h"
#include "support/AudioCD.h"
#include "support/PlantedLinks.h"

#include "audio/sources/CCIDBRemote.h"
#include "audio/sources/CTitles.h"
#include "core/LException.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"
#include "support/Shell.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using testing::HasSubstr;

std::string Hex(std::span<const uint8_t> bytes)
{
    std::string text;
    char two[3];
    for (const uint8_t byte : bytes) {
        std::snprintf(two, sizeof two, "%02x", byte);
        text += two;
    }
    return text;
}

// The hash and id after the database's rules, computed by Python from the raw answer: the tracks'
// numbers and absolute times as the drive lists them, the last session's lead-out.
constexpr const char* kHashScript = R"(
import hashlib, struct, sys
raw = bytes.fromhex(sys.argv[1])
length = (raw[0] << 8 | raw[1]) - 2
tracks, leadouts = [], {}
for i in range(length // 11):
    d = raw[4 + 11 * i:15 + 11 * i]
    if 1 <= d[3] <= 99:
        tracks.append(struct.pack('>IBBB', d[3], d[8], d[9], d[10]))
    elif d[3] == 0xA2:
        leadouts[d[0]] = d[8:11]
m, s, f = leadouts[max(leadouts)]
print(hashlib.md5(sys.argv[2].encode() + b''.join(tracks)).hexdigest(), '%08x' % (len(tracks) << 24 | m << 16 | s << 8 | f))
)";

// Every disc of a database file as Python reads the format: the index and each album's items, one line
// for each ("anam=...", "3.tnam=...").
constexpr const char* kReadScript = R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
kind, head, length, version, _, index = struct.unpack('>4sIIHHI', data[:20])
assert kind == b'cidb' and head == 20 and length == len(data) and version == 1
kind, size, count = struct.unpack('>4sII', data[index:index + 12])
assert kind == b'indx' and size == 12 + 24 * count and index + size == length
def items(buf, at, end):
    while at + 8 <= end:
        kind, size = struct.unpack('>4sI', buf[at:at + 8])
        if size < 8:
            break
        yield kind.decode(), buf[at + 8:at + size]
        at += size
def value(kind, d):
    if kind in ('year', 'dnum', 'dcnt', 'cmpl'):
        return str(struct.unpack('>I', d[:4])[0])
    return d[2:2 + 2 * struct.unpack('>H', d[:2])[0]].decode('utf-16-be')
lines = []
for i in range(count):
    entry = data[index + 12 + 24 * i:index + 36 + 24 * i]
    offset, disc = struct.unpack('>II', entry[16:])
    kind, room, used = struct.unpack('>4sII', data[offset:offset + 12])
    assert kind == b'albm' and used <= room
    lines.append('disc=%s %08x' % (entry[:16].hex(), disc))
    for kind, d in items(data, offset + 12, offset + used):
        if kind == 'trak':
            number = struct.unpack('>I', d[:4])[0]
            lines += ['%d.%s=%s' % (number, k, value(k, v)) for k, v in items(d, 4, len(d)) if k in ('tnam', 'auth', 'comp', 'year')]
        elif kind in ('anam', 'auth', 'comp', 'gnre', 'year', 'dnum', 'dcnt', 'cmpl'):
            lines.append('%s=%s' % (kind, value(kind, d)))
sys.stdout.buffer.write('\n'.join(lines).encode('utf-8'))
)";

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at <= text.size()) {
        const size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return lines;
}

CTOC Parsed(const std::vector<uint8_t>& raw)
{
    std::vector<uint8_t> copy = raw;
    CTOC toc;
    toc.InitializeFromDeviceTOC(copy.data(), int32_t(copy.size()), true, -1);
    return toc;
}

// Three audio tracks, lead-out at 12:34:56.
std::vector<TOCPoint> ThreeTracks()
{
    return {{1, 0x10, 0xA0, 1, 0, 0}, {1, 0x10, 0xA1, 3, 0, 0}, {1, 0x10, 0xA2, 12, 34, 56},
            {1, 0x10, 1, 0, 2, 0},    {1, 0x10, 2, 4, 10, 33},  {1, 0x10, 3, 8, 59, 74}};
}

// A data track first, then two audio tracks.
std::vector<TOCPoint> MixedMode()
{
    return {{1, 0x14, 0xA0, 1, 0, 0}, {1, 0x14, 0xA1, 3, 0, 0}, {1, 0x14, 0xA2, 60, 0, 1},
            {1, 0x14, 1, 0, 2, 0},    {1, 0x10, 2, 20, 0, 0},   {1, 0x10, 3, 41, 17, 3}};
}

TEST(CDInfoDatabase, TheDiscHashAndIdAreWhatPythonComputesFromTheSameAnswer)
{
    for (const auto& points : {ThreeTracks(), MixedMode(), CDExtraPoints()}) {
        const std::vector<uint8_t> raw = FullTOC(points, false);
        const CTOC toc = Parsed(raw);
        tDiscHash hash{};
        const uint32_t id = CCIDBRemote::GetDiscHashAndID(&toc, hash);
        char idText[9];
        std::snprintf(idText, sizeof idText, "%08x", id);
        const std::string python = ShellOutput("python3 -c " + Quoted(kHashScript) + " " + Hex(raw) + " " +
                                               Quoted(CCIDBRemote::kCIDBInitVector));
        EXPECT_EQ(Hex(hash) + " " + idText + "\n", python);

        // The raw answer gives the same track list as the table made from it.
        CIDBTrackList fromRaw, fromTable;
        CCIDBRemote::CDTocToTrackList(raw, fromRaw);
        CCIDBRemote::CTOCToTrackList(toc, fromTable);
        tDiscHash rawHash{};
        uint32_t rawID = 0;
        CCIDBRemote::CalculateDiscHashAndIDForTrackList(fromRaw, rawHash, rawID);
        EXPECT_EQ(rawHash, hash);
        EXPECT_EQ(rawID, id);
        // One session of audio only: the database's id is the disc id everything else uses.
        if (toc.GetLastSession() == 1 && toc.IsAudioTrack(1)) {
            EXPECT_EQ(id, toc.GetDiscID());
        }
    }
    tDiscHash hash{1};
    EXPECT_EQ(CCIDBRemote::GetDiscHashAndID(nullptr, hash), 0u);
    EXPECT_EQ(hash, tDiscHash{});
    const CTOC empty;
    EXPECT_EQ(CCIDBRemote::GetDiscHashAndID(&empty, hash), 0u);
}

class CDInfoFile : public testing::Test {
protected:
    std::string Python() const
    {
        return ShellOutput("python3 -c " + Quoted(kReadScript) + " " + Quoted(fHome.Database().string()));
    }
    // A record of the three-track disc, as a new process would make it.
    std::unique_ptr<CTitles> Record() const { return std::make_unique<CTitles>(fToc.GetDiscID(), 0, &fToc); }

    TitlesHome fHome;
    CTOC fToc = Parsed(FullTOC(ThreeTracks(), false));
};

TEST_F(CDInfoFile, TitlesWrittenAreWhatPythonReadsAndAFreshRecordReadsBack)
{
    auto titles = Record();
    EXPECT_EQ(titles->GetNumTracks(), 3);
    EXPECT_FALSE(titles->HasCustomTitles());
    EXPECT_EQ(titles->GetDiscTitle().UTF8(), "Untitled CD");
    titles->SetDiscTitle(TCFString("Nocturnes für Klavier"));
    titles->SetDiscArtist(TCFString("Ilse Varn"));
    titles->SetDiscYear(1998);
    titles->SetTrackTitle(1, TCFString("Erste Nacht"));
    titles->SetTrackComposer(2, TCFString("M. Oudin"));
    titles->SetTrackYear(3, 2001);
    titles->SetTrackTitle(4, TCFString("no such track"));
    ASSERT_TRUE(titles->HasChanged());
    titles->Save(false);
    EXPECT_FALSE(titles->HasChanged());
    EXPECT_TRUE(titles->IsStored());

    // The first write into a missing database: the album where the index was, the index after it.
    const std::vector<uint8_t> file = ReadBytes(fHome.Database());
    platform::BigEndianReader in(file);
    in.Seek(8);
    const uint32_t length = in.U32();
    in.Seek(16);
    const uint32_t index = in.U32();
    in.Seek(24);
    const uint32_t room = in.U32();
    EXPECT_EQ(room % 1024, 0u);
    EXPECT_EQ(index, 20 + room);
    EXPECT_EQ(length, 20 + room + 12 + 24);
    EXPECT_EQ(length, file.size());

    const std::vector<std::string> lines = Lines(Python());
    tDiscHash hash{};
    const uint32_t id = CCIDBRemote::GetDiscHashAndID(&fToc, hash);
    char idText[9];
    std::snprintf(idText, sizeof idText, "%08x", id);
    EXPECT_THAT(lines,
                testing::IsSupersetOf(
                    {"disc=" + Hex(hash) + " " + idText, std::string("anam=Nocturnes für Klavier"),
                     std::string("auth=Ilse Varn"), std::string("year=1998"), std::string("dnum=1"),
                     std::string("dcnt=1"), std::string("1.tnam=Erste Nacht"), std::string("2.tnam=Track  2"),
                     std::string("2.comp=M. Oudin"), std::string("3.year=2001")}));
    EXPECT_THAT(lines, testing::Not(testing::Contains(HasSubstr("4.tnam"))));

    // A new record of the disc, as the next run of the program makes, and one of the disc in no drive.
    titles.reset();
    for (const CTOC* toc : std::initializer_list<const CTOC*>{&fToc, nullptr}) {
        CTitles again(fToc.GetDiscID(), 0, toc);
        EXPECT_TRUE(again.IsStored());
        EXPECT_FALSE(again.HasChanged());
        EXPECT_EQ(again.GetDiscTitle().UTF8(), "Nocturnes für Klavier");
        EXPECT_EQ(again.GetTrackTitle(1).UTF8(), "Erste Nacht");
        EXPECT_EQ(again.GetTrackComposer(2).UTF8(), "M. Oudin");
        EXPECT_EQ(again.GetTrackYear(3), 2001u);
        EXPECT_EQ(again.GetDiscYear(), 1998u);
    }
}

TEST_F(CDInfoFile, ALongerRecordMovesAndLeavesAHoleAShorterOneStaysInPlace)
{
    auto titles = Record();
    titles->SetDiscTitle(TCFString("Short"));
    titles->Save(false);
    const size_t firstLength = ReadBytes(fHome.Database()).size();

    // Long titles need more room than the first record took.
    for (int16_t k = 1; k <= 3; ++k)
        titles->SetTrackTitle(k, TCFString(std::string(200, char('a' + k))));
    titles->Save(false);
    std::vector<uint8_t> file = ReadBytes(fHome.Database());
    EXPECT_EQ(std::string(file.begin() + 20, file.begin() + 24), "hole");
    EXPECT_GT(file.size(), firstLength);
    const auto roomOf = [](const std::vector<uint8_t>& bytes, size_t at) {
        platform::BigEndianReader in(bytes);
        in.Seek(at + 4);
        return in.U32();
    };
    platform::BigEndianReader index(file);
    index.Seek(16);
    const uint32_t indexOffset = index.U32();
    index.Seek(indexOffset + 12 + 16);
    const uint32_t album = index.U32();
    EXPECT_EQ(std::string(file.begin() + album, file.begin() + album + 4), "albm");
    const uint32_t room = roomOf(file, album);

    // Back to short titles: rewritten in place, keeping the larger room.
    for (int16_t k = 1; k <= 3; ++k)
        titles->SetTrackTitle(k, TCFString("x"));
    titles->Save(false);
    const std::vector<uint8_t> shorter = ReadBytes(fHome.Database());
    EXPECT_EQ(shorter.size(), file.size());
    EXPECT_EQ(roomOf(shorter, album), room);
    EXPECT_THAT(Lines(Python()), testing::Contains("1.tnam=x"));
}

// A database that Python writes after the format, for the disc whose hash it computes from the raw
// answer, names the disc and its tracks; one found by its id (a hash starting with 0) too.
TEST_F(CDInfoFile, ADatabaseThatPythonWroteIsRead)
{
    const std::vector<uint8_t> raw = FullTOC(ThreeTracks(), false);
    const char* script = R"(
import hashlib, struct, sys
raw, iv, path = bytes.fromhex(sys.argv[1]), sys.argv[2].encode(), sys.argv[3]
tracks = [raw[4 + 11 * i:15 + 11 * i] for i in range(((raw[0] << 8 | raw[1]) - 2) // 11)]
tracks = [d for d in tracks if 1 <= d[3] <= 99]
digest = hashlib.md5(iv + b''.join(struct.pack('>IBBB', d[3], d[8], d[9], d[10]) for d in tracks)).digest()
def text(kind, s):
    u = s.encode('utf-16-be')
    return struct.pack('>4sIH', kind, 10 + len(u), len(u) // 2) + u
def album(title, names):
    items = text(b'anam', title) + text(b'auth', 'Sól Ensemble') + struct.pack('>4sII', b'year', 12, 1987)
    for k, name in enumerate(names, 1):
        inner = struct.pack('>I', k) + text(b'tnam', name)
        items += struct.pack('>4sI', b'trak', 8 + len(inner)) + inner
    used = 12 + len(items)
    return struct.pack('>4sII', b'albm', used + 5, used) + items + bytes(5)
first, second = album('Tidewater', ['Ebb', 'Flow', 'Slack']), album('By Its Id', ['Solo'])
entries = sorted([(digest, 20, 0x03000000), (bytes(16), 20 + len(first), 0x01020304)])
index = struct.pack('>4sII', b'indx', 12 + 24 * len(entries), len(entries)) + b''.join(h + struct.pack('>II', o, d) for h, o, d in entries)
body = first + second
open(path, 'wb').write(struct.pack('>4sIIHHI', b'cidb', 20, 20 + len(body) + len(index), 1, 0, 20 + len(body)) + body + index)
)";
    std::filesystem::create_directories(fHome.Data());
    ShellOutput("python3 -c " + Quoted(script) + " " + Hex(raw) + " " + Quoted(CCIDBRemote::kCIDBInitVector) +
                " " + Quoted(fHome.Database().string()));
    const CTitles titles(fToc.GetDiscID(), 0, &fToc);
    EXPECT_TRUE(titles.IsStored());
    EXPECT_EQ(titles.GetDiscTitle().UTF8(), "Tidewater");
    EXPECT_EQ(titles.GetDiscArtist().UTF8(), "Sól Ensemble");
    EXPECT_EQ(titles.GetDiscYear(), 1987u);
    EXPECT_EQ(titles.GetTrackTitle(3).UTF8(), "Slack");
    const CTitles byID(0x01020304, 0, nullptr);
    EXPECT_EQ(byID.GetTrackTitle(1).UTF8(), "Solo");
}

// Damage of every kind: each is refused with a message that names the file, and nothing is written over
// it; the good file read afterwards works as before.
TEST_F(CDInfoFile, ADamagedFileIsRefusedAndLeftAsItIs)
{
    auto titles = Record();
    titles->SetDiscTitle(TCFString("Kept"));
    titles->Save(false);
    const std::vector<uint8_t> good = ReadBytes(fHome.Database());
    platform::BigEndianReader in(good);
    in.Seek(16);
    const uint32_t index = in.U32();
    const uint32_t album = 20;
    const auto put32 = [](std::vector<uint8_t> bytes, size_t at, uint32_t value) {
        platform::BigEndianWriter(std::span<uint8_t>(bytes).subspan(at, 4)).U32(value);
        return bytes;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {"cut short", std::vector<uint8_t>(good.begin(), good.end() - 30), "header"},
        {"too short for a header", std::vector<uint8_t>(good.begin(), good.begin() + 10), "header"},
        {"version 2", put32(good, 12, 0x00020000), "header"},
        {"index past the end", put32(good, 16, uint32_t(good.size() - 4)), "index"},
        {"count past the end", put32(good, index + 8, 1000), "index"},
        {"count of only 12 bytes each", put32(put32(good, index + 8, 2), index + 4, 12 + 24), "index"},
        {"album past the index", put32(good, index + 12 + 16, index - 8), "record"},
        {"room past the index", put32(good, album + 4, index), "record"},
        {"used length past the room", put32(good, album + 8, 0x7FFFFFFF), "record"},
        {"item past its album", put32(good, album + 12 + 4, index), "entry"},
    };
    for (const Case& c : cases) {
        WriteBytes(fHome.Database(), c.bytes);
        CTitles record(fToc.GetDiscID(), 0, &fToc);
        EXPECT_FALSE(record.IsStored()) << c.what;
        EXPECT_EQ(record.GetDiscTitle().UTF8(), "Untitled CD") << c.what;
        TCFString why;
        EXPECT_EQ(CCIDBRemote::GetTitles(record, &why), kErrParam) << c.what;
        EXPECT_THAT(why.UTF8(), HasSubstr("CD Info.cidb")) << c.what;
        EXPECT_THAT(why.UTF8(), HasSubstr(c.reason)) << c.what;
        record.SetDiscTitle(TCFString("Written over damage"));
        EXPECT_EQ(CCIDBRemote::PutTitles(record, &why), kErrParam) << c.what;
        EXPECT_THROW(record.Save(false), LException) << c.what;
        EXPECT_EQ(ReadBytes(fHome.Database()), c.bytes) << c.what;
        record.Read();  // nothing left to save when it goes
        EXPECT_FALSE(record.HasChanged());
    }
    WriteBytes(fHome.Database(), good);
    EXPECT_EQ(CTitles(fToc.GetDiscID(), 0, &fToc).GetDiscTitle().UTF8(), "Kept");
}

// The system refuses to let the file aside grow past a limit, as a full disk would: the write fails,
// the database stays as it was, and nothing is left beside it.
TEST_F(CDInfoFile, AWriteCutShortLeavesTheOldDatabaseWhole)
{
    auto titles = Record();
    titles->SetDiscTitle(TCFString("Before"));
    titles->Save(false);
    const std::vector<uint8_t> before = ReadBytes(fHome.Database());

    for (int16_t k = 1; k <= 3; ++k)
        titles->SetTrackTitle(k, TCFString(std::string(250, 'z')));
    titles->SetDiscTitle(TCFString("After"));
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    limited.rlim_cur = before.size() + 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    TCFString why;
    const int16_t result = CCIDBRemote::PutTitles(*titles, &why);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
    ::signal(SIGXFSZ, SIG_DFL);

    EXPECT_NE(result, 0);
    EXPECT_EQ(ReadBytes(fHome.Database()), before);
    // Beside the database only its lock: no file aside.
    EXPECT_THAT(SortedNames(fHome.Data()), testing::ElementsAre(".CD Info.cidb.lock", "CD Info.cidb"));
    EXPECT_EQ(CTitles(fToc.GetDiscID(), 0, &fToc).GetDiscTitle().UTF8(), "Before");
    // Still changed: the next save writes it.
    EXPECT_TRUE(titles->HasChanged());
    titles->Save(false);
    EXPECT_EQ(CTitles(fToc.GetDiscID(), 0, &fToc).GetDiscTitle().UTF8(), "After");
}

// The new database is written aside under a name nobody could plant: a link at the name this process
// once wrote through (its number behind the database's name) or at the other names writers have used
// is never followed, and python reads the titles that were saved.
TEST_F(CDInfoFile, LinksPlantedBesideTheDatabaseAreNeverWrittenThrough)
{
    std::filesystem::create_directories(fHome.Data());
    std::vector<std::string> names = PlantedLinks::UsualAsideNames("CD Info.cidb");
    names.push_back(".CD Info.cidb." + std::to_string(::getpid()) + ".new");
    const PlantedLinks planted(fHome.Data(), names);
    auto titles = Record();
    titles->SetDiscTitle(TCFString("Planted"));
    titles->Save(false);
    EXPECT_TRUE(planted.Untouched());
    EXPECT_EQ(CTitles(fToc.GetDiscID(), 0, &fToc).GetDiscTitle().UTF8(), "Planted");
    EXPECT_THAT(Python(), HasSubstr("Planted"));
}

// Programs that write at the same time take turns: every disc that each wrote is in the file afterwards,
// and a file aside that a writer left when it died is cleared away.
TEST_F(CDInfoFile, WritersInSeveralProcessesLoseNoDisc)
{
    std::filesystem::create_directories(fHome.Data());
    WriteText(fHome.Data() / ".CD Info.cidb.99999.new", "left by a writer that died");
    constexpr int kWriters = 3, kDiscs = 12;
    std::vector<pid_t> children;
    for (int writer = 0; writer < kWriters; ++writer) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int failures = 0;
            for (int disc = 0; disc < kDiscs; ++disc) {
                const auto id = uint32_t(0x02'00'00'00 | writer << 8 | disc);
                CTitles titles(id, 0, nullptr);
                titles.SetDiscTitle(
                    TCFString("writer " + std::to_string(writer) + " disc " + std::to_string(disc)));
                failures += CCIDBRemote::PutTitles(titles) != 0;
                titles.Read();
            }
            ::_exit(failures);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::vector<std::string> lines = Lines(Python());
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.starts_with("disc="); }),
              kWriters * kDiscs);
    EXPECT_THAT(lines, testing::Contains("anam=writer 2 disc 11"));
    // Beside the database only its lock: no file aside.
    EXPECT_THAT(SortedNames(fHome.Data()), testing::ElementsAre(".CD Info.cidb.lock", "CD Info.cidb"));
}

// Up to 99 tracks are stored and read; a table with more tracks than that cannot come from a disc.
TEST_F(CDInfoFile, ADiscOfNinetyNineTracksKeepsThemAll)
{
    CTitles titles(0x63'40'00'00, 0, nullptr);
    EXPECT_EQ(titles.GetNumTracks(), 99);
    titles.SetTrackTitle(99, TCFString("Last"));
    titles.Save(false);
    EXPECT_EQ(CTitles(0x63'40'00'00, 0, nullptr).GetTrackTitle(99).UTF8(), "Last");
    EXPECT_EQ(CTitles(0xFF'40'00'00, 0, nullptr).GetNumTracks(), 99);
}

}  // namespace
