// Still pictures of Video CDs and Super Video CDs, encoded through the conversion engine and judged by
// the outside tools: ffprobe gives each still's codec, size, shape and picture type, ffmpeg's PSNR filter
// compares the decoded still with the picture it came from, and vcdimager takes a segment item into a
// disc image whose segment vcd-info then lists as a still.
#include "PictureList.h"
#include "StillChecks.h"

#include "authoring/vcd/CCachingConsumer.h"
#include "authoring/vcd/UVCDStills.h"
#include "authoring/vcd/UVideoStills.h"
#include "core/LException.h"
#include "media/convert/UMediaConvertedItems.h"
#include "platform/Errors.h"
#include "platform/media/StillMovie.h"

#include "support/ErrorOf.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"

#include <gmock/gmock.h>

#include <QImage>

#include <filesystem>
#include <regex>

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using S = UVideoStills;

namespace {

TFSSpec Spec(const fs::path& path)
{
    return TFSSpec::FromPOSIXPath(path.string());
}

uint32_t U32(const uint8_t* at)
{
    return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3];
}

// A photograph-like picture: shapes with soft edges, gradients and film grain, as a camera gives.
void MakePhoto(const fs::path& png, int width, int height)
{
    ShellOutput("ffmpeg -v error -y -f lavfi -i " +
                Quoted("mandelbrot=size=" + std::to_string(width) + "x" + std::to_string(height) +
                       ":start_scale=0.6:end_pts=1,format=rgb24,gblur=sigma=1.2,noise=alls=5:allf=u") +
                " -frames:v 1 " + Quoted(png.string()));
}

// The picture as the menu pictures are handed to the encoder: a one-frame movie shown at 4:3.
fs::path MakePhotoMovie(const fs::path& folder, int width, int height)
{
    const fs::path png = folder / "photo.png";
    MakePhoto(png, width, height);
    const fs::path movie = folder / "photo.mov";
    platform::media::StillMovieFormat format;
    format.pixelAspectWidth = 4 * height;
    format.pixelAspectHeight = 3 * width;
    EXPECT_EQ(platform::media::WriteStillMovie(movie.string(), QImage(QString::fromStdString(png.string())),
                                               format),
              kNoErr);
    return movie;
}

std::string Probe(const fs::path& file, const std::string& entries)
{
    return ShellOutput("ffprobe -v error -select_streams v:0 -show_entries " + entries +
                       " -of default=noprint_wrappers=1 " + Quoted(file.string()));
}

class StillsFixture : public testing::Test {
protected:
    void SetUp() override
    {
        StartThreadLayer();
        UMediaConvertedItems::SetFolder((fFolder / "items").string());
        fs::create_directories(fFolder / "items");
        fMovie = MakePhotoMovie(fFolder.Path(), 720, 480);
    }
    void TearDown() override { UMediaConvertedItems::SetFolder({}); }

    // The encoded stream of one still setting, as a file.
    fs::path Encode(S::EStillSettings s, CCachingConsumer& consumer, int32_t& first, int32_t& second)
    {
        consumer.Reset();
        UVCDStills::EncodePicture(Spec(fMovie), s, consumer, first, second);
        const fs::path stream = fFolder / ("still-" + std::to_string(int(s)) + ".mpg");
        WriteBytes(stream, std::span<const uint8_t>(consumer.Get(), size_t(consumer.Bytes())));
        return stream;
    }

    TempFolder fFolder;
    fs::path fMovie;
};

}  // namespace

TEST(UVCDStills, ItemNames)
{
    unsigned char name[kVCDItemNameBytes] = {};
    UVCDStills::ItemName(7, name, false);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "ITEM0007.DAT");
    UVCDStills::ItemName(1980, name, true);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "ITEM1980.MPG");
    for (int32_t bad : {0, 1981, -1})
        EXPECT_EQ(ErrorOf([&] { UVCDStills::ItemName(bad, name, false); }), kErrParam) << bad;
}

TEST(UVCDStills, ConsumerRefusesWhatPassesItsCapacity)
{
    CCachingConsumer consumer;
    std::vector<uint8_t> block(size_t(CCachingConsumer::kCapacity - 10), 0x5A);
    consumer.ConsumeData(block.data(), int32_t(block.size()));
    EXPECT_EQ(ErrorOf([&] { consumer.ConsumeData(block.data(), 11); }), kErrNotEnoughMemory);
    EXPECT_EQ(consumer.Bytes(), CCachingConsumer::kCapacity - 10);
    consumer.ConsumeData(block.data(), 10);
    EXPECT_EQ(consumer.Bytes(), CCachingConsumer::kCapacity);
}

