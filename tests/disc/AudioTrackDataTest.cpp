// The data of audio tracks: a sound file's track renders the file's samples as CD sectors with its
// edits, keeps every edit through a project, and a damaged record costs that track only; a track of an
// audio CD reads the CD's sectors as they lie on the disc.
#include "audio/files/UQTAudioConverter.h"
#include "audio/items/CSoundEffectArraySpec.h"
#include "audio/items/CSoundItem.h"
#include "audio/items/KRVFQuantizer.h"
#include "audio/items/KRVFQuickFade.h"
#include "audio/items/USoundItem.h"
#include "audio/sources/UCDDriverPool.h"
#include "audio/sources/UTitlePool.h"
#include "core/threads/LXMutex.h"
#include "core/types/CResFile.h"
#include "disc/CConvertedSoundTracks.h"
#include "disc/CDataAudioDiscSegment.h"
#include "disc/CDataSound.h"
#include "disc/COtherDiscs.h"
#include "disc/CSoundItemServices.h"
#include "disc/CVeskoSaver.h"
#include "disc/UDisc.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"
#include "platform/ResourceFiles.h"
#include "platform/media/EffectUnit.h"
#include "platform/scsi/SimulatedDrive.h"
#include "support/AudioCDState.h"
#include "support/ErrorOf.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace fs = std::filesystem;

namespace {

constexpr platform::ResType kSoundRecord = platform::MakeResType("TSND");
constexpr size_t kSector = CDataAudio::kSectorSize;
// Effects of the system's plug-in packages: an amplifier (its gain in dB) and a low-pass filter.
constexpr uint32_t kAmplifier = 1181;
constexpr uint32_t kAmplifierGain = 0;
constexpr uint32_t kLowpass = 1903;

TFSSpec Spec(const fs::path& path)
{
    return TFSSpec::FromPOSIXPath(path.string());
}

// Stereo 16-bit sound at the CD's rate, pink noise on the left and a tone under noise on the right, so
// that a swapped channel or byte shows.
fs::path MakeSound(const fs::path& folder, const std::string& name, double seconds)
{
    const fs::path file = folder / name;
    ShellOutput("sox -R -n -r 44100 -b 16 -c 2 " + Quoted(file.string()) + " synth " +
                std::to_string(seconds) + " pinknoise sine 523 gain -6");
    return file;
}

// The file's samples as the CD holds them, through sox: 16-bit little-endian stereo, after `effects`.
std::vector<uint8_t> DiscSamples(const fs::path& sound, const std::string& effects = "")
{
    TempFolder temp;
    const fs::path raw = temp / "out.raw";
    ShellOutput("sox " + Quoted(sound.string()) + " -t raw -e signed -b 16 -L " + Quoted(raw.string()) + " " +
                effects);
    return ReadBytes(raw);
}

std::vector<uint8_t> ReadAll(CDataAudio& data)
{
    std::vector<uint8_t> bytes(size_t(data.GetNumSectors()) * kSector);
    data.SeekTo(0);
    // Several reads, one of them not a multiple of the item's blocks, as a recorder asks.
    int32_t done = 0;
    for (const int32_t step : {7, 50, 1000000}) {
        const int32_t count = std::min<int32_t>(step, int32_t(data.GetNumSectors()) - done);
        if (count <= 0)
            break;
        data.ReadSectors(bytes.data() + size_t(done) * kSector, count);
        done += count;
    }
    return bytes;
}

class MessageLog : public IDiscMessages {
public:
    MessageLog() : fPrevious(UDisc::SetMessages(this)) {}
    ~MessageLog() override { UDisc::SetMessages(fPrevious); }
    void PostMessage(int16_t list, int16_t index, const std::array<TCFString, 4>& params) override
    {
        posted.push_back({list, index, params[0].UTF8()});
    }
    // A failure is posted as one, to be shown as an error.
    void PostError(int16_t list, int16_t index, const std::array<TCFString, 4>& params) override
    {
        PostMessage(list, index, params);
        errors.push_back(index);
    }
    std::vector<int16_t> errors;
    struct Posted {
        int16_t list, index;
        std::string param;
        bool operator==(const Posted&) const = default;
        friend void PrintTo(const Posted& p, std::ostream* out)
        {
            *out << p.list << "/" << p.index << " \"" << p.param << "\"";
        }
    };
    std::vector<Posted> posted;

private:
    IDiscMessages* fPrevious = nullptr;
};

void SaveProject(CDisc& disc, const fs::path& target)
{
    CVeskoSaver saver(Spec(target));
    disc.Save(saver);
    saver.ExchangeFiles();
}

std::unique_ptr<CVeskoSaver> OpenProject(const fs::path& target)
{
    auto* file = new CResFile();
    file->Specify(Spec(target));
    file->Open(kFileReadPermission);
    return std::make_unique<CVeskoSaver>(file, true);
}

platform::ResourceMap MapOf(const fs::path& file)
{
    platform::ResourceMap map;
    EXPECT_EQ(platform::ResourceMap::Parse(ReadBytes(file), map), 0);
    return map;
}

void WriteMap(const platform::ResourceMap& map, const fs::path& file)
{
    std::vector<uint8_t> bytes;
    ASSERT_EQ(map.Encode(bytes), 0);
    WriteBytes(file, bytes);
}

CDataSound* SoundOf(CDisc& disc, int16_t n)
{
    CTrack* track = disc.NthTrack(n);
    return track ? dynamic_cast<CDataSound*>(track->GetTrackData()) : nullptr;
}

CDataSound* AddSound(CDisc& disc, const fs::path& file)
{
    auto* data = new CDataSound();
    const TFSSpec spec = Spec(file);
    data->UseFSSpec(&spec, nullptr);
    disc.AddTrack(new CCDDATrack(data), 32000);
    return data;
}

// An effect block of one muted effect in slot 2 with its state, as the effects window stores it.
std::vector<uint8_t> EffectBlock(const std::string& state)
{
    std::vector<uint8_t> block;
    platform::BigEndianWriter out(block);
    for (const uint32_t word : {1u, 1u, 1u, uint32_t(state.size()), 0u, 0u, 0u, 0u})
        out.U32(word);
    for (const uint32_t word :
         {2u, uint32_t(state.size()), 1u, uint32_t(platform::FourCharCode("aufx")),
          uint32_t(platform::FourCharCode("dely")), uint32_t(platform::FourCharCode("appl")), 0u, 0u})
        out.U32(word);
    out.Bytes({reinterpret_cast<const uint8_t*>(state.data()), state.size()});
    return block;
}

}  // namespace

