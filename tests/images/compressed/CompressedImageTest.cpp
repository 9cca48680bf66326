/*
 * Writes compressed disk images, reads them back with the project's own reader and with dmg2img
 * and 7z, and checks what happens when writing fails or an image is damaged. Writing is a stream:
 * pieces are appended in order, cut into runs, and finished once by Flush or Close, after which
 * the image stands under its final name. WriteImage and ReadImage wrap that path for the tests.
 * The last group feeds the start of a disk to the partition detection and reads the resulting
 * list, without writing an image.
 */
#include "images/compressed/CCompressedFile.h"
#include "images/compressed/CCompressedImageReader.h"
#include "images/compressed/RunCodecs.h"

#include "core/types/TFSSpec.h"
#include "support/ErrorOf.h"
#include "support/PlantedLinks.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <cstring>
#include <filesystem>
#include <random>

using namespace udif;

namespace {

namespace fs = std::filesystem;

TFSSpec Spec(const fs::path& path)
{
    return TFSSpec::FromPOSIXPath(path.string());
}

// A volume-like stream: text, zeros and noise, in pieces that cross run boundaries.
std::vector<uint8_t> MixedImage(size_t sectors2048)
{
    std::vector<uint8_t> bytes(sectors2048 * 2048, 0);
    // The noise fills a third of the image from its middle on, and the text below takes the first
    // quarter. For 700 sectors, 1,433,600 bytes, text ends at 358,400, zeros follow up to 716,800,
    // noise up to 1,194,666, and zeros fill the rest.
    const std::vector<uint8_t> noise = RandomBytes(bytes.size() / 3, 7);
    std::copy(noise.begin(), noise.end(), bytes.begin() + ptrdiff_t(bytes.size() / 2));
    // The text is 38 characters long, so the modulus repeats it without its terminator.
    for (size_t i = 0; i < bytes.size() / 4; ++i)
        bytes[i] = uint8_t("Sectors of a test volume, compressed. "[i % 38]);
    return bytes;
}

void WriteImage(const fs::path& path, uint32_t format, std::span<const uint8_t> bytes,
                const std::string& key = "")
{
    CCompressedFile image(Spec(path), format, key);
    image.OpenFork(kFileReadWritePermission, false);
    // A piece of 6,656 bytes is no multiple of 2,048, so after the first one most writes begin
    // inside a sector and the writer has to join them.
    constexpr size_t kPiece = 3 * 2048 + 512;
    for (size_t at = 0; at < bytes.size(); at += kPiece) {
        const size_t count = std::min(kPiece, bytes.size() - at);
        // The offset has to equal the number of bytes written so far, since writes elsewhere are
        // refused.
        image.Write(bytes.data() + at, int32_t(count), int64_t(at));
    }
    // Close finishes the image and puts it in place. Leaving the scope without it would give up
    // the image.
    image.Close();
}

std::vector<uint8_t> ReadImage(const fs::path& path, const std::string& key = "")
{
    // ASSERT macros need a function that returns void, so failures are recorded with EXPECT and
    // the function returns an empty vector, which no caller's comparison accepts.
    std::unique_ptr<CImageReader> reader;
    EXPECT_EQ(CCompressedImageReader::Open(path.string(), reader, key), kNoErr);
    if (!reader)
        return {};
    std::vector<uint8_t> bytes(size_t(reader->Length()));
    EXPECT_EQ(reader->ReadAt(0, bytes), kNoErr);
    return bytes;
}

class CompressedImage : public testing::Test {
protected:
    TempFolder fFolder;
    // fFolder has to be declared first, because this initialiser uses it.
    fs::path fImage = fFolder / "volume.dmg";
};

TEST_F(CompressedImage, EveryCodecRoundTripsThroughOurReader)
{
    const std::vector<uint8_t> bytes = MixedImage(700);
    for (const uint32_t format : {CCompressedFile::kFormatZlib, CCompressedFile::kFormatADC,
                                  CCompressedFile::kFormatBZip2, CCompressedFile::kFormatRaw}) {
        SCOPED_TRACE(format);
        // Each pass writes over the image of the one before, so replacing an existing target is
        // covered as well.
        WriteImage(fImage, format, bytes);
        EXPECT_TRUE(ReadImage(fImage) == bytes);
        int64_t length = 0;
        EXPECT_TRUE(CCompressedFile::IsValidCompressedFile(Spec(fImage), &length));
        // The length reported is that of the expanded data, not of the file on disk.
        EXPECT_EQ(length, int64_t(bytes.size()));
    }
}

// Outside tools that read this container give back the bytes we wrote.
TEST_F(CompressedImage, SevenZipAndDmg2imgGiveBackTheBytes)
{
    const std::vector<uint8_t> bytes = MixedImage(900);
    for (const uint32_t format :
         {CCompressedFile::kFormatZlib, CCompressedFile::kFormatADC, CCompressedFile::kFormatBZip2}) {
        SCOPED_TRACE(format);
        WriteImage(fImage, format, bytes);
        const fs::path converted = fFolder / "converted.img";
        ShellOutput("dmg2img " + Quoted(fImage.string()) + " " + Quoted(converted.string()));
        EXPECT_TRUE(ReadBytes(converted) == bytes);

        const fs::path out = fFolder / "7z";
        // The files of the previous format have to go, or the count of one extracted file below
        // would not hold.
        fs::remove_all(out);
        ShellOutput("7z x -y -o" + Quoted(out.string()) + " " + Quoted(fImage.string()));
        std::vector<fs::path> files;
        // The name 7z gives to the extracted file is left open, so the test searches the folder
        // and demands exactly one regular file.
        for (const auto& entry : fs::recursive_directory_iterator(out))
            if (entry.is_regular_file())
                files.push_back(entry.path());
        ASSERT_EQ(files.size(), 1u);
        EXPECT_TRUE(ReadBytes(files[0]) == bytes);
    }
}

TEST_F(CompressedImage, ZerosBecomeOneRunAndTheStreamIsPadded)
{
    // 2049 sectors of 512 bytes: padded to whole 2,048-byte sectors.
    WriteImage(fImage, CCompressedFile::kFormatZlib, std::vector<uint8_t>(2049 * 512, 0));
    CCompressedFile image(Spec(fImage), CCompressedFile::kFormatRead);
    image.OpenFork(kFileReadPermission, false);
    // 2,049 blocks of 512 bytes are 512.25 sectors of 2,048; rounded up, 513 sectors make 2,052
    // blocks.
    EXPECT_EQ(image.GetLength(), 2052 * 512);
    const BlockTable& global = *image.GlobalTable();
    // A zero run stores no data, so one run covers the whole image; the second is the end mark.
    ASSERT_EQ(global.runs.size(), 2u);
    EXPECT_EQ(global.runs[0].type, kRunZero);
    EXPECT_EQ(global.runs[0].sectorCount, 2052);
    EXPECT_EQ(global.runs[1].type, kRunEnd);
    // Reading at the end gives nothing, past it an error.
    uint8_t byte = 0;
    // A request for 0 bytes at the end is valid, while one byte there is not.
    EXPECT_EQ(ErrorOf([&] { image.Read(&byte, 0, 2052 * 512); }), kNoErr);
    EXPECT_EQ(ErrorOf([&] { image.Read(&byte, 1, 2052 * 512); }), kErrParam);
}

TEST_F(CompressedImage, WritingAwayFromTheEndFailsAndReadingHappensOnlyWhenOpenForIt)
{
    CCompressedFile image(Spec(fImage), CCompressedFile::kFormatZlib);
    image.OpenFork(kFileReadWritePermission, false);
    const std::vector<uint8_t> sector(2048, 1);
    image.Write(sector.data(), 2048, 0);
    // The stream ends at 2,048. A write at 4,096 would leave a hole, and the one at 0 below would
    // change data already taken.
    EXPECT_EQ(ErrorOf([&] { image.Write(sector.data(), 2048, 4096); }), kErrParam);
    EXPECT_EQ(ErrorOf([&] { image.Write(sector.data(), 2048, 0); }), kErrParam);
    std::vector<uint8_t> back(2048);
    // Even with read and write permission, an image being written cannot be read back through the
    // same object.
    EXPECT_EQ(ErrorOf([&] { image.Read(back.data(), 2048, 0); }), kErrParam);
    image.Close();
    // The three refused calls left the image intact: it holds exactly the one sector.
    EXPECT_TRUE(ReadImage(fImage) == sector);
}

// Written on its own, an image goes aside under a name nobody could plant: links at the names writers
// have used are never followed, whether the image is finished or dropped half-way.
TEST_F(CompressedImage, LinksPlantedBesideTheImageAreNeverWrittenThrough)
{
    // The links lie in the image's own folder and are made for its file name, before any writer
    // starts.
    const PlantedLinks planted(fFolder.Path(), fImage.filename().string());
    const std::vector<uint8_t> bytes = MixedImage(64);
    {
        CCompressedFile dropped(Spec(fImage), CCompressedFile::kFormatZlib);
        dropped.OpenFork(kFileReadWritePermission, false);
        dropped.Write(bytes.data(), 2048, 0);
        dropped.Abandon();
    }
    EXPECT_TRUE(planted.Untouched());
    // The folder holds no more names than were planted, so the abandoned image left neither a
    // target nor a working file.
    EXPECT_EQ(SortedNames(fFolder.Path()).size(), planted.Names().size());
    WriteImage(fImage, CCompressedFile::kFormatZlib, bytes);
    EXPECT_TRUE(planted.Untouched());
    // The one additional name is the finished image.
    EXPECT_EQ(SortedNames(fFolder.Path()).size(), planted.Names().size() + 1);
    const fs::path converted = fFolder / "converted.img";
    ShellOutput("dmg2img " + Quoted(fImage.string()) + " " + Quoted(converted.string()));
    EXPECT_TRUE(ReadBytes(converted) == bytes);
}

// A writer whose runs fail from the n-th on, as a full disk or a codec failure would make them.
class FailingImage : public CCompressedFile {
public:
    // Calls are counted from 1: with failAt = 2 the first run is written and the second fails.
    FailingImage(const TFSSpec& file, int failAt) : CCompressedFile(file, kFormatZlib), fFailAt(failAt) {}
    int fRuns = 0;

protected:
    int32_t EmptyBuffer() override
    {
        // The count goes up before the test, so fRuns includes calls that fail, and a repeated
        // attempt after the failure would be visible.
        if (++fRuns >= fFailAt)
            return kErrDiskFull;
        return CCompressedFile::EmptyBuffer();
    }

private:
    int fFailAt = 0;
};

TEST_F(CompressedImage, AFailedFinishFailsCloseAndLeavesTheTargetAsItWas)
{
    WriteText(fImage, "the image that was there before");
    {
        FailingImage image(Spec(fImage), 2);
        image.OpenFork(kFileReadWritePermission, false);
        // 0x40000 bytes fill one run; the 4,096 behind them stay in the buffer until Flush, where
        // the second EmptyBuffer call fails.
        const std::vector<uint8_t> bytes(0x40000 + 4096, 3);
        image.Write(bytes.data(), int32_t(bytes.size()), 0);  // one run cut, the rest pending for Flush
        EXPECT_EQ(image.Flush(), kErrDiskFull);
        EXPECT_EQ(image.Flush(), kErrDiskFull);  // the image is finished once, and the answer stays
        // Close gives the stored error again instead of hiding it behind a successful return.
        EXPECT_EQ(ErrorOf([&] { image.Close(); }), kErrDiskFull);
        // Two Flush calls and a Close led to no third attempt at a run.
        EXPECT_EQ(image.fRuns, 2);
    }
    EXPECT_EQ(ReadText(fImage), "the image that was there before");
    // One directory entry means that the target alone is left and the working file is gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(fFolder.Path()), fs::directory_iterator()), 1);

    // An image dropped without Close never reaches the target either.
    {
        CCompressedFile image(Spec(fImage), CCompressedFile::kFormatZlib);
        image.OpenFork(kFileReadWritePermission, false);
        const std::vector<uint8_t> bytes(0x80000, 4);
        // 0x80000 bytes are enough for two full runs, so compressed data already existed when the
        // object was dropped.
        image.Write(bytes.data(), int32_t(bytes.size()), 0);
    }
    EXPECT_EQ(ReadText(fImage), "the image that was there before");
    EXPECT_EQ(std::distance(fs::directory_iterator(fFolder.Path()), fs::directory_iterator()), 1);
}

TEST_F(CompressedImage, AFinishedImageIsFinishedOnce)
{
    const std::vector<uint8_t> bytes = MixedImage(40);
    CCompressedFile image(Spec(fImage), CCompressedFile::kFormatZlib);
    image.OpenFork(kFileReadWritePermission, false);
    image.Write(bytes.data(), int32_t(bytes.size()), 0);
    EXPECT_EQ(image.Flush(), kNoErr);
    // The write is at the right offset, but Flush has finished the image and nothing may follow.
    EXPECT_EQ(ErrorOf([&] { image.Write(bytes.data(), 2048, int64_t(bytes.size())); }), kErrParam);
    image.Close();
    // One trailer, one resource block: the file ends where the one finish put its trailer.
    const std::vector<uint8_t> file = ReadBytes(fImage);
    Trailer trailer;
    ASSERT_TRUE(Trailer::Parse(std::span<const uint8_t>(file).last(kTrailerSize), trailer));
    // The resource block ends where the trailer begins, and the trailer ends the file. A second
    // finish would add bytes and break this sum.
    EXPECT_EQ(trailer.resourceForkOffset + trailer.resourceForkLength + int64_t(kTrailerSize),
              int64_t(file.size()));
    EXPECT_TRUE(ReadImage(fImage) == bytes);
}

// The trailer may lead the file instead of ending it; its fields decide what is read.
TEST_F(CompressedImage, TheTrailerIsFoundAtEitherEndAndItsFieldsAreChecked)
{
    const std::vector<uint8_t> bytes = MixedImage(200);
    WriteImage(fImage, CCompressedFile::kFormatZlib, bytes);
    const std::vector<uint8_t> file = ReadBytes(fImage);
    Trailer trailer;
    ASSERT_TRUE(Trailer::Parse(std::span<const uint8_t>(file).last(kTrailerSize), trailer));
    const std::vector<uint8_t> body(file.begin(), file.end() - ptrdiff_t(kTrailerSize));

    // The trailer is passed by value, so the shifts made here do not reach the caller's copy. The
    // body stays in memory, which lets each call rebuild the file from the same parts.
    const auto withTrailer = [&](Trailer changed, bool atStart) {
        std::vector<uint8_t> out;
        if (atStart) {
            // Offsets count from the start of the file. A leading trailer pushes the body back by
            // its own size, so the three offsets grow by that amount.
            changed.dataForkOffset += int64_t(kTrailerSize);
            changed.resourceForkOffset += int64_t(kTrailerSize);
            changed.xmlOffset += int64_t(kTrailerSize);
        }
        const std::vector<uint8_t> block = changed.Serialise();
        if (atStart)
            out.insert(out.end(), block.begin(), block.end());
        out.insert(out.end(), body.begin(), body.end());
        if (!atStart)
            out.insert(out.end(), block.begin(), block.end());
        WriteBytes(fImage, out);
    };
    withTrailer(trailer, true);
    EXPECT_TRUE(ReadImage(fImage) == bytes);

    struct Case {
        const char* what;
        // A plain function pointer is enough, as the lambdas in the table capture nothing.
        void (*change)(Trailer&);
    };
    const Case cases[] = {
        {"two segments", [](Trailer& t) { t.segmentCount = 2; }},
        {"forks longer than the file", [](Trailer& t) { t.dataForkLength += 1 << 20; }},
        {"resources past the end", [](Trailer& t) { t.resourceForkOffset += 1 << 20; }},
        {"resources cut short", [](Trailer& t) { t.resourceForkLength = 100; }},
        {"resources elsewhere", [](Trailer& t) { t.resourceForkOffset = 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from the good trailer each time leaves one wrong field per case, so an error
        // can be put down to that field.
        Trailer changed = trailer;
        c.change(changed);
        withTrailer(changed, false);
        std::unique_ptr<CImageReader> reader;
        // Any error will do; which code belongs to which damage is not fixed here.
        EXPECT_NE(CCompressedImageReader::Open(fImage.string(), reader), kNoErr);
    }
}

TEST_F(CompressedImage, ShortAndForeignFilesAreNotImages)
{
    WriteBytes(fImage, std::vector<uint8_t>(4095, 0));
    // The null pointer shows that the length is optional for callers who just want the answer.
    EXPECT_FALSE(CCompressedFile::IsValidCompressedFile(Spec(fImage), nullptr));
    std::unique_ptr<CImageReader> reader;
    std::string message;
    EXPECT_EQ(OpenCompressedImageReader(fImage.string(), reader, message), kErrNotADiscImage);
    WriteBytes(fImage, RandomBytes(100000, 3));
    EXPECT_EQ(OpenCompressedImageReader(fImage.string(), reader, message), kErrNotADiscImage);
}

// Damage anywhere in an image gives an error or other bytes, never a crash or a read outside a buffer.
TEST_F(CompressedImage, TruncatedAndMutatedImagesGiveErrors)
{
    const std::vector<uint8_t> bytes = MixedImage(300);
    WriteImage(fImage, CCompressedFile::kFormatADC, bytes);
    const std::vector<uint8_t> good = ReadBytes(fImage);
    const fs::path bad = fFolder / "bad.dmg";
    // The fixed seed gives the same damage in each run, so a failure can be repeated.
    std::mt19937 random(11);
    int failures = 0;
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> damaged = good;
        if (round % 5 == 0) {
            // Every fifth round, 60 of 300, cuts the file to a random shorter length, which may be
            // 0.
            damaged.resize(random() % damaged.size());
        } else {
            // Mostly the tables and the trailer: that is where the distances and counts are.
            const size_t tail = std::min<size_t>(damaged.size(), 6000);
            // One to eight bytes are overwritten. About a quarter of them lie anywhere in the
            // file, the rest within its last 6,000 bytes.
            for (int changes = 1 + int(random() % 8); changes > 0; --changes) {
                const size_t at =
                    random() % 4 == 0 ? random() % damaged.size() : damaged.size() - 1 - random() % tail;
                damaged[at] = uint8_t(random());
            }
        }
        WriteBytes(bad, damaged);
        std::unique_ptr<CImageReader> reader;
        std::string message;
        const int32_t result = OpenCompressedImageReader(bad.string(), reader, message);
        if (result != kNoErr) {
            ++failures;
            continue;
        }
        // A damaged trailer may claim an enormous length, so the buffer is limited to 8 MiB; the
        // undamaged image expands to 614,400 bytes.
        std::vector<uint8_t> back(size_t(std::min<int64_t>(reader->Length(), 8 << 20)));
        if (reader->ReadAt(0, back) != kNoErr)
            ++failures;
    }
    // Not every round has to fail, since a changed byte may be unused or merely decode to other
    // data. More than 50 failures show that the damage does reach the checks.
    EXPECT_GT(failures, 50);
}

// Partition maps: an Apple map of 2,048-byte blocks, listed out of order.
class PartitionListProbe : public CCompressedFile {
public:
    // The empty file specification is enough, because the probe is never opened; it just passes
    // the calls on to the base class.
    PartitionListProbe() : CCompressedFile(TFSSpec(), kFormatZlib) {}
    int32_t Make(std::span<const uint8_t> start) { return MakeUDIFPartitionList(start); }
    // The count goes both ways: the caller gives the sectors wanted and gets back how many of them
    // fit into the partition found.
    int32_t Slot(int64_t sector, int64_t& count) const { return GetMaxRequestInPartition(sector, count); }
    uint32_t Entry(size_t index, size_t field) const
    {
        // Entries of 512 bytes start at offset 520 and are indexed from 0. Of the bytes before
        // them, the tests read the block size at 514 and the number of entries at 518, both
        // big-endian.
        const size_t at = 520 + 512 * index + field;
        return uint32_t(PartitionList()[at]) << 24 | uint32_t(PartitionList()[at + 1]) << 16 |
               uint32_t(PartitionList()[at + 2]) << 8 | PartitionList()[at + 3];
    }
    std::string Name(size_t index, size_t field) const
    {
        const char* text = reinterpret_cast<const char*>(PartitionList().data() + 520 + 512 * index + field);
        // The text fields hold up to 32 characters and need no terminator when full, so the search
        // stops there.
        return std::string(text, strnlen(text, 32));
    }
};

void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    // The lowest byte is stored last, which gives the big-endian order of Apple partition maps.
    for (int i = 3; i >= 0; --i, value >>= 8)
        bytes[at + size_t(i)] = uint8_t(value);
}

TEST(PartitionList, AnAppleMapOfLargeBlocksIsConvertedAndSorted)
{
    constexpr size_t kBlock = 2048;
    std::vector<uint8_t> start(16 * kBlock, 0);
    start[0] = 'E', start[1] = 'R', start[2] = 0x08, start[3] = 0x00;  // 2,048-byte blocks
    Put32(start, 4, 1000);
    struct Entry {
        uint32_t first, count;
        const char* name;
        const char* type;
    };
    // Blocks here are 2,048 bytes. Second stands before First in the map although it begins later,
    // and First ends at block 210, short of block 300.
    const Entry entries[] = {{1, 3, "Apple", "Apple_partition_map"},
                             {300, 700, "Second", "Apple_HFS"},
                             {10, 200, "First", "Apple_HFS"}};
    for (size_t i = 0; i < 3; ++i) {
        const size_t at = (i + 1) * kBlock;
        start[at] = 'P', start[at + 1] = 'M';
        // Each map entry repeats the number of entries in the whole map.
        Put32(start, at + 4, 3);
        Put32(start, at + 8, entries[i].first);
        Put32(start, at + 12, entries[i].count);
        std::strcpy(reinterpret_cast<char*>(&start[at + 16]), entries[i].name);
        std::strcpy(reinterpret_cast<char*>(&start[at + 48]), entries[i].type);
    }
    PartitionListProbe probe;
    ASSERT_EQ(probe.Make(start), kNoErr);
    EXPECT_EQ(probe.PartitionList()[514] << 8 | probe.PartitionList()[515], 2048);
    EXPECT_EQ(probe.Name(1, 16), "First");
    EXPECT_EQ(probe.Name(2, 16), "Second");
    // Block 10 of 2,048 bytes is block 40 of 512. First would end at 840, but Second begins at 300
    // * 4 = 1,200, so its length becomes 1,200 - 40 = 1,160.
    EXPECT_EQ(probe.Entry(1, 8), 40u);     // first blocks in 512-byte blocks
    EXPECT_EQ(probe.Entry(1, 12), 1160u);  // reaches up to the next partition
    EXPECT_NE(probe.Entry(1, 88) & 0x00400000u, 0u);

    int64_t count = 100;
    // Slot 0 is the block in front of the map, so slots are one higher than entry indexes: First
    // is entry 1 and slot 2. Of the 100 sectors asked for, the 10 up to 1,200 are granted.
    EXPECT_EQ(probe.Slot(1190, count), 2);  // 10 sectors before the boundary
    EXPECT_EQ(count, 10);
    count = 100000;
    EXPECT_EQ(probe.Slot(1200, count), 3);  // the last partition takes a request that runs past it
    EXPECT_EQ(count, 100000);
    count = 50;
    EXPECT_EQ(probe.Slot(0, count), 0);
    // Sector 0 is a slot of its own, one sector long, so a request starting there is cut to 1.
    EXPECT_EQ(count, 1);

    // A partition beyond 2^32 blocks of 512 bytes cannot be listed: it would wrap to the front.
    Put32(start, 2 * kBlock + 8, 0x50000000);
    // 0x50000000 blocks of 2,048 bytes are 0x140000000 of 512, more than 32 bits hold; cut off,
    // the start would read 0x40000000.
    EXPECT_EQ(probe.Make(start), kErrParam);
}

TEST(PartitionList, AHybridImageGetsAnEntryForItsISOVolume)
{
    std::vector<uint8_t> start(0x20000, 0);
    start[0] = 'E', start[1] = 'R', start[2] = 0x02;  // 512-byte blocks
    start[512] = 'P', start[513] = 'M';
    Put32(start, 512 + 4, 1);
    Put32(start, 512 + 8, 1);
    Put32(start, 512 + 12, 80);
    std::strcpy(reinterpret_cast<char*>(&start[512 + 48]), "Apple_partition_map");
    const uint8_t descriptor[] = {0x01, 'C', 'D', '0', '0', '1'};
    // ISO volume descriptors begin at sector 16 of 2,048 bytes, which is 0x8000. The first byte is
    // the type, followed by CD001.
    std::memcpy(&start[0x8000], descriptor, sizeof descriptor);
    std::memcpy(&start[0x8000 + 40], "HYBRID", 6);
    // ISO 9660 stores these numbers in both byte orders. The big-endian half of the volume size is
    // at 84, and that of the block size at 130.
    Put32(start, 0x8000 + 84, 1000);  // 2,048-byte blocks
    start[0x8000 + 130] = 0x08;
    PartitionListProbe probe;
    ASSERT_EQ(probe.Make(start), kNoErr);
    EXPECT_EQ(probe.Name(1, 48), "Apple_ISO");
    EXPECT_EQ(probe.Name(1, 16), "HYBRID");
    EXPECT_EQ(probe.Entry(1, 8), 64u);  // no later than block 64
    // The volume ends at 1,000 * 4 = 4,000 blocks of 512 bytes, and the entry covers what lies
    // from block 64 on.
    EXPECT_EQ(probe.Entry(1, 12), 4000u - 64u);
    // The map claimed 80 blocks from block 1 and would overlap the ISO entry. Cut to 63, it covers
    // blocks 1 to 63.
    EXPECT_EQ(probe.Entry(0, 12), 63u);  // the map reaches up to it
}

// 63 map entries and the ISO volume would need a 65th table; such a list is refused, not overrun.
TEST(PartitionList, MorePartitionsThanAnImageHoldsTablesAreRefused)
{
    std::vector<uint8_t> start(0x20000, 0);
    start[0] = 'E', start[1] = 'R', start[2] = 0x02;
    for (size_t i = 1; i <= 63; ++i) {
        // The 63rd entry ends at 64 * 512 = 0x8000, exactly where the volume descriptor goes in
        // later, so neither overwrites the other.
        const size_t at = i * 512;
        start[at] = 'P', start[at + 1] = 'M';
        Put32(start, at + 4, 63);
        Put32(start, at + 8, uint32_t(i == 1 ? 1 : 100 * i));
        Put32(start, at + 12, i == 1 ? 63 : 100);
    }
    PartitionListProbe probe;
    ASSERT_EQ(probe.Make(start), kNoErr);
    // Without a descriptor the map fits: 63 entries and the block in front of them need 64 tables.
    EXPECT_EQ(probe.PartitionList()[518] << 8 | probe.PartitionList()[519], 63);
    const uint8_t descriptor[] = {0x01, 'C', 'D', '0', '0', '1'};
    std::memcpy(&start[0x8000], descriptor, sizeof descriptor);
    EXPECT_EQ(probe.Make(start), kErrParam);
    // The list from the successful call must not remain after the refusal.
    EXPECT_TRUE(probe.PartitionList().empty());
}

TEST(PartitionList, AVolumeWithoutAMapIsNamedAfterItsFileSystem)
{
    std::vector<uint8_t> start(0x20000, 0);
    // An HFS volume has its header at byte 1,024, marked BD. The name is a Pascal string: its
    // length at 36, its characters from 37 on.
    start[1024] = 'B', start[1025] = 'D';
    start[1024 + 36] = 6;
    std::memcpy(&start[1024 + 37], "Backup", 6);
    PartitionListProbe probe;
    ASSERT_EQ(probe.Make(start), kNoErr);
    EXPECT_EQ(probe.Name(0, 16), "Backup");
    EXPECT_EQ(probe.Name(0, 48), "Apple_HFS");
    EXPECT_EQ(probe.Entry(0, 88), 0x00200010u);
    // Fewer than 64 KiB buffered: no detection.
    ASSERT_EQ(probe.Make(std::span<const uint8_t>(start).first(0x8000)), kNoErr);
    // With just 32 KiB given, the HFS header is present but not looked at, and the general name
    // and type are used.
    EXPECT_EQ(probe.Name(0, 16), "Single Volume");
    EXPECT_EQ(probe.Name(0, 48), "Apple_XXX");
}

}  // namespace
