#include "authoring/nav/CDVDTitleInfo.h"
#include "authoring/nav/UNavPack.h"

#include "media/convert/settings/CMediaInformation.h"
#include "media/streams/video/DVDUtils.h"
#include "support/ErrorOf.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <vector>

namespace {

using Pack = std::array<uint8_t, 2048>;

// A pack with one packet of `stream` holding `payload` after a PES header without times.
Pack PacketPack(uint8_t stream, std::vector<uint8_t> payload)
{
    Pack pack{};
    const uint8_t header[14] = {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 1, 0x89, 0xC3, 0xF8};
    std::copy(std::begin(header), std::end(header), pack.begin());
    const size_t length = 2048 - 20;
    const uint8_t pes[9] = {0, 0, 1, stream, uint8_t(length >> 8), uint8_t(length), 0x81, 0, 0};
    std::copy(std::begin(pes), std::end(pes), pack.begin() + 14);
    std::copy(payload.begin(), payload.end(), pack.begin() + 23);
    return pack;
}

// 720x576 at frame rate code `rate`, with or without the MPEG-2 extension.
Pack VideoPack(uint8_t rate, bool extension = true)
{
    std::vector<uint8_t> payload = {0,    0,    1,    0xB3, 0x2D, 0x02, 0x40, uint8_t(0x20 | rate),
                                    0xFF, 0xFF, 0xE0, 0x18};
    if (extension)
        payload.insert(payload.end(), {0, 0, 1, 0xB5, 0x14, 0x8A});
    return PacketPack(0xE0, payload);
}

// An AC-3 frame of coding mode 7 with the low-frequency channel: 5.1.
Pack AC3Pack()
{
    return PacketPack(0xBD, {0x80, 1, 0, 1, 0x0B, 0x77, 0, 0, 0x1C, 0x40, 0xED, 0x40});
}

Pack LPCMPack()
{
    // 24-bit samples (2) at 96 kHz (1), two channels.
    return PacketPack(0xBD, {0xA0, 1, 0, 1, 0x80, uint8_t(2 << 6 | 1 << 4 | 1), 0x80});
}

// VOBUs of the given sizes (first the navigation pack, then the media packs that follow it in the list),
// in cells `ids`, each half a second, with our navigation packs.
std::vector<uint8_t> Vob(const std::vector<std::vector<Pack>>& vobus, const std::vector<uint32_t>& ids)
{
    std::vector<MediaInformationEntry> table;
    int32_t sector = 0;
    for (size_t i = 0; i < vobus.size(); ++i) {
        MediaInformationEntry entry;
        entry.mFirstSector = sector;
        entry.mSectorCount = int32_t(vobus[i].size()) + 1;
        entry.mVideoStart = 90000 + int64_t(i) * 45000;
        entry.mNavWork = int32_t(ids[i]);
        table.push_back(entry);
        sector += entry.mSectorCount;
    }
    MediaInformationEntry end;
    end.mFirstSector = sector;
    end.mVideoStart = 90000 + int64_t(vobus.size()) * 45000;
    table.push_back(end);
    std::vector<uint8_t> bytes;
    size_t index = 0;
    UNavPack::GenerateNavPacks(table, true, [&](UNavPack::Pack nav) {
        bytes.insert(bytes.end(), nav.begin(), nav.end());
        for (const Pack& pack : vobus[index])
            bytes.insert(bytes.end(), pack.begin(), pack.end());
        ++index;
    });
    return bytes;
}

CDVDTitleInfo Describe(const std::vector<uint8_t>& bytes)
{
    dvdutils::MemoryPackSource source(bytes);
    CDVDTitleInfo title;
    UDVDTitleInfo::SetInfoFromVob(source, title);
    return title;
}

TEST(UDVDTitleInfo, OneVobuIsOneCell)
{
    const CDVDTitleInfo title = Describe(Vob({{VideoPack(3), AC3Pack()}}, {0x10001}));
    ASSERT_EQ(title.chapters.size(), 1u);
    EXPECT_EQ(title.chapters[0].lastSector, 2u);
    EXPECT_EQ(title.vobuSectors, std::vector<uint32_t>{0});
    ASSERT_EQ(title.vobuTimes.size(), 2u);
    EXPECT_EQ(title.vobuTimes[1], 50400u);  // a cell alone lasts at least 50,000 ticks
    EXPECT_EQ(title.singleVOBUCells, 1);
    EXPECT_EQ(title.height, 576);
    EXPECT_EQ(title.frameRate, 25.0);
    EXPECT_EQ(title.mpegVersion, 2);
    ASSERT_EQ(title.audioStreamCount, 1);
    EXPECT_EQ(title.audioStreams[0].coding, 0);
    EXPECT_EQ(title.audioStreams[0].channels, 5);
}

TEST(UDVDTitleInfo, CellsAndVobIdsFollowThePacks)
{
    const std::vector<Pack> vobu{VideoPack(4), LPCMPack()};
    const CDVDTitleInfo title = Describe(Vob({vobu, vobu, vobu, vobu}, {0x10001, 0x10001, 0x10002, 0x20001}));
    ASSERT_EQ(title.chapters.size(), 3u);
    EXPECT_EQ(title.vobIdCount, 2);
    EXPECT_EQ(title.chapters[0].lastSector, 5u);
    EXPECT_EQ(title.chapters[0].lastVOBUSector, 3u);
    EXPECT_EQ(title.chapters[0].duration, 90000u);
    EXPECT_EQ(title.chapters[2].vobCellId, 0x20001u);
    EXPECT_EQ(title.singleVOBUCells, 0);
    EXPECT_EQ(title.frameRate, 29.97);
    EXPECT_EQ(title.audioStreams[0].coding, 4);
    EXPECT_EQ(title.audioStreams[0].sampleRateCode, 1);
    EXPECT_EQ(title.audioStreams[0].quantization, 2);
    EXPECT_EQ(title.sectorCount, 12u);
}

// A foreign VOB's end address decides where the next VOBU lies: one that leaves the file, or that wraps
// round to an earlier sector, is refused instead of read past the end or walked for ever.
TEST(UDVDTitleInfo, DamagedVobsAreRefused)
{
    const std::vector<uint8_t> good = Vob({{VideoPack(3)}, {VideoPack(3)}}, {0x10001, 0x10001});
    ASSERT_EQ(ErrorOf([&] { Describe(good); }), 0);
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    const Case cases[] = {
        {"end address past the file", [](std::vector<uint8_t>& b) { b[2048 * 2 + 1042] = 2; }},
        {"end address that wraps", [](std::vector<uint8_t>& b) { std::fill_n(b.begin() + 1039, 4, 0xFF); }},
        {"no navigation pack", [](std::vector<uint8_t>& b) { b[2048 * 2 + 1030] = 7; }},
        {"part of a sector", [](std::vector<uint8_t>& b) { b.push_back(0); }},
        {"a frame rate the disc cannot have", [](std::vector<uint8_t>& b) { b[2048 + 30] = 0x21; }},
        {"no sequence header", [](std::vector<uint8_t>& b) { b[2048 + 26] = 0xB2; }},
        {"the end time before the start", [](std::vector<uint8_t>& b) { std::fill_n(b.begin() + 61, 4, 0); }},
    };
    for (const Case& each : cases) {
        std::vector<uint8_t> bytes = good;
        each.damage(bytes);
        const CaughtFailure failure = FailureOf([&] { Describe(bytes); });
        EXPECT_EQ(failure.code, kErrFileDamaged) << each.what;
        EXPECT_FALSE(failure.message.empty()) << each.what << ": the damage is named";
    }
    // Read from its file, the damage is told with the file's name.
    TempFolder folder;
    std::vector<uint8_t> cut = good;
    cut.push_back(0);
    WriteBytes(folder / "Menu.vob", cut);
    CDVDTitleInfo title;
    const CaughtFailure named = FailureOf([&] {
        UDVDTitleInfo::SetInfoFromVobFile(TFSSpec::FromPOSIXPath((folder / "Menu.vob").string()), title);
    });
    EXPECT_EQ(named.code, kErrFileDamaged);
    EXPECT_EQ(named.message,
              "\u201CMenu.vob\u201D is damaged: its length is not a whole number of 2,048-byte packs.");
}

// The muxer's records of an encoded stream in two cells: the first cell's second VOBU, too short, takes
// in the third; the second cell, a VOBU alone, lasts at least 50,000 ticks.
TEST(UDVDTitleInfo, FromTheMuxersRecords)
{
    CMediaInformation info;
    TMediaSettingsVideo video = TMediaSettingsVideoDVD(kMediaSettingsVideoStandardPAL);
    video.mAspect16x9 = true;
    info.SetVideoSettings(video);
    TMediaSettingsAudio audio;
    audio.mFormat = kMediaSettingsAudioFormatLPCM;
    audio.mSampleRate = 96000;
    audio.mBitsPerSample = 24;
    audio.mChannels = 2;
    info.SetAudioSettings(audio);
    const int64_t starts[] = {90000, 135000, 153000, 198000};
    const int32_t cells[] = {0x10001, 0x10001, 0x10001, 0x10002};
    int32_t sector = 0;
    for (size_t i = 0; i < 4; ++i) {
        MediaInformationEntry entry;
        entry.mFirstSector = sector;
        entry.mSectorCount = 5;
        entry.mVideoStart = starts[i];
        entry.mAudioStart = starts[i] + 100;
        entry.mNavWork = cells[i];
        info.AddMediaInformation(entry);
        sector += 5;
    }
    info.mSectorCount = sector;
    info.mLastVideoTime = 243000;
    info.mLastAudioTime = 243100;

    CDVDTitleInfo title;
    UDVDTitleInfo::SetInfoFromMediaInformation(info, title);
    EXPECT_EQ(title.widescreen, 1);
    EXPECT_EQ(title.frameRate, 25.0);
    ASSERT_EQ(title.audioStreamCount, 1);
    EXPECT_EQ(title.audioStreams[0].coding, 4);
    EXPECT_EQ(title.audioStreams[0].sampleRateCode, 1);
    EXPECT_EQ(title.audioStreams[0].quantization, 2);
    ASSERT_EQ(title.chapters.size(), 2u);
    EXPECT_EQ(title.vobuSectors, (std::vector<uint32_t>{0, 5, 15}));
    EXPECT_EQ(title.chapters[0].lastSector, 14u);
    EXPECT_EQ(title.chapters[0].duration, 108000u);
    EXPECT_EQ(title.chapters[1].firstSector, 15u);
    EXPECT_EQ(title.sectorCount, 20u);
    EXPECT_EQ(title.vobuTimes, (std::vector<uint32_t>{0, 45000, 108000, 158400}));

    CMediaInformation empty;
    EXPECT_EQ(ErrorOf([&] { UDVDTitleInfo::SetInfoFromMediaInformation(empty, title); }), -50);
}

// A stream of MPEG audio in German beside AC-3 5.1 in English is described track by track, each in the
// coding it is carried in: players pick a track's decoder from it. Both tracks were said to be MPEG audio.
TEST(UDVDTitleInfo, EachSoundTrackIsDescribedInItsOwnCoding)
{
    CMediaInformation info;
    info.SetVideoSettings(TMediaSettingsVideoDVD(kMediaSettingsVideoStandardPAL));
    TMediaSettingsAudio audio;
    audio.mFormat = kMediaSettingsAudioFormatMPEG;
    audio.mChannels = 2;
    info.SetAudioSettings(audio);
    info.SetSoundTracks({{0, 2, 0, kMediaSettingsAudioFormatMPEG}, {1, 6, 0, kMediaSettingsAudioFormatAC3}});
    MediaInformationEntry entry;
    entry.mSectorCount = 5;
    entry.mVideoStart = 90000;
    entry.mNavWork = 0x10001;
    info.AddMediaInformation(entry);
    info.mSectorCount = 5;
    info.mLastVideoTime = 135000;
    info.mLastAudioTime = 135000;

    CDVDTitleInfo title;
    UDVDTitleInfo::SetInfoFromMediaInformation(info, title);
    ASSERT_EQ(title.audioStreamCount, 2);
    EXPECT_EQ(title.audioStreams[0].coding, 2);  // MPEG audio
    EXPECT_EQ(title.audioStreams[0].channels, 1);
    EXPECT_EQ(title.audioStreams[1].coding, 0);  // AC-3
    EXPECT_EQ(title.audioStreams[1].channels, 5);
}

}  // namespace
