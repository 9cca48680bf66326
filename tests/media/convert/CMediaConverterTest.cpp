/*
 * Checks the file and bookkeeping side of media conversion, without running an encode. Small sound
 * files are built byte by byte to test where their data starts, how long it is and how it must be
 * swapped. Other tests follow an encode from its temporary name to its permanent one, and cover
 * progress, queue limits, file output, reads across pieces and the unit record layout. The folder
 * of UMediaConvertedItems is shared state, so the tests that set it clear it again at their end.
 */
#include "media/convert/CMediaConverter.h"
#include "media/convert/CMediaConverterDataConsumer.h"
#include "media/convert/CMediaConverterProgressHandler.h"
#include "media/convert/CMediaConverterSupervisor.h"
#include "media/convert/UMediaConvertedItems.h"
#include "media/convert/VirtualAssetFileContents.h"
#include "media/convert/threads/CMediaEncoderBufferQueues.h"

#include "core/LException.h"
#include "platform/Errors.h"
#include "support/ErrorOf.h"
#include "support/PlantedLinks.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <array>
#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace {

TFSSpec Spec(const fs::path& path)
{
    return TFSSpec::FromPOSIXPath(path.string());
}

// Appends v as four bytes in the chosen order: 24 becomes 0, 0, 0, 24 when big is true and 24, 0,
// 0, 0 when it is false. WAVE sizes use the little-endian form and AIFF sizes the big-endian one.
void Put32(std::vector<uint8_t>& out, uint32_t v, bool big)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(big ? v >> (24 - 8 * i) : v >> (8 * i)));
}

void PutTag(std::vector<uint8_t>& out, const char* tag)
{
    // Copies exactly four characters and no terminator, so a tag must have at least four; "fmt "
    // needs its trailing space.
    out.insert(out.end(), tag, tag + 4);
}

// A WAVE file: `bits` per sample, a data chunk that claims `claimed` bytes and holds `held`.
std::vector<uint8_t> Wave(uint16_t bits, uint32_t claimed, uint32_t held, bool extraChunk)
{
    std::vector<uint8_t> w;
    PutTag(w, "RIFF");
    // The outer size stays 0, so the data has to be found by walking the chunks and checking the
    // real file length.
    Put32(w, 0, false);
    PutTag(w, "WAVE");
    if (extraChunk) {  // an odd-sized chunk before the format, padded to even
        PutTag(w, "LIST");
        // The size states 3 bytes although 4 follow. A reader that skips only 3 lands on the pad
        // byte and misses the format chunk.
        Put32(w, 3, false);
        w.insert(w.end(), {1, 2, 3, 0});
    }
    PutTag(w, "fmt ");
    Put32(w, 16, false);
    // Only the sample width varies between cases. Its low byte is stored with a zero after it, so
    // bits must stay below 256.
    const uint8_t fmt[16] = {1, 0, 2, 0, 0x80, 0xBB, 0, 0, 0, 0, 0, 0, 4, 0, uint8_t(bits), 0};
    w.insert(w.end(), fmt, fmt + 16);
    PutTag(w, "data");
    Put32(w, claimed, false);
    // The length written above comes from claimed, but held decides how many bytes exist, which
    // lets a case describe a truncated file.
    w.resize(w.size() + held, 0x55);
    return w;
}

// Builds an AIFF-C file with 400 sound bytes that start at 60: 12 bytes of FORM header, 32 of
// COMM, 8 of SSND header and 8 of offset and block size. The compression tag is the only thing
// that differs between files, so it alone must decide the swap.
std::vector<uint8_t> Aiff(const char* compression)
{
    std::vector<uint8_t> a;
    PutTag(a, "FORM");
    Put32(a, 0, true);
    PutTag(a, "AIFC");
    PutTag(a, "COMM");
    Put32(a, 24, true);
    // These 18 zero bytes, the four-byte tag and the two bytes after it add up to the 24 declared
    // for COMM.
    a.resize(a.size() + 18, 0);
    PutTag(a, compression);
    a.insert(a.end(), {0, 0});
    PutTag(a, "SSND");
    Put32(a, 8 + 400, true);
    Put32(a, 0, true);
    Put32(a, 0, true);
    a.resize(a.size() + 400, 0x11);
    return a;
}

// One container case: the file to write, and the start, size and swap that must be found in it.
struct Bounds {
    const char* name;
    std::vector<uint8_t> bytes;
    int64_t start;
    int64_t size;
    eMediaProducerDataSwapType swap;
};

