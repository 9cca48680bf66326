#include "support/recording/RecordingFixtures.h"

#include "core/threads/CThread.h"
#include "core/threads/LXMainThreadSwitcher.h"
#include "core/threads/LXThread.h"
#include "core/types/CBigFile.h"
#include "core/types/TFSSpec.h"
#include "media/convert/UPauseEncoder.h"
#include "recording/CChunk.h"
#include "recording/CDemoRecorder.h"
#include "recording/CDiscWriteThread.h"
#include "recording/CRecorder.h"
#include "recording/CThreadSafeProgressIndicator.h"
#include "recording/WorkerThread.h"
#include "support/CancellingProgress.h"
#include "support/ErrorOf.h"
#include "support/PlantedLinks.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"

#include <gmock/gmock.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

namespace {

namespace fs = std::filesystem;

constexpr int64_t kSectors = 1000;

std::vector<std::string> FolderNames(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TFSSpec Spec(const fs::path& path)
{
    return TFSSpec::FromPOSIXPath(path.string());
}

// An image file that fails the way a full disk does once `limit` bytes are in it.
class FullDiskFile : public CBigFile {
public:
    FullDiskFile(const TFSSpec& file, int64_t limit) : CBigFile(file, false), fLimit(limit) {}
    void Write(const void* buffer, int32_t count, int64_t offset) override
    {
        if (offset + count > fLimit)
            LException::Throw(kErrDiskFull);
        CBigFile::Write(buffer, count, offset);
    }

private:
    int64_t fLimit = 0;
};

// The image-file layer of a volume that is full, or one where files cannot be made at all.
class FailingFactory : public IImageFileFactory {
public:
    explicit FailingFactory(int64_t limit) : fLimit(limit) {}
    bool HandlesOptions(const DiskImageOptions&) override { return true; }
    std::unique_ptr<CBigFile> CreateImageFile(const TFSSpec& file, const DiskImageOptions&) override
    {
        if (fLimit < 0)
            LException::Throw(kErrPermission);
        auto created = std::make_unique<FullDiskFile>(file, fLimit);
        std::ofstream(file.GetPOSIXPath()).close();
        created->Open(kFileReadWritePermission);
        return created;
    }

private:
    int64_t fLimit = 0;
};

class ImageRecorderThread : public testing::Test {
protected:
    void SetUp() override
    {
        StartThreadLayer();
        // A small ring, so that a write goes round it many times.
        fRing = std::make_unique<CDiscChunks>(16, 4);
    }
    int32_t Save(CRecordableDisc& disc, CProgressIndicator* progress = nullptr, bool verify = true)
    {
        DiskImageOptions options;
        options.fVerify = verify;
        return fRecorder.CreateDiscImage(&disc, progress, Spec(fTarget), options);
    }
    void WriteOldImage() { WriteText(fTarget, "the image that was there before"); }
    void ExpectOldImageOnly()
    {
        EXPECT_EQ(ReadText(fTarget), "the image that was there before");
        EXPECT_THAT(FolderNames(fFolder.Path()), testing::ElementsAre("disc.iso"));
    }

    TempFolder fFolder;
    fs::path fTarget = fFolder / "disc.iso";
    std::unique_ptr<CDiscChunks> fRing;
    CImageFileRecorder fRecorder{true};
};

TEST_F(ImageRecorderThread, SavesTheSectorsOfReadAndBuiltTracksAndVerifiesThem)
{
    for (const bool built : {false, true}) {
        SCOPED_TRACE(built ? "built" : "read");
        WriteOldImage();
        PatternDisc disc(kSectors, built);
        EXPECT_EQ(Save(disc), kNoErr);
        EXPECT_TRUE(ReadBytes(fTarget) == ExpectedImage(kSectors));
        EXPECT_THAT(FolderNames(fFolder.Path()), testing::ElementsAre("disc.iso"));
        EXPECT_THAT(disc.fStages, testing::ElementsAre("import", "encode"));
        EXPECT_EQ(disc.Data().fOnline, 1);
        EXPECT_EQ(disc.Data().fPrepares, 1);
        EXPECT_EQ(disc.Data().fDones, 1);
        EXPECT_EQ(gRecorder, nullptr);
        EXPECT_EQ(CDiscWriteThread::CurrentDisc(), nullptr);
    }
}

// What the progress of a save is told, in order: the texts of its stages, whether each reads back,
// and where the count starts again.
class StageProgress : public CProgressIndicator {
public:
    void SetTotalToDo(int64_t total) override { events.push_back("total " + std::to_string(total)); }
    void SetString(const TCFString& text, bool writing) override
    {
        events.push_back(text.UTF8() + (writing ? " (sectors)" : ""));
    }
    void SetVerifyStatus(bool verifying) override
    {
        events.push_back(verifying ? "verifying" : "not verifying");
    }
    std::vector<std::string> events;
};

TEST_F(ImageRecorderThread, TheProgressNamesTheWriteAndTheVerificationEachWithItsOwnCount)
{
    PatternDisc disc(kSectors, false);
    StageProgress progress;
    ASSERT_EQ(Save(disc, &progress), kNoErr);
    const std::string total = "total " + std::to_string(kSectors);
    EXPECT_THAT(progress.events,
                testing::IsSupersetOf({"not verifying", "Writing \u201cdisc.iso\u201d\u2026 (sectors)",
                                       "verifying", "Verifying \u201cdisc.iso\u201d\u2026 (sectors)"}));
    // Each stage is named before its count starts, and the verification's count starts afresh.
    const auto at = [&](const std::string& event) {
        return std::find(progress.events.begin(), progress.events.end(), event) - progress.events.begin();
    };
    const auto writing = at("Writing \u201cdisc.iso\u201d\u2026 (sectors)");
    const auto verifying = at("Verifying \u201cdisc.iso\u201d\u2026 (sectors)");
    EXPECT_LT(writing, verifying);
    EXPECT_EQ(std::count(progress.events.begin() + writing, progress.events.begin() + verifying, total), 1);
    EXPECT_EQ(std::count(progress.events.begin() + verifying, progress.events.end(), total), 1);
    EXPECT_EQ(progress.events.back(), "not verifying");
}

// An image file that keeps only a digest of what is written where, so that an image of over 4 GB
// costs no disk.
class DigestFile : public CBigFile {
public:
    explicit DigestFile(const TFSSpec& file) : CBigFile(file, false) {}
    void Write(const void* buffer, int32_t count, int64_t offset) override
    {
        if (offset != fEnd)
            fInOrder = false;
        const auto* bytes = static_cast<const uint8_t*>(buffer);
        for (int32_t i = 0; i < count; i += 2048)
            fDigest = fDigest * 1099511628211ull + bytes[i] + (uint64_t(bytes[i + 2047]) << 8);
        fEnd = offset + count;
    }
    static inline uint64_t fDigest = 0;
    static inline int64_t fEnd = 0;
    static inline bool fInOrder = true;
};

class DigestFactory : public IImageFileFactory {
public:
    bool HandlesOptions(const DiskImageOptions&) override { return true; }
    std::unique_ptr<CBigFile> CreateImageFile(const TFSSpec& file, const DiskImageOptions&) override
    {
        std::ofstream(file.GetPOSIXPath()).close();
        auto created = std::make_unique<DigestFile>(file);
        created->Open(kFileReadWritePermission);
        return created;
    }
};

TEST_F(ImageRecorderThread, AnImageOfOver4GBGetsEverySectorAtItsOffset)
{
    constexpr int64_t kLarge = 2200000;  // 4.5 GB
    fRing = std::make_unique<CDiscChunks>(256, 8);
    DigestFactory factory;
    IImageFileFactory* previous = CImageFileRecorder::SetImageFileFactory(&factory);
    PatternDisc disc(kLarge, true, {}, true);
    EXPECT_EQ(Save(disc, nullptr, false), kNoErr);
    CImageFileRecorder::SetImageFileFactory(previous);
    EXPECT_EQ(DigestFile::fEnd, kLarge * 2048);
    EXPECT_TRUE(DigestFile::fInOrder);
    uint64_t expected = 0;
    std::vector<uint8_t> sector(2048);
    for (int64_t s = 0; s < kLarge; ++s) {
        StampSector(sector.data(), s, 2048);
        expected = expected * 1099511628211ull + sector[0] + (uint64_t(sector[2047]) << 8);
    }
    EXPECT_EQ(DigestFile::fDigest, expected);
}

TEST_F(ImageRecorderThread, ANameOutsideASCIIIsKept)
{
    const fs::path target = fFolder / "Sommerferien – Kopenhagen ÆØÅ.iso";
    PatternDisc disc(40, false);
    EXPECT_EQ(fRecorder.CreateDiscImage(&disc, nullptr, Spec(target), DiskImageOptions()), kNoErr);
    EXPECT_TRUE(ReadBytes(target) == ExpectedImage(40));
    EXPECT_THAT(FolderNames(fFolder.Path()), testing::ElementsAre("Sommerferien – Kopenhagen ÆØÅ.iso"));
}

TEST_F(ImageRecorderThread, ASourceThatCannotBeBroughtOnlineKeepsTheOldImage)
{
    WriteOldImage();
    PatternDisc disc(kSectors, true);
    disc.Data().fOffline = true;
    EXPECT_EQ(Save(disc), kErrNoSuchVolume);
    ExpectOldImageOnly();
    EXPECT_EQ(disc.Data().fPrepares, 0);
    EXPECT_EQ(disc.Data().fDones, 1);
}

TEST_F(ImageRecorderThread, ASimulatedSaveReadsTheWholeSourceAndWritesNothing)
{
    WriteOldImage();
    PatternDisc disc(kSectors, true);
    CRecorder::SetSimulationMode(true);
    EXPECT_EQ(Save(disc), kNoErr);
    CRecorder::SetSimulationMode(false);
    ExpectOldImageOnly();
    PatternDisc failing(kSectors, true, {.failAt = 900});
    CRecorder::SetSimulationMode(true);
    EXPECT_EQ(Save(failing), kErrIO);
    CRecorder::SetSimulationMode(false);
}

TEST_F(ImageRecorderThread, AnImageNeverReplacesAFileItsSourceReads)
{
    WriteOldImage();
    PatternDisc disc(kSectors, true);
    disc.Data().fReads = fTarget.string();
    EXPECT_EQ(Save(disc), kErrParam);
    ExpectOldImageOnly();
}

// Links planted where an image might be put aside are never written through, whether the save
// finishes or fails, and a target that is a link is replaced by the image rather than followed.
TEST_F(ImageRecorderThread, LinksBesideOrAtTheTargetAreNeverWrittenThrough)
{
    const PlantedLinks planted(fFolder.Path(), "disc.iso");
    std::vector<std::string> names = planted.Names();
    names.push_back("disc.iso");
    std::sort(names.begin(), names.end());
    for (const bool failing : {true, false}) {
        SCOPED_TRACE(failing ? "failing" : "finished");
        const PlantedLinks atTarget(fFolder.Path(), std::vector<std::string>{"disc.iso"});
        PatternDisc disc(kSectors, true, failing ? SourceFault{.failAt = 700} : SourceFault{});
        EXPECT_EQ(Save(disc), failing ? kErrIO : kNoErr);
        EXPECT_TRUE(planted.Untouched());
        EXPECT_EQ(ReadText(atTarget.Bait()), ReadText(planted.Bait()));
        EXPECT_EQ(FolderNames(fFolder.Path()), names);
        if (failing) {
            EXPECT_TRUE(atTarget.Untouched());
            fs::remove(fTarget);
        } else {
            EXPECT_FALSE(fs::is_symlink(fTarget));
            EXPECT_TRUE(ReadBytes(fTarget) == ExpectedImage(kSectors));
        }
    }
}

TEST_F(ImageRecorderThread, AnEmptyTrackGivesAnEmptyImage)
{
    PatternDisc disc(0, true);
    EXPECT_EQ(Save(disc), kNoErr);
    EXPECT_EQ(fs::file_size(fTarget), 0u);
}

TEST_F(ImageRecorderThread, AFailingOrShrinkingSourceKeepsTheOldImage)
{
    struct Case {
        bool built;
        SourceFault fault;
        int32_t error;
    };
    const Case cases[] = {
        {false, {.failAt = 0}, kErrIO},         {false, {.failAt = 700}, kErrIO},
        {true, {.failAt = 999}, kErrIO},        {false, {.shrinkAt = 500}, kErrEndOfFile},
        {true, {.shrinkAt = 3}, kErrEndOfFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.built << " " << c.fault.failAt << " " << c.fault.shrinkAt);
        WriteOldImage();
        PatternDisc disc(kSectors, c.built, c.fault);
        EXPECT_EQ(Save(disc), c.error);
        ExpectOldImageOnly();
        EXPECT_EQ(disc.Data().fDones, 1);
    }
}

TEST_F(ImageRecorderThread, ACancelKeepsTheOldImage)
{
    WriteOldImage();
    PatternDisc disc(20000, true);
    CancellingProgress progress(300);
    EXPECT_EQ(Save(disc, &progress), kErrUserCanceled);
    ExpectOldImageOnly();
    EXPECT_LT(progress.fDone, 20000);
}

// A Stop that comes once the last sectors have gone, while the image is closed, is still a stop: the
// image is not put in place.
TEST_F(ImageRecorderThread, ACancelAfterTheLastSectorKeepsTheOldImage)
{
    WriteOldImage();
    PatternDisc disc(kSectors, true);
    CancellingProgress progress(kSectors);
    EXPECT_EQ(Save(disc, &progress, false), kErrUserCanceled);
    ExpectOldImageOnly();
    EXPECT_EQ(progress.fDone, kSectors);
}

// The save's progress sheet: it counts on the main thread, and its Stop, once the user has confirmed
// it there, is what its cancel check answers.
class StopSheet : public CProgressIndicator {
public:
    void UpdateProgress(int64_t delta) override
    {
        {
            std::lock_guard lock(fMutex);
            fDone += delta;
        }
        fCounted.notify_all();
    }
    void CheckCancelCondition() override
    {
        if (fConfirmed)
            LException::Throw(kErrUserCanceled);
    }
    // On the writer: until the main thread has counted `sectors`.
    void WaitUntilCounted(int64_t sectors)
    {
        std::unique_lock lock(fMutex);
        fCounted.wait(lock, [&] { return fDone >= sectors; });
    }
    int64_t Done()
    {
        std::lock_guard lock(fMutex);
        return fDone;
    }
    bool fConfirmed = false;  // on the main thread only

private:
    std::mutex fMutex;
    std::condition_variable fCounted;
    int64_t fDone = 0;
};

// The user's Stop Writing, taken on the main thread between two of its replays of the progress.
class ConfirmStop : public LXMainThreadSwitcher {
public:
    explicit ConfirmStop(StopSheet& sheet) : fSheet(sheet) {}
    int Run() override
    {
        fSheet.fConfirmed = true;
        return 0;
    }

private:
    StopSheet& fSheet;
};

// An image file whose close, once the sheet has counted every sector, waits until the user has
// confirmed Stop: the stop comes after the last sector and before the image takes its name, and no
// replay has handed it to the writer yet.
class StoppedAsItClosesFile : public CBigFile {
public:
    StoppedAsItClosesFile(const TFSSpec& file, StopSheet& sheet, int64_t sectors)
        : CBigFile(file, false), fSheet(sheet), fSectors(sectors)
    {
    }
    void Close() override
    {
        CBigFile::Close();
        fSheet.WaitUntilCounted(fSectors);
        ConfirmStop(fSheet).RunAsMain(false);
    }

private:
    StopSheet& fSheet;
    int64_t fSectors = 0;
};

class StoppedAsItClosesFactory : public IImageFileFactory {
public:
    StoppedAsItClosesFactory(StopSheet& sheet, int64_t sectors) : fSheet(sheet), fSectors(sectors) {}
    bool HandlesOptions(const DiskImageOptions&) override { return true; }
    std::unique_ptr<CBigFile> CreateImageFile(const TFSSpec& file, const DiskImageOptions&) override
    {
        auto created = std::make_unique<StoppedAsItClosesFile>(file, fSheet, fSectors);
        created->Open(kFileReadWritePermission);
        return created;
    }

private:
    StopSheet& fSheet;
    int64_t fSectors = 0;
};

// Stop Writing confirmed as the image closes, before the write thread has heard of it from the main
// thread, is a stop: the old image stays byte for byte and the save reports stopped. The same save
// without the Stop gives the source image whole.
TEST_F(ImageRecorderThread, AStopConfirmedAsTheImageClosesKeepsTheOldImageByteForByte)
{
    TempFolder made;
    fs::create_directories(made / "source" / "VIDEO_TS");
    fs::create_directories(made / "old");
    ShellOutput("head -c 3000000 /dev/urandom > " +
                Quoted((made / "source" / "VIDEO_TS" / "VTS_01_1.VOB").string()));
    WriteText(made / "source" / "notes.txt", "a data disc of one folder and a note\n");
    WriteText(made / "old" / "old.txt", "the disc that was saved before\n");
    const fs::path source = made / "source.iso";
    const fs::path old = made / "old.iso";
    ShellOutput("genisoimage -quiet -r -J -V SOURCE -o " + Quoted(source.string()) + " " +
                Quoted((made / "source").string()));
    ShellOutput("genisoimage -quiet -r -J -V OLD -o " + Quoted(old.string()) + " " +
                Quoted((made / "old").string()));
    const int64_t sectors = int64_t(fs::file_size(source) / 2048);

    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "Stop confirmed as the image closes" : "no Stop");
        fs::copy_file(old, fTarget, fs::copy_options::overwrite_existing);
        ImageBytesDisc disc(ReadBytes(source), 21, CRecordableDisc::kVideoTOC);
        StopSheet sheet;
        StoppedAsItClosesFactory factory(sheet, sectors);
        IImageFileFactory* previous = CImageFileRecorder::SetImageFileFactory(stop ? &factory : nullptr);
        const int32_t result = Save(disc, &sheet, false);
        CImageFileRecorder::SetImageFileFactory(previous);
        EXPECT_EQ(result, stop ? kErrUserCanceled : kNoErr);
        EXPECT_EQ(
            Shell("cmp " + Quoted((stop ? old : source).string()) + " " + Quoted(fTarget.string())).status,
            0);
        EXPECT_THAT(FolderNames(fFolder.Path()), testing::ElementsAre("disc.iso"));
        EXPECT_EQ(sheet.Done(), sectors);
    }
}