// The sectors are the file's samples, little-endian, after the offsets' silence and padded to a whole
// sector; trims cut them where sox cuts. A source that shrank since is an error, never silence.
TEST(SoundTrack, SectorsAreTheFilesSamplesAsTheCDHoldsThem)
{
    TempFolder temp;
    const fs::path sound = MakeSound(temp.Path(), "Song one.wav", 3.3);
    CAudioDisc disc;
    CDataSound* data = AddSound(disc, sound);
    EXPECT_EQ(data->GetSectorSize(), 2352);
    EXPECT_EQ(data->GetTrackPause(), 150);
    EXPECT_EQ(data->GetTitle().UTF8(), "Song one");

    const std::vector<uint8_t> samples = DiscSamples(sound);
    const int64_t sectors = int64_t((samples.size() + kSector - 1) / kSector);
    EXPECT_EQ(data->GetNumSectors(), sectors);
    std::vector<uint8_t> expected = samples;
    expected.resize(size_t(sectors) * kSector, 0);
    EXPECT_TRUE(ReadAll(*data) == expected) << "the whole file";

    // Track offsets: two sectors of silence before, one after.
    disc.SetOffsets(0, 2, 1);
    ASSERT_EQ(data->GetNumSectors(), sectors + 3);
    std::vector<uint8_t> withOffsets(2 * kSector, 0);
    withOffsets.insert(withOffsets.end(), expected.begin(), expected.end());
    withOffsets.resize(withOffsets.size() + kSector, 0);
    EXPECT_TRUE(ReadAll(*data) == withOffsets) << "with offsets";
    disc.SetOffsets(0, 0, 0);

    // Trims of half a second and 0.8 s.
    data->SetTrimInfo(KDuration::Frames(22050, 44100), KDuration::Frames(35280, 44100));
    std::vector<uint8_t> trimmed = DiscSamples(sound, "trim 22050s -35280s");
    trimmed.resize((trimmed.size() + kSector - 1) / kSector * kSector, 0);
    ASSERT_EQ(size_t(data->GetNumSectors()) * kSector, trimmed.size());
    EXPECT_TRUE(ReadAll(*data) == trimmed) << "trimmed";
    std::vector<uint8_t> one(kSector);
    EXPECT_EQ(ErrorOf([&] { data->ReadSectors(one.data(), data->GetNumSectors(), 1); }), kErrEndOfFile);

    // The file cut short behind the track's back.
    fs::resize_file(sound, fs::file_size(sound) / 3);
    std::vector<uint8_t> all(size_t(data->GetNumSectors()) * kSector);
    EXPECT_NE(ErrorOf([&] { data->ReadSectors(all.data(), 0, int32_t(data->GetNumSectors())); }), 0);
}

