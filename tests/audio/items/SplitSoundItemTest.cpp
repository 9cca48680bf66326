/*
 * Checks items that present two mono files, a left and a right one, as a single stereo sound. The
 * tests cut the channels out of one sox-made recording with Channel, open the pair from one of its
 * files, read it through AllFrames and compare the bytes with the pair as merged by sox. Others
 * cover the naming rules that find a partner, the messages posted when a pair is refused, reading
 * on several threads, and a file that changes while its item exists. Messages replaces the
 * services shared by the sound items for as long as it lives, so it has to be created before the
 * items whose messages are wanted.
 */
#include "MarkedSoundFiles.h"

#include "audio/items/CSplitSoundItem.h"
#include "audio/items/USoundItem.h"
#include "audio/items/USplitFile.h"
#include "platform/Errors.h"
#include "support/ErrorOf.h"

#include <gmock/gmock.h>

#include <thread>

namespace {

// One channel of the grainy music: the left one or the right one, each with its own mix of noise and
// tone.
std::filesystem::path Channel(const std::filesystem::path& file, int channel, const std::string& options = "")
{
    // The options stand just before the output name and so describe the new file, not the source;
    // remix with one number keeps that one channel.
    ShellOutput("sox " + Quoted(SoxFiles::Shared().Make("split-source.wav", "-b 24 -e signed").string()) +
                " " + options + " " + Quoted(file.string()) + " remix " + std::to_string(channel));
    return file;
}

// The pair as `sox -M` merges it, in the raw form of `options`.
std::vector<uint8_t> Merged(const std::filesystem::path& left, const std::filesystem::path& right,
                            const std::string& options)
{
    const std::filesystem::path raw = left.string() + ".merged.raw";
    // With -M the first file becomes channel 1 and the second channel 2, so the left one has to
    // come first. The options in use name just a byte order; sample size and encoding follow from
    // the inputs.
    ShellOutput("sox -M " + Quoted(left.string()) + " " + Quoted(right.string()) + " -t raw " + options +
                " " + Quoted(raw.string()));
    return ReadBytes(raw);
}

std::vector<uint8_t> AllFrames(CSoundPullSocket& source, int32_t piece)
{
    std::vector<uint8_t> bytes(size_t(source.GetFrameCount() * source.GetFrameSize()));
    for (int64_t at = 0; at < source.GetFrameCount(); at += piece) {
        const auto count = int32_t(std::min<int64_t>(piece, source.GetFrameCount() - at));
        // The first read names position 0 and the later ones continue from the current position.
        // This tests the item's running position and lets the function be called repeatedly on one
        // source.
        EXPECT_EQ(source.Read(bytes.data() + at * source.GetFrameSize(), count,
                              at == 0 ? 0 : CDataSocket::kCurrentPosition),
                  count);
    }
    return bytes;
}

// What the item posts to the user.
class Messages : public ISoundItemFactoryServices {
public:
    // SetServices returns the services that were in place, and the destructor puts them back, so
    // nested objects must go in reverse order of creation.
    Messages() { fBefore = USoundItem::SetServices(this); }
    ~Messages() override { USoundItem::SetServices(fBefore); }
    int32_t GetFSIDForVolume(int16_t, int16_t* fileSystem) override
    {
        *fileSystem = 0;
        // This and the following answers describe a system without volumes, discs or multitrack
        // files; what the tests look at is the list filled by PostMessage.
        return kNoErr;
    }
    uint32_t GetDiscIDForVolume(int16_t) override { return 0; }
    void CheckDiscTitles(uint32_t, const std::string&) override {}
    int32_t GetVolumeDeviceName(int16_t, std::string&) override { return kErrNoSuchVolume; }
    std::vector<int16_t> GetMountedVolumes() override { return {}; }
    bool IsValidMultitrackSoundFile(const TFSSpec&) override { return false; }
    std::unique_ptr<CSoundFile> OpenMultitrackTrack(const TFSSpec&, int32_t) override { return nullptr; }
    TFSSpec GetConvertedItemsFolder(int16_t) override { LException::Throw(kErrParam); }
    void PostMessage(const TCFString& message) override { fPosted.push_back(message.UTF8()); }

