/*
 * Tests edits of QuickTime atom trees, the sample maps and decoder configurations read out of
 * them, and the settings container. Small trees are put together from Atom, Table and Words;
 * larger ones come from movies that Load creates and reads, and there ffprobe supplies expected
 * values. Atoms are addressed by byte offset, with the root at 0, so an edit moves whatever lies
 * behind it and has to correct the size of each atom around it. Damaged input is expected to give
 * an error code or an empty result, and refused edits must leave the bytes alone.
 */
#include "MovieFixtures.h"

#include "core/LException.h"
#include "export/atoms/AtomTypes.h"
#include "export/atoms/CQTContainer.h"
#include "export/atoms/UQTUtilsAtoms.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"
#include "support/ErrorOf.h"
#include "support/ProbedExtradata.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using atoms::Type;

// An atom of that type holding `payload`.
std::vector<uint8_t> Atom(uint32_t type, std::vector<uint8_t> payload = {})
{
    std::vector<uint8_t> bytes;
    platform::BigEndianWriter out(bytes);
    // The size counts the 8 bytes of size and type as well: a payload of 24 bytes gives 32.
    out.U32(uint32_t(payload.size() + 8));
    out.U32(type);
    out.Bytes(payload);
    return bytes;
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A full atom's head (version and flags, entry count) before its entries.
std::vector<uint8_t> Table(uint32_t count, std::initializer_list<std::vector<uint8_t>> entries)
{
    // Four zero bytes of version and flags, then the count. The count is written as given and not
    // taken from the entries, so that a test can build a table that claims more than it holds.
    std::vector<uint8_t> head(8, 0);
    platform::BigEndianWriter(std::span<uint8_t>(head).subspan(4)).U32(count);
    return Join({head, Join(entries)});
}

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> bytes;
    platform::BigEndianWriter out(bytes);
    for (uint32_t word : words)
        out.U32(word);
    return bytes;
}

// The sizes of an atom and all the atoms around it, read from the tree's own bytes.
std::vector<uint32_t> ChainSizes(const CQTContainer& tree, int64_t offset)
{
    int64_t parents[CQTContainer::kMaxDepth];
    // IsValidAtom also fills in the offsets of the enclosing atoms.
    EXPECT_TRUE(tree.IsValidAtom(offset, parents));
    std::vector<uint32_t> sizes{uint32_t(tree.SizeAt(offset))};
    // Unused places are negative. The root lies at offset 0 and is a parent like the others, so
    // the test is for zero or more.
    for (int64_t parent : parents)
        if (parent >= 0)
            sizes.push_back(uint32_t(tree.SizeAt(parent)));
    return sizes;
}

// A movie file and its movie atom in memory. The folder has to stay declared before file, whose
// initialiser uses it, as members are built in that order.
struct LoadedMovie {
    TempFolder folder;
    std::filesystem::path file = folder / "grain.mp4";
    std::vector<uint8_t> moov;
};

// The ASSERT macros need a function that returns void. A failed one ends Load but not the test
// that called it.
void Load(LoadedMovie& movie, const MovieRecipe& recipe = {})
{
    MakeMovie(movie.file, recipe);
    int64_t length = 0;
    movie.moov = UQTUtilsAtoms::LoadMovieData(SpecOf(movie.file), length);
    ASSERT_GT(length, 0);
    ASSERT_EQ(movie.moov.size(), size_t(length + UQTUtilsAtoms::kMovieAtomSlack));
    // The loaded bytes carry slack behind the atom. It is cut off because a tree is refused when
    // its root size differs from the number of bytes.
    movie.moov.resize(size_t(length));
}

}  // namespace