// Everything the user set on a sound track comes back from the project: trims, gains, fades, the effect
// block, texts, pause, offsets and the cached source; the sound reads the same. A file that went missing
// keeps all of it, and saving again keeps it too.
TEST(SoundTrack, AProjectKeepsEveryEdit)
{
    TempFolder temp;
    MessageLog messages;
    const fs::path first = MakeSound(temp.Path(), "first.wav", 2.4);
    const fs::path second = MakeSound(temp.Path(), "Zweite Säge.wav", 5.1);
    const fs::path original = temp / "original.m4a";
    WriteBytes(original, RandomBytes(1000, 4));
    CAudioDisc disc;
    CDataSound* a = AddSound(disc, first);
    CDataSound* b = AddSound(disc, second);
    const TCFString title("Nocturne «II»");
    a->SetTrackTitle(&title);
    a->SetCDTextInfo(1, TCFString("Ana Pell"));
    a->SetTrackPause(97);
    a->SetUserWantsPregapData(true);
    a->SetTrimInfo(KDuration::Frames(4410, 44100), KDuration::Frames(8820, 44100));
    KGainArray gains;
    gains[0] = 0.5;
    gains[1] = 0.25;
    a->SetGains(gains);
    KRVFSavedInfo fades;
    fades.fadeInEnd = KDuration::Frames(22050, 44100);
    fades.fadeInCurve = 2.0;
    fades.fadeOutStart = KDuration::Frames(-11025, 44100);
    fades.fadeOutCircular = 1;
    a->SetFades(fades);
    // Half a second of crossfade into the second track, its boundary in the middle.
    disc.FixSoundItems();
    {
        const StXMutex lock(a->GetSoundItemMutex());
        a->GetSoundItem()->SetXfade(fades, KDuration::Frames(22050, 44100), KDuration::Frames(11025, 44100));
    }
    b->SetCachedSource(true, CSoundItemSpec(Spec(original), 0));
    disc.SetOffsets(3, 5, 7);
    // Effects: an amplifier at -6.5 dB in slot 0, and a low-pass muted in slot 2.
    const TRackPtr<CAudioUnitEffectSocket> amplifier =
        MakeSoundEffectSource(platform::media::FindEffect(kAmplifier));
    ASSERT_EQ(amplifier->GetAudioUnit()->SetParameter(kAmplifierGain, -6.5f), 0);
    a->GetEffectsArray().SetSource(0, amplifier);
    a->GetEffectsArray().SetSource(2, MakeSoundEffectSource(platform::media::FindEffect(kLowpass)));
    a->GetEffectsArray().SetMuted(2, true);
    const fs::path target = temp / "Album.vesko";
    SaveProject(disc, target);

    const auto expectEdits = [&](CDisc& again, bool available) {
        ASSERT_EQ(again.GetNumTracks(), 2);
        CDataSound* a2 = SoundOf(again, 1);
        CDataSound* b2 = SoundOf(again, 2);
        ASSERT_TRUE(a2 && b2);
        EXPECT_EQ(a2->IsAvailable(), available);
        EXPECT_EQ(a2->GetTitle(), title);
        EXPECT_EQ(a2->GetCDTextInfo(1).UTF8(), "Ana Pell");
        EXPECT_EQ(a2->GetTrackPause(), 97);
        EXPECT_TRUE(a2->UserWantsPregapData());
        KDuration length, start, end;
        a2->GetTrimInfo(length, start, end);
        EXPECT_EQ(start, KDuration::Frames(4410, 44100));
        EXPECT_EQ(end, KDuration::Frames(8820, 44100));
        EXPECT_EQ(length, KDuration::Frames(2.4 * 44100, 44100));
        EXPECT_EQ(a2->GetGains(), gains);
        EXPECT_EQ(a2->GetFades(), fades);
        bool fadeIn = false, toNext = false, fadeOut = false;
        a2->GetFadeInfo(fadeIn, toNext, fadeOut);
        EXPECT_TRUE(fadeIn && fadeOut && toNext);
        if (available) {
            const StXMutex lock(a2->GetSoundItemMutex());
            EXPECT_EQ(a2->GetSoundItem()->GetLinkedSoundItem(), b2->GetSoundItem());
            KRVFSavedInfo crossfade;
            KDuration overlap, boundary;
            a2->GetSoundItem()->GetXfade(crossfade, overlap, boundary);
            EXPECT_EQ(overlap, KDuration::Frames(22050, 44100));
            EXPECT_EQ(boundary, KDuration::Frames(11025, 44100));
        }
        EXPECT_EQ(a2->GetNumSectors(), disc.NthTrack(1)->GetNumSectors());
        uint16_t others = 0, firstOffset = 0, endOffset = 0;
        again.GetOffsets(others, firstOffset, endOffset);
        EXPECT_EQ(others, 3);
        EXPECT_EQ(firstOffset, 5);
        EXPECT_EQ(endOffset, 7);
        EXPECT_TRUE(b2->IsCachedSource());
        EXPECT_EQ(b2->GetOriginalSource().GetFile(), Spec(original));
        TFSSpec file;
        ASSERT_TRUE(a2->GetFSSpec(file));
        EXPECT_EQ(file, Spec(first));
        if (!available)
            return;
        const CSoundEffectArraySpec effects = a2->GetEffectsArray();
        ASSERT_NE(effects.GetSource(0), nullptr);
        EXPECT_FLOAT_EQ(effects.GetSource(0)->GetAudioUnit()->GetParameter(kAmplifierGain), -6.5f);
        EXPECT_FALSE(effects.GetMuted(0));
        EXPECT_EQ(effects.GetSource(1), nullptr);
        EXPECT_NE(effects.GetSource(2), nullptr);
        EXPECT_TRUE(effects.GetMuted(2));
    };
    const auto effectBlock = [&] {
        const std::vector<uint8_t> record = MapOf(target).Get(kSoundRecord, 1)->data;
        return std::vector<uint8_t>(record.begin() + CDataSound::kFixedRecordSize, record.end());
    };

    CAudioDisc again;
    again.Open(*OpenProject(target));
    expectEdits(again, true);
    // Gains below 1 go through the quantizer: without dither its result is the same each time.
    KRVFQuantizer::sDitheringActive = false;
    EXPECT_TRUE(ReadAll(*SoundOf(again, 1)) == ReadAll(*a)) << "gains, trims and fades as before";
    EXPECT_TRUE(ReadAll(*SoundOf(again, 2)) == ReadAll(*b));
    KRVFQuantizer::sDitheringActive = true;
    EXPECT_TRUE(messages.posted.empty());

    const std::vector<uint8_t> block = effectBlock();
    EXPECT_GT(block.size(), 32u + 2 * 32u) << "two effects with their states";

    // The first file moved away: the track opens unavailable, its edits whole, and a save keeps them.
    fs::rename(first, temp / "elsewhere.wav");
    CAudioDisc missing;
    missing.Open(*OpenProject(target));
    expectEdits(missing, false);
    std::vector<uint8_t> one(kSector);
    EXPECT_NE(ErrorOf([&] { SoundOf(missing, 1)->ReadSectors(one.data(), 20, 1); }), 0);
    SaveProject(missing, target);
    EXPECT_TRUE(effectBlock() == block) << "the effects kept as they were read";
    fs::rename(temp / "elsewhere.wav", first);
    CAudioDisc back;
    back.Open(*OpenProject(target));
    expectEdits(back, true);
    EXPECT_TRUE(messages.posted.empty());
}

