/*
 * Checks how CDvdTranscode picks audio and subpicture streams, adds up the sectors of kept and
 * dropped audio, and estimates the picture quality the remaining room allows. The helpers build
 * disc records in memory, so stream sizes follow from play time and channels rather than from real
 * video. Only the quality test adds files on disk, because there the size of the whole disc
 * counts. Each test makes its own disc and transcoder, but the steps inside a test reuse and
 * change the same variables, so their order matters.
 */
#include "dvdcopy/CDvdTranscode.h"

#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

using namespace dvdcopy;
// Written in the copy engine's terms: its results, strings and stream records.
using namespace dvdengine;

namespace {

// Packs two ASCII letters with the first in the high byte: 'e', 'n' gives 0x656E.
constexpr int32_t Lang(char a, char b)
{
    return (a << 8) | b;
}

DvdCheckStream Stream(int32_t number, int32_t coding, int32_t channels, int32_t language)
{
    DvdCheckStream stream;
    stream.streamNumber = number;
    stream.format = coding;
    stream.channels = channels;
    stream.language = language;
    return stream;
}

// The count is stored beside the vector and has to agree with it; Disc() likewise sets titleCount
// by hand.
DvdCheckTitle Title(int32_t set, int32_t first, int32_t last, double seconds,
                    std::vector<DvdCheckStream> audio)
{
    DvdCheckTitle title;
    title.vtsNumber = set;
    title.firstSector = first;
    title.lastSector = last;
    title.playSeconds = seconds;
    title.audio = audio;
    title.audioCount = static_cast<int32_t>(audio.size());
    return title;
}

// An hour-long main title in English and French AC-3 5.1 (each 9.4 × 6 × 3,600 = 203,040 kB, that is
// 101,520 sectors), and a short title inside its sectors.
DvdCheckDisc Disc()
{
    DvdCheckDisc disc;
    // The play time is negative, yet the tests expect 3600 seconds and positive audio sizes from
    // it.
    disc.titles.push_back(
        Title(1, 0, 300000, -3600, {Stream(0, 0x80, 5, Lang('e', 'n')), Stream(1, 0x80, 5, Lang('f', 'r'))}));
    disc.titles.push_back(Title(1, 1000, 2000, 60, {Stream(0, 0x80, 5, Lang('e', 'n'))}));
    disc.titleCount = 2;
    return disc;
}

// One selector is five integers with coding, channels and language in the middle; several
// selectors lie end to end in one array.
std::vector<int32_t> Selector(int32_t coding, int32_t channels, int32_t language)
{
    return {0, coding, channels, language, 0};
}

// In sectors of 2 kB, so the kB figures of DvdGetAudioSize are twice this for each stream.
constexpr int32_t kStreamSectors = 101520;

}  // namespace

TEST(AudioSize, SelectionPassesFromExactToAny)
{
    CDvdTranscode transcode;
    DvdCheckDisc disc = Disc();
    struct Case {
        std::vector<int32_t> selector;
        int32_t mask;
    };
    // Language outweighs coding and channels: 0x88 in English still finds stream 0, and a French
    // selector with other channels finds stream 1. German matches neither language, so both
    // streams are taken, 0x01 | 0x02 = 0x03.
    const Case cases[] = {
        {Selector(0x80, 5, Lang('e', 'n')), 0x01},
        {Selector(0x88, 5, Lang('e', 'n')), 0x01},
        {Selector(0x80, 1, Lang('f', 'r')), 0x02},
        {Selector(0x80, 5, Lang('d', 'e')), 0x03},
    };
    for (const Case& c : cases)
        EXPECT_EQ(transcode.SelectAudio(disc, 1, 1, c.selector.data(), false, 1), c.mask);
    std::vector<int32_t> both = Selector(0x80, 5, Lang('e', 'n'));
    std::vector<int32_t> french = Selector(0x80, 5, Lang('f', 'r'));
    both.insert(both.end(), french.begin(), french.end());
    EXPECT_EQ(transcode.SelectAudio(disc, 0, 2, both.data(), false, 0), 0x03);
    EXPECT_EQ(transcode.SelectAudio(disc, 2, 1, both.data(), false, 0), 255);  // no such title set
    // With no selectors the audio mask is 255 but the subpicture mask is -1.
    EXPECT_EQ(transcode.SelectAudio(disc, 1, 0, both.data(), false, 1), 255);
    EXPECT_EQ(transcode.SelectSubPic(disc, 1, 0, both.data(), false, 1), -1);

    disc.titles[0].subpictures = {Stream(3, 0, 0, Lang('n', 'l')), Stream(40, 0, 0, Lang('d', 'e'))};
    std::vector<int32_t> dutch = {0, 0, 0, Lang('n', 'l'), 0};
    // Neither stream has this language, so the choice falls back to any stream: stream 3 gives 1
    // << 3 = 0x08, and stream 40 adds nothing.
    std::vector<int32_t> german = {0, 0, 0, Lang('s', 'v'), 0};
    EXPECT_EQ(transcode.SelectSubPic(disc, 1, 1, dutch.data(), false, 1), 0x08);
    // A stream number beyond the mask is not a bit of it.
    EXPECT_EQ(transcode.SelectSubPic(disc, 1, 1, german.data(), false, 1), 0x08);
}