TEST(AtomTree, EditsKeepEveryEnclosingSizeRightInARealMovie)
{
    LoadedMovie movie;
    Load(movie);
    CQTContainer tree(movie.moov);
    ASSERT_EQ(tree.CountChildren(0), 4);  // mvhd, two tracks, udta
    const int64_t video = tree.GetIndTrack(0);
    ASSERT_EQ(tree.GetTrackMediaType(video), atoms::kVideoMedia);
    EXPECT_EQ(tree.GetTrackMediaType(tree.GetIndTrack(1)), atoms::kSoundMedia);
    EXPECT_EQ(tree.TypeAt(tree.GetIndSampleDescription(video)), atoms::kAVC);
    EXPECT_EQ(tree.GetIndTrack(2), -1);

    // A second sample description in 'stsd' grows stsd, stbl, minf, mdia, trak and moov by its size.
    const int64_t stsd = tree.FindPath(
        video, {atoms::kMedia, atoms::kMediaInfo, atoms::kSampleTable, atoms::kSampleDescriptions});
    const auto before = ChainSizes(tree, stsd);
    // The six are stsd itself and the five atoms around it, up to moov.
    ASSERT_EQ(before.size(), 6u);
    const auto entry = Atom(Type("test"), std::vector<uint8_t>(24, 7));
    int64_t inserted = -1;
    // Index 1 is the place behind the one existing entry. The new atom has 8 + 24 = 32 bytes, and
    // each size on the chain must grow by just that.
    ASSERT_EQ(tree.InsertChild(stsd, 1, entry, &inserted), 0);
    const auto after = ChainSizes(tree, stsd);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(after[i], before[i] + entry.size()) << "level " << i;
    EXPECT_EQ(tree.GetIndChild(stsd, 1), inserted);
    EXPECT_EQ(tree.TypeAt(tree.GetIndTrack(1)), atoms::kTrack);  // the sound track moved and is still found

    // Replacing with a smaller atom and removing give the original tree back.
    ASSERT_EQ(tree.ReplaceAtom(inserted, Atom(Type("tiny"))), 0);
    // The 32-byte entry has become a bare 8-byte head, so stsd is 8 above its first size. The
    // replacement stands at the same offset, which is why the removal can use it again.
    EXPECT_EQ(ChainSizes(tree, stsd)[0], before[0] + 8);
    ASSERT_EQ(tree.RemoveAtom(inserted), 0);
    // The whole tree is compared, so an entry count or size left changed by any of the three edits
    // would show.
    EXPECT_EQ(std::vector<uint8_t>(tree.Bytes().begin(), tree.Bytes().end()), movie.moov);
}

TEST(AtomTree, RefusedEditsLeaveTheTreeAsItWas)
{
    // The payload is four bytes of version and flags followed by what looks like a 12-byte atom.
    // The tree takes this meta as a leaf, so the inner atom at metaAt + 12 must not count as one.
    const auto meta = Atom(atoms::kMeta, Words({0, 0x0000000C, Type("hdlr"), 0}));
    const auto udta = Atom(atoms::kUserData, Join({meta, Atom(Type("name"), {'a'})}));
    CQTContainer tree(
        Atom(atoms::kMovie, Join({Atom(atoms::kMovieHeader, std::vector<uint8_t>(100)), udta})));
    const std::vector<uint8_t> original(tree.Bytes().begin(), tree.Bytes().end());
    const int64_t udtaAt = tree.GetChildByType(0, atoms::kUserData);
    const int64_t metaAt = tree.GetChildByType(udtaAt, atoms::kMeta);
    ASSERT_GT(metaAt, 0);

    // The last argument counts atoms of the same type from 0, so 1 asks for a second udta.
    EXPECT_EQ(tree.GetChildByType(0, atoms::kUserData, 1), -1);
    EXPECT_FALSE(tree.IsValidAtom(metaAt + 12)) << "inside a leaf";
    EXPECT_FALSE(tree.IsValidAtom(metaAt + 3)) << "inside a header";
    EXPECT_EQ(tree.InsertChild(metaAt, 0, Atom(Type("abcd"))), kErrParam) << "a leaf has no children";
    // udta has two children, so 2 would be the place behind the last and 3 is out of range.
    EXPECT_EQ(tree.InsertChild(udtaAt, 3, Atom(Type("abcd"))), kErrParam);
    EXPECT_EQ(tree.InsertChild(udtaAt, 0, Atom(0)), kErrParam) << "a zero type";
    EXPECT_EQ(tree.ReplaceAtom(metaAt, Words({4, Type("abcd")})), kErrParam) << "a size below 8";
    EXPECT_EQ(tree.ReplaceAtom(metaAt, Words({64, Type("abcd")})), kErrParam) << "a size past its bytes";
    // An offset must be the start of an atom, and the root itself cannot be removed.
    EXPECT_EQ(tree.RemoveAtom(metaAt + 1), kErrParam);
    EXPECT_EQ(tree.RemoveAtom(0), kErrParam);
    // Growing past 16 MiB.
    std::vector<uint8_t> huge = Atom(Type("huge"), std::vector<uint8_t>(CQTContainer::kMaxCapacity));
    EXPECT_EQ(tree.InsertChild(udtaAt, 0, huge), kErrParam);
    // CheckBuffer and the constructor report by throwing, and ErrorOf turns that into a code; the
    // edits above return theirs.
    EXPECT_EQ(ErrorOf([&] { tree.CheckBuffer(CQTContainer::kMaxCapacity + 1); }), kErrParam);
    // One comparison after all the refusals is enough to catch an edit that was begun before it
    // was refused.
    EXPECT_EQ(std::vector<uint8_t>(tree.Bytes().begin(), tree.Bytes().end()), original);

    // Trees whose root disagrees with their length are refused.
    auto cut = original;
    // The root size is now one more than the bytes present. The second case, 7 bytes, is too short
    // even for an atom's head.
    cut.pop_back();
    EXPECT_EQ(ErrorOf([&] { CQTContainer damaged(cut); }), kErrParam);
    EXPECT_EQ(ErrorOf([&] { CQTContainer damaged(std::span<const uint8_t>(original).first(7)); }), kErrParam);
}