TEST(CMediaConverter, SoundDataIsFoundInsideItsContainerAndNeverPastItsEnd)
{
    TempFolder folder;
    std::vector<uint8_t> shortWave = Wave(16, 4, 4, false);
    // The full file has 48 bytes; cutting it at 31 ends it inside the format chunk, which begins
    // its body at 20 and needs 16 bytes. No data chunk can be reached, so the bounds are 0 and 0.
    shortWave.resize(31);
    // A plain WAVE header takes 12 + 24 + 8 = 44 bytes. The extra chunk adds 8 of header, 3 of
    // content and 1 of padding, which moves the data to 56. A file that is no such container
    // counts as sound data from its first byte to its last.
    const Bounds cases[] = {
        {"plain.wav", Wave(16, 1000, 1000, false), 44, 1000, kMediaProducerSwap16},
        {"listed.wav", Wave(24, 600, 600, true), 56, 600, kMediaProducerSwap24},
        // The chunk claims more than the file holds: only what is there.
        {"cut.wav", Wave(16, 100000, 500, false), 44, 500, kMediaProducerSwap16},
        {"short.wav", shortWave, 0, 0, kMediaProducerNoSwap},
        {"little.aif", Aiff("sowt"), 60, 400, kMediaProducerSwap16},
        {"big.aif", Aiff("NONE"), 60, 400, kMediaProducerNoSwap},
        {"float.aif", Aiff("46lf"), 60, 400, kMediaProducerSwap64},
        {"raw.ac3", std::vector<uint8_t>(700, 0x0B), 0, 700, kMediaProducerNoSwap},
    };
    for (const Bounds& c : cases) {
        WriteBytes(folder / c.name, c.bytes);
        // The outputs start with values that no case expects, so one left unwritten fails the
        // comparison.
        int64_t start = -1;
        int64_t size = -1;
        eMediaProducerDataSwapType swap = kMediaProducerSwap32;
        CMediaConverter::GetSoundDataBounds(Spec(folder / c.name), start, size, swap);
        EXPECT_EQ(start, c.start) << c.name;
        EXPECT_EQ(size, c.size) << c.name;
        EXPECT_EQ(swap, c.swap) << c.name;
    }
    int64_t start = -1;
    int64_t size = -1;
    eMediaProducerDataSwapType swap = kMediaProducerSwap32;
    CMediaConverter::GetSoundDataBounds(Spec(folder / "missing.wav"), start, size, swap);
    // Only the sum is checked; had both outputs been left alone it would be -2.
    EXPECT_EQ(start + size, 0);
}

TEST(CMediaConverter, ScanningTimeCountsWholeTenMegabyteSteps)
{
    CMediaConverter job;
    // Each full 10485760 bytes adds 5, and a part step adds nothing. For 4 GiB, 4294967296 /
    // 10485760 is 409.6, so 409 steps give 2045. The size needs 64 bits, hence the LL.
    const std::pair<int64_t, int32_t> cases[] = {
        {0, 0}, {10485759, 0}, {10485760, 5}, {20971520, 10}, {4LL << 30, 2045}};
    for (const auto& [size, expected] : cases)
        EXPECT_EQ(job.GetTimeForScanning(size), expected) << size;
}

TEST(CMediaConverter, AFinishedEncodeTakesItsNameOrStaysWhereItIs)
{
    TempFolder folder;
    UMediaConvertedItems::SetFolder(folder.Path().string());
    const TFSSpec wanted = UMediaConvertedItems::GetItemSpec("clip video.m2v", 0);
    TFSSpec temporary = UMediaConvertedItems::MakeFileTemporary(wanted);
    EXPECT_EQ(temporary.GetName().UTF8(), "clip video.m2v.tmp");
    WriteText(temporary.GetPOSIXPath(), "encoded");
    // Takes the spec by reference: on success it names the permanent file, so the caller goes on
    // using the same variable.
    FinalizeTempFile(temporary);
    EXPECT_EQ(temporary.GetPOSIXPath(), wanted.GetPOSIXPath());
    EXPECT_EQ(ReadText(wanted.GetPOSIXPath()), "encoded");

    // The permanent name is taken by something that cannot be replaced: the encode is kept, and the
    // failure is told rather than the file deleted.
    const TFSSpec blocked = UMediaConvertedItems::GetItemSpec("blocked.m2v", 0);
    // A directory that is not empty cannot be replaced by renaming a file onto it, which forces
    // the failure.
    fs::create_directories(fs::path(blocked.GetPOSIXPath()) / "inside");
    TFSSpec second = UMediaConvertedItems::MakeFileTemporary(blocked);
    WriteText(second.GetPOSIXPath(), "second encode");
    // The copy is kept because a failed call must leave the spec on the temporary file, the only
    // place where the encode still exists.
    const TFSSpec before = second;
    EXPECT_NE(ErrorOf([&] { FinalizeTempFile(second); }), 0);
    EXPECT_EQ(second.GetPOSIXPath(), before.GetPOSIXPath());
    EXPECT_EQ(ReadText(before.GetPOSIXPath()), "second encode");

    // A leftover of an earlier run keeps its name: the new temporary one is another.
    const TFSSpec leftover = UMediaConvertedItems::MakeFileTemporary(blocked);
    EXPECT_NE(leftover.GetPOSIXPath(), before.GetPOSIXPath());
    // Resets the shared folder so that later tests do not inherit a path that belongs to this one.
    UMediaConvertedItems::SetFolder({});
}

