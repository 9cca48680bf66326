/*
 * Builds small CD images on disk, as a cue sheet with its binary or as a Nero image, and checks
 * what the data track reader, the single-track file and the sound file give back. An ISO made by
 * genisoimage serves as the reference: it is wrapped into raw sectors, opened again, and the bytes
 * served must equal it. Audio sectors carry known patterns, so bytes taken from a wrong place can
 * be told apart. Within a test, later steps rewrite or reuse disc.cue and disc.bin left by earlier
 * ones, so the order of the steps matters. The last test mounts images through the real helper
 * program and compares folders.
 */
#include "CDImageFixtures.h"

#include "images/cd/CBinFile.h"
#include "images/cd/CTrackImageReader.h"
#include "images/cd/UCueUtils.h"
#include "support/ErrorOf.h"
#include "support/Shell.h"
#include "support/images/ImageFixtures.h"

#include <gtest/gtest.h>

namespace {

// GoogleTest builds a new fixture object for each test, so the files one test leaves in fFolder
// are not there for the next.
class TrackFiles : public testing::Test {
protected:
    TempFolder fFolder;
};

// The ISO image of a small folder made by genisoimage.
std::vector<uint8_t> MakeISO(const TempFolder& folder)
{
    WriteText(folder / "content" / "hello.txt", "hello from the data track\n");
    // The image is written beside the content folder, not into it, so it cannot become part of its
    // own input. It stays there after this returns: ImageOpeningTakesTheDataTrack opens it later
    // as plain.iso.
    ShellOutput("genisoimage -quiet -V CDTRACK -o " + Quoted((folder / "plain.iso").string()) + " " +
                Quoted((folder / "content").string()) + " 2>&1");
    return ReadBytes(folder / "plain.iso");
}

// The 2,048-byte sectors of an ISO wrapped into raw sectors of that size and mode.
std::vector<uint8_t> Wrap(const std::vector<uint8_t>& iso, uint32_t sectorSize, uint8_t mode)
{
    const int32_t user = CTrackImageReader::UserDataOffset(sectorSize, mode);
    // Whole sectors are counted. A remainder under 2,048 bytes would be dropped, and the later
    // comparisons with iso.size() would fail.
    const size_t sectors = iso.size() / 2048;
    // The bytes around the user data hold 0x5A in place of real sync, header and correction bytes.
    // If the reader served them as data, the comparison with the ISO would show it. Sectors of
    // 2,048 bytes have no such surroundings.
    std::vector<uint8_t> raw(sectors * sectorSize, 0x5A);
    for (size_t s = 0; s < sectors; ++s)
        std::memcpy(raw.data() + s * sectorSize + size_t(user), iso.data() + s * 2048, 2048);
    return raw;
}

TEST_F(TrackFiles, TheDataTrackReadsAsItsVolume)
{
    const std::vector<uint8_t> iso = MakeISO(fFolder);
    struct Layout {
        const char* word;
        uint32_t size;
        uint8_t mode;
    };
    for (const Layout layout : {Layout{"MODE1/2352", 2352, 1}, Layout{"MODE2/2352", 2352, 2},
                                Layout{"MODE2/2336", 2336, 2}, Layout{"MODE1/2048", 2048, 1}}) {
        // The data track first, then an audio track the reader must not serve.
        std::vector<uint8_t> bin = Wrap(iso, layout.size, layout.mode);
        // Audio sectors take 2,352 bytes whatever the data track uses, so with MODE1/2048 and
        // MODE2/2336 the sector size changes in the middle of the file.
        const std::vector<uint8_t> audio = NumberedSectors(200, 2352);
        const size_t dataSectors = iso.size() / 2048;
        bin.insert(bin.end(), audio.begin(), audio.end());
        WriteBytes(fFolder / "disc.bin", bin);
        char sheet[200];
        // Cue times are minutes:seconds:frames with 75 frames a second, hence 4,500 a minute. For
        // 200 data sectors, INDEX 00 is 00:02:50 and INDEX 01, 150 frames later, is 00:04:50.
        // INDEX 00 falls right behind the data, so the data track ends there and the audio pregap
        // is not part of it.
        std::snprintf(sheet, sizeof sheet,
                      "FILE \"disc.bin\" BINARY\nTRACK 01 %s\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 00 "
                      "%02zu:%02zu:%02zu\n"
                      "INDEX 01 %02zu:%02zu:%02zu\n",
                      layout.word, dataSectors / 4500, dataSectors / 75 % 60, dataSectors % 75,
                      (dataSectors + 150) / 4500, (dataSectors + 150) / 75 % 60, (dataSectors + 150) % 75);
        WriteText(fFolder / "disc.cue", sheet);
        ASSERT_TRUE(CTrackImageReader::IsMultitrackImage((fFolder / "disc.cue").string()));

        std::unique_ptr<CImageReader> reader;
        ASSERT_EQ(CTrackImageReader::Open((fFolder / "disc.cue").string(), reader), kNoErr) << layout.word;
        // The length counts user data alone: a raw sector of 2,352 bytes adds 2,048 to it, and the
        // 200 audio sectors add nothing.
        ASSERT_EQ(reader->Length(), int64_t(iso.size())) << layout.word;
        std::vector<uint8_t> back(iso.size());
        ASSERT_EQ(reader->ReadAt(0, back), kNoErr);
        EXPECT_TRUE(back == iso) << layout.word;
        std::vector<uint8_t> piece(3000);
        // This read starts inside sector 16 and crosses into the next: 1,948 bytes come from
        // sector 16 and 1,052 from sector 17. A reader that forgot to skip the bytes between two
        // user areas would fail here.
        ASSERT_EQ(reader->ReadAt(16 * 2048 + 100, piece), kNoErr);
        EXPECT_TRUE(std::equal(piece.begin(), piece.end(), iso.begin() + 16 * 2048 + 100));
        // Ten bytes are left but 3,000 are asked for, so the read must report the end of the file
        // instead of succeeding with a short result.
        EXPECT_EQ(reader->ReadAt(int64_t(iso.size()) - 10, piece), kErrEndOfFile);
    }
    // What the reader gives is a volume an outside tool can list.
    std::unique_ptr<CImageReader> reader;
    // The last pass of the loop left a MODE1/2048 disc.bin with its sheet beside it. This time the
    // binary is named, not the sheet.
    ASSERT_EQ(CTrackImageReader::Open((fFolder / "disc.bin").string(), reader), kNoErr);
    std::vector<uint8_t> volume(size_t(reader->Length()));
    ASSERT_EQ(reader->ReadAt(0, volume), kNoErr);
    WriteBytes(fFolder / "served.iso", volume);
    // The ISO was made without Joliet or Rock Ridge names, so hello.txt is listed by its plain ISO
    // 9660 name in capitals.
    EXPECT_NE(
        ShellOutput("isoinfo -l -i " + Quoted((fFolder / "served.iso").string()) + " 2>&1").find("HELLO.TXT"),
        std::string::npos);
}

TEST_F(TrackFiles, AnAudioOnlyImageHasNoVolume)
{
    WriteBytes(fFolder / "audio.bin", NumberedSectors(200, 2352));
    WriteText(fFolder / "audio.cue", "FILE \"audio.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n");
    std::unique_ptr<CImageReader> reader;
    // The sheet itself is well formed; the error says that no track in it can be served as a
    // volume, and no reader is handed out.
    EXPECT_EQ(CTrackImageReader::Open((fFolder / "audio.cue").string(), reader), kErrNotADiscImage);
    EXPECT_FALSE(reader);
}

TEST_F(TrackFiles, BinFileStaysInsideItsTrack)
{
    const std::vector<uint8_t> bin = NumberedSectors(2000, 2352);
    WriteBytes(fFolder / "disc.bin", bin);
    WriteText(
        fFolder / "disc.cue",
        "FILE \"disc.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:10:00\n");
    CImageFileInfo info;
    ASSERT_TRUE(CBinFile::IsValidMultitrackFile(Spec(fFolder / "disc.cue"), info));
    // The sheet has two tracks, so the constructor already refuses number 3, before any Open.
    EXPECT_EQ(ErrorOf([&] { CBinFile(info, 3); }), kErrParam);
    CBinFile file(info, 2);
    file.Open(kFileReadPermission);
    // Track 2 begins at 00:10:00, which is sector 10 * 75 = 750, and runs to the end of the file:
    // 2,000 - 750 = 1,250 sectors.
    const int64_t length = 1250 * 2352;
    EXPECT_EQ(file.GetLength(), length);
    std::vector<uint8_t> sector(2352);
    // Offsets count from the start of the track. Offset 0 of track 2 is byte 750 * 2352 of
    // disc.bin, and the mark moves along with the read.
    file.Read(sector.data(), 2352, 0);
    EXPECT_TRUE(std::equal(sector.begin(), sector.end(), bin.begin() + 750 * 2352));
    EXPECT_EQ(file.GetMark(), 2352);
    EXPECT_EQ(ErrorOf([&] { file.Read(sector.data(), 1, length); }), kErrParam);
    // The mark may stand exactly at the end, although a read of one byte there fails; one byte
    // further is refused.
    EXPECT_EQ(ErrorOf([&] { file.SetMark(length); }), 0);
    EXPECT_EQ(ErrorOf([&] { file.SetMark(length + 1); }), kErrParam);
    // Setting the length the track already has is accepted as no change. Cutting it to 0 is an
    // error.
    EXPECT_EQ(ErrorOf([&] { file.SetLength(length); }), 0);
    EXPECT_EQ(ErrorOf([&] { file.SetLength(0); }), kErrParam);
    file.Close();

    // Opening reads the description again: a sheet changed on disk is seen anew.
    WriteText(
        fFolder / "disc.cue",
        "FILE \"disc.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:20:00\n");
    file.Open(kFileReadPermission);
    // The new start 00:20:00 is sector 1,500, which leaves 500 of the 2,000 sectors. The length of
    // 1,250 sectors from the first Open must not survive in the object.
    EXPECT_EQ(file.GetLength(), 500 * 2352);
    file.Read(sector.data(), 2352, 0);
    EXPECT_TRUE(std::equal(sector.begin(), sector.end(), bin.begin() + 1500 * 2352));
    file.Close();
    // With the track gone, opening fails and nothing is open.
    WriteText(fFolder / "disc.cue", "FILE \"disc.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n");
    EXPECT_EQ(ErrorOf([&] { file.Open(kFileReadPermission); }), kErrParam);
    EXPECT_FALSE(file.IsOpen());
}

TEST_F(TrackFiles, SoundSkipsTheSubchannel)
{
    // A Nero image of one audio track of 2448-byte sectors: 2352 bytes of sound and 96 of subchannel each.
    std::vector<uint8_t> sectors(400 * 2448);
    // Each sound byte depends on its sector and its place in it, so a slip by one byte or one
    // sector changes the value. The subchannel bytes are a constant 0xEE.
    for (size_t s = 0; s < 400; ++s)
        for (size_t i = 0; i < 2448; ++i)
            sectors[s * 2448 + i] = i < 2352 ? uint8_t((s + i) % 253) : 0xEE;
    WriteBytes(fFolder / "cdg.nrg", NeroImage(sectors, {{{16, 2448, 0, 0, sectors.size(), ""}}}));
    CBinSoundFile sound(1, kSoundModeCD);
    sound.Initialize(Spec(fFolder / "cdg.nrg"));
    EXPECT_EQ(sound.GetSectorSize(), 2448u);
    EXPECT_EQ(sound.GetNativeMode().mFormatFlags, CBinSoundFile::kFlagsLittleEndian);
    // A frame of 16-bit stereo takes 4 bytes, so a sector holds 2352 / 4 = 588 frames. Counting
    // with 2,448 would give 612.
    EXPECT_EQ(sound.GetNativeFrameCount(), 400 * 588);
    std::vector<uint8_t> bytes(4704);
    // Positions count sound bytes, as if the subchannel were not there. From 2,000 on, 352 bytes
    // come from sector 0, 2,352 from sector 1 and 2,000 from sector 2, so the read has to step
    // over two subchannel blocks.
    sound.ReadX(bytes.data(), 4704, 2000);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const size_t position = 2000 + i;
        // At i = 352 the position is 2,352, the first byte of sector 1, and the expected value is
        // 1 + 0 = 1.
        ASSERT_EQ(bytes[i], uint8_t((position / 2352 + position % 2352) % 253)) << i;
    }
    // Past the sound's end come zeros.
    std::vector<char> tail(8, 1);
    // The read begins at the last frame, so 4 of its 8 bytes exist. The buffer was filled with
    // ones beforehand, which proves that the zeros are written by the call.
    sound.ReadNativeBytes(tail.data(), 8, sound.GetNativeFrameCount() * 4 - 4);
    EXPECT_NE(tail[0], 0);
    EXPECT_EQ(std::count(tail.begin() + 4, tail.end(), 0), 4);