TEST(AtomTree, UserDataWithATerminatorTakesTheNewAtomAfterIt)
{
    // User data may end in a 32-bit zero, which is no atom: the child count below is 1, not 2.
    const auto udta = Join({Atom(atoms::kUserData, Join({Atom(Type("name"), {'a'}), Words({0})}))});
    CQTContainer tree(Atom(atoms::kMovie, udta));
    const int64_t udtaAt = tree.GetChildByType(0, atoms::kUserData);
    ASSERT_EQ(tree.CountChildren(udtaAt), 1);
    int64_t at = -1;
    ASSERT_EQ(tree.InsertChild(udtaAt, 1, Atom(Type("cprt")), &at), 0);
    // The new atom follows the 8-byte head of udta, the 9 bytes of name and the 4 of the
    // terminator, so at 21 from the start of udta. With its own 8 bytes udta comes to 29 and the
    // root to 37.
    EXPECT_EQ(at, udtaAt + 8 + 9 + 4);
    EXPECT_EQ(tree.SizeAt(udtaAt), 8 + 9 + 4 + 8);
    EXPECT_EQ(tree.Size(), 8 + 8 + 9 + 4 + 8);
}

TEST(AtomTree, SampleMapAgreesWithFfprobeOnBFrameVideoAndSound)
{
    LoadedMovie movie;
    Load(movie, Recipe("322x186", 3));
    CQTContainer tree(movie.moov);
    for (int32_t track = 0; track < 2; ++track) {
        const auto trak = tree.AtomAt(tree.GetIndTrack(track));
        std::vector<MPEGChunkLocator> samples;
        const uint32_t handler = track == 0 ? atoms::kVideoMedia : atoms::kSoundMedia;
        // One call gives both the place of the sample description within the track and the list of
        // its samples.
        const int64_t description = UQTUtilsAtoms::FindSampleDescriptionInTrackData(trak, handler, samples);
        ASSERT_GT(description, 0);
        ASSERT_FALSE(samples.empty());
        EXPECT_EQ(samples.front().kind, int32_t(track == 0 ? atoms::kAVC : atoms::kMPEG4Audio));

        // The track's time scale, to turn ffprobe's times into ticks.
        const std::string stream = "-select_streams " + std::string(track == 0 ? "v:0" : "a:0");
        const std::string base = Probe(movie.file, stream + " -show_entries stream=time_base");
        // ffprobe prints the time base as a fraction, so 1/12800 gives a scale of 12800 ticks a
        // second.
        const int64_t scale = std::stoll(base.substr(base.find('/') + 1));
        std::istringstream packets(ShellOutput("ffprobe -v error " + stream +
                                               " -show_entries packet=pts,dts,size,pos -of csv=p=0 " +
                                               Quoted(movie.file.string())));
        std::vector<MPEGChunkLocator> probed;
        for (std::string line; std::getline(packets, line);) {
            if (line.empty())
                continue;  // side data of a packet ends its line early
            int64_t pts = 0, dts = 0, size = 0, pos = 0;
            char comma = 0;
            std::istringstream fields(line);
            fields >> pts >> comma >> dts >> comma >> size >> comma >> pos;
            // The order is offset, length, kind, pts, dts. The kind stays 0, as ffprobe's lines do
            // not give it and it is not compared.
            probed.push_back({pos, size, 0, pts, dts});
        }
        ASSERT_EQ(samples.size(), probed.size());
        bool reordered = false;
        for (size_t i = 0; i < samples.size(); ++i) {
            ASSERT_EQ(samples[i].offset, probed[i].offset) << i;
            ASSERT_EQ(samples[i].length, probed[i].length) << i;
            // ffprobe shifts both times by the edit list; their distance is the track's own.
            EXPECT_EQ(samples[i].pts - samples[i].dts, (probed[i].pts - probed[i].dts) * 90000 / scale) << i;
            reordered |= samples[i].pts != samples[i].dts;
        }
        EXPECT_EQ(reordered, track == 0) << "B-frames reorder the video only";
    }
}

