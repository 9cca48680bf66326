/*
 * Checks that the cache shares one reader for each pair of file and mode, counts its uses and
 * closes it a second after the last one, and that a data handler on top of it presents the sound
 * as an AIFF-C file. Every GetSoundFile needs its ForgetSoundFile; closing happens later, through
 * SpendTime. The handler takes its reader from the cache when a reference is set and gives it back
 * when the reference changes.
 */
#include "SoxFiles.h"

#include "audio/files/CSoundFileCache.h"
#include "core/threads/EventRecord.h"
#include "platform/Errors.h"

#include <gmock/gmock.h>

#include <chrono>
#include <thread>

namespace {

TEST(SoundFileCache, ReadersAreSharedByFileAndModeAndClosedASecondAfterTheirLastUse)
{
    const TFSSpec file = Spec(SoxFiles::Shared().Make("r48.wav", "-r 48000 -b 16"));
    CSoundFileCache cache;
    CSoundFile* first = cache.GetSoundFile(file, kSoundModeCD);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(cache.GetSoundFile(file, kSoundModeCD), first);
    EXPECT_EQ(cache.GetUseCount(first), 2);
    // Another mode is another reader: the first serves only its own.
    const AudioStreamBasicDescription mono = CreateSoundMode(22050, 1, 16, 14);
    CSoundFile* other = cache.GetSoundFile(file, mono);
    ASSERT_NE(other, first);
    EXPECT_TRUE(IsSameSoundMode(other->GetOutputMode(), mono));
    // Two calls balance the two GetSoundFile calls above; one alone would leave the reader in use.
    cache.ForgetSoundFile(first);
    cache.ForgetSoundFile(first);
    EXPECT_EQ(cache.GetUseCount(first), 0);
    const EventRecord idle{};
    cache.SpendTime(idle);
    EXPECT_EQ(cache.GetSoundFile(file, kSoundModeCD), first);  // within its second, taken up again
    cache.ForgetSoundFile(first);
    // The wait runs just past the second of grace. The other reader still has a user, so the same
    // SpendTime must leave it alone.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    cache.SpendTime(idle);
    EXPECT_EQ(cache.GetUseCount(first), 0);
    EXPECT_EQ(cache.GetUseCount(other), 1);
    cache.ForgetSoundFile(other);
    EXPECT_EQ(cache.GetSoundFile(Spec(SoxFiles::Shared().Folder() / "missing.wav"), kSoundModeCD), nullptr);
}

TEST(SoundFileCache, AHandlerServesItsReferenceAsAnAIFFFile)
{
    const TFSSpec file = Spec(SoxFiles::Shared().Make("r48.wav", "-r 48000 -b 16"));
    CSoundFileCache cache;
    std::vector<uint8_t> reference;
    ASSERT_EQ(CSoundFileDataHandler::MakeDataRef(file, kSoundModeCD, reference), kNoErr);
    // Declared after the cache, the handler is destroyed before it and can still reach it while
    // cleaning up.
    CSoundFileDataHandler handler(cache);
    EXPECT_EQ(handler.GetDataRef(reference), kErrParam);  // nothing set yet
    // GetDataRef was handed this vector to fill, so it is made anew before being used as input.
    ASSERT_EQ(CSoundFileDataHandler::MakeDataRef(file, kSoundModeCD, reference), kNoErr);
    EXPECT_EQ(handler.SetDataRef(std::vector<uint8_t>(reference.begin(), reference.begin() + 44)), kErrParam);
    ASSERT_EQ(handler.SetDataRef(reference), kNoErr);
    CSoundFile* reader = handler.GetReader();
    ASSERT_EQ(handler.SetDataRef(reference), kNoErr);
    EXPECT_EQ(handler.GetReader(), reader);
    // Setting the same reference again must not take a second use, or the count would never return
    // to zero.
    EXPECT_EQ(cache.GetUseCount(reader), 1);
    EXPECT_EQ(handler.GetFileSize64(), reader->GetQTDataLength());
    char header[60];
    ASSERT_EQ(handler.ScheduleData64(header, 0, 60), kNoErr);
    EXPECT_EQ(std::string(header, 4), "FORM");
    EXPECT_EQ(std::string(header + 8, 4), "AIFC");
    // Starting from true shows that the comparison really writes its answer.
    bool equal = true;
    std::vector<uint8_t> mono;
    ASSERT_EQ(CSoundFileDataHandler::MakeDataRef(file, CreateSoundMode(44100, 1, 16, 14), mono), kNoErr);
    EXPECT_EQ(handler.CompareDataRef(mono, equal), kNoErr);
    EXPECT_FALSE(equal);
    EXPECT_EQ(handler.CompareDataRef(reference, equal), kNoErr);
    EXPECT_TRUE(equal);
    // Another mode gives the old reader back and takes another.
    ASSERT_EQ(handler.SetDataRef(mono), kNoErr);
    EXPECT_NE(handler.GetReader(), reader);
    EXPECT_EQ(cache.GetUseCount(reader), 0);
}

}  // namespace