TEST_F(ImageRecorderThread, AFullDiskOrAFolderThatRefusesTheFileKeepsTheOldImage)
{
    for (const int64_t limit : {int64_t(-1), int64_t(0), int64_t(512 * 1024)}) {
        SCOPED_TRACE(limit);
        FailingFactory factory(limit);
        IImageFileFactory* previous = CImageFileRecorder::SetImageFileFactory(&factory);
        WriteOldImage();
        PatternDisc disc(kSectors, true);
        EXPECT_EQ(Save(disc), limit < 0 ? kErrPermission : kErrDiskFull);
        ExpectOldImageOnly();
        CImageFileRecorder::SetImageFileFactory(previous);
    }
}

TEST_F(ImageRecorderThread, VerifyFindsOneFlippedByte)
{
    PatternDisc disc(kSectors, true);
    ASSERT_EQ(Save(disc, nullptr, false), kNoErr);
    {
        std::fstream image(fTarget, std::ios::in | std::ios::out | std::ios::binary);
        image.seekp(537 * 2048 + 100);
        image.put(char(ExpectedImage(kSectors)[537 * 2048 + 100] ^ 0x01));
    }
    StCurrentRecorder current(&fRecorder);
    EXPECT_EQ(fRecorder.VerifyDisc(&disc, nullptr), kErrVerifyMismatch);
    EXPECT_EQ(fRecorder.GetVerifyMismatch(), 537);
}