TEST(AtomTree, DamagedSampleTablesGiveNoSamples)
{
    const auto stsd =
        Atom(atoms::kSampleDescriptions, Table(1, {Atom(Type("twos"), std::vector<uint8_t>(28))}));
    // A fixed size of 100 for all 3 samples, so no table of single sizes follows. Together with
    // stts, 3 samples of 10 ticks, and stco, one chunk at 5000, this is the sound part that the
    // cases below combine with damaged tables.
    const auto stsz = Atom(atoms::kSampleSizes, Words({0, 100, 3}));
    const auto stts = Atom(atoms::kTimeToSample, Table(1, {Words({3, 10})}));
    const auto stco = Atom(atoms::kChunkOffsets, Table(1, {Words({5000})}));
    const auto table = [&](std::vector<uint8_t> stsc, std::vector<uint8_t> offsets) {
        return Atom(atoms::kSampleTable,
                    Join({stsd, stts, Atom(atoms::kSampleToChunk, stsc), stsz, offsets}));
    };
    std::vector<MPEGChunkLocator> samples;
    // The run reads: from chunk 1 on, 3 samples per chunk, description 1. The scale is 30 ticks a
    // second.
    UQTUtilsAtoms::LoadSampleMapFromSampleTable(table(Table(1, {Words({1, 3, 1})}), stco), 30, samples);
    ASSERT_EQ(samples.size(), 3u);
    // The third sample starts 2 * 100 bytes into the chunk, at 5200, and 2 * 10 ticks into the
    // track, which is 20 * 90000 / 30 = 60000.
    EXPECT_EQ(samples[2], MPEGChunkLocator(5200, 100, int32_t(Type("twos")), 60000, 60000));

    // Each case spoils one of the two tables. The last claims 0x40000000 offsets but holds one; at
    // 4 bytes each that is 2 to the power 32, a product that would wrap to 0 in 32 bits. With one
    // sample per chunk, three offsets would be needed.
    struct Case {
        const char* what;
        std::vector<uint8_t> stsc;
        std::vector<uint8_t> offsets;
    } cases[] = {
        {"first run at chunk 2", Table(1, {Words({2, 3, 1})}), stco},
        {"a run count past the atom", Table(9, {Words({1, 3, 1})}), stco},
        {"too few samples per chunk", Table(1, {Words({1, 2, 1})}), stco},
        {"an offset table that lies about its count", Table(1, {Words({1, 1, 1})}),
         Atom(atoms::kChunkOffsets, Table(0x40000000, {Words({5000})}))},
    };
    for (const auto& c : cases) {
        // Cleared so that the three samples of the good table cannot be mistaken for a result.
        samples.clear();
        UQTUtilsAtoms::LoadSampleMapFromSampleTable(table(c.stsc, c.offsets), 30, samples);
        EXPECT_TRUE(samples.empty()) << c.what;
    }
}