// A link planted at a temporary name, leading nowhere or to the user's own file, is never handed to a
// writer as its temporary file, and never renamed into the permanent name in place of an encode.
TEST(CMediaConverter, LinksPlantedAtTemporaryNamesAreNeitherWrittenNorMadePermanent)
{
    TempFolder folder;
    UMediaConvertedItems::SetFolder(folder.Path().string());
    const TFSSpec wanted = UMediaConvertedItems::GetItemSpec("clip sound.ac3", 0);
    // The target does not exist, so a check that follows links would take this name for free. With
    // the plain name and the ~1 name both occupied by links, the first usable one is ~2.
    fs::create_symlink(folder / "nowhere", folder / "clip sound.ac3.tmp");
    const PlantedLinks planted(folder.Path(), std::vector<std::string>{"clip sound.ac3.~1.tmp"});
    const TFSSpec temporary = UMediaConvertedItems::MakeFileTemporary(wanted);
    EXPECT_EQ(temporary.GetName().UTF8(), "clip sound.ac3.~2.tmp");

    TFSSpec permanent;
    EXPECT_FALSE(UMediaConvertedItems::MakeFilePermanent(
        TFSSpec::FromPOSIXPath((folder / "clip sound.ac3.~1.tmp").string()), permanent));
    // Uses symlink_status because exists on the path alone would follow a link and miss one that
    // leads nowhere.
    EXPECT_FALSE(fs::exists(fs::symlink_status(wanted.GetPOSIXPath())));
    EXPECT_TRUE(planted.Untouched());
    WriteText(temporary.GetPOSIXPath(), "encoded");
    // The whole ending goes, number included, so "clip sound.ac3.~2.tmp" becomes "clip sound.ac3".
    ASSERT_TRUE(UMediaConvertedItems::MakeFilePermanent(temporary, permanent));
    EXPECT_EQ(permanent.GetPOSIXPath(), wanted.GetPOSIXPath());
    EXPECT_EQ(ReadText(wanted.GetPOSIXPath()), "encoded");
    EXPECT_TRUE(planted.Untouched());
    UMediaConvertedItems::SetFolder({});
}

// Only the items of a folder set as removed with the job are spared the wait for the disk: the user's
// folder, a worker's own folder and the default one keep what is written there.
TEST(CMediaConverter, OnlyAFolderSetAsRemovedWithTheJobHoldsItemsThatNeedNotReachTheDisk)
{
    TempFolder folder;
    using Items = UMediaConvertedItems::Items;
    struct Case {
        const char* what;
        Items items;
        bool threadFolder;
        bool source;
        bool removed;
    };
    // All but the first case set the folder as removed with the job, yet the answer is true only
    // when neither a worker's folder nor a folder source is in force. Either one overrides the
    // flag.
    for (const Case& c : {Case{"kept", Items::kKept, false, false, false},
                          Case{"removed", Items::kRemovedWithTheFolder, false, false, true},
                          Case{"a worker's own", Items::kRemovedWithTheFolder, true, false, false},
                          Case{"the user's", Items::kRemovedWithTheFolder, false, true, false}}) {
        SCOPED_TRACE(c.what);
        UMediaConvertedItems::SetFolder(folder.Path().string(), c.items);
        if (c.source)
            UMediaConvertedItems::SetFolderSource([&] { return (folder / "chosen").string(); });
        // Held in an optional so the worker's folder can span just the check and be ended before
        // the next case.
        std::optional<UMediaConvertedItems::StThreadFolder> own;
        if (c.threadFolder)
            own.emplace((folder / "worker").string());
        EXPECT_EQ(UMediaConvertedItems::ItemsAreRemovedWithTheFolder(), c.removed);
        own.reset();
        // Clears the source before the next case, which would otherwise still be answered by it.
        UMediaConvertedItems::SetFolderSource({});
    }
    UMediaConvertedItems::SetFolder({});
    EXPECT_FALSE(UMediaConvertedItems::ItemsAreRemovedWithTheFolder());
}