TEST(AudioSize, KeptAndDroppedAudio)
{
    CDvdTranscode transcode;
    DvdCheckDisc disc = Disc();
    int32_t dropped = -1, kept = -1;
    double seconds = 0;

    // The title is passed in and out: 0 asks for the main title and comes back as its number, 1.
    int title = 0;
    std::vector<int32_t> english = Selector(0x80, 5, Lang('e', 'n'));
    EXPECT_EQ(transcode.CalcAudioSize(disc, title, false, english.data(), 1, dropped, kept, seconds), S_OK);
    EXPECT_EQ(title, 1);
    EXPECT_EQ(kept, kStreamSectors);
    EXPECT_EQ(dropped, kStreamSectors);
    EXPECT_EQ(seconds, 3600);

    title = 1;
    // Both streams are equally large, so these figures show that one is kept, not which one.
    transcode.CalcAudioSize(disc, title, false, nullptr, 0x8200, dropped, kept, seconds);
    EXPECT_EQ(kept, kStreamSectors);
    EXPECT_EQ(dropped, kStreamSectors);

    // Every title: the short one lies inside the main title's sectors and is not counted.
    title = -1;
    transcode.CalcAudioSize(disc, title, false, nullptr, 0, dropped, kept, seconds);
    EXPECT_EQ(kept, 2 * kStreamSectors);
    EXPECT_EQ(dropped, 0);
    // The main title's 3600 seconds plus 1, the same 1.0 that an empty disc gives below.
    EXPECT_EQ(seconds, 3601);

    DvdCheckDisc empty;
    title = 0;
    transcode.CalcAudioSize(empty, title, false, nullptr, 0, dropped, kept, seconds);
    EXPECT_EQ(kept, 0);
    EXPECT_EQ(seconds, 1.0);

    int32_t sizes[8] = {};
    int32_t count = 0;
    EXPECT_EQ(transcode.DvdGetAudioSize(&disc, 1, nullptr, &count, 0), S_FALSE);
    EXPECT_EQ(transcode.DvdGetAudioSize(&disc, 1, sizes, &count, 0), S_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(sizes[0], 4 * kStreamSectors);
    // With 1 as the last argument the sizes come back for each stream, not as one sum, and the
    // unused entries are 0.
    count = 8;
    EXPECT_EQ(transcode.DvdGetAudioSize(&disc, 1, sizes, &count, 1), S_OK);
    EXPECT_THAT(sizes, testing::ElementsAre(2 * kStreamSectors, 2 * kStreamSectors, 0, 0, 0, 0, 0, 0));
    std::vector<int32_t> french = Selector(0x80, 5, Lang('f', 'r'));
    count = 1;
    // The array carries the selector in and the size out: its first element is overwritten with
    // the kB of the French stream alone.
    EXPECT_EQ(transcode.DvdGetAudioSize(&disc, 1, french.data(), &count, 0), S_OK);
    EXPECT_EQ(french[0], 2 * kStreamSectors);
}

TEST(AudioSize, QualityEstimate)
{
    EXPECT_EQ(QualityOfRate(150), 3);
    EXPECT_EQ(QualityOfRate(300), 9);
    EXPECT_EQ(QualityOfRate(100), 0);
    EXPECT_EQ(QualityOfRate(-5), 0);

    CDvdTranscode transcode;
    DvdCheckDisc disc = Disc();
    int32_t quality = -1;
    int32_t target = 0;
    // The disc has no storage yet, so there are no file sizes to measure and the call fails.
    EXPECT_EQ(transcode.DvdTranscodeQuality(&disc, nullptr, 0, 1, 0, &quality, &target), E_FAIL);

    TempFolder folder;
    // Sparse files of 10 and 3,000,000 sectors of 2048 bytes, which give the 3,000,010 sectors of
    // the whole disc without writing any data.
    ASSERT_EQ(Shell("cd " + Quoted(folder.Path().string()) +
                    " && truncate -s 20480 VIDEO_TS.IFO && truncate -s 6144000000 VTS_01_1.VOB")
                  .status,
              0);
    disc.storage = TComPtr<IStorage>(
        new DVDStorage(WideFromNarrow((folder.Path().string() + "/").c_str()).c_str(), false));

    // One title that fits with English alone: 300,000 sectors less the French, and 80 more.
    std::vector<int32_t> english = Selector(0x80, 5, Lang('e', 'n'));
    // The target goes in as the room for the copy and comes out as the sectors it needs, so it is
    // set again before each call.
    target = 0;
    EXPECT_EQ(transcode.DvdTranscodeQuality(&disc, english.data(), 1, 1, 0, &quality, &target), S_OK);
    EXPECT_EQ(quality, 10);
    EXPECT_EQ(target, 300000 - kStreamSectors + 80);

    // The whole disc: 3,000,010 sectors; with 180 sectors a second left for video the quality is 4.
    target = static_cast<int32_t>(180 * 3601 + 2 * kStreamSectors + 10);
    EXPECT_EQ(transcode.DvdTranscodeQuality(&disc, nullptr, 0, -1, 0, &quality, &target), S_OK);
    EXPECT_EQ(quality, 4);
    EXPECT_EQ(target, 3000010);

    // Eight hours cannot be had in one layer.
    disc.titles[0] = Title(1, 0, 2000000, 8 * 3600, {});
    target = 0;
    EXPECT_EQ(transcode.DvdTranscodeQuality(&disc, nullptr, 0, 1, 0, &quality, &target), S_OK);
    EXPECT_EQ(quality, 0);

    // A title under one second is no division by zero.
    disc.titles[0] = Title(1, 0, 3000000, 0, {});
    target = 0;
    EXPECT_EQ(transcode.DvdTranscodeQuality(&disc, nullptr, 0, 1, 0, &quality, &target), S_OK);
    EXPECT_EQ(quality, 9);
}
