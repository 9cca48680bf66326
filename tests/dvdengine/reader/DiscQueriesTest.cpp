#include "dvdengine/reader/DvdCheck.h"

#include "support/Shell.h"
#include "support/dvd/TestDisc.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <string>

using namespace dvdengine;

namespace {

DvdCheckTitle Title(int32_t vts, int32_t first, int32_t last, double seconds,
                    std::vector<DvdCheckStream> audio = {})
{
    DvdCheckTitle title;
    title.vtsNumber = vts;
    title.firstSector = first;
    title.lastSector = last;
    title.playSeconds = seconds;
    title.audio = std::move(audio);
    title.audioCount = static_cast<int32_t>(title.audio.size());
    if (last > first) {
        title.cells.push_back(DvdCheckCell{});
        title.cellCount = 1;
    }
    return title;
}

DvdCheckStream Audio(int32_t format, int32_t channels, const char* language)
{
    DvdCheckStream stream;
    stream.format = format;
    stream.channels = channels;
    stream.language = (language[0] << 8) | language[1];
    return stream;
}

void SetTitles(DvdCheckDisc& disc, std::vector<DvdCheckTitle> titles)
{
    disc.titles = std::move(titles);
    disc.titleCount = static_cast<int32_t>(disc.titles.size());
}

int32_t Flags(DvdCheckDisc& disc, int32_t title)
{
    int32_t flags = -1;
    EXPECT_EQ(CDvdCheck().GetTitleAudioInfo(&disc, title, &flags, nullptr, nullptr), S_OK);
    return flags;
}

}  // namespace

TEST(DiscQueries, TitleFlagsMarkRealMainAndOwnTitles)
{
    DvdCheckDisc disc;
    SetTitles(disc, {Title(1, 0, 10000, 600), Title(1, 0, 10000, 605), Title(1, 20000, 30000, 4),
                     Title(2, 0, 10000, 100), Title(2, 20000, 20000, 0)});
    EXPECT_EQ(Flags(disc, 1), kTitleIsReal | kTitleIsMain | kTitleIsOwnRange);
    // The same range and nearly the same time: a duplicate inside the first.
    EXPECT_EQ(Flags(disc, 2), 0);
    // Short titles are real: a clip of seconds is still copied.
    EXPECT_EQ(Flags(disc, 3), kTitleIsReal | kTitleIsOwnRange);
    // Real, but shorter than half the longest title.
    EXPECT_EQ(Flags(disc, 4), kTitleIsReal | kTitleIsOwnRange);
    // A chain without cells plays nothing.
    EXPECT_EQ(Flags(disc, 5), kTitleIsOwnRange);
    int32_t flags = 0;
    EXPECT_EQ(CDvdCheck().GetTitleAudioInfo(&disc, 6, &flags, nullptr, nullptr), S_FALSE);
}

TEST(DiscQueries, TheLongestTitleIsMainHoweverShort)
{
    DvdCheckDisc disc;
    SetTitles(disc, {Title(1, 0, 40, 1), Title(1, 100, 130, 0.4)});
    EXPECT_EQ(Flags(disc, 1), kTitleIsReal | kTitleIsMain | kTitleIsOwnRange);
    SetTitles(disc, {Title(1, 0, 40, 0)});
    EXPECT_EQ(Flags(disc, 1), kTitleIsReal | kTitleIsMain | kTitleIsOwnRange);
}

TEST(DiscQueries, AudioSizesAndLanguages)
{
    DvdCheckDisc disc;
    SetTitles(disc, {Title(1, 0, 10000, 3600, {Audio(0x80, 5, "en"), Audio(0xA0, 1, "de")}),
                     Title(1, 20000, 30000, 3600, {Audio(0x80, 5, "fr")})});
    CDvdCheck check;
    int32_t sizes[8] = {};
    int32_t count = 0;
    ASSERT_EQ(check.GetTitleAudioInfo(&disc, 1, nullptr, sizes, &count), S_OK);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(sizes[0], 203040);
    EXPECT_EQ(sizes[1], 691920);

    count = 2;
    ASSERT_EQ(check.GetTitleAudioInfo(&disc, 0, nullptr, sizes, &count), S_OK);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(sizes[0], ('e' << 8) | 'n');
    EXPECT_EQ(sizes[1], ('d' << 8) | 'e');

    // The whole disc's streams: the two AC-3 streams differ in language, so nothing merges.
    count = 0;
    ASSERT_EQ(check.GetTitleAudioInfo2(&disc, 0, nullptr, &count), S_OK);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(check.GetTitleAudioInfo2(&disc, 3, nullptr, &count), E_INVALIDARG);
}

TEST(DiscQueries, TotalSizeCountsTheDiscFiles)
{
    TestDiscOptions options;
    options.titles = 2;
    options.languages = 2;
    const std::filesystem::path& folder = TestDisc(options);
    const std::string expected = ShellOutput(
        "python3 -c 'import os,sys; d=sys.argv[1]; print(sum(os.path.getsize(os.path.join(d,n))//2048 "
        "for n in os.listdir(d) if n.startswith((\"VTS_\", \"VIDEO_TS.\"))))' " +
        Quoted((folder / "VIDEO_TS").string()));
    CDvdCheck check;
    DvdCheckDisc disc;
    ASSERT_EQ(check.ReadDvdDisc(&disc, _bstr_t(folder.c_str())), S_OK);
    uint32_t sectors = 0;
    int32_t many = -1;
    ASSERT_EQ(check.GetTotalSize(&disc, &sectors, &many), S_OK);
    EXPECT_EQ(std::to_string(sectors) + "\n", expected);
    // Two languages, but far from a large disc.
    EXPECT_EQ(many, 0);
}