TEST(CMediaConverterProgressHandler, PartsDiscountQueuedBytesAndNeverGoBack)
{
    CMediaConverterProgressHandler handler(1000);
    EXPECT_EQ(handler.GetPart(), 0);
    CMediaEncoderBufferQueues queue(100000, 4, kMediaBufferMPEGSystem);
    std::vector<uint8_t> bytes(100000, 1);
    queue.WriteData(bytes.data(), int32_t(bytes.size()), kMediaBufferMPEGSystem, true);
    handler.SetProducerQueue(&queue);
    // The 100000 bytes still queued do not count as done: (500000 - 100000) / 1000000 of 1000
    // parts is 400. The next report would give 350, so the part stays at 400.
    handler.ProgressChanged(500000, 1000000);
    EXPECT_EQ(handler.GetPart(), 400);
    handler.ProgressChanged(450000, 1000000);
    EXPECT_EQ(handler.GetPart(), 400);
    // A total of zero must not lead to a division; it sets the part back to 0, the one case here
    // where it goes down.
    handler.ProgressChanged(0, 0);
    EXPECT_EQ(handler.GetPart(), 0);
    EXPECT_EQ(handler.GetTotal(), 1000);
}

TEST(CMediaConverterSupervisor, KeepsThirtyOneQueuesAndNoMore)
{
    CMediaConverterSupervisor supervisor;
    // Fills the supervisor to its limit, so the following AddQueue meets a full list. The
    // unique_ptr frees the refused queue.
    for (int i = 0; i < CMediaConverterSupervisor::kMaxQueues; ++i)
        ASSERT_NE(supervisor.MakeNewQueue(16, 1, kMediaBufferPCM, nullptr, 0), nullptr);
    EXPECT_EQ(supervisor.GetQueueCount(), 31);
    auto extra = std::make_unique<CMediaEncoderBufferQueues>(16, 1, kMediaBufferPCM);
    EXPECT_FALSE(supervisor.AddQueue(extra.get()));
    EXPECT_EQ(supervisor.GetQueueCount(), 31);
}

TEST(CMediaConverterDataConsumerFile, EmptiesOrAppendsAndReportsItsClose)
{
    TempFolder folder;
    const fs::path path = folder / "out.mpg";
    WriteBytes(path, std::vector<uint8_t>(5 << 20, 7));
    {
        // The last argument selects appending, so the 5 MiB already there survive and the three
        // new bytes follow them. With false, as in the next block, the old content is dropped.
        CMediaConverterDataConsumerFile file(Spec(path), 0, 0, true);
        file.ConsumeData("abc", 3);
        file.Close();
    }
    EXPECT_EQ(fs::file_size(path), (5u << 20) + 3);
    {
        CMediaConverterDataConsumerFile file(Spec(path), 0, 0, false);
        file.ConsumeData("xyz", 3);
        file.Close();
    }
    EXPECT_EQ(ReadText(path), "xyz");
    // A new file is made.
    CMediaConverterDataConsumerFile fresh(Spec(folder / "new.mpg"), 0, 0, false);
    fresh.ConsumeData("1", 1);
    EXPECT_NO_THROW(fresh.Close());
    EXPECT_EQ(fs::file_size(folder / "new.mpg"), 1u);

    // A full disk is told, whether the write or the close meets it.
    if (fs::exists("/dev/full")) {
        const int32_t error = ErrorOf([] {
            CMediaConverterDataConsumerFile full(TFSSpec::FromPOSIXPath("/dev/full"), 0, 0, true);
            std::vector<uint8_t> block(64 * 1024, 1);
            full.ConsumeData(block.data(), int32_t(block.size()));
            // Stays inside the lambda because buffered bytes may only reach the device on closing,
            // and the error would then come from here.
            full.Close();
        });
        EXPECT_EQ(error, kErrDiskFull);
    }
}