// A damaged sound record leaves its track out with a message naming it; the other tracks open. A
// damaged effect block costs the effects only, and the message names the track.
TEST(SoundTrack, ADamagedRecordCostsThatTrackOnly)
{
    TempFolder temp;
    CAudioDisc disc;
    AddSound(disc, MakeSound(temp.Path(), "one.wav", 1.2));
    AddSound(disc, MakeSound(temp.Path(), "two.wav", 1.7));
    const fs::path target = temp / "Damaged.vesko";
    SaveProject(disc, target);
    const platform::ResourceMap saved = MapOf(target);
    const std::vector<uint8_t> good = saved.Get(kSoundRecord, 1)->data;

    const auto poked = [&](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> record = good;
        std::copy(bytes.begin(), bytes.end(), record.begin() + ptrdiff_t(at));
        return record;
    };
    const std::vector<uint8_t> nan = {0x7F, 0xF8, 0, 0, 0, 0, 0, 0};
    const struct {
        const char* what;
        std::vector<uint8_t> record;
    } cases[] = {
        {"cut inside the fixed part", std::vector<uint8_t>(good.begin(), good.begin() + 1000)},
        {"a newer version", poked(0, {0, 9})},
        {"flags nobody knows", poked(2, {0x80, 0})},
        {"an offset past 99", poked(24, {0x01, 0x00})},
        {"a gain that is no number", poked(28 + 32, nan)},
        {"a source alias that is not there", poked(8, {0x00, 0x40})},
    };
    for (const auto& c : cases) {
        platform::ResourceMap map = saved;
        map.Put(kSoundRecord, 1, c.record);
        WriteMap(map, target);
        MessageLog messages;
        CAudioDisc again;
        again.Open(*OpenProject(target));
        ASSERT_EQ(again.GetNumTracks(), 1) << c.what;
        EXPECT_EQ(SoundOf(again, 1)->GetTitle().UTF8(), "two") << c.what;
        EXPECT_TRUE(again.WasChanged(true)) << c.what;
        EXPECT_THAT(messages.posted, testing::ElementsAre(MessageLog::Posted{8144, 14, "1"})) << c.what;
        EXPECT_THAT(messages.errors, testing::ElementsAre(14)) << c.what << ": the damaged track is an error";
    }

    // The same damage on a data disc is the whole project's.
    CDisc data(kTOCTypeData, kDiscTypeCDROM, true);
    data.AddTrack(new CCDDATrack(new CDataSound()), 1);
    SaveProject(data, target);
    platform::ResourceMap map = MapOf(target);
    map.Put(kSoundRecord, 1, std::vector<uint8_t>(good.begin(), good.begin() + 10));
    WriteMap(map, target);
    CDisc dataAgain(kTOCTypeData, kDiscTypeCDROM, true);
    EXPECT_EQ(ErrorOf([&] { dataAgain.Open(*OpenProject(target)); }), kErrProjectDamaged);

    // Effect blocks that are refused: too short, newer, a slot past the chain, states past the end, and
    // one whose effect is not installed.
    std::vector<uint8_t> newer = EffectBlock("state");
    newer[7] = 2;
    std::vector<uint8_t> slot = EffectBlock("state");
    slot[35] = 3;
    std::vector<uint8_t> overlong = EffectBlock("state");
    overlong[39] = 6;
    overlong[15] = 6;
    for (const std::vector<uint8_t>& bad : {std::vector<uint8_t>(31, 0), newer, slot, overlong}) {
        std::vector<uint8_t> record(good.begin(), good.begin() + CDataSound::kFixedRecordSize);
        record.insert(record.end(), bad.begin(), bad.end());
        platform::ResourceMap damaged = saved;
        damaged.Put(kSoundRecord, 1, record);
        WriteMap(damaged, target);
        MessageLog messages;
        CAudioDisc again;
        again.Open(*OpenProject(target));
        ASSERT_EQ(again.GetNumTracks(), 2);
        EXPECT_EQ(SoundOf(again, 1)->GetNumSectors(), disc.NthTrack(1)->GetNumSectors());
        EXPECT_THAT(messages.posted, testing::ElementsAre(MessageLog::Posted{8144, 9, "one"}));
    }
}