TEST(AtomTree, VideoConfigurationsMatchWhatFfprobeReads)
{
    for (const std::string codec : {"libx264 -bf 2", "mpeg4"}) {
        LoadedMovie movie;
        Load(movie, Recipe("176x144", 0.5, codec, ""));
        CQTContainer tree(movie.moov);
        const auto description = tree.AtomAt(tree.GetIndSampleDescription(tree.GetIndTrack(0)));
        // Zero-filled, so the 0xFF found right behind the configuration below must have been put
        // there by the call.
        std::vector<uint8_t> out(1024);
        int32_t length = 0;
        int32_t nalLength = 0;
        if (codec == "mpeg4") {
            length = UQTUtilsAtoms::GetMPEG4VideoConfiguration(description, out);
        } else {
            length = UQTUtilsAtoms::GetAVCVideoConfiguration(description, out, false, nalLength);
            // Each NAL unit in the samples is preceded by a length of 4 bytes.
            EXPECT_EQ(nalLength, 4);
        }
        const auto probed = ProbedExtradata(movie.file);
        ASSERT_GT(length, 0) << codec;
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + length), probed) << codec;
        EXPECT_EQ(out[size_t(length)], 0xFF);
        // Too small an output gives nothing.
        std::vector<uint8_t> small(size_t(length - 1));
        EXPECT_EQ(codec == "mpeg4"
                      ? UQTUtilsAtoms::GetMPEG4VideoConfiguration(description, small)
                      : UQTUtilsAtoms::GetAVCVideoConfiguration(description, small, false, nalLength),
                  0);
        if (codec != "mpeg4") {
            // An 'avcC' whose first parameter set is no SPS gives nothing.
            std::vector<uint8_t> damaged(description.begin(), description.end());
            // The atoms inside a video sample description begin after its 8-byte head and 78 bytes
            // of fixed fields. FindItem counts from there, so 86 is added back when the byte is
            // changed.
            const int64_t avcC = UQTUtilsAtoms::FindItem(std::span(damaged).subspan(86), atoms::kAVCConfig);
            ASSERT_GE(avcC, 0);
            // Past the 8-byte head of avcC come 6 bytes of settings and counts and a 2-byte
            // length, then the first parameter set. The low five bits of its first byte are the
            // NAL type: 0x68 gives 8, a picture parameter set, where an SPS has 7.
            damaged[size_t(86 + avcC + 8 + 8)] = 0x68;
            EXPECT_EQ(UQTUtilsAtoms::GetAVCVideoConfiguration(damaged, out, false, nalLength), 0);
        }
    }
}

TEST(AtomTree, MovieDataIsRefusedFromDamagedFiles)
{
    TempFolder folder;
    const auto file = folder / "m.mp4";
    MakeMovie(file, Recipe("352x240", 0.5));
    auto bytes = ReadBytes(file);
    int64_t length = 0;
    // The undamaged file must load first, or the refusals below would prove nothing.
    ASSERT_FALSE(UQTUtilsAtoms::LoadMovieData(SpecOf(file), length).empty());

    // Cut inside the movie atom, and a movie atom whose size points past the end.
    auto cut = bytes;
    cut.resize(bytes.size() - 100);
    WriteBytes(file, cut);
    EXPECT_TRUE(UQTUtilsAtoms::LoadMovieData(SpecOf(file), length).empty());
    // The good load above had set the length, so a refusal has to put it back to 0.
    EXPECT_EQ(length, 0);
    // Any size read from this file is 0x41414141, over a thousand million bytes, in a file of
    // 4096.
    WriteBytes(file, std::vector<uint8_t>(4096, 0x41));
    EXPECT_TRUE(UQTUtilsAtoms::LoadMovieData(SpecOf(file), length).empty());
    EXPECT_TRUE(UQTUtilsAtoms::LoadMovieData(SpecOf(folder / "missing.mp4"), length).empty());
}