// Every single-picture encoding decodes as one intra picture of its size and shape, close to its source.
TEST_F(StillsFixture, EachEncodingDecodesAsItsStill)
{
    CCachingConsumer consumer;
    for (int32_t i = 0; i < S::kStillSettingsCount; ++i) {
        const auto s = S::EStillSettings(i);
        if (S::IsMixed(s))
            continue;
        SCOPED_TRACE(i);
        const S::tSettings& row = S::Settings(s);
        int32_t first = 0;
        int32_t second = 0;
        const fs::path stream = Encode(s, consumer, first, second);
        EXPECT_GT(first, 1);
        EXPECT_EQ(second, 0);
        const std::string probe = Probe(stream, "stream=codec_name,width,height,display_aspect_ratio");
        EXPECT_THAT(probe,
                    HasSubstr(row.videoFormat == 2 ? "codec_name=mpeg1video" : "codec_name=mpeg2video"));
        EXPECT_THAT(probe, HasSubstr("width=" + std::to_string(row.width)));
        EXPECT_THAT(probe, HasSubstr("height=" + std::to_string(row.height)));
        // MPEG-1 gives the shape of a pixel, so the picture's shape comes out near 4:3 only.
        std::smatch aspect;
        ASSERT_TRUE(std::regex_search(probe, aspect, std::regex("display_aspect_ratio=([0-9]+):([0-9]+)")));
        EXPECT_NEAR(std::stod(aspect[1]) / std::stod(aspect[2]), 4.0 / 3.0, 0.01);
        const std::string frames = Probe(stream, "frame=pict_type");
        EXPECT_EQ(frames, "pict_type=I\n");
        const fs::path decoded = fFolder / ("decoded-" + std::to_string(i) + ".png");
        ShellOutput("ffmpeg -v error -y -i " + Quoted(stream.string()) + " -frames:v 1 " +
                    Quoted(decoded.string()));
        EXPECT_GE(Psnr(decoded, fFolder / "photo.png", row.width, row.height, false), 35.0);
    }
    // The engine's intermediate encodes are gone; only the folder is left.
    EXPECT_TRUE(SortedNames(fFolder / "items").empty());
}

namespace {

std::vector<uint32_t> Subheaders(const std::vector<uint8_t>& item)
{
    std::vector<uint32_t> subheaders;
    for (size_t at = 0; at + kVCDSectorSize <= item.size(); at += kVCDSectorSize) {
        EXPECT_EQ(U32(&item[at + 16]), U32(&item[at + 20])) << "sector " << at / kVCDSectorSize;
        subheaders.push_back(U32(&item[at + 16]));
    }
    return subheaders;
}

// A disc image of vcdimager's own with the still as its one segment item, shown before a short movie;
// answers what vcd-info says of the disc.
std::string VcdInfoOfDiscWithSegment(const fs::path& folder, const fs::path& still, bool superVideoCD,
                                     bool pal)
{
    const fs::path movie = folder / "movie.mpg";
    ShellOutput(
        "ffmpeg -v error -y -f lavfi -i " + Quoted("testsrc2=size=352x240:rate=25,noise=alls=8:allf=t+u") +
        " -f lavfi -i sine=frequency=440:sample_rate=44100 -t 2 -target " +
        std::string(pal ? "pal-" : "ntsc-") + (superVideoCD ? "svcd " : "vcd ") + Quoted(movie.string()));
    const std::string xml =
        std::string("<?xml version=\"1.0\"?>\n"
                    "<!DOCTYPE videocd PUBLIC \"-//GNU//DTD VideoCD//EN\" "
                    "\"http://www.gnu.org/software/vcdimager/videocd.dtd\">\n"
                    "<videocd xmlns=\"http://www.gnu.org/software/vcdimager/1.0/\" class=\"") +
        (superVideoCD ? "svcd" : "vcd") + "\" version=\"" + (superVideoCD ? "1.0" : "2.0") +
        "\">\n"
        " <info><album-id>STILLS</album-id><volume-count>1</volume-count><volume-number>1</volume-number>"
        "<restriction>0</restriction></info>\n"
        " <pvd><volume-id>STILLS</volume-id><system-id>CD-RTOS CD-BRIDGE</system-id></pvd>\n"
        " <segment-items><segment-item src=\"" +
        still.string() +
        "\" id=\"menu-still\"/></segment-items>\n"
        " <sequence-items><sequence-item src=\"" +
        movie.string() +
        "\" id=\"movie\"/></sequence-items>\n"
        " <pbc>\n"
        "  <selection id=\"menu\"><bsn>1</bsn><play-item ref=\"menu-still\"/><select "
        "ref=\"play\"/></selection>\n"
        "  <playlist id=\"play\"><return ref=\"menu\"/><wait>0</wait><play-item ref=\"movie\"/></playlist>\n"
        " </pbc>\n"
        "</videocd>\n";
    WriteText(folder / "disc.xml", xml);
    ShellOutput("cd " + Quoted(folder.string()) + " && vcdxbuild -q -c disc.cue -b disc.bin disc.xml");
    return ShellOutput("vcd-info --no-banner -c " + Quoted((folder / "disc.cue").string()) + " 2>&1");
}

}  // namespace