namespace {

// A finished audio CD in a simulated drive, its tracks of the given sizes filled with sound that sox
// makes, and the drive pools empty before and after.
class SimulatedCD {
public:
    explicit SimulatedCD(const std::vector<uint64_t>& sizes)
    {
        ::setenv("XDG_DATA_HOME", fFolder.Path().c_str(), 1);
        const platform::scsi::SimulatedState disc = AudioCDState(sizes);
        const uint64_t start = disc.written;
        WriteText(fState, platform::scsi::FormatState(disc));
        const double seconds = double(start) / CDataAudio::kSectorsPerSecond;
        ShellOutput("sox -R -n -t raw -r 44100 -e signed -b 16 -L -c 2 " + Quoted(Medium().string()) +
                    " synth " + std::to_string(seconds) + " brownnoise sine 220-880 gain -3");
        fs::resize_file(Medium(), start * kSector);
        Reset();
        ::setenv(platform::scsi::kSimulatedDrivesVariable, fState.c_str(), 1);
        UCDDriverPool::InitPool(true);
    }
    ~SimulatedCD()
    {
        Reset();
        ::unsetenv(platform::scsi::kSimulatedDrivesVariable);
    }
    static void Reset()
    {
        UTitlePool::Dispose();
        UCDDriverPool::DisposePool();
    }
    fs::path Medium() const { return fState.string() + platform::scsi::kMediumSuffix; }
    uint32_t DiscID() const
    {
        return UCDDriverPool::NumDrivers() == 1
                   ? UCDDriverPool::DiscIDFromDriver(UCDDriverPool::NthDriver(0)->GetDriver())
                   : 0;
    }
    const fs::path& Folder() const { return fFolder.Path(); }

private:
    TempFolder fFolder;
    fs::path fState = fFolder / "cd.state";
};

}  // namespace

// Track 2 of a CD reads as dd cuts it out of the disc's image, with its pause from the end of track 1
// when the pregap is wanted; the track keeps its place in a project and asks for its disc when the drive
// no longer holds it.
TEST(AudioDiscSegment, ReadsTheTracksSectorsAsTheCDHoldsThem)
{
    SimulatedCD cd({400, 713, 350});
    const uint32_t id = cd.DiscID();
    ASSERT_NE(id, 0u);
    CAudioDisc disc;
    auto* segment = new CDataAudioDiscSegment(id, 2);
    disc.AddTrack(new CCDDATrack(segment), 1);
    EXPECT_EQ(segment->GetNumSectors(), 713);
    EXPECT_EQ(segment->GetStartSector(), 400);
    EXPECT_EQ(segment->GetTrackNum(), 2);
    EXPECT_EQ(segment->GetDiscID(), id);
    EXPECT_EQ(segment->GetTitle().UTF8(), "Track  2");
    segment->BringOnline(nullptr);

    const auto cut = [&](uint64_t skip, uint64_t count) {
        const fs::path piece = cd.Folder() / "dd.raw";
        ShellOutput("dd status=none bs=2352 if=" + Quoted(cd.Medium().string()) +
                    " of=" + Quoted(piece.string()) + " skip=" + std::to_string(skip) +
                    " count=" + std::to_string(count));
        return piece;
    };
    const fs::path read = cd.Folder() / "read.raw";
    WriteBytes(read, ReadAll(*segment));
    EXPECT_EQ(Shell("cmp " + Quoted(read.string()) + " " + Quoted(cut(400, 713).string())).status, 0);

    segment->SetUserWantsPregapData(true);
    ASSERT_TRUE(segment->HasPregapData());
    ASSERT_EQ(segment->GetNumSectors(), 713 + 150);
    WriteBytes(read, ReadAll(*segment));
    EXPECT_EQ(Shell("cmp " + Quoted(read.string()) + " " + Quoted(cut(250, 863).string())).status, 0);
    std::vector<uint8_t> one(kSector);
    EXPECT_EQ(ErrorOf([&] { segment->ReadSectors(one.data(), 863, 1); }), kErrEndOfFile);
    segment->DoneWriting();

    // Track 1 has no pause to read: the lead-in is not part of the disc's sectors.
    CDataAudioDiscSegment first(id, 1);
    first.SetUserWantsPregapData(true);
    EXPECT_FALSE(first.HasPregapData());
    EXPECT_EQ(first.GetNumSectors(), 400);

    TempFolder temp;
    const fs::path target = temp / "From CD.vesko";
    SaveProject(disc, target);
    {
        CAudioDisc again;
        again.Open(*OpenProject(target));
        auto* back = dynamic_cast<CDataAudioDiscSegment*>(again.NthTrack(1)->GetTrackData());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->GetNumSectors(), 863);
        EXPECT_TRUE(back->IsAvailable());
        WriteBytes(read, ReadAll(*back));
        EXPECT_EQ(Shell("cmp " + Quoted(read.string()) + " " + Quoted(cut(250, 863).string())).status, 0);
    }

    // The disc taken out: the project still opens, knows the track's length, and the track asks for it.
    ::setenv(platform::scsi::kSimulatedDrivesVariable, "", 1);
    SimulatedCD::Reset();
    CAudioDisc offline;
    offline.Open(*OpenProject(target));
    auto* away = dynamic_cast<CDataAudioDiscSegment*>(offline.NthTrack(1)->GetTrackData());
    ASSERT_NE(away, nullptr);
    EXPECT_FALSE(away->IsAvailable());
    EXPECT_EQ(away->GetNumSectors(), 863);
    EXPECT_EQ(ErrorOf([&] { away->BringOnline(nullptr); }), kErrNoMedium);
    EXPECT_EQ(ErrorOf([&] { away->ReadSectors(one.data(), 0, 1); }), kErrNoMedium);
    CArray ids(sizeof(uint32_t), 4);
    UDisc::GetOfflineDiscs(&offline, ids);
    ASSERT_EQ(ids.GetNumItems(), 1);
}