TEST(ChunkRing, NeedsTwoChunksAndHandsChunksFromFreeToFullAndBack)
{
    EXPECT_EQ(ErrorOf([] { CDiscChunks ring(16, 1); }), kErrNotEnoughMemory);
    EXPECT_EQ(CDiscChunks::cChunks, nullptr);

    StartThreadLayer();
    CDiscChunks ring(16, 2);
    EXPECT_EQ(CDiscChunks::cChunks, &ring);
    CChunk* chunk = ring.TakeFree(0);
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(ring.GetFreeQueue().GetSize(), 1);
    chunk->PopQueue();
    EXPECT_EQ(ring.GetFullQueue().GetSize(), 1);
    EXPECT_EQ(ring.TakeFull(0), chunk);
    chunk->PopQueue();
    EXPECT_EQ(ring.GetFreeQueue().GetSize(), 2);
    EXPECT_EQ(ErrorOf([&] { chunk->PopQueue(); }), kErrParam);
    EXPECT_GE(chunk->CapacityBytes(), (16 + CDiscChunks::kSpareSectors) * 2352);
}

}  // namespace

namespace {

TEST(ProgressReplayThread, AnIndicatorAWorkerWrapsAroundItsOwnIsReplayedAndCancels)
{
    StartThreadLayer();
    CancellingProgress target(50);
    const int32_t result = RunWhileMainServes(
        [](CProgressIndicator* progress) {
            CThreadSafeProgressIndicator inner(progress);
            for (;;) {
                inner.UpdateProgress(1);
                inner.CheckCancelCondition();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return kNoErr;
        },
        &target);
    EXPECT_EQ(result, kErrUserCanceled);
    EXPECT_GE(target.fDone, 50);
}

// The main thread replays every indicator holding their registry, and a target that throws takes a
// turn of the thread layer; meanwhile a worker unwinding an exception of its own holds that turn's
// token and destroys its indicator, which waits for the registry. Neither may wait for the other.
TEST(ProgressReplayThread, AnIndicatorGoesWhileTheMainThreadsReplayThrows)
{
    StartThreadLayer();
    struct Target : CProgressIndicator {
        std::atomic<bool> made{false};
        std::atomic<bool> replaying{false};
        std::atomic<bool> unwinding{false};
        void CheckCancelCondition() override
        {
            if (!made || replaying.exchange(true))
                return;
            // Within a bound that only a worker that never unwinds meets.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!unwinding && std::chrono::steady_clock::now() < deadline)
                LXThread::Yield(nullptr);
            LException::Throw(kErrUserCanceled);
        }
    } target;
    const int32_t result = RunWhileMainServes(
        [&](CProgressIndicator* progress) {
            CThreadSafeProgressIndicator inner(progress);
            target.made = true;
            struct Mark {
                std::atomic<bool>& unwinding;
                ~Mark() { unwinding = true; }
            } mark{target.unwinding};
            // The main thread replays on its next pass; a bound that only a main thread that never does
            // meets, and then the job ends without the failure the test looks for.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!target.replaying && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            if (!target.replaying)
                return kNoErr;
            LException::Throw(kErrIO);
            return kNoErr;
        },
        &target);
    EXPECT_EQ(result, kErrIO);
}

}  // namespace

namespace {

// Notes what the write tells the window layer, and answers the disc-written dialog.
class Notices : public IWriteNotices {
public:
    EDiscWrittenResult DoDiscWrittenDialog(int32_t afterWriting, const TCFString& message,
                                           bool canVerify) override
    {
        fDialogs.push_back(afterWriting);
        fDialogMessage = message.UTF8();
        fOnMain = LXThreadInMainThread();
        fCanVerify = canVerify;
        if (fBeforeAnswer)
            fBeforeAnswer();
        return fAnswer;
    }
    void PostWriteResult(int32_t code, const TCFString& discName, const TCFString& message,
                         const platform::SourceLocation& where) override
    {
        fResults.push_back(code);
        fNames.push_back(discName.UTF8());
        fMessages.push_back(message.UTF8());
        fFiles.push_back(where.file_name());
    }
    void ReportVerifyMismatch(int64_t sector) override { fMismatch = sector; }
    void EncodingStageOver() override { ++fEncodingOver; }