    std::vector<std::string> fPosted;

private:
    ISoundItemFactoryServices* fBefore = nullptr;
};

TEST(SplitSoundItems, APairReadsAsSoxMergesItFromEitherFile)
{
    TempFolder folder;
    const struct {
        const char* left;
        const char* right;
        const char* options;  // of the two files
        const char* raw;      // of the merged samples
        SoundItemType type;
        CSampleType::Type sampleType;
    } cases[] = {
        {"Take.L.aif", "Take.R.aif", "-b 16", "-B", kAiffSplitFileType, CSampleType::kSwapped16Bit},
        {"Take 1.aiff", "Take 2.aiff", "-b 24", "-B", kAiffSplitFileType, CSampleType::kSwapped24Bit},
        {"take_1.WAV", "take_2.WAV", "-t wav -b 16", "-L", kWaveSplitFileType, CSampleType::k16Bit},
        {"Mix.wav.l", "Mix.wav.r", "-t wavpcm -b 24", "-L", kWaveSplitFileType, CSampleType::k24Bit},
        {"Room_L.wav", "Room_R.wav", "-b 32 -e floating-point -r 48000", "-L", kWaveSplitFileType,
         CSampleType::kFloat32},
    };
    for (const auto& c : cases) {
        // The files are written once and both the item and sox read them afterwards, so dither
        // from the 24-bit source cannot cause a difference.
        const std::filesystem::path left = Channel(folder / c.left, 1, c.options);
        const std::filesystem::path right = Channel(folder / c.right, 2, c.options);
        ASSERT_TRUE(USplitFile::BelongsToSplitStereo(Spec(right))) << c.left;
        const bool aiff = c.type == kAiffSplitFileType;
        // Opened through the right file on purpose: the item has to find the left one and take its
        // name from it. The cast gives both branches of the conditional a common pointer type.
        TRackPtr<CSplitSoundItem> item(aiff ? static_cast<CSplitSoundItem*>(new CAiffSplitFile(Spec(right)))
                                            : new CWaveSplitFile(Spec(right)));
        EXPECT_EQ(item->GetSoundItemType(), c.type);
        EXPECT_EQ(item->GetSampleType(), c.sampleType) << c.left;
        EXPECT_EQ(item->GetChannels(), 2);
        EXPECT_EQ(item->GetFrameCount(), SoxFiles::Shared().Frames(left)) << c.left;
        EXPECT_TRUE(item->GetSoundItemSpec() == CSoundItemSpec(Spec(left), 0)) << "named by its left file";
        EXPECT_TRUE(item->RequiresFSSpec(Spec(left)) && item->RequiresFSSpec(Spec(right)));
        // Pieces that are no multiple of the item's inner steps.
        EXPECT_EQ(AllFrames(*item, 1777), Merged(left, right, c.raw)) << c.left;
    }
}

TEST(SplitSoundItems, PartnersAreFoundByTheirChannelSuffix)
{
    TempFolder folder;
    const struct {
        const char* given;
        const char* partner;  // "" when there is none
        bool givenIsLeft;
        const char* baseName;
        const char* extension;
    } cases[] = {
        {"Take.L.aif", "Take.R.aif", true, "Take", ".aif"},  {"Take.R", "Take.L", false, "Take", ""},
        {"take_2.WAV", "take_1.WAV", false, "take", ".WAV"}, {"Take.l", "Take.r", true, "Take", ""},
        {"Take.aif.R", "Take.aif.L", false, "Take", ".aif"}, {"Song 1.aif", "", true, "", ""},
    };
    for (const auto& c : cases) {
        WriteText(folder / c.given, "x");
        if (*c.partner)
            WriteText(folder / c.partner, "x");
        TCFString baseName, extension;
        TFSSpec left, right;
        const bool paired =
            USplitFile::HasSplitName(Spec(folder / c.given), baseName, extension, left, right);
        EXPECT_EQ(paired, *c.partner != 0) << c.given;
        // Without a pair the names and file specs carry no result to compare.
        if (!paired)
            continue;
        EXPECT_EQ(left.GetName().UTF8(), c.givenIsLeft ? c.given : c.partner) << c.given;
        EXPECT_EQ(right.GetName().UTF8(), c.givenIsLeft ? c.partner : c.given) << c.given;
        EXPECT_EQ(baseName.UTF8(), c.baseName) << c.given;
        EXPECT_EQ(extension.UTF8(), c.extension) << c.given;
        EXPECT_EQ(USplitFile::GetBaseName(TCFString(c.given)).UTF8(), c.baseName) << c.given;
    }
    // GetBaseName works on the name alone, with no files on disk. Without a channel suffix the
    // name comes back whole, extension included.
    EXPECT_EQ(USplitFile::GetBaseName(TCFString("Take.aif")).UTF8(), "Take.aif");
    EXPECT_EQ(USplitFile::GetBaseName(TCFString("Take_2.wav")).UTF8(), "Take");
}

TEST(SplitSoundItems, PairsThatDoNotMatchAreRefusedWithTheirMessage)
{
    Messages messages;
    TempFolder folder;
    const std::filesystem::path left = Channel(folder / "Take.L.wav", 1, "-b 16");
    Channel(folder / "Take.R.wav", 2, "-b 16");
    // Runs make, expects error code 1 and returns the message posted meanwhile. No message, or
    // more than one, gives "(none)", which matches none of the expected texts; clearing the list
    // first keeps earlier refusals out.
    const auto refusal = [&](auto make) {
        messages.fPosted.clear();
        const int32_t code = ErrorOf(make);
        EXPECT_EQ(code, 1);
        return messages.fPosted.size() == 1 ? messages.fPosted[0] : std::string("(none)");
    };
    const auto split = [&] { TRackPtr<CSoundItemSource>(new CWaveSplitFile(Spec(left))); };

    // A right file a byte longer.
    std::vector<uint8_t> longer = ReadBytes(folder / "Take.R.wav");
    const std::vector<uint8_t> right = longer;
    // One byte more leaves the format as it was, so the refusal has to come from comparing the two
    // files.
    longer.push_back(0);
    WriteBytes(folder / "Take.R.wav", longer);
    EXPECT_THAT(refusal(split), testing::HasSubstr("do not match"));
    // A stereo partner.
    ShellOutput("sox " + Quoted(SoxFiles::Shared().Make("split-source.wav", "-b 24 -e signed").string()) +
                " -b 8 -e unsigned -c 2 " + Quoted((folder / "Take.R.wav").string()));
    // Two 8-bit channels take 2 bytes a frame, just like one 16-bit channel, so the amount of
    // audio data does not give this partner away; the channel count has to be checked.
    EXPECT_FALSE(USplitFile::BelongsToSplitStereo(Spec(left)));
    EXPECT_THAT(refusal(split), testing::HasSubstr("one channel"));
    // No partner.
    std::filesystem::remove(folder / "Take.R.wav");
    EXPECT_THAT(refusal(split), testing::HasSubstr("no partner"));
    WriteBytes(folder / "Take.R.wav", right);

    // Regions that differ between the two files.
    MarkedSoundFiles& files = MarkedSoundFiles::Shared();
    const std::filesystem::path monoLeft = Channel(folder / "left.wav", 1, "-b 16");
    const std::filesystem::path monoRight = Channel(folder / "right.wav", 2, "-b 16");
    const std::string labelled = "adtl:ltxt@5@1000@rgn ,labl@5@Hook";
    // The cue entry puts marker 5 at frame 44100 and the ltxt entry makes it a region of 1000
    // frames. The right file first gets 1001, a difference of one frame that has to be enough for
    // a refusal.
    files.Write(folder / "Loop.L.wav", "wave", {"fmt", "data", "cue:5@44100", labelled}, monoLeft);
    files.Write(folder / "Loop.R.wav", "wave",
                {"fmt", "data", "cue:5@44100", "adtl:ltxt@5@1001@rgn ,labl@5@Hook"}, monoRight);
    EXPECT_THAT(
        refusal([&] { TRackPtr<CSoundItemSource>(new CWaveSplitRegion(Spec(folder / "Loop.R.wav"), 1)); }),
        testing::HasSubstr("region"));
    files.Write(folder / "Loop.R.wav", "wave", {"fmt", "data", "cue:5@44100", labelled}, monoRight);
    TRackPtr<CWaveSplitRegion> region(new CWaveSplitRegion(Spec(folder / "Loop.R.wav"), 1));
    EXPECT_EQ(region->GetFrameCount(), 1000);
    EXPECT_EQ(region->GetFileStartFrame(), 44100);
    EXPECT_TRUE(region->GetSoundItemSpec() == CSoundItemSpec(Spec(folder / "Loop.L.wav"), 1));
    TCFString name, detail;
    region->GetDescription(name, detail);
    EXPECT_EQ(detail.UTF8(), "Split stereo region of the pair \"Loop\"");
    const std::vector<uint8_t> merged = Merged(folder / "Loop.L.wav", folder / "Loop.R.wav", "-L");
    // The region covers frames 44100 to 45100 of the merged sound, at 4 bytes for a frame of two
    // 16-bit samples. Pieces of 300 end with a short one of 100, which must not run past the
    // region.
    EXPECT_EQ(AllFrames(*region, 300),
              std::vector<uint8_t>(merged.begin() + 44100 * 4, merged.begin() + 45100 * 4));
}

TEST(SplitSoundItems, PairsReadInParallelEachThroughTheirOwnBuffer)
{
    TempFolder folder;
    std::vector<TRackPtr<CSplitSoundItem>> items;
    std::vector<std::vector<uint8_t>> expected;
    for (const char* name : {"One", "Two", "Three"}) {
        // Two and Three are made at 32000 Hz and One at 44100, and Three uses the left channel on
        // both sides, so the pairs differ in content and partly in length. Data that strays from
        // one item to another would change the result.
        const std::string options = std::string("-b 16 -r ") + (name[0] == 'T' ? "32000" : "44100");
        const std::filesystem::path left = Channel(folder / (std::string(name) + ".L.aif"), 1, options);
        const std::filesystem::path right =
            Channel(folder / (std::string(name) + ".R.aif"), name[1] == 'h' ? 1 : 2, options);
        items.emplace_back(new CAiffSplitFile(Spec(left)));
        expected.push_back(Merged(left, right, "-B"));
    }
    // Sized before the threads start: each one writes its own element, so the outer vector must
    // not be reallocated while they run.
    std::vector<std::vector<uint8_t>> read(items.size());
    std::vector<std::thread> readers;
    // n is captured by value because the loop goes on changing it. The other names are references
    // to locals, so the threads have to be joined before the test returns.
    for (size_t n = 0; n < items.size(); ++n)
        readers.emplace_back([&, n] {
            for (int round = 0; round < 8; ++round)
                read[n] = AllFrames(*items[n], 333 + int32_t(n));
        });
    for (std::thread& reader : readers)
        reader.join();
    for (size_t n = 0; n < items.size(); ++n)
        EXPECT_EQ(read[n], expected[n]) << n;
}

TEST(SplitSoundItems, APairChangedBeyondUseStaysOfflineUntilItCanBeRead)
{
    TempFolder folder;
    const std::filesystem::path left = Channel(folder / "Take.L.aif", 1, "-b 16");
    const std::filesystem::path right = Channel(folder / "Take.R.aif", 2, "-b 16");
    TRackPtr<CAiffSplitFile> item(new CAiffSplitFile(Spec(left)));
    const int64_t frames = item->GetFrameCount();
    const std::vector<uint8_t> good = ReadBytes(right);
    const auto changeRight = [&](const std::vector<uint8_t>& bytes) {
        // The item lets go of its files before the right one is rewritten. The time stamp is then
        // set 10 seconds past the old one, so the change shows even if the clock or the file
        // system is too coarse to tell the two writes apart.
        item->CloseSoundItemFiles();
        const auto stamp = std::filesystem::last_write_time(right);
        WriteBytes(right, bytes);
        std::filesystem::last_write_time(right, stamp + std::chrono::seconds(10));
    };
    std::vector<uint8_t> damaged = good;
    // The first 12 bytes are the FORM header of an AIFF file. Its length stays the same, so the
    // damage can be told by the content alone.
    std::fill(damaged.begin(), damaged.begin() + 12, uint8_t(0));
    changeRight(damaged);
    EXPECT_EQ(ErrorOf([&] { item->ReopenSoundItemFiles(); }), kErrBadFileFormat);
    // The failed reopening keeps the known length, so the item still has its place in a track
    // although reads are refused, with a given position and with the current one alike.
    EXPECT_EQ(item->GetFrameCount(), frames);
    std::vector<uint8_t> piece(4000);
    EXPECT_EQ(ErrorOf([&] { item->Read(piece.data(), 1000, 0); }), kErrFileNotFound);
    EXPECT_EQ(ErrorOf([&] { item->Read(piece.data(), 1000, CDataSocket::kCurrentPosition); }),
              kErrFileNotFound);

    changeRight(good);
    EXPECT_TRUE(item->ReopenSoundItemFiles());
    // Continues at the current position and has to deliver frame 0, so the refused reads before
    // must not have moved it.
    EXPECT_EQ(item->Read(piece.data(), 1000, CDataSocket::kCurrentPosition), 1000);
    const std::vector<uint8_t> merged = Merged(left, right, "-B");
    EXPECT_TRUE(std::equal(piece.begin(), piece.end(), merged.begin()));
}

}  // namespace