// A file only the media libraries read becomes a sound track over its AIFF copy, with the samples
// ffmpeg decodes from it; the copy moves into the converted-items folder when the project is saved, and
// to where the user saves it, the track reading it there.
TEST(SoundTrack, AConvertedCopyBecomesATrackThatMovesWhenAsked)
{
    TempFolder temp;
    const fs::path sound = MakeSound(temp.Path(), "take.wav", 1.9);
    const fs::path movie = temp / "Take «one».m4a";
    ShellOutput("ffmpeg -v error -y -i " + Quoted(sound.string()) + " -c:a alac " + Quoted(movie.string()));
    bool handled = true;
    EXPECT_EQ(UQTAudioConverter::ConvertFile(Spec(movie), &handled), nullptr) << "no tracks installed";
    EXPECT_FALSE(handled);

    CConvertedSoundTracks::Install();
    const fs::path text = temp / "notes.m4a";
    WriteText(text, "not a movie at all\n");
    EXPECT_EQ(UQTAudioConverter::ConvertFile(Spec(text), &handled), nullptr);
    EXPECT_FALSE(handled);

    std::unique_ptr<CDataSound> track(UQTAudioConverter::ConvertFile(Spec(movie), &handled));
    ASSERT_NE(track, nullptr);
    EXPECT_TRUE(handled);
    EXPECT_TRUE(track->IsCachedSource());
    EXPECT_TRUE(track->IsCachedTrackThatWillBeMovedWhenSaved());
    EXPECT_EQ(track->GetOriginalSource().GetFile(), Spec(movie));
    TFSSpec copy;
    ASSERT_TRUE(track->GetFSSpec(copy));
    EXPECT_EQ(copy.GetName().UTF8(), "Take «one».aif");
    std::vector<uint8_t> expected = DiscSamples(sound);
    expected.resize((expected.size() + kSector - 1) / kSector * kSector, 0);
    const std::vector<uint8_t> before = ReadAll(*track);
    EXPECT_TRUE(before == expected);

    // Saving the project moves the copy into the converted-items folder, under a name of its own, and
    // the project names it there.
    const fs::path converted = temp / "Converted";
    fs::create_directories(converted);
    WriteText(converted / "Take «one».aif", "someone else's\n");
    CSoundItemServices::Install();
    CSoundItemServices::SetConvertedItemsFolder([&](int16_t) { return Spec(converted); });
    CAudioDisc disc;
    disc.AddTrack(new CCDDATrack(track.release()), 1);
    CDataSound* saved = SoundOf(disc, 1);
    SaveProject(disc, temp / "Converted.vesko");
    const fs::path moved = converted / "Take «one» 2.aif";
    EXPECT_TRUE(fs::exists(moved));
    EXPECT_FALSE(fs::exists(copy.GetPOSIXPath()));
    EXPECT_EQ(ReadText(converted / "Take «one».aif"), "someone else's\n");
    EXPECT_FALSE(saved->IsCachedTrackThatWillBeMovedWhenSaved());
    CAudioDisc reopened;
    reopened.Open(*OpenProject(temp / "Converted.vesko"));
    TFSSpec named;
    ASSERT_TRUE(SoundOf(reopened, 1)->GetFSSpec(named));
    EXPECT_EQ(named, Spec(moved));
    EXPECT_TRUE(SoundOf(reopened, 1)->IsCachedSource());
    EXPECT_FALSE(SoundOf(reopened, 1)->IsCachedTrackThatWillBeMovedWhenSaved());
    EXPECT_TRUE(ReadAll(*SoundOf(reopened, 1)) == before);
    CSoundItemServices::SetConvertedItemsFolder({});
    USoundItem::SetServices(nullptr);

    // Saved elsewhere by the user.
    const fs::path kept = temp / "Kept.aif";
    TFSSpec place = Spec(kept);
    saved->MoveCachedSourceTo(&place, false);
    EXPECT_FALSE(fs::exists(moved));
    ASSERT_TRUE(fs::exists(kept));
    TFSSpec now;
    ASSERT_TRUE(saved->GetFSSpec(now));
    EXPECT_EQ(now, Spec(kept));
    EXPECT_TRUE(ReadAll(*saved) == before);
    UQTAudioConverter::SetSoundTracks(nullptr);
}