TEST(VirtualAssetFileContents, AReadPastThePiecesFailsAndLeavesTheBufferAlone)
{
    VirtualAssetFileContents empty(nullptr);
    EXPECT_EQ(empty.GetLength(), 0);
    empty.Open();
    EXPECT_EQ(empty.GetCurrentIndex(), -1);
    std::array<uint8_t, 16> buffer{};
    buffer.fill(0xEE);
    EXPECT_EQ(ErrorOf([&] { empty.Read(buffer.data(), 1); }), kErrEndOfFile);
    EXPECT_EQ(buffer[0], 0xEE);
    // Reading nothing is allowed even with no pieces, while a single byte already counts as past
    // the end.
    EXPECT_NO_THROW(empty.Read(buffer.data(), 0));

    // Pieces of jobs that never run: the length alone says the read is too long.
    VirtualAssetFileContents pieces(nullptr);
    pieces.AddMediaConverter(nullptr, 4096, false, false);
    pieces.AddMediaConverter(nullptr, 2048, false, false);
    EXPECT_EQ(pieces.GetLength(), 6144);
    pieces.Open();
    // One byte more than the 4096 + 2048 = 6144 available. The read must fail before it uses a
    // piece, since the converters are null, and before it takes anything from the first one, whose
    // remaining count is checked below.
    std::vector<uint8_t> big(6145, 0xEE);
    EXPECT_EQ(ErrorOf([&] { pieces.Read(big.data(), int64_t(big.size())); }), kErrEndOfFile);
    EXPECT_EQ(big.front(), 0xEE);
    EXPECT_EQ(pieces.GetPieces()[0].remaining, 4096);
}

TEST(CMediaConverter, NavigationCallsOutsideTheirPassesTouchNothing)
{
    TempFolder folder;
    CMediaConverter job;
    const TFSSpec info = Spec(folder / "units");
    const TFSSpec data = Spec(folder / "packs");
    // The sector holds nines while the buffer below starts at zero, so a read that wrongly took
    // place would show in the buffer.
    WriteBytes(folder / "packs", std::vector<uint8_t>(2048, 9));
    job.SetNV_PCKInfoTFSSpec(&info);
    job.SetNV_PCKDataTFSSpec(&data);
    job.DoPass0();
    MediaInformationEntry entry;
    entry.mFirstSector = 1;
    entry.mSectorCount = 10;
    job.PutNV_PCK_Info(&entry);
    EXPECT_EQ(job.GetMediaInformation()->GetMediaInformationCount(), 0);
    EXPECT_FALSE(fs::exists(folder / "units"));
    std::array<uint8_t, 2048> sector{};
    EXPECT_FALSE(job.GetNV_PCK_Data(sector.data()));
    EXPECT_EQ(sector[0], 0);
}

TEST(CMediaConverter, UnitRecordsAreWrittenFieldByFieldBigEndian)
{
    MediaInformationEntry e;
    // The values have distinct bytes, so a wrong order or a shifted field shows at once.
    e.mFirstSector = 0x01020304;
    e.mSectorCount = 5;
    e.mReferenceEndSector[2] = 7;
    // This needs more than 32 bits: its 0x0A must land at byte 27, in the upper half of the
    // eight-byte field at 24, and would vanish if the value were narrowed.
    e.mSCR = 0x0000000A0B0C0D0ELL;
    e.mUnitEndPTM = -1;
    e.mNavSkip = 1;
    e.mLastVideoSector = 0x7F;
    std::array<uint8_t, kMediaInformationRecordSize> record{};
    WriteMediaInformationRecord(e, record);
    EXPECT_THAT(std::vector<uint8_t>(record.begin(), record.begin() + 8),
                testing::ElementsAre(1, 2, 3, 4, 0, 0, 0, 5));
    // The three reference sectors take four bytes each from byte 8, so the last byte of the third
    // is 8 + 3 * 4 - 1 = 19.
    EXPECT_EQ(record[19], 7);
    EXPECT_THAT(std::vector<uint8_t>(record.begin() + 24, record.begin() + 32),
                testing::ElementsAre(0, 0, 0, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E));
    EXPECT_EQ(record[79], 0x7F);  // the last video sector, after the five times
    EXPECT_EQ(record[87], 1);     // the working flag, widened
    // The end time of -1 fills the last eight bytes with 0xFF, which also fixes that field as the
    // end of the record.
    EXPECT_THAT(std::vector<uint8_t>(record.end() - 8, record.end()), testing::Each(0xFF));
}

}  // namespace