// A menu still of each disc kind becomes a segment item of Mode 2 sectors with the subheaders of its kind,
// whose stream vcdimager takes as a still segment and ffmpeg decodes back to the picture.
TEST_F(StillsFixture, SegmentItemsAreStillSegmentsOfTheirDisc)
{
    struct Case {
        S::EStillSettings setting;
        bool superVideoCD;
        const char* vcdInfoKind;  // how vcd-info names the segment's content
    };
    const std::vector<Case> cases = {
        {S::kVCDNormalResNTSC, false, "video: NTSC still,"},
        {S::kVCDMixedResNTSC, false, "video: NTSC still (lo+hires),"},
        {S::kSVCDHighResNTSC, true, "video: NTSC still,"},
    };
    CCachingConsumer consumer;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.setting));
        int32_t first = 0;
        int32_t second = 0;
        consumer.Reset();
        UVCDStills::EncodePicture(Spec(fMovie), c.setting, consumer, first, second);
        const fs::path itemFile = fFolder / (c.superVideoCD ? "ITEM0001.MPG" : "ITEM0001.DAT");
        fs::remove(itemFile);
        const TFSSpec written = WriteSegmentPlayItem(Spec(itemFile), consumer, c.setting, first, second);
        ASSERT_EQ(written.GetPOSIXPath(), itemFile.string());
        const std::vector<uint8_t> item = ReadBytes(itemFile);
        const std::vector<uint32_t> subheaders = Subheaders(item);
        if (S::IsMixed(c.setting)) {
            ASSERT_EQ(int32_t(subheaders.size()), first + second - 2);
            const int32_t n = first;
            const int32_t h = second;
            EXPECT_EQ(subheaders[0], kVCDHighResSubheader);
            for (int32_t i = 1; i < n - 2; ++i)
                EXPECT_EQ(subheaders[size_t(i)], kVCDStillSubheader) << i;
            EXPECT_EQ(subheaders[size_t(n - 2)], kVCDStillEndOfPictureSubheader);
            for (int32_t i = n - 1; i < n + h - 3; ++i)
                EXPECT_EQ(subheaders[size_t(i)], kVCDHighResSubheader) << i;
            // Only the last sector ends the file: a player reads the segment up to it.
            EXPECT_EQ(subheaders[size_t(n + h - 3)], kVCDHighResLastSubheader);
        } else {
            ASSERT_EQ(int32_t(subheaders.size()), consumer.Bytes() / kVCDSectorPayload);
            const uint32_t body = c.superVideoCD ? kSVCDStillSubheader : kVCDStillSubheader;
            const uint32_t end = c.superVideoCD ? kSVCDStillLastSubheader : kVCDStillLastSubheader;
            EXPECT_EQ(std::count(subheaders.begin(), subheaders.end() - 1, body),
                      long(subheaders.size() - 1));
            EXPECT_EQ(subheaders.back(), end);
        }
        for (size_t at = 0; at < item.size(); at += kVCDSectorSize)
            ASSERT_TRUE(std::all_of(item.begin() + long(at), item.begin() + long(at + 16),
                                    [](uint8_t b) { return b == 0; }));

        const fs::path stream = fFolder / "still.mpg";
        const std::vector<uint8_t> payload = SegmentPayload(item);
        WriteBytes(stream, payload);
        const TempFolder disc;
        const std::string info = VcdInfoOfDiscWithSegment(disc.Path(), stream, c.superVideoCD, false);
        EXPECT_THAT(info, HasSubstr(c.vcdInfoKind)) << info;

        // Each picture of the item (a mixed item holds two) decodes back to the photograph.
        const std::string streams =
            ShellOutput("ffprobe -v error -show_entries stream=index,width,height -of csv=p=0 " +
                        Quoted(stream.string()));
        std::vector<std::string> sizes;
        const std::regex line("([0-9]+),([0-9]+),([0-9]+)");
        for (std::sregex_iterator m(streams.begin(), streams.end(), line), end; m != end; ++m) {
            sizes.push_back((*m)[2].str() + "x" + (*m)[3].str());
            const fs::path decoded = fFolder / "decoded.png";
            ShellOutput("ffmpeg -v error -y -i " + Quoted(stream.string()) + " -map 0:" + (*m)[1].str() +
                        " -frames:v 1 " + Quoted(decoded.string()));
            EXPECT_GE(Psnr(decoded, fFolder / "photo.png", std::stoi((*m)[2]), std::stoi((*m)[3]), false),
                      35.0)
                << sizes.back();
        }
        const S::tSettings& row = S::Settings(S::IsMixed(c.setting) ? S::kVCDNormalResNTSC : c.setting);
        std::vector<std::string> expected{std::to_string(row.width) + "x" + std::to_string(row.height)};
        if (S::IsMixed(c.setting))
            expected.push_back("704x480");
        EXPECT_THAT(sizes, ::testing::UnorderedElementsAreArray(expected));
    }
}