namespace {

// The disc's sound as numpy makes it from the two tracks' files: 16-bit samples over 32,768 as floats,
// the fade curve (e^(kx) - 1) / (e^k - 1) (a straight line for k = 0) and the plain 16-bit quantiser.
// "cross" mixes the end of A into the start of B with the first fade; "edges" fades A in with the first
// and B out with the second.
constexpr char kFadeScript[] = R"(
import sys, numpy as np
mode, a_file, b_file, out_file = sys.argv[1:5]
seconds, k, seconds_b, k_b = (float(v) for v in sys.argv[5:9])
def shape(x, k):
    return x if abs(k) < 1e-9 else (np.exp(k * x) - 1.0) / (np.exp(k) - 1.0)
def f(s):
    return s.astype(np.float64) / 32768.0
def plain(v):
    return np.where(v < -1, -32768, np.where(v < 0, np.trunc(v * 32768.0), np.where(v <= 1, np.trunc(v * 32767.0), 32767))).astype(np.int16)
a = np.fromfile(a_file, dtype='<i2').reshape(-1, 2)
b = np.fromfile(b_file, dtype='<i2').reshape(-1, 2)
def along(s):
    n = int(round(s * 44100))
    return n, (np.arange(n) / n)[:, None]
X, t = along(seconds)
if mode == 'cross':
    out = np.concatenate([a[:-X], plain(f(a[-X:]) * shape(1.0 - t, k) + f(b[:X]) * shape(t, k)), b[X:]])
else:
    a, b = a.copy(), b.copy()
    a[:X] = plain(f(a[:X]) * shape(t, k))
    Y, u = along(seconds_b)
    b[-Y:] = plain(f(b[-Y:]) * shape(1.0 - u, k_b))
    out = np.concatenate([a, b])
out.astype('<i2').tofile(out_file)
)";

std::vector<uint8_t> DiscSound(CDisc& disc)
{
    std::vector<uint8_t> all;
    for (int16_t n = 1; n <= disc.GetNumTracks(); ++n) {
        const std::vector<uint8_t> track = ReadAll(*SoundOf(disc, n));
        all.insert(all.end(), track.begin(), track.end());
    }
    return all;
}

// The largest difference of the two as 16-bit samples; the sizes must agree.
int LargestDifference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& expected)
{
    EXPECT_EQ(got.size(), expected.size());
    if (got.size() != expected.size())
        return 1 << 16;
    int largest = 0;
    for (size_t i = 0; i + 1 < got.size(); i += 2) {
        const auto sample = [](const std::vector<uint8_t>& v, size_t at) {
            return int(int16_t(uint16_t(v[at] | (v[at + 1] << 8))));
        };
        largest = std::max(largest, std::abs(sample(got, i) - sample(expected, i)));
    }
    return largest;
}

std::vector<uint8_t> NumpyFades(const fs::path& folder, const std::string& mode, const fs::path& a,
                                const fs::path& b, const KRVFQuickFade& fade, const KRVFQuickFade& second)
{
    const auto arguments = [](const KRVFQuickFade& f) {
        return " " + std::to_string(f.length.ticks / KDuration::kTicksPerSecond) + " " +
               std::to_string(f.curve);
    };
    WriteBytes(folder / "a.raw", DiscSamples(a));
    WriteBytes(folder / "b.raw", DiscSamples(b));
    WriteBytes(folder / "fades.py",
               std::span(reinterpret_cast<const uint8_t*>(kFadeScript), std::strlen(kFadeScript)));
    ShellOutput("/usr/bin/python3 " + Quoted((folder / "fades.py").string()) + " " + mode + " " +
                Quoted((folder / "a.raw").string()) + " " + Quoted((folder / "b.raw").string()) + " " +
                Quoted((folder / "mix.raw").string()) + arguments(fade) + arguments(second));
    return ReadBytes(folder / "mix.raw");
}

bool (*sDialogAnswer)(const UDisc::FadeSite&, KRVFQuickFade&) = nullptr;

}  // namespace

// A standard crossfade mixes the end of track 1 into the start of track 2 as numpy mixes them, and the
// tracks meet in it on a whole sector; clearing it gives back the plain tracks. Fades at positions 0
// and N shape the first track's start and the last one's end; a saved project keeps them all.
TEST(AudioDiscFades, StandardFadesShapeTheDiscsSectors)
{
    TempFolder temp;
    // Whole sectors: 180 and 240.
    const fs::path first = MakeSound(temp.Path(), "first.wav", 2.4);
    const fs::path second = MakeSound(temp.Path(), "second.wav", 3.2);
    CAudioDisc disc;
    AddSound(disc, first);
    AddSound(disc, second);
    disc.FixSoundItems();
    KRVFQuantizer::sDitheringActive = false;
    std::vector<uint8_t> plain = DiscSamples(first);
    const std::vector<uint8_t> plainSecond = DiscSamples(second);
    plain.insert(plain.end(), plainSecond.begin(), plainSecond.end());
    ASSERT_TRUE(DiscSound(disc) == plain);

    const KRVFQuickFade& cross = KRVFQuickFade::sStandardCrossfades[1];
    disc.SetChanged(false);
    disc.DoQuickfadeDialog(1, cross);
    EXPECT_EQ(disc.GetFadeAt(1), cross);
    bool fadeIn = false, toNext = false, fadeOut = false;
    SoundOf(disc, 1)->GetFadeInfo(fadeIn, toNext, fadeOut);
    EXPECT_TRUE(toNext);
    // One second at 44,100 frames: the boundary 37 sectors in, each track a whole number of sectors.
    EXPECT_EQ(disc.NthTrack(1)->GetNumSectors(), (105840 - 44100 + 37 * 588) / 588);
    EXPECT_EQ(disc.NthTrack(2)->GetNumSectors(), (141120 - 37 * 588) / 588);
    EXPECT_LE(
        LargestDifference(DiscSound(disc), NumpyFades(temp.Path(), "cross", first, second, cross, cross)), 1);

    disc.ClearFade(1);
    EXPECT_EQ(disc.GetFadeAt(1).length, KDuration{0});
    EXPECT_TRUE(DiscSound(disc) == plain) << "no crossfade left";

    const KRVFQuickFade& in = KRVFQuickFade::sStandardFadeins[0];
    const KRVFQuickFade& out = KRVFQuickFade::sStandardFadeouts[0];
    disc.DoQuickfadeDialog(0, in);
    disc.DoQuickfadeDialog(2, out);
    const std::vector<uint8_t> edges = DiscSound(disc);
    EXPECT_LE(LargestDifference(edges, NumpyFades(temp.Path(), "edges", first, second, in, out)), 1);
    disc.DoQuickfadeDialog(1, cross);
    const std::vector<uint8_t> all = DiscSound(disc);

    const fs::path target = temp / "Faded.vesko";
    SaveProject(disc, target);
    CAudioDisc again;
    again.Open(*OpenProject(target));
    EXPECT_EQ(again.GetFadeAt(0), in);
    EXPECT_EQ(again.GetFadeAt(1), cross);
    EXPECT_EQ(again.GetFadeAt(2), out);
    EXPECT_TRUE(DiscSound(again) == all) << "the fades come back as they were";
    KRVFQuantizer::sDitheringActive = true;
}