    EDiscWrittenResult fAnswer = kDiscWrittenEject;
    std::function<void()> fBeforeAnswer;
    std::vector<int32_t> fDialogs;
    std::vector<int32_t> fResults;
    std::vector<std::string> fNames;
    std::vector<std::string> fMessages;
    std::vector<std::string> fFiles;  // the source file that raised each failure, as the thread knew it
    std::string fDialogMessage;
    bool fOnMain = false;
    bool fCanVerify = false;
    int64_t fMismatch = -1;
    int fEncodingOver = 0;
};

// A disc with a name, failing where its fault says.
class NamedDisc : public PatternDisc {
public:
    explicit NamedDisc(SourceFault fault = {}) : PatternDisc(300, true, fault) {}
    TCFString GetName() override { return TCFString("Ferien \u2013 Tag 1"); }
};

// A disc that watches the stages of its write.
class WatchedDisc : public PatternDisc {
public:
    WatchedDisc() : PatternDisc(300, true) {}
    void ImportMedia(CProgressIndicator*) override { fImporting = CDiscWriteThread::IsImporting(); }
    void EncodeAndBuild(CProgressIndicator*) override { fEncoding = CDiscWriteThread::IsEncoding(); }
    void PrepareToWrite(CProgressIndicator* progress) override
    {
        fPausedWhileWriting = UPauseEncoder::IsPaused();
        fCurrent = CDiscWriteThread::CurrentDisc();
        tWriteOptions again;
        fSecondWrite = CDiscWriteThread::WriteDisc(this, again);
        PatternDisc::PrepareToWrite(progress);
    }
    bool fImporting = false;
    bool fEncoding = false;
    bool fPausedWhileWriting = true;
    CRecordableDisc* fCurrent = nullptr;
    int32_t fSecondWrite = 0;
};

class WriteThread : public ImageRecorderThread {
protected:
    void SetUp() override
    {
        ImageRecorderThread::SetUp();
        fPrevious = SetWriteNotices(&fNotices);
    }
    void TearDown() override { SetWriteNotices(fPrevious); }
    int32_t Write(CRecordableDisc& disc, tWriteOptions& options)
    {
        fRecorder.SetTarget(Spec(fTarget), DiskImageOptions());
        StCurrentRecorder current(&fRecorder);
        return CDiscWriteThread::WriteDisc(&disc, options);
    }
    Notices fNotices;
    IWriteNotices* fPrevious = nullptr;
};

TEST_F(WriteThread, RunsTheStagesInOrderWithPausingOffAndOneWriteAtATime)
{
    WatchedDisc disc;
    UPauseEncoder::SetIsPaused(true);
    tWriteOptions options;
    EXPECT_EQ(Write(disc, options), kNoErr);
    EXPECT_TRUE(UPauseEncoder::IsPaused());
    UPauseEncoder::SetIsPaused(false);
    EXPECT_TRUE(disc.fImporting);
    EXPECT_TRUE(disc.fEncoding);
    EXPECT_FALSE(disc.fPausedWhileWriting);
    EXPECT_EQ(disc.fCurrent, &disc);
    EXPECT_EQ(disc.fSecondWrite, kErrThreadProtocol);
    EXPECT_EQ(fNotices.fEncodingOver, 1);
    EXPECT_THAT(fNotices.fResults, testing::ElementsAre(kNoErr));
    EXPECT_FALSE(CDiscWriteThread::IsImporting() || CDiscWriteThread::IsEncoding());
    EXPECT_TRUE(ReadBytes(fTarget) == ExpectedImage(300));
}

TEST_F(WriteThread, TheDiscWrittenDialogRunsOnTheMainThreadAndItsAnswerDecides)
{
    struct Case {
        EDiscWrittenResult answer;
        bool eject;
    };
    for (const Case c :
         {Case{kDiscWrittenEject, true}, Case{kDiscWrittenMount, false}, Case{kDiscWrittenVerify, false}}) {
        fNotices = Notices();
        fNotices.fAnswer = c.answer;
        PatternDisc disc(300, true);
        tWriteOptions options;
        options.fShowDiscWrittenDialog = true;
        options.fAfterWriting = kAfterWritingAsk;
        EXPECT_EQ(Write(disc, options), kNoErr);
        EXPECT_THAT(fNotices.fDialogs, testing::ElementsAre(kAfterWritingAsk));
        EXPECT_TRUE(fNotices.fOnMain);
        EXPECT_TRUE(fNotices.fCanVerify);
        EXPECT_EQ(options.fEject, c.eject);
    }
    // Asked to verify, the write reads the disc back: here one byte changed while the dialog was up.
    fNotices = Notices();
    fNotices.fAnswer = kDiscWrittenVerify;
    fNotices.fBeforeAnswer = [this] {
        std::fstream image(fTarget, std::ios::in | std::ios::out | std::ios::binary);
        image.seekp(123 * 2048 + 7);
        image.put(char(ExpectedImage(300)[123 * 2048 + 7] ^ 0x80));
    };
    {
        PatternDisc disc(300, true);
        tWriteOptions options;
        options.fShowDiscWrittenDialog = true;
        EXPECT_EQ(Write(disc, options), kErrVerifyMismatch);
        EXPECT_EQ(fNotices.fMismatch, 123);
        EXPECT_THAT(fNotices.fResults, testing::ElementsAre(kErrVerifyMismatch));
    }
    // The dialog and the notice name the disc; a failure's notice carries its text.
    {
        fNotices = Notices();
        NamedDisc named;
        tWriteOptions options;
        options.fShowDiscWrittenDialog = true;
        EXPECT_EQ(Write(named, options), kNoErr);
        EXPECT_EQ(fNotices.fDialogMessage, "The disc \u201cFerien \u2013 Tag 1\u201d was written.");
        EXPECT_THAT(fNotices.fNames, testing::ElementsAre("Ferien \u2013 Tag 1"));
        // A disc verified before the dialog is said to be.
        fNotices = Notices();
        options.fVerify = true;
        EXPECT_EQ(Write(named, options), kNoErr);
        EXPECT_EQ(fNotices.fDialogMessage,
                  "The disc \u201cFerien \u2013 Tag 1\u201d was written and verified.");
        options.fVerify = false;
        fNotices = Notices();
        NamedDisc failing;
        fRecorder.SetTarget(TFSSpec(), DiskImageOptions());  // nowhere to save it
        StCurrentRecorder current(&fRecorder);
        EXPECT_EQ(CDiscWriteThread::WriteDisc(&failing, options), kErrParam);
        ASSERT_EQ(fNotices.fMessages.size(), 1u);
        EXPECT_FALSE(fNotices.fMessages[0].empty()) << "the failure's text reaches the notice";
        // So does the place that raised it: the recorder that had nowhere to save, not the thread.
        EXPECT_NE(fNotices.fFiles[0].find("CDemoRecorder.cpp"), std::string::npos) << fNotices.fFiles[0];
        EXPECT_THAT(fNotices.fNames, testing::ElementsAre("Ferien \u2013 Tag 1"));
    }
    // Without the dialog the after-writing option decides.
    PatternDisc disc(300, true);
    tWriteOptions options;
    options.fAfterWriting = kAfterWritingMount;
    EXPECT_EQ(Write(disc, options), kNoErr);
    EXPECT_FALSE(options.fEject);
}

}  // namespace

namespace {

// Reports through a thread-safe progress from a thread of its own.
class ReportingThread : public CThread {
public:
    ReportingThread(CThreadSafeProgressIndicator& progress, std::shared_ptr<std::atomic<bool>> done)
        : CThread(LXThread::Group::kFreeLevel), fProgress(progress), fDone(std::move(done))
    {
    }
    void RunExceptionSafe() override
    {
        for (int i = 0; i < 20; ++i) {
            fProgress.UpdateProgress(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        *fDone = true;
    }

private:
    CThreadSafeProgressIndicator& fProgress;
    std::shared_ptr<std::atomic<bool>> fDone;
};

TEST(ProgressReplayThread, AWorkersCallsReachTheTargetThroughTheMainThreadsRequests)
{
    StartThreadLayer();
    CancellingProgress target(1 << 30);
    CThreadSafeProgressIndicator proxy(&target);
    auto done = std::make_shared<std::atomic<bool>>(false);
    (new ReportingThread(proxy, done))->Start();
    // The main thread serves its requests and never calls Replay itself.
    for (int pass = 0; pass < 2500 && !(*done && target.fDone == 20); ++pass) {
        LXMainThreadSwitcher::ProcessRequestsToMain();
        LXThreadSleep(2);
    }
    EXPECT_EQ(target.fDone, 20);
}

}  // namespace