    // Data tracks and track 0 are no sound.
    EXPECT_EQ(ErrorOf([&] { CBinSoundFile(0, kSoundModeCD).Initialize(Spec(fFolder / "cdg.nrg")); }),
              kErrParam);
    WriteBytes(fFolder / "data.nrg", NeroImage(NumberedSectors(100, 2048), {{{0, 2048, 0, 0, 204800, ""}}}));
    EXPECT_EQ(ErrorOf([&] { CBinSoundFile(1, kSoundModeCD).Initialize(Spec(fFolder / "data.nrg")); }),
              kErrParam);
}

}  // namespace

namespace {

TEST_F(TrackFiles, ImageOpeningTakesTheDataTrack)
{
    const std::vector<uint8_t> iso = MakeISO(fFolder);
    WriteBytes(fFolder / "disc.bin", Wrap(iso, 2352, 1));
    WriteText(fFolder / "disc.cue", "FILE \"disc.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n");
    std::unique_ptr<CImageReader> reader;
    std::string message;
    // The sheet and its binary must lead to the same track, whichever of the two the user picks.
    for (const char* name : {"disc.cue", "disc.bin"}) {
        ASSERT_EQ(OpenImageReader((fFolder / name).string(), reader, message), kNoErr) << message;
        EXPECT_STREQ(reader->Kind(), "CD track");
        EXPECT_EQ(reader->Length(), int64_t(iso.size()));
    }
    WriteBytes(fFolder / "disc.nrg", NeroImage(iso, {{{0, 2048, 0, 0, iso.size(), ""}}}));
    ASSERT_EQ(OpenImageReader((fFolder / "disc.nrg").string(), reader, message), kNoErr) << message;
    std::vector<uint8_t> back(iso.size());
    ASSERT_EQ(reader->ReadAt(0, back), kNoErr);
    EXPECT_TRUE(back == iso);

    // A sheet without its data file, and a damaged one, are told apart.
    WriteText(fFolder / "lone.cue", "FILE \"lone.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n");
    // lone.bin is never written. The error names a missing file, and the message gives the caller
    // something to show.
    EXPECT_EQ(OpenImageReader((fFolder / "lone.cue").string(), reader, message), kErrFileNotFound);
    EXPECT_FALSE(message.empty());
    WriteText(fFolder / "disc.cue", "FILE \"disc.bin\" BINARY\nTRACK 01 MODE9/2352\nINDEX 01 00:00:00\n");
    EXPECT_EQ(OpenImageReader((fFolder / "disc.cue").string(), reader, message), kErrParam);
    // The variable held the reader of disc.nrg before these failures, so a failed open also drops
    // the reader passed in.
    EXPECT_FALSE(reader);
    // A plain image is still a plain image, whatever its name.
    EXPECT_EQ(OpenImageReader((fFolder / "plain.iso").string(), reader, message), kNoErr);
    EXPECT_STREQ(reader->Kind(), "plain");
    // The same bytes under the extension of a Nero image must still open as a plain image: the
    // content decides, not the name.
    std::filesystem::copy_file(fFolder / "plain.iso", fFolder / "plain.nrg");
    EXPECT_EQ(OpenImageReader((fFolder / "plain.nrg").string(), reader, message), kNoErr);
    EXPECT_STREQ(reader->Kind(), "plain");
}

}  // namespace

