#include "RecordingFixtures.h"

#include "core/types/CBigFile.h"
#include "core/types/TFSSpec.h"
#include "recording/CChunk.h"
#include "recording/CDemoRecorder.h"
#include "recording/CDiscWriteThread.h"
#include "recording/CRecorder.h"
#include "support/ErrorOf.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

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

// Asks to cancel once the write has done `after` sectors.
class CancellingProgress : public CProgressIndicator {
public:
    explicit CancellingProgress(int64_t after) : fAfter(after) {}
    void UpdateProgress(int64_t delta) override { fDone += delta; }
    void CheckCancelCondition() override
    {
        if (fDone >= fAfter)
            LException::Throw(kErrUserCanceled);
    }
    int64_t fDone = 0;

private:
    int64_t fAfter = 0;
};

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
    int32_t Save(PatternDisc& disc, CProgressIndicator* progress = nullptr, bool verify = true)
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
        EXPECT_EQ(disc.Data().fPrepares, 1);
        EXPECT_EQ(disc.Data().fDones, 1);
        EXPECT_EQ(gRecorder, nullptr);
        EXPECT_EQ(CDiscWriteThread::CurrentDisc(), nullptr);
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