// The custom fade goes through the window layer's dialog: OK applies what the user set, Cancel leaves
// the disc as it was, and without a dialog or at a position beyond the tracks nothing happens.
TEST(AudioDiscFades, TheFadeDialogAppliesOnlyWhatTheUserConfirms)
{
    TempFolder temp;
    CAudioDisc disc;
    AddSound(disc, MakeSound(temp.Path(), "a.wav", 3));
    AddSound(disc, MakeSound(temp.Path(), "b.wav", 3));
    disc.FixSoundItems();
    EXPECT_EQ(ErrorOf([&] { disc.DoFadeDialog(1); }), kErrUnimplemented);

    static UDisc::FadeSite shown;
    static KRVFQuickFade offered;
    const auto dialog = [](const UDisc::FadeSite& site, KRVFQuickFade& fade) {
        shown = site;
        offered = fade;
        return sDialogAnswer(site, fade);
    };
    const UDisc::FadeDialog before = UDisc::SetFadeDialog(dialog);
    sDialogAnswer = [](const UDisc::FadeSite&, KRVFQuickFade& fade) {
        fade = {KDuration{1.5 * KDuration::kTicksPerSecond}, -2.0};
        return true;
    };
    EXPECT_TRUE(disc.DoFadeDialog(1));
    // The dialog is told which tracks the fade joins, so that it can name them.
    EXPECT_EQ(shown.kind, UDisc::kCrossfade);
    EXPECT_EQ(shown.track, 1);
    EXPECT_EQ(shown.title, disc.NthTrack(1)->GetTrackData()->GetTitle());
    EXPECT_EQ(shown.nextTrack, 2);
    EXPECT_EQ(shown.nextTitle, disc.NthTrack(2)->GetTrackData()->GetTitle());
    EXPECT_NE(shown.title, shown.nextTitle);
    EXPECT_EQ(offered, KRVFQuickFade::sStandardCrossfades[0]) << "a new fade starts as the shortest";
    const KRVFQuickFade set{KDuration{1.5 * KDuration::kTicksPerSecond}, -2.0};
    EXPECT_EQ(disc.GetFadeAt(1), set);
    EXPECT_EQ(SoundOf(disc, 2)->GetFades().fadeInEnd, set.length);

    sDialogAnswer = [](const UDisc::FadeSite&, KRVFQuickFade& fade) {
        fade.length = KDuration{0.1 * KDuration::kTicksPerSecond};
        return false;
    };
    EXPECT_FALSE(disc.DoFadeDialog(1));
    EXPECT_EQ(offered, set) << "the dialog shows the fade there";
    EXPECT_EQ(disc.GetFadeAt(1), set);
    EXPECT_FALSE(disc.DoFadeDialog(2));
    EXPECT_EQ(shown.kind, UDisc::kFadeOut);
    EXPECT_EQ(shown.track, 2);
    EXPECT_EQ(shown.nextTrack, 0);
    EXPECT_FALSE(disc.DoFadeDialog(0));
    EXPECT_EQ(shown.kind, UDisc::kFadeIn);
    EXPECT_EQ(shown.track, 1);
    EXPECT_EQ(shown.title, disc.NthTrack(1)->GetTrackData()->GetTitle());

    // A crossfade longer than a track is cut to it.
    disc.DoQuickfadeDialog(1, {KDuration{60 * KDuration::kTicksPerSecond}, 0});
    EXPECT_EQ(disc.GetFadeAt(1).length, KDuration{3 * KDuration::kTicksPerSecond});
    for (const int position : {-1, 3})
        EXPECT_EQ(ErrorOf([&] { disc.ClearFade(position); }), kErrParam) << position;
    UDisc::SetFadeDialog(before);
}