TEST(AtomSettings, SettingsStoreBigEndianAndGiveTheCallerItsValuesBack)
{
    QTAtomContainer settings;
    uint32_t values[2] = {0x01020304, 0x0A0B0C0D};
    ASSERT_EQ(UQTUtilsAtoms::FindAndSetAtomData(settings, Type("soun"), Type("rate"), 8, values,
                                                UQTUtilsAtoms::kSwap32Array),
              0);
    EXPECT_EQ(values[0], 0x01020304u) << "the caller's values are unchanged";
    // The stored bytes are big-endian, high byte first within each of the two values.
    EXPECT_EQ(UQTUtilsAtoms::GetAtomDataAsHandle(settings, Type("soun"), Type("rate")),
              std::vector<uint8_t>({1, 2, 3, 4, 0xA, 0xB, 0xC, 0xD}));
    // A second store replaces; a shorter read copies and converts only what it takes.
    uint16_t shorter = 0x1234;
    ASSERT_EQ(UQTUtilsAtoms::FindAndSetAtomData(settings, Type("soun"), Type("rate"), 2, &shorter,
                                                UQTUtilsAtoms::kSwap16),
              0);
    // Filled with 9 to show how far the read goes: only one byte is asked for, so read[1] must
    // keep its 9.
    uint8_t read[4] = {9, 9, 9, 9};
    ASSERT_EQ(
        UQTUtilsAtoms::GetAtomData(settings, Type("soun"), Type("rate"), 1, read, UQTUtilsAtoms::kSwapNone),
        0);
    EXPECT_EQ(read[0], 0x12);
    EXPECT_EQ(read[1], 9);
    EXPECT_EQ(UQTUtilsAtoms::GetAtomData(settings, Type("vide"), Type("rate"), 4, read, 0), kErrParam);
    // 9 is no swap kind. The refusal has to come before anything is stored, which the next read
    // confirms.
    EXPECT_EQ(UQTUtilsAtoms::FindAndSetAtomData(settings, 0, Type("bad "), 4, values, 9), kErrParam);
    EXPECT_EQ(UQTUtilsAtoms::GetAtomData(settings, 0, Type("bad "), 4, read, 0), kErrParam)
        << "nothing stored";
    ASSERT_EQ(UQTUtilsAtoms::SetVideoSizeAtomData(settings, 720, 480, 2), 0);

    // The stored form comes back whole; damaged forms are refused.
    const auto bytes = settings.ToBytes();
    QTAtomContainer copy;
    ASSERT_EQ(QTAtomContainer::FromBytes(bytes, copy), 0);
    EXPECT_EQ(copy.ToBytes(), bytes);
    uint32_t height = 0;
    ASSERT_EQ(
        UQTUtilsAtoms::GetAtomData(copy, Type("isiz"), Type("ihgt"), 4, &height, UQTUtilsAtoms::kSwap32), 0);
    EXPECT_EQ(height, 480u);
    // The cuts leave 1 byte, 5 bytes, and all but the last byte, so the data breaks off near its
    // start as well as at its very end.
    for (size_t cut : {size_t(1), size_t(5), bytes.size() - 1}) {
        QTAtomContainer damaged;
        EXPECT_EQ(QTAtomContainer::FromBytes(std::span(bytes).first(cut), damaged), kErrParam) << cut;
    }
}

TEST(AtomSettings, SwapKinds)
{
    uint8_t ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_EQ(UQTUtilsAtoms::QTSwapInPlace(ten, 10, UQTUtilsAtoms::kSwap32Array), 0);
    // Only whole groups of four are turned round; the two bytes left over stay as they are.
    EXPECT_EQ(std::vector<uint8_t>(ten, ten + 10), std::vector<uint8_t>({4, 3, 2, 1, 8, 7, 6, 5, 9, 10}));
    uint8_t spatial[14] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    ASSERT_EQ(UQTUtilsAtoms::QTSwapInPlace(spatial, 14, UQTUtilsAtoms::kSwapSpatialSettings), 0);
    // The 14 bytes are turned as fields of 4, 4, 2 and 4 bytes, so bytes 9 and 10 form a pair of
    // their own.
    EXPECT_EQ(std::vector<uint8_t>(spatial, spatial + 14),
              std::vector<uint8_t>({4, 3, 2, 1, 8, 7, 6, 5, 10, 9, 14, 13, 12, 11}));
    // With a null pointer there is nothing to swap and the call succeeds, even with a kind of 77.
    // With real data an unknown kind is refused.
    EXPECT_EQ(UQTUtilsAtoms::QTSwapInPlace(nullptr, 4, 77), 0);
    EXPECT_EQ(UQTUtilsAtoms::QTSwapInPlace(ten, 4, 7), kErrParam);
}