// The layout of a mixed item: both pictures whole, the normal one first without the end sector it came
// with, then the high-resolution one, whose two end sectors become one; the first sector carries the
// clock, the mux rate and the buffer bounds of both streams.
TEST(UVCDStills, MixedItemLayout)
{
    constexpr int32_t kNormal = 5;
    constexpr int32_t kHigh = 40;
    CCachingConsumer consumer;
    std::vector<uint8_t> sector(kVCDSectorPayload, 0);
    for (int32_t i = 0; i < kNormal + kHigh; ++i) {
        // Every sector opens with a pack header and is marked with its number.
        sector[0] = 0, sector[1] = 0, sector[2] = 1, sector[3] = 0xBA;
        sector[100] = uint8_t(i);
        consumer.ConsumeData(sector.data(), kVCDSectorPayload);
    }
    TempFolder folder;
    const fs::path file = folder / "ITEM0001.DAT";
    WriteSegmentPlayItem(Spec(file), consumer, S::kVCDMixedResNTSC, kNormal, kHigh);
    const std::vector<uint8_t> item = ReadBytes(file);
    ASSERT_EQ(item.size(), size_t(kNormal + kHigh - 2) * kVCDSectorSize);
    const std::vector<uint8_t> stream = SegmentPayload(item);
    auto mark = [&](int32_t i) { return int(stream[size_t(i) * kVCDSectorPayload + 100]); };
    for (int32_t i = 1; i <= kNormal - 2; ++i)
        EXPECT_EQ(mark(i), i);  // the normal picture, to its last sector
    for (int32_t i = 0; i < kHigh - 2; ++i)
        EXPECT_EQ(mark(kNormal - 1 + i), kNormal + i);          // the high picture
    EXPECT_EQ(mark(kNormal + kHigh - 3), kNormal + kHigh - 1);  // its last end sector
    // The clock references count sectors at 1,200 ticks.
    for (int32_t i : {0, 1, 7}) {
        const uint8_t* p = &stream[size_t(i) * kVCDSectorPayload + 4];
        const uint64_t scr = uint64_t((p[0] >> 1) & 7) << 30 | uint64_t(p[1]) << 22 |
                             uint64_t(p[2] >> 1) << 15 | uint64_t(p[3]) << 7 | uint64_t(p[4] >> 1);
        EXPECT_EQ(scr, uint64_t(i) * 1200) << i;
        const uint32_t muxRate = (uint32_t(p[5] & 0x7F) << 15 | uint32_t(p[6]) << 7 | uint32_t(p[7] >> 1));
        EXPECT_EQ(muxRate, 3528u);
    }
    // Sector 0: the system header with both streams' buffer bounds, then padding to the sector's end.
    const uint8_t* header = &stream[12];
    EXPECT_EQ(U32(header), 0x000001BBu);
    EXPECT_EQ(header[12], 0xE1);
    EXPECT_EQ((header[13] & 0x1F) << 8 | header[14], 46);
    EXPECT_EQ(header[15], 0xE2);
    EXPECT_EQ((header[16] & 0x1F) << 8 | header[17], (kHigh * 2304 - 4608) / 1024);
    EXPECT_EQ(U32(&stream[30]), 0x000001BEu);
    EXPECT_EQ(stream[34] << 8 | stream[35], 2318 - 30);
    EXPECT_EQ(stream[36], 0x0F);
    EXPECT_TRUE(std::all_of(stream.begin() + 37, stream.begin() + kVCDSectorPayload,
                            [](uint8_t b) { return b == 0xFF; }));
}