namespace {

// Each data track mode a sheet may name, as the sheets that tools and users write name their data file:
// a sheet of 2048-byte sectors usually names the ISO image itself, by a name not its own.
TEST_F(TrackFiles, TheMountHelperServesEveryDataTrackModeOfACueSheet)
{
    const std::filesystem::path helper = ProgramFolder() / "quilvar-mount";
    // Mounting needs the built helper and a /dev/fuse that can be read and written. Where either
    // is absent the test is skipped, not failed.
    if (!std::filesystem::exists(helper) || Shell("test -r /dev/fuse -a -w /dev/fuse").status != 0)
        GTEST_SKIP() << "no mount helper or no FUSE here";
    WriteText(fFolder / "content" / "hello.txt", "hello from the data track\n");
    WriteText(fFolder / "content" / "sub" / "more.txt", "more\n");
    // 400,000 bytes span 196 sectors of 2,048 bytes, so the comparison also covers a file read
    // across many raw sectors.
    WriteBytes(fFolder / "content" / "sub" / "noise", RandomBytes(400000, 11));
    // Joliet and Rock Ridge keep the lower-case names. With plain ISO 9660 names the diff below
    // could report differing names for equal files.
    ShellOutput("genisoimage -quiet -J -r -V CDTRACK -o " + Quoted((fFolder / "plain.iso").string()) + " " +
                Quoted((fFolder / "content").string()) + " 2>&1");
    const std::vector<uint8_t> iso = ReadBytes(fFolder / "plain.iso");
    const struct {
        const char* mode;
        uint32_t size;
        uint8_t number;
        const char* data;
        const char* type;
    } cases[] = {
        {"MODE1/2048", 2048, 1, "track.iso", "BINARY"}, {"MODE1/2048", 2048, 1, "disc.bin", "BINARY"},
        {"MODE1/2352", 2352, 1, "disc.bin", "BINARY"},  {"MODE1/2352", 2352, 1, "raw.img", "MOTOROLA"},
        {"MODE2/2336", 2336, 2, "disc.bin", "BINARY"},  {"MODE2/2352", 2352, 2, "disc.bin", "BINARY"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(std::string(each.mode) + " " + each.data);
        // A new folder for each case keeps the sheet, the data file and the mount point apart from
        // those of the case before.
        const TempFolder images;
        const std::filesystem::path point = images / "mnt";
        std::filesystem::create_directories(point);
        WriteBytes(images / each.data, Wrap(iso, each.size, each.number));
        WriteText(images / "disc.cue", std::string("FILE \"") + each.data + "\" " + each.type +
                                           "\n  TRACK 01 " + each.mode + "\n    INDEX 01 00:00:00\n");
        const ShellResult mounted =
            Shell(Quoted(helper.string()) + " " + Quoted((images / "disc.cue").string()) + " " +
                  Quoted(point.string()) + " 2>&1");
        ASSERT_EQ(mounted.status, 0) << mounted.output;
        const ShellResult diff = Shell("diff -r " + Quoted((fFolder / "content").string()) + " " +
                                       Quoted(point.string()) + " 2>&1");
        // Unmounting comes before the diff is judged, so a difference in the files does not leave
        // the volume mounted.
        EXPECT_EQ(UnmountWithFusermount(point.string()), 0);
        EXPECT_EQ(diff.status, 0) << diff.output;
    }
}

}  // namespace
