/*
 * Checks the AIFF and WAVE items, both whole files and regions, and the functions that describe
 * such files, GetAIFFInfo and GetWaveInfo. Input comes from sox, which also acts as the outside
 * judge of the sample bytes, or from MarkedSoundFiles, which lays out chunks one by one.
 * Description tests go through AIFF or WAVE to a Description and compare its lists as tuples. Item
 * tests open the file as an item and compare StoredBytes with SoxRaw or with a second item. The
 * last test stands apart: it checks how a gain becomes text.
 */
#include "MarkedSoundFiles.h"

#include "audio/files/CSoundFile.h"
#include "audio/files/SoundMode.h"
#include "audio/items/CAiffFile.h"
#include "audio/items/CWaveFile.h"
#include "core/types/CBigFile.h"
#include "core/types/UFSSpec.h"
#include "platform/Errors.h"
#include "support/ErrorOf.h"

#include <gmock/gmock.h>

namespace {

// The length of MarkedSoundFiles::Music(), 3 seconds at 44,100 frames; positions and limits below
// are worked out from it.
constexpr int32_t kMusicFrames = 132300;

using Chunks = std::vector<std::string>;

// Every byte of a source's frames, read in pieces of 4,000 frames at the current position.
std::vector<uint8_t> StoredBytes(CSoundPullSocket& source)
{
    // The source has to stand at frame 0, as a new item or a new copy does, because no position is
    // given below.
    std::vector<uint8_t> bytes(size_t(source.GetFrameCount() * source.GetFrameSize()));
    const int32_t frameSize = source.GetFrameSize();
    // These items deliver fewer frames at the end instead of adding silence, so the last piece is
    // cut to what remains: 132,300 frames make 33 pieces of 4,000 and one of 300.
    for (int64_t at = 0; at < source.GetFrameCount(); at += 4000) {
        const auto count = int32_t(std::min<int64_t>(4000, source.GetFrameCount() - at));
        // EXPECT and not ASSERT, since a fatal assertion can't be used in a function that returns
        // a value.
        EXPECT_EQ(source.Read(bytes.data() + at * frameSize, count, CDataSocket::kCurrentPosition), count);
    }
    return bytes;
}

// What sox stores of a file's samples, in the raw form of `options` (encoding and byte order).
std::vector<uint8_t> SoxRaw(const std::filesystem::path& file, const std::string& options)
{
    // The raw file lies beside its source under a fixed name, so a second call for the same file
    // overwrites the first result.
    const std::filesystem::path raw = file.string() + ".raw";
    ShellOutput("sox " + Quoted(file.string()) + " -t raw " + options + " " + Quoted(raw.string()));
    return ReadBytes(raw);
}

// What a describe function returned, together with the three things it fills in.
struct Description {
    bool usable = false;
    QelAIFFInfo info;
    std::vector<QelRegionRec> regions;
    std::vector<QelMarkerRec> markers;
};

// Runs either describe function over a file opened for reading. The two take the same arguments,
// so one template serves both. An exception passes through to the caller, which lets a test tell a
// file that is refused with `false` from one that throws.
template <class Describe>
Description Described(const std::filesystem::path& path, Describe describe)
{
    CBigFile file(Spec(path), true);
    file.Open(kFileReadPermission);
    Description d;
    d.usable = describe(&file, d.info, d.regions, d.markers);
    return d;
}
Description AIFF(const std::filesystem::path& path)
{
    return Described(path, &CAiffFile::GetAIFFInfo);
}
Description WAVE(const std::filesystem::path& path)
{
    return Described(path, &CWaveFile::GetWaveInfo);
}

std::string Name(const HFSUniStr255& name)
{
    // Names in the records are HFS Unicode strings; as UTF-8 they compare with plain literals.
    return TCFString(name).UTF8();
}

// Markers as position, kind and name.
std::vector<std::tuple<uint32_t, int16_t, std::string>> Listed(const std::vector<QelMarkerRec>& markers)
{
    // Tuples can be compared and printed by the matchers as they are. The marker's id is left out,
    // so a test that cares about it has to look at the record.
    std::vector<std::tuple<uint32_t, int16_t, std::string>> listed;
    for (const QelMarkerRec& marker : markers)
        listed.emplace_back(marker.position, marker.kind, Name(marker.name));
    return listed;
}
// Regions as start, end and name.
std::vector<std::tuple<uint32_t, uint32_t, std::string>> Listed(const std::vector<QelRegionRec>& regions)
{
    std::vector<std::tuple<uint32_t, uint32_t, std::string>> listed;
    for (const QelRegionRec& region : regions)
        listed.emplace_back(region.start, region.end, Name(region.name));
    return listed;
}

using testing::ElementsAre;
using testing::IsEmpty;
using Mark = std::tuple<uint32_t, int16_t, std::string>;
using Span = std::tuple<uint32_t, uint32_t, std::string>;

// The item hands out the bytes as the file stores them, without conversion, and its sample type
// tells how to read them. The AIFF files therefore report the kSwapped types and are compared with
// sox's big-endian output (-B), the WAVE files with its little-endian output (-L).
TEST(PCMFileItems, DeliverTheSamplesAsSoxStoresThemInEachFormat)
{
    SoxFiles& sox = SoxFiles::Shared();
    // For 24 and 32-bit integers sox's plain wav type would write an extensible format chunk,
    // which the WAVE reader refuses (see "extensible" below); wavpcm keeps the simple one.
    const struct {
        const char* name;
        const char* options;  // of sox, to make the file
        CSampleType::Type type;
        const char* raw;  // the same samples raw
    } cases[] = {
        {"pcm-s8.aiff", "-b 8 -e signed", CSampleType::kSwapped8Bit, "-B"},
        {"pcm-s16.aiff", "-b 16 -e signed", CSampleType::kSwapped16Bit, "-B"},
        {"pcm-s24.aiff", "-b 24 -e signed", CSampleType::kSwapped24Bit, "-B"},
        {"pcm-s32.aiff", "-b 32 -e signed", CSampleType::kSwapped32Bit, "-B"},
        {"pcm-f32.aifc", "-b 32 -e floating-point", CSampleType::kSwappedFloat32, "-B"},
        {"pcm-f64.aifc", "-b 64 -e floating-point", CSampleType::kSwappedFloat64, "-B"},
        {"pcm-mono16.aiff", "-b 16 -e signed -c 1 -r 48000", CSampleType::kSwapped16Bit, "-B"},
        {"pcm-u8.wav", "-b 8 -e unsigned", CSampleType::kUnsigned8Bit, "-L"},
        {"pcm-s16.wav", "-b 16 -e signed", CSampleType::k16Bit, "-L"},
        {"pcm-s24.wav", "-t wavpcm -b 24 -e signed", CSampleType::k24Bit, "-L"},
        {"pcm-s32.wav", "-t wavpcm -b 32 -e signed", CSampleType::k32Bit, "-L"},
        {"pcm-f32.wav", "-b 32 -e floating-point", CSampleType::kFloat32, "-L"},
        {"pcm-f64-22k.wav", "-b 64 -e floating-point -r 22050", CSampleType::kFloat64, "-L"},
    };
    for (const auto& c : cases) {
        const std::filesystem::path file = sox.Make(c.name, c.options);
        const bool wave = file.extension() == ".wav";
        // The cast gives both branches a common type; pointers to the two unrelated item classes
        // would not combine in one conditional.
        TRackPtr<CSimpleSoundItem> item(wave ? static_cast<CSimpleSoundItem*>(new CWaveFile(Spec(file)))
                                             : new CAiffFile(Spec(file)));
        EXPECT_EQ(item->GetSampleType(), c.type) << c.name;
        // Channels and rate are taken from soxi, so the table needn't repeat what the options
        // already say.
        EXPECT_EQ(item->GetChannels(), std::stoi(ShellOutput("soxi -c " + Quoted(file.string())))) << c.name;
        EXPECT_EQ(item->GetSampleRate(), std::stoi(ShellOutput("soxi -r " + Quoted(file.string()))))
            << c.name;
        EXPECT_EQ(item->GetFrameCount(), sox.Frames(file)) << c.name;
        EXPECT_EQ(item->GetSoundItemType(), wave ? kWaveFileType : kAiffFileType);
        EXPECT_EQ(StoredBytes(*item), SoxRaw(file, c.raw)) << c.name;
    }
}

TEST(PCMFileItems, ReadsGoOnWhereTheLastEndedAndStopAtTheEnd)
{
    TempFolder folder;
    // The markers after the sound leave the file's mark past the samples once the file is described.
    const std::filesystem::path file = MarkedSoundFiles::Shared().Write(
        folder / "marked.aiff", "aiff", {"COMM", "SSND", "MARK:1@2000@Verse"});
    TRackPtr<CAiffFile> item(new CAiffFile(Spec(file)));
    const std::vector<uint8_t> whole = SoxRaw(file, "-B");
    std::vector<uint8_t> piece(4000);
    // No position has been given yet, so this fails if the item merely goes on from where the
    // description left the file. 1,000 frames of 16-bit stereo fill the 4,000 bytes of `piece`.
    ASSERT_EQ(item->Read(piece.data(), 1000, CDataSocket::kCurrentPosition), 1000);
    EXPECT_TRUE(std::equal(piece.begin(), piece.end(), whole.begin()))
        << "the first read starts at the start";
    ASSERT_EQ(item->Read(piece.data(), 1000, CDataSocket::kCurrentPosition), 1000);
    EXPECT_TRUE(std::equal(piece.begin(), piece.end(), whole.begin() + 4000));
    // Ten frames are left before the end, so ten come back and no silence is added, unlike the MP3
    // and MP2 items. Callers have to look at the returned count.
    EXPECT_EQ(item->Read(piece.data(), 100, kMusicFrames - 10), 10);
    // The short read moved the position by the ten frames it delivered, which is exactly the end.
    EXPECT_EQ(item->Read(piece.data(), 100, CDataSocket::kCurrentPosition), 0);
    // The end itself, frame 132,300, is a valid position that yields nothing; one frame further is
    // a parameter error, as are a negative position and a negative count.
    EXPECT_EQ(item->Read(piece.data(), 100, kMusicFrames), 0);
    EXPECT_EQ(ErrorOf([&] { item->Read(piece.data(), 1, kMusicFrames + 1); }), kErrParam);
    EXPECT_EQ(ErrorOf([&] { item->Read(piece.data(), 1, -1); }), kErrParam);
    EXPECT_EQ(ErrorOf([&] { item->Read(piece.data(), -1, 0); }), kErrParam);

    // A copy reads the same frames at its own place, and carries no markers.
    TRackPtr<CAiffFile> copy;
    ASSERT_TRUE(item->Dup().DynCast(copy));
    // The original stands at the end by now, yet the copy starts at frame 0, or StoredBytes would
    // come up short.
    EXPECT_EQ(StoredBytes(*copy), whole);
    std::vector<QelMarkerRec> markers;
    EXPECT_TRUE(item->GetMarkers(markers));
    // The result says whether there are markers to give; `markers` is still filled from the line
    // before, so the contents tell nothing here.
    EXPECT_FALSE(copy->GetMarkers(markers));
    EXPECT_EQ(item->Read(piece.data(), 1000, 0), 1000);
}

TEST(AIFFDescription, MarkersWithinTheSoundAndTheRegionsTheyBound)
{
    MarkedSoundFiles& files = MarkedSoundFiles::Shared();
    TempFolder folder;
    // The last frame, 132,299, is still inside the sound and its marker is reported; 132,300 is
    // the end and its marker is dropped.
    const std::string last = std::to_string(kMusicFrames - 1);
    const std::string end = std::to_string(kMusicFrames);
    // 'SSND' before 'COMM'; markers at the start and at the end are not reported.
    const Description plain = AIFF(files.Write(
        folder / "plain.aiff", "aiff",
        {"SSND", "COMM", "MARK:1@0@Start,2@1000@,3@5000@Verse,4@" + last + "@Last,5@" + end + "@End"}));
    ASSERT_TRUE(plain.usable);
    EXPECT_EQ(plain.info.frameCount, kMusicFrames);
    EXPECT_EQ(plain.info.sampleType, CSampleType::kSwapped16Bit);
    // A marker with an empty name is listed as numbered, one with text as named.
    EXPECT_THAT(Listed(plain.markers), ElementsAre(Mark{1000, QelMarkerRec::kNumbered, ""},
                                                   Mark{5000, QelMarkerRec::kNamed, "Verse"},
                                                   Mark{kMusicFrames - 1, QelMarkerRec::kNamed, "Last"}));

    // Two peak regions: region 0 is the whole file, and their markers leave the list.
    const std::string marks = "MARK:1@10000@a,2@20000@b,3@30000@c,4@40000@d,9@7000@Cue";
    // In 'APPL' a region names its bounds by marker id: region 1 runs from marker 1 to marker 2,
    // frames 10,000 to 20,000. Marker 9 bounds no region and stays in the list.
    const Description peaks = AIFF(
        files.Write(folder / "peaks.aiff", "aiff", {"COMM", "SSND", marks, "APPL:1@Intro@1@2,2@Chorus@3@4"}));
    EXPECT_THAT(Listed(peaks.regions), ElementsAre(Span{0, kMusicFrames, ""}, Span{10000, 20000, "Intro"},
                                                   Span{30000, 40000, "Chorus"}));
    EXPECT_THAT(Listed(peaks.markers), ElementsAre(Mark{7000, QelMarkerRec::kNamed, "Cue"}));

    // 'regn' records; peak data that names a missing marker leaves none of them; a region that ends
    // before it starts, or after the sound, leaves no regions at all.
    const std::string regn = "regn:0@44100@0@One,44100@88200@0@Two";
    // Here the list holds just the records of the file; no region 0 for the whole file is put in
    // front, as peak data does. The regions may touch: one ends at 44,100 where the next starts.
    EXPECT_THAT(Listed(AIFF(files.Write(folder / "regn.aiff", "aiff", {"COMM", "SSND", regn})).regions),
                ElementsAre(Span{0, 44100, "One"}, Span{44100, 88200, "Two"}));
    // One bad region empties the whole list, the good ones included. In "missing-marker" the
    // 'regn' records would do by themselves, but the peak data asks for marker 8, which isn't in
    // `marks`. "beyond" ends at 132,301, one frame past the sound.
    const struct {
        const char* name;
        Chunks chunks;
    } noRegions[] = {
        {"missing-marker", {"COMM", "SSND", regn, marks, "APPL:1@Intro@1@8"}},
        {"reversed-peak", {"COMM", "SSND", marks, "APPL:1@Intro@2@1"}},
        {"reversed-regn", {"COMM", "SSND", "regn:0@44100@0@One,88200@44100@0@Back"}},
        {"beyond", {"COMM", "SSND", "regn:0@" + std::to_string(kMusicFrames + 1) + "@0@Long"}},
    };
    for (const auto& c : noRegions) {
        const Description d = AIFF(files.Write(folder / (std::string(c.name) + ".aiff"), "aiff", c.chunks));
        // Bad regions cost the file its regions, not its use: the sound can still be described.
        EXPECT_TRUE(d.usable) << c.name;
        EXPECT_THAT(d.regions, IsEmpty()) << c.name;
    }
}

TEST(AIFFDescription, DamagedAndForeignFilesAreRefused)
{
    MarkedSoundFiles& files = MarkedSoundFiles::Shared();
    TempFolder folder;
    // The second part of COMM is the compression, which the writer stores in the aifc form alone;
    // an empty first part keeps the source's channels. A broken chunk size refuses the file even
    // after the sound has been found, and so does a sound one byte shorter than its chunk
    // declares. In the last case a 24-bit compression type stands beside a sample size of 16.
    const struct {
        const char* name;
        const char* form;
        Chunks chunks;
    } cases[] = {
        {"negative-size", "aiff", {"COMM", "bad:JUNK@-8", "SSND"}},
        {"negative-after-sound", "aiff", {"COMM", "SSND", "bad:JUNK@-16", "MARK:1@10@a"}},
        {"no-channels", "aiff", {"COMM:0", "SSND"}},
        {"sound-one-byte-short", "aiff", {"COMM", "SSND:1"}},
        {"sound-8-bytes-short", "aiff", {"COMM", "SSND:8"}},
        {"no-sound", "aiff", {"COMM", "MARK:1@10@a"}},
        {"no-format", "aiff", {"SSND"}},
        {"compressed", "aifc", {"COMM::ima4", "SSND"}},
        {"little-24-named-16", "aifc", {"COMM::42ni", "SSND"}},
    };
    for (const auto& c : cases) {
        const std::filesystem::path file =
            files.Write(folder / (std::string(c.name) + ".aiff"), c.form, c.chunks);
        EXPECT_FALSE(AIFF(file).usable) << c.name;
        // The constructor turns the `false` of the description into an exception, so no half-made
        // item comes out.
        EXPECT_EQ(ErrorOf([&] { TRackPtr<CAiffFile>(new CAiffFile(Spec(file))); }), kErrBadFileFormat)
            << c.name;
    }
    // Only the acceptance of this type is checked: the writer still stores the samples big-endian,
    // so they wouldn't match the label.
    EXPECT_TRUE(AIFF(files.Write(folder / "sowt.aifc", "aifc", {"COMM::sowt", "SSND"})).usable);

    // Without a 'FORM' header, a file named ".cdda" is raw CD audio, of at least 4,096 bytes.
    const std::vector<uint8_t> noise = RandomBytes(1000003);
    // The upper-case extension has to be recognised too.
    WriteBytes(folder / "Track 01.CDDA", noise);
    const Description raw = AIFF(folder / "Track 01.CDDA");
    ASSERT_TRUE(raw.usable);
    // 1,000,003 bytes hold 250,000 frames of 4 bytes; the 3 bytes left over are ignored.
    EXPECT_EQ(raw.info.frameCount, 250000);
    EXPECT_EQ(raw.info.sampleType, CSampleType::kSwapped16Bit);
    EXPECT_EQ(raw.info.dataOffset, 0u);
    // One byte below the minimum, under the right extension.
    WriteBytes(folder / "short.cdda", std::span(noise).first(4095));
    EXPECT_FALSE(AIFF(folder / "short.cdda").usable);
    // Large enough, but with another extension, so it isn't taken for CD audio.
    WriteBytes(folder / "short.raw", std::span(noise).first(8192));
    EXPECT_FALSE(AIFF(folder / "short.raw").usable);
}

TEST(AIFFDescription, SoundPastTheOffsetOfItsChunkIsTheSameSound)
{
    // Writers that align their sound to blocks leave filler between the chunk's fields and the first
    // sample; the item and the sound-file reader both start after it.
    MarkedSoundFiles& files = MarkedSoundFiles::Shared();
    TempFolder folder;
    const std::filesystem::path plain = files.Write(folder / "plain.aiff", "aiff", {"COMM", "SSND"});
    // The empty cut keeps the sound complete; 4,092 is the offset. The filler bytes are all 0x5A,
    // so a reader that skips nothing would start with them and fail the comparison.
    const std::filesystem::path aligned =
        files.Write(folder / "aligned.aiff", "aiff", {"COMM", "SSND::4092"});
    TRackPtr<CAiffFile> expected(new CAiffFile(Spec(plain)));
    TRackPtr<CAiffFile> item(new CAiffFile(Spec(aligned)));
    EXPECT_EQ(item->GetFrameCount(), kMusicFrames);
    EXPECT_EQ(StoredBytes(*item), StoredBytes(*expected));
    // Both files have the same chunks before the sound, so their data offsets differ by just the
    // filler.
    EXPECT_EQ(AIFF(aligned).info.dataOffset, AIFF(plain).info.dataOffset + 4092);

    // The whole sound through the separate file reader, which finds the samples by its own path
    // and has to agree on where they start.
    const auto cdAudio = [](const std::filesystem::path& file) {
        const std::unique_ptr<CSoundFile> reader = CSoundFile::OpenSoundFile(Spec(file), kSoundModeCD);
        std::vector<char> bytes(size_t(reader->GetSoundDataLength()));
        reader->ReadCDBytes(bytes.data(), int32_t(bytes.size()), 0);
        return bytes;
    };
    EXPECT_EQ(cdAudio(aligned), cdAudio(plain));
}

// A 'ltxt' entry with the purpose "rgn " makes a region of its cue point: point 5 at 44,100 with
// length 1,000 gives 44,100 to 45,100, named by the point's label. In the wrapping case further
// down, 44,100 + 4,294,967,295 would come to 44,099 in 32 bits and pass a plain check against the
// sound's length.
TEST(WaveDescription, CuePointsLabelsAndRegions)
{
    MarkedSoundFiles& files = MarkedSoundFiles::Shared();
    TempFolder folder;
    // Longer than a name in the records can be here: the marker below keeps 31 of the 40
    // characters.
    const std::string label40(40, 'x');
    // Point 8 refers to another chunk than 'data' and point 9 lies at the start of the sound;
    // neither is reported. Point 1 has no label and comes out as numbered.
    const std::string cues = "cue:1@1000,5@44100,7@60000,8@70000@slnt,9@0";
    // The purpose is a four-character code, so the space after "rgn" belongs to it.
    const std::string adtl = "adtl:ltxt@5@1000@rgn ,labl@5@Chorus,labl@7@" + label40 + ",labl@9@Start";
    const Description d = WAVE(files.Write(folder / "cues.wav", "wave", {"fmt", "data", cues, adtl}));
    ASSERT_TRUE(d.usable);
    EXPECT_EQ(d.info.frameCount, kMusicFrames);
    EXPECT_EQ(d.info.sampleType, CSampleType::k16Bit);
    // Region 0, the whole file without a name, comes first as with AIFF peak data, and point 5 is
    // gone from the markers because it became a region.
    EXPECT_THAT(Listed(d.regions), ElementsAre(Span{0, kMusicFrames, ""}, Span{44100, 45100, "Chorus"}));
    EXPECT_THAT(Listed(d.markers), ElementsAre(Mark{1000, QelMarkerRec::kNumbered, ""},
                                               Mark{60000, QelMarkerRec::kNamed, std::string(31, 'x')}));
    EXPECT_EQ(d.markers[0].id, 1);

    // An information list after the associated data takes nothing away; one without it leaves the
    // 'regn' regions, which associated data replaces.
    const std::string regn = "regn:0@44100@0@One";
    EXPECT_EQ(Listed(WAVE(files.Write(folder / "info-after.wav", "wave",
                                      {"fmt", "data", cues, adtl, "INFO:Night Song"}))
                         .regions),
              Listed(d.regions));
    // The cue points alone don't make regions, so the 'regn' record stays, with no region 0 added.
    EXPECT_THAT(
        Listed(WAVE(files.Write(folder / "regn-info.wav", "wave", {"fmt", regn, "data", cues, "INFO:x"}))
                   .regions),
        ElementsAre(Span{0, 44100, "One"}));
    // With associated data present the region "One" disappears, although it was valid.
    EXPECT_THAT(
        Listed(
            WAVE(files.Write(folder / "regn-adtl.wav", "wave", {"fmt", regn, "data", cues, adtl})).regions),
        ElementsAre(Span{0, kMusicFrames, ""}, Span{44100, 45100, "Chorus"}));
    // A region that would end past the sound, even by wrapping around, leaves no regions.
    EXPECT_THAT(WAVE(files.Write(folder / "wraps.wav", "wave",
                                 {"fmt", "data", "cue:5@44100", "adtl:ltxt@5@4294967295@rgn "}))
                    .regions,
                IsEmpty());
}

TEST(WaveDescription, DamagedAndForeignFilesAreRefused)
{
    MarkedSoundFiles& files = MarkedSoundFiles::Shared();
    TempFolder folder;
    // 65534 is the tag of the extensible format and 2 that of a compressed one; the plain integer
    // files of this writer carry 1. "data-one-byte-short" declares 529,200 bytes and stores
    // 529,199.
    const struct {
        const char* name;
        Chunks chunks;
    } cases[] = {
        {"no-channels", {"fmt:1:0", "data"}}, {"extensible", {"fmt:65534", "data"}},
        {"compressed", {"fmt:2", "data"}},    {"data-one-byte-short", {"fmt", "data:1"}},
        {"no-data", {"fmt", "cue:1@10"}},     {"no-format", {"data"}},
    };
    for (const auto& c : cases) {
        const std::filesystem::path file =
            files.Write(folder / (std::string(c.name) + ".wav"), "wave", c.chunks);
        EXPECT_FALSE(WAVE(file).usable) << c.name;
        EXPECT_EQ(ErrorOf([&] { TRackPtr<CWaveFile>(new CWaveFile(Spec(file))); }), kErrBadFileFormat)
            << c.name;
    }
    // The chunks may come in either order, so the sound's size can't be judged until both have
    // been read.
    EXPECT_TRUE(WAVE(files.Write(folder / "data-first.wav", "wave", {"data", "fmt"})).usable);
    // A damaged copy of the format after the sound leaves the one read before it whole: mixing the two
    // made frames wider than the sound, and the item read past the file's end.
    const std::filesystem::path plain = files.Write(folder / "plain.wav", "wave", {"fmt", "data"});
    // One of these has no channels, the other a compressed tag; both come after the sound, where
    // the first format has already been taken.
    for (const char* damaged : {"fmt:1:0", "fmt:2"}) {
        const std::filesystem::path twice =
            files.Write(folder / "format-twice.wav", "wave", {"fmt", "data", damaged, "cue:1@10"});
        const Description d = WAVE(twice);
        ASSERT_TRUE(d.usable) << damaged;
        EXPECT_EQ(d.info.channels, WAVE(plain).info.channels) << damaged;
        EXPECT_EQ(d.info.bitsPerSample, WAVE(plain).info.bitsPerSample) << damaged;
        TRackPtr<CWaveFile> expected(new CWaveFile(Spec(plain)));
        TRackPtr<CWaveFile> item(new CWaveFile(Spec(twice)));
        // Comparing the bytes as well catches a frame size that no longer fits the sound, which
        // the fields alone might not show.
        EXPECT_EQ(StoredBytes(*item), StoredBytes(*expected)) << damaged;
    }
    const std::filesystem::path aiff = files.Write(folder / "not.wav", "aiff", {"COMM", "SSND"});
    // A file that isn't RIFF/WAVE at all throws its own error from the description itself, while a
    // damaged WAVE file returns `false` there and gives kErrBadFileFormat from the constructor.
    EXPECT_EQ(ErrorOf([&] { WAVE(aiff); }), CWaveFile::kErrNotRiffWave);
    EXPECT_EQ(ErrorOf([&] { TRackPtr<CWaveFile>(new CWaveFile(Spec(aiff))); }), CWaveFile::kErrNotRiffWave);

    // The files of a program that stores 32-bit samples big-endian carry its creator code.
    const std::filesystem::path wide = SoxFiles::Shared().Make("pcm-wide.wav", "-t wavpcm -b 32 -e signed");
    // A copy, since the creator code set below would otherwise stay on the shared file.
    std::filesystem::copy_file(wide, folder / "wide.wav");
    EXPECT_EQ(WAVE(folder / "wide.wav").info.sampleType, CSampleType::k32Bit);
    // The bytes of the file don't change between the two checks; the creator code alone turns the
    // sample type from k32Bit to kSwapped32Bit.
    UFSSpec::SetCreatorAndType(Spec(folder / "wide.wav"), uint32_t(platform::FourCharCode("auFM")),
                               uint32_t(platform::FourCharCode("WAVE")));
    EXPECT_EQ(WAVE(folder / "wide.wav").info.sampleType, CSampleType::kSwapped32Bit);
    EXPECT_EQ(WAVE(folder / "wide.wav").info.compression, uint32_t(platform::FourCharCode("in32")));
}

// A region behaves as a sound of its own: its frame 0 is the file's frame 44,100 and its reads end
// at 88,200. Markers 1 and 2 are used up as its bounds. Marker 5 sits at 44,099, one frame before
// the start, to test that edge.
TEST(PCMFileItems, ARegionIsItsStretchOfTheFileWithTheMarkersInIt)
{
    MarkedSoundFiles& files = MarkedSoundFiles::Shared();
    TempFolder folder;
    const std::filesystem::path aiff =
        files.Write(folder / "Session.aiff", "aiff",
                    {"COMM", "SSND", "MARK:1@44100@a,2@88200@b,3@50000@Inside,4@90000@Outside,5@44099@Before",
                     "APPL:1@Chorus@1@2"});
    const std::vector<uint8_t> whole = SoxRaw(aiff, "-B");
    TRackPtr<CAiffRegion> region(new CAiffRegion(Spec(aiff), 1));
    EXPECT_EQ(region->GetSoundItemType(), kAiffRegionType);
    EXPECT_EQ(region->GetFrameCount(), 44100);
    EXPECT_EQ(region->GetFileStartFrame(), 44100);
    // Four bytes a frame: the region is bytes 176,400 to 352,800 of the sound.
    EXPECT_EQ(StoredBytes(*region),
              std::vector<uint8_t>(whole.begin() + 44100 * 4, whole.begin() + 88200 * 4));
    std::vector<QelMarkerRec> markers;
    ASSERT_TRUE(region->GetMarkers(markers));
    // The position is still counted from the start of the file, 50,000 and not 5,900 within the
    // region; subtract GetFileStartFrame() for the latter.
    EXPECT_THAT(Listed(markers), ElementsAre(Mark{50000, QelMarkerRec::kNamed, "Inside"}));
    TCFString name, detail;
    region->GetDescription(name, detail);
    EXPECT_EQ(name.UTF8(), "Chorus");
    EXPECT_EQ(detail.UTF8(), "Region of \"Session\"");
    EXPECT_TRUE(region->GetSoundItemSpec() == CSoundItemSpec(Spec(aiff), 1));
    // The file has region 0, which is the whole file, and region 1; the next number is refused
    // like a damaged file.
    EXPECT_EQ(ErrorOf([&] { TRackPtr<CAiffRegion>(new CAiffRegion(Spec(aiff), 2)); }), kErrBadFileFormat);

    // A WAVE region with a title in the file is named by it; the whole file too.
    const std::filesystem::path wave =
        files.Write(folder / "take.wav", "wave",
                    {"fmt", "data", "cue:5@44100", "adtl:ltxt@5@1000@rgn ,labl@5@Chorus", "INFO:Night Song"});
    TRackPtr<CWaveRegion> titled(new CWaveRegion(Spec(wave), 1));
    // The title from the 'INFO' list wins over the region's own label, "Chorus".
    EXPECT_EQ(titled->GetItemName().UTF8(), "Night Song");
    EXPECT_EQ(titled->GetFrameCount(), 1000);
    TRackPtr<CWaveFile> whole2(new CWaveFile(Spec(wave)));
    EXPECT_EQ(whole2->GetItemName().UTF8(), "Night Song");
    const std::filesystem::path untitled = files.Write(folder / "Quiet Take.wav", "wave", {"fmt", "data"});
    TRackPtr<CWaveFile> plain(new CWaveFile(Spec(untitled)));
    plain->GetDescription(name, detail);
    // Without a title the file name serves, without its extension.
    EXPECT_EQ(name.UTF8(), "Quiet Take");
    EXPECT_EQ(detail.UTF8(), "WAVE audio file");
}

// ReopenSoundItemFiles returns true when it has taken over a new description and false when
// nothing changed. If the changed file can't be used it throws, keeps the old description and lets
// reads fail until a later reopening succeeds.
TEST(PCMFileItems, AFileChangedWhileClosedIsDescribedAgainOrKeptOffline)
{
    MarkedSoundFiles& files = MarkedSoundFiles::Shared();
    TempFolder folder;
    const std::filesystem::path file = folder / "take.aiff";
    files.Write(file, "aiff", {"COMM", "SSND", "MARK:1@1000@One"});
    TRackPtr<CAiffFile> item(new CAiffFile(Spec(file)));
    std::vector<uint8_t> piece(4000);
    // Rewrites the file while the item has it closed. The date is set to ten seconds past the
    // previous one, since a rewrite within the same moment could leave a date too close to tell
    // apart; repeated changes keep moving it forward.
    const auto changeTo = [&](const Chunks& chunks, const std::filesystem::path& source) {
        item->CloseSoundItemFiles();
        const auto stamp = std::filesystem::last_write_time(file);
        files.Write(file, "aiff", chunks, source);
        std::filesystem::last_write_time(file, stamp + std::chrono::seconds(10));
    };
    EXPECT_FALSE(item->ReopenSoundItemFiles()) << "unchanged";

    const std::filesystem::path mono =
        SoxFiles::Shared().Make("changed-mono.wav", "-b 16 -e signed -c 1 -r 22050");
    changeTo({"COMM", "SSND", "MARK:7@2000@Two"}, mono);
    // The new file differs in channels, rate, length and markers, so a value left over from the
    // old description would show in one of the checks below.
    EXPECT_TRUE(item->ReopenSoundItemFiles());
    EXPECT_EQ(item->GetChannels(), 1);
    EXPECT_EQ(item->GetSampleRate(), 22050);
    // Three seconds at 22,050 frames.
    EXPECT_EQ(item->GetFrameCount(), 66150);
    std::vector<QelMarkerRec> markers;
    item->GetMarkers(markers);
    EXPECT_THAT(Listed(markers), ElementsAre(Mark{2000, QelMarkerRec::kNamed, "Two"}));
    EXPECT_EQ(item->Read(piece.data(), 100, CDataSocket::kCurrentPosition), 100);

    // Damaged meanwhile: the description stays whole, but nothing is read until the file is usable.
    changeTo({"COMM:0", "SSND"}, mono);
    // Zero channels make the file unusable, as in the refused AIFF cases above.
    EXPECT_EQ(ErrorOf([&] { item->ReopenSoundItemFiles(); }), kErrBadFileFormat);
    EXPECT_EQ(item->GetFrameCount(), 66150);
    EXPECT_EQ(item->GetChannels(), 1);
    // Caught by hand because ErrorOf gives the code alone and the message is checked too;
    // ADD_FAILURE covers a read that doesn't throw.
    try {
        item->Read(piece.data(), 100, 0);
        ADD_FAILURE() << "read a file no longer described";
    } catch (const LException& failure) {
        // The file is there, but the item treats it as missing as long as it can't be described,
        // and names it in the message.
        EXPECT_EQ(failure.GetErrorCode(), kErrFileNotFound);
        EXPECT_THAT(failure.GetErrorString().UTF8(), testing::HasSubstr("take.aiff"));
    }
    changeTo({"COMM", "SSND"}, MarkedSoundFiles::Shared().Music());
    // The failed attempt doesn't block a later one: a usable file brings the item back with the
    // new length.
    EXPECT_TRUE(item->ReopenSoundItemFiles());
    EXPECT_EQ(item->GetFrameCount(), kMusicFrames);
    EXPECT_EQ(item->Read(piece.data(), 1000, 0), 1000);
}

// Exact halves go to the even digit, so 0.25 gives 0.2 and 0.75 gives 0.8. As a double, -6.05 lies
// slightly nearer zero than written, which makes it -6.0. A value that rounds to zero loses its
// sign: -0.04 becomes "0.0", not "-0.0".
TEST(PCMFileItems, GainsAreWrittenWithOneDecimal)
{
    const std::pair<double, const char*> cases[] = {
        {3.14159, "3.1"}, {0.25, "0.2"},  {0.75, "0.8"}, {-0.5, "-0.5"},  {-12.34, "-12.3"},
        {0.04, "0.0"},    {-0.04, "0.0"}, {12, "12.0"},  {-6.05, "-6.0"}, {0, "0.0"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(DoubleToString00x0(value).UTF8(), text) << value;
}

}  // namespace