// Items that cannot be laid out are refused before anything is written, and what was there stays.
TEST(UVCDStills, ItemsThatCannotBeLaidOutAreRefused)
{
    TempFolder folder;
    const fs::path file = folder / "ITEM0002.DAT";
    WriteText(file, "earlier item");
    CCachingConsumer consumer;
    std::vector<uint8_t> sector(kVCDSectorPayload, 0);
    consumer.ConsumeData(sector.data(), kVCDSectorPayload);
    EXPECT_EQ(ErrorOf([&] { WriteSegmentPlayItem(Spec(file), consumer, S::kVCDNormalResPAL, 1, 0); }),
              kErrParam);
    consumer.ConsumeData(sector.data(), kVCDSectorPayload);
    consumer.ConsumeData(sector.data(), kVCDSectorPayload);
    EXPECT_EQ(ErrorOf([&] { WriteSegmentPlayItem(Spec(file), consumer, S::kVCDMixedResPAL, 2, 1); }),
              kErrParam);
    consumer.ConsumeData(sector.data(), kVCDSectorPayload);
    consumer.ConsumeData(sector.data(), kVCDSectorPayload);
    // A normal picture of a header and an end sector holds no picture.
    EXPECT_EQ(ErrorOf([&] { WriteSegmentPlayItem(Spec(file), consumer, S::kVCDMixedResPAL, 2, 3); }),
              kErrParam);
    EXPECT_EQ(ErrorOf([&] { WriteSegmentPlayItem(Spec(file), consumer, S::kVCDMixedResPAL, 10, 40); }),
              kErrParam);
    EXPECT_TRUE(ReadText(file) == "earlier item");
    EXPECT_EQ(SortedNames(folder.Path()), std::vector<std::string>{"ITEM0002.DAT"});
}

// Slides become segment items in a folder of their own among the converted items, each given to its
// item; a second run finds them there and encodes nothing, and makes no folder.
TEST_F(StillsFixture, SlidesAreEncodedOnceAndFoundAgain)
{
    PictureList slides;
    for (const auto& [w, h] : {std::pair{800, 600}, std::pair{1024, 768}}) {
        const fs::path png = fFolder / ("slide" + std::to_string(w) + ".png");
        MakePhoto(png, w, h);
        slides.Add(png.string());
    }
    const TFSSpec anchor = Spec(fFolder / "items" / "anchor");
    UVCDStills::EncodeAssetList(&slides, S::kSVCDNormalResPAL, anchor, nullptr, false);
    ASSERT_EQ(SortedNames(fFolder / "items"), std::vector<std::string>{"Slideshow"});
    const std::vector<std::string> items = SortedNames(fFolder / "items" / "Slideshow");
    ASSERT_EQ(items.size(), 2u);
    for (const PictureList::Item& slide : slides.items) {
        ASSERT_TRUE(slide.encoded.Exists());
        const std::vector<uint8_t> item = ReadBytes(slide.encoded.GetPOSIXPath());
        ASSERT_EQ(item.size() % kVCDSectorSize, 0u);
        EXPECT_EQ(Subheaders(item).back(), kSVCDStillLastSubheader);
    }
    const auto written = fs::last_write_time(fFolder / "items" / "Slideshow" / items[0]);

    PictureList again;
    for (const PictureList::Item& slide : slides.items)
        again.Add(slide.source.GetPOSIXPath());
    UVCDStills::EncodeAssetList(&again, S::kSVCDNormalResPAL, anchor, nullptr, false);
    EXPECT_EQ(SortedNames(fFolder / "items"), std::vector<std::string>{"Slideshow"});
    EXPECT_EQ(fs::last_write_time(fFolder / "items" / "Slideshow" / items[0]), written);
    for (size_t i = 0; i < again.items.size(); ++i)
        EXPECT_EQ(again.items[i].encoded, slides.items[i].encoded);
}

// A picture that cannot be read fails the list with the engine's error, and leaves no folder behind.
TEST_F(StillsFixture, AnUnreadablePictureFailsTheListAndLeavesNothing)
{
    PictureList slides;
    const fs::path damaged = fFolder / "damaged.png";
    MakePhoto(damaged, 640, 480);
    std::vector<uint8_t> bytes = ReadBytes(damaged);
    bytes.resize(bytes.size() / 3);
    WriteBytes(damaged, bytes);
    slides.Add(damaged.string());
    EXPECT_NE(ErrorOf([&] {
                  UVCDStills::EncodeAssetList(&slides, S::kVCDNormalResNTSC, Spec(fFolder / "items" / "a"),
                                              nullptr, false);
              }),
              0);
    EXPECT_TRUE(SortedNames(fFolder / "items").empty());
    EXPECT_FALSE(slides.items[0].encoded.IsValid());
}
