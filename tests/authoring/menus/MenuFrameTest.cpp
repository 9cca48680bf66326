// Menu stills and menu sectors judged by outside tools: ffprobe and ffmpeg decode the still, ffmpeg
// pulls the video out of program streams it made, and spuunmux gets the subpicture back from a menu VOB
// made of our sectors.
#include "authoring/menus/CSubpicture.h"
#include "authoring/menus/UDVDMenuFrame.h"
#include "authoring/nav/UNavPack.h"

#include "support/ErrorOf.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"

#include <QPainter>

#include <gmock/gmock.h>

#include <cmath>

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

constexpr size_t kSector = UDVDMenu::kMenuSectorSize;

// Reads two bytes in MPEG's order, high byte first: 07 D4 gives 2004. The offset is not checked,
// so the caller must keep `at + 1` inside the span.
uint16_t U16(std::span<const uint8_t> s, size_t at)
{
    return uint16_t(s[at] << 8 | s[at + 1]);
}

// Unpacks a 33-bit PTS or DTS from five bytes. The value is split 3 + 8 + 7 + 8 + 7 bits, and the
// shifts and masks drop the marker bits and the four-bit prefix between the pieces without
// checking them.
int64_t TimeStamp(std::span<const uint8_t> s, size_t at)
{
    return int64_t((s[at] >> 1) & 7) << 30 | int64_t(s[at + 1]) << 22 | int64_t(s[at + 2] >> 1) << 15 |
           int64_t(s[at + 3]) << 7 | int64_t(s[at + 4] >> 1);
}

// Gives a pack's system clock reference in ticks of 27 MHz, the unit in which the muxing calls
// count `scr`.
int64_t PackClock(std::span<const uint8_t> pack)
{
    // The clock starts after the four-byte pack start code. Marker bits lie inside the 33-bit
    // base, which is why bytes 0 and 2 are each read in two parts.
    const uint8_t* h = pack.data() + 4;
    const int64_t base = int64_t((h[0] >> 3) & 7) << 30 | int64_t(h[0] & 3) << 28 | int64_t(h[1]) << 20 |
                         int64_t(h[2] >> 3) << 15 | int64_t(h[2] & 3) << 13 | int64_t(h[3]) << 5 |
                         (h[4] >> 3);
    const int64_t extension = int64_t(h[4] & 3) << 7 | h[5] >> 1;
    // The base runs at 90 kHz and the extension counts the 300 finer ticks between two base ticks.
    // A clock of 43886 is stored as base 146 and extension 86, since 146 * 300 + 86 = 43886.
    return base * 300 + extension;
}

// Likeness of two pictures in decibels, from the squared error averaged over red, green and blue.
// 35 dB means a mean squared error of about 20.6, 40 dB about 6.5, 25 dB about 206.
double PSNR(const QImage& a, const QImage& b)
{
    EXPECT_EQ(a.size(), b.size());
    // An EXPECT does not stop the function, so this return keeps the loops from reading pixels
    // that `b` does not have. Zero also fails the caller's threshold.
    if (a.size() != b.size())
        return 0;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)})
                sum += d * d;
        }
    const double mse = sum / (3.0 * a.width() * a.height());
    // Identical pictures would divide by zero; 99 stands above the thresholds used here.
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Brings pictures to one pixel format without alpha, so that the comparison sees colours alone. An
// unreadable file is reported here and yields a null image, whose size then fails in PSNR.
QImage Load(const fs::path& file)
{
    QImage image(QString::fromStdString(file.string()));
    EXPECT_FALSE(image.isNull()) << file;
    return image.convertToFormat(QImage::Format_RGB32);
}

// A page as a theme might give it: soft gradients, a sharp-edged picture inset and film grain.
QImage Page(const TempFolder& folder, int width, int height)
{
    // The height is part of the name, so the 480-line and the 576-line page can lie in one folder.
    const fs::path png = folder / ("page" + std::to_string(height) + ".png");
    ShellOutput("ffmpeg -nostdin -loglevel error -y -f lavfi -i gradients=s=" + std::to_string(width) + "x" +
                std::to_string(height) +
                ":seed=5 -f lavfi -i testsrc2=s=320x200 -filter_complex "
                "'[0][1]overlay=200:140,noise=alls=6:allf=t' -frames:v 1 " +
                Quoted(png.string()));
    return Load(png);
}

// Codes the page as a single-frame stream and returns just the bytes written. `capacity` is the
// room the encoder is given; an error it raises passes through to the caller, where ErrorOf can
// catch it.
std::vector<uint8_t> EncodeStill(const QImage& page, bool pal, int aspect, size_t capacity = 1 << 20)
{
    std::vector<uint8_t> stream(capacity);
    // The encoder runs before the resize, so it sees the buffer at full capacity and its returned
    // length then trims the vector. The null rectangle stands for the whole page.
    stream.resize(UDVDMenu::GWorldToMPEG(page, stream, pal, nullptr, 1, aspect));
    return stream;
}

// Each test gets its own temporary folder, and the thread layer is started before the test body
// runs.
class MenuFrame : public testing::Test {
protected:
    void SetUp() override { StartThreadLayer(); }
    TempFolder fFolder;
};

TEST_F(MenuFrame, StillIsOneMPEG2PictureThatMatchesThePage)
{
    struct Case {
        bool pal;
        int height;
        int aspect;
        const char* shape;
        const char* rate;
    };
    // The two cases change standard, height and aspect together, so a value fixed to one standard
    // shows up in the other.
    for (const Case& c : {Case{false, 480, UDVDMenu::kMPEGAspect4x3, "4:3", "30000/1001"},
                          Case{true, 576, UDVDMenu::kMPEGAspect16x9, "16:9", "25/1"}}) {
        const QImage page = Page(fFolder, 720, c.height);
        const std::vector<uint8_t> still = EncodeStill(page, c.pal, c.aspect);
        // Stops here if hardly anything was written; the four-byte slices taken below need a
        // stream at least that long.
        ASSERT_GT(still.size(), 1000u);
        EXPECT_LE(still.size(), UDVDMenu::kMaxStillBytes);
        // A sequence header must open the stream and a sequence end code must close it, so that
        // the still is complete in itself.
        EXPECT_EQ(std::vector<uint8_t>(still.begin(), still.begin() + 4),
                  (std::vector<uint8_t>{0, 0, 1, 0xB3}));
        EXPECT_EQ(std::vector<uint8_t>(still.end() - 4, still.end()), (std::vector<uint8_t>{0, 0, 1, 0xB7}));
        const fs::path m2v = fFolder / "still.m2v";
        WriteBytes(m2v, still);
        const std::string probe =
            ShellOutput("ffprobe -v error -count_frames -show_streams " + Quoted(m2v.string()));
        EXPECT_THAT(probe, HasSubstr("codec_name=mpeg2video"));
        // The newline belongs to the match: without it a longer number with the same first digits
        // would pass, as 15 would for the frame count of 1 below.
        EXPECT_THAT(probe, HasSubstr("width=720\n"));
        EXPECT_THAT(probe, HasSubstr("height=" + std::to_string(c.height) + "\n"));
        EXPECT_THAT(probe, HasSubstr(std::string("display_aspect_ratio=") + c.shape + "\n"));
        EXPECT_THAT(probe, HasSubstr(std::string("r_frame_rate=") + c.rate + "\n"));
        EXPECT_THAT(probe, HasSubstr("nb_read_frames=1\n"));
        const fs::path decoded = fFolder / "decoded.png";
        ShellOutput("ffmpeg -nostdin -loglevel error -y -i " + Quoted(m2v.string()) + " " +
                    Quoted(decoded.string()));
        const QImage theirs = Load(decoded);
        // This compares against the page before coding, so the limit leaves room for coding loss.
        // The later comparison of two decodes of the same bytes is held to a tighter 40 dB.
        EXPECT_GE(PSNR(theirs, page), 35.0) << c.height << " lines, " << still.size() << " bytes";

        // Our own decode of the still agrees with ffmpeg's.
        Rect bounds;
        const QImage ours = UDVDMenu::MPEGToGWorld(still, bounds);
        // Rect lists top, left, bottom, right, so the height comes before the width.
        EXPECT_EQ(bounds, (Rect{0, 0, int16_t(c.height), 720}));
        EXPECT_GE(PSNR(ours, theirs), 40.0);
    }
}

TEST_F(MenuFrame, StillTooLargeForItsBufferIsCodedCoarserOrRefused)
{
    const QImage page = Page(fFolder, 720, 576);
    const std::vector<uint8_t> fine = EncodeStill(page, true, UDVDMenu::kMPEGAspect4x3);
    // The limit is taken from the size the still really needed. A third of that is too little for
    // the first result, however large this page happens to come out.
    const size_t tight = fine.size() / 3;
    const std::vector<uint8_t> coarse = EncodeStill(page, true, UDVDMenu::kMPEGAspect4x3, tight);
    ASSERT_GT(coarse.size(), 1000u);
    EXPECT_LE(coarse.size(), tight);
    // The end code shows that the smaller stream was coded again to fit, not cut off at the limit.
    EXPECT_EQ(std::vector<uint8_t>(coarse.end() - 4, coarse.end()), (std::vector<uint8_t>{0, 0, 1, 0xB7}));
    Rect bounds;
    // Coarser coding costs quality, so the floor drops from 35 to 25 dB, yet the page must still
    // be recognisable.
    EXPECT_GE(PSNR(UDVDMenu::MPEGToGWorld(coarse, bounds), page), 25.0);
    // No quantiser brings it into a few kilobytes: a clear failure, never a cut stream.
    EXPECT_EQ(ErrorOf([&] { EncodeStill(page, true, UDVDMenu::kMPEGAspect4x3, 3000); }),
              UDVDMenu::kErrStillTooLarge);
}

// Covers what the stills leave out: a part of the page as source, and more than one frame.
TEST_F(MenuFrame, SeveralFramesOfAPageMakeARateControlledStream)
{
    const QImage page = Page(fFolder, 720, 576);
    std::vector<uint8_t> stream(4 << 20);
    const Rect inset{16, 8, 560, 712};  // top, left, bottom, right
    // The inset spans 712 - 8 = 704 columns and 560 - 16 = 544 rows. Both are multiples of 16, and
    // they are the dimensions ffprobe must report.
    stream.resize(UDVDMenu::GWorldToMPEG(page, stream, true, &inset, 15, UDVDMenu::kMPEGAspect4x3));
    const fs::path m2v = fFolder / "loop.m2v";
    WriteBytes(m2v, stream);
    const std::string probe =
        ShellOutput("ffprobe -v error -count_frames -show_streams " + Quoted(m2v.string()));
    EXPECT_THAT(probe, HasSubstr("width=704\n"));
    EXPECT_THAT(probe, HasSubstr("height=544\n"));
    EXPECT_THAT(probe, HasSubstr("nb_read_frames=15\n"));
    EXPECT_EQ(std::vector<uint8_t>(stream.end() - 4, stream.end()), (std::vector<uint8_t>{0, 0, 1, 0xB7}));
    // The bottom edge of 578 lies two lines below the 576-line page, so the rectangle must be
    // refused, not clipped.
    const Rect outside{0, 0, 578, 720};
    EXPECT_EQ(ErrorOf([&] { UDVDMenu::GWorldToMPEG(page, stream, true, &outside, 1, 2); }), -50);
}

// The payload bytes and the padding of each pack, read as a demultiplexer would.
struct PackPayload {
    // `stuffing` counts filler inside the packet header, `padding` counts a whole padding packet
    // behind it, its own six header bytes included. A time stamp of -1 means that the packet
    // carries none.
    size_t payload = 0;
    size_t stuffing = 0;
    size_t padding = 0;
    int64_t pts = -1;
    int64_t dts = -1;
};

// Takes one sector apart. The pack header fills bytes 0 to 13, the packet's start code 14 to 17
// and its length 18 and 19; flags follow at 21, the size of the optional header data at 22 and
// that data from 23 on.
PackPayload ReadPack(std::span<const uint8_t> pack, bool spu)
{
    PackPayload p;
    const uint16_t length = U16(pack, 18);
    const uint8_t flags = pack[21];
    const size_t headerData = pack[22];
    size_t fixed = 0;
    if (flags & 0x80) {
        p.pts = TimeStamp(pack, 23);
        fixed += 5;
    }
    // A DTS comes with a PTS in front of it, hence the test of both bits and the fixed offset 28,
    // five bytes after the PTS.
    if ((flags & 0xC0) == 0xC0) {
        p.dts = TimeStamp(pack, 28);
        fixed += 5;
    }
    if (flags & 0x01)
        fixed += 3;
    // Whatever header data the known fields do not explain is stuffing. For the 2005-byte video
    // case that is 20 - (5 + 5 + 3) = 7.
    p.stuffing = headerData - fixed;
    // The packet length counts from byte 20. Three fixed bytes, the header data and, for a
    // subpicture, the one-byte stream number come off before the payload is left.
    p.payload = length - 3 - headerData - (spu ? 1 : 0);
    const size_t end = 20 + length;
    if (end < kSector) {
        // A padding packet must reach exactly to the end of the sector; its length field leaves
        // out its own start code and length, six bytes.
        EXPECT_EQ(U16(pack, end + 4), kSector - end - 6);
        p.padding = kSector - end;
    }
    if (spu) {
        EXPECT_EQ(pack[23 + headerData], 0x20);
    }
    return p;
}

TEST_F(MenuFrame, PacksFillTheirSectorsWithStuffingOrPadding)
{
    struct Case {
        bool spu;
        size_t length;
        std::vector<size_t> payloads;
        std::vector<size_t> stuffing;
        std::vector<size_t> padding;
    };
    // A first video pack has 2048 - 36 = 2012 bytes of room, later ones 2048 - 23 = 2025. A first
    // subpicture pack has 2016, later ones 2024. A shortfall of 7 becomes stuffing while one of 8
    // becomes a padding packet, so 2005 and 2004 bytes test both sides of that border.
    const Case cases[] = {
        {false, 2012, {2012}, {0}, {0}},
        {false, 2005, {2005}, {7}, {0}},
        {false, 2004, {2004}, {0}, {8}},
        {false, 5000, {2012, 2025, 963}, {0, 0, 0}, {0, 0, 1062}},
        {true, 4100, {2016, 2024, 60}, {0, 0, 0}, {0, 0, 1964}},
        {true, 2010, {2010}, {6}, {0}},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> stream = RandomBytes(c.length, uint32_t(c.length));
        // The filler value makes sectors that the muxer did not write recognisable, which the last
        // check of the loop relies on.
        std::vector<uint8_t> out(8 * kSector, 0xAA);
        int64_t scr = 1000;
        // 40 is the number of the first sector, not an offset into `out`. The call returns the
        // number after the last one written, so the difference is the count of packs.
        const uint32_t next = c.spu ? UDVDMenu::MuxSPUFrame(out, stream, 40, scr, 21211)
                                    : UDVDMenu::MuxVideoFrame(out, stream, 40, scr, 21211);
        // Must hold before the loop below, which reads one pack for each expected payload.
        ASSERT_EQ(next - 40, c.payloads.size()) << c.length;
        EXPECT_EQ(next - 40, c.spu ? UDVDMenu::SPUPackCount(c.length) : UDVDMenu::VideoPackCount(c.length));
        // The caller's clock is moved on by one step per pack, so that the next call can carry on
        // from it.
        EXPECT_EQ(scr, 1000 + int64_t(c.payloads.size()) * UDVDMenu::kPackTicks);
        std::vector<uint8_t> joined;
        for (size_t n = 0; n < c.payloads.size(); ++n) {
            const std::span<const uint8_t> pack(out.data() + n * kSector, kSector);
            EXPECT_EQ(PackClock(pack), 1000 + int64_t(n) * UDVDMenu::kPackTicks);
            const PackPayload p = ReadPack(pack, c.spu);
            EXPECT_EQ(p.payload, c.payloads[n]) << c.length << " pack " << n;
            EXPECT_EQ(p.stuffing, c.stuffing[n]) << c.length << " pack " << n;
            EXPECT_EQ(p.padding, c.padding[n]) << c.length << " pack " << n;
            // The unit's time stamp belongs to its first pack; the packs that continue it have
            // none.
            EXPECT_EQ(p.pts, n == 0 ? 21211 : -1);
            // Start of the payload: 20 + 3 + 13 = 36 in a first video pack without stuffing, 23 in
            // a later one. Joining the payloads must give the input back with no byte lost or
            // doubled.
            const size_t start = 20 + 3 + pack[22] + (c.spu ? 1 : 0);
            joined.insert(joined.end(), pack.begin() + ptrdiff_t(start),
                          pack.begin() + ptrdiff_t(start + p.payload));
        }
        EXPECT_EQ(joined, stream);
        EXPECT_EQ(out[c.payloads.size() * kSector], 0xAA);  // nothing past the call's packs
    }

    std::vector<uint8_t> small(kSector);
    int64_t scr = 0;
    // 3000 bytes need two packs, 2012 and 988, and the buffer holds one sector.
    EXPECT_EQ(ErrorOf([&] { UDVDMenu::MuxVideoFrame(small, RandomBytes(3000), 0, scr, 21211); }), -50);
}

TEST_F(MenuFrame, SystemSectorAndDecodingTimes)
{
    std::vector<uint8_t> out(4 * kSector);
    int64_t scr = 0;
    EXPECT_EQ(UDVDMenu::MuxSystemSector(out, 7, scr), 8u);
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 14, out.begin() + 18),
              (std::vector<uint8_t>{0, 0, 1, 0xBB}));
    // The packet behind the system header starts at byte 38, so its data begins at 44 and 2004
    // bytes end exactly at 2048.
    EXPECT_EQ(U16(out, 42), 2004);
    EXPECT_EQ(out[2047], 0xFF);
    // The muxer is not told the television standard. The two headers differ just in their height
    // bytes, so the decoding time must follow from the height it reads there.
    for (const bool pal : {true, false}) {
        std::vector<uint8_t> header = {0,
                                       0,
                                       1,
                                       0xB3,
                                       0x2D,
                                       pal ? uint8_t(0x02) : uint8_t(0x01),
                                       pal ? uint8_t(0x40) : uint8_t(0xE0)};  // 720 x 576 or 720 x 480
        header.resize(200, 0x55);
        int64_t clock = 43886;
        // Written into the second sector as number 8, right behind the system sector numbered 7.
        UDVDMenu::MuxVideoFrame(std::span(out).subspan(kSector), header, 8, clock, 21211);
        const std::span<const uint8_t> pack(out.data() + kSector, kSector);
        EXPECT_EQ(PackClock(pack), 43886);
        // The bits 01 mark an MPEG-2 pack header.
        EXPECT_EQ(pack[4] >> 6, 1);
        // Decoding comes one frame before presentation at 90 kHz: 21211 - 3600 = 17611 at 25
        // frames a second, 21211 - 3003 = 18208 at 30000/1001.
        EXPECT_EQ(ReadPack(pack, false).dts, pal ? 17611 : 18208);
    }
}

TEST_F(MenuFrame, VideoComesOutOfProgramStreamsAsFfmpegCopiesIt)
{
    const fs::path ps = fFolder / "grain.mpg";
    // The size 350 x 242 is no multiple of 16, so the decoder must crop its macroblocks. The audio
    // track gives the extraction packets that it has to leave out.
    ShellOutput("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=s=350x242:r=25 -f lavfi -i "
                "sine=f=440:r=48000 "
                "-vf noise=alls=20:allf=t+u -t 1.2 -c:v mpeg2video -b:v 3M -c:a mp2 -f vob " +
                Quoted(ps.string()));
    const fs::path es = fFolder / "grain.m2v";
    ShellOutput("ffmpeg -nostdin -loglevel error -y -i " + Quoted(ps.string()) +
                " -map 0:v -c copy -f mpeg2video " + Quoted(es.string()));
    const std::vector<uint8_t> program = ReadBytes(ps);
    const std::vector<uint8_t> elementary = ReadBytes(es);
    std::vector<uint8_t> out(program.size());
    out.resize(UDVDMenu::ExtractVideoStream(program, out));
    EXPECT_EQ(out, elementary);
    std::vector<uint8_t> again(elementary.size());
    // Input that is already a bare video stream must come through unchanged.
    EXPECT_EQ(UDVDMenu::ExtractVideoStream(elementary, again), elementary.size());
    EXPECT_EQ(again, elementary);

    // The third picture, as ffmpeg decodes it.
    Rect bounds;
    const QImage ours = UDVDMenu::MPEGToGWorld(program, bounds);
    EXPECT_EQ(bounds, (Rect{0, 0, 242, 350}));
    const fs::path third = fFolder / "third.png";
    // ffmpeg's `n` counts from zero, so 2 selects the third picture.
    ShellOutput("ffmpeg -nostdin -loglevel error -y -i " + Quoted(es.string()) +
                " -vf select='eq(n\\,2)' -frames:v 1 " + Quoted(third.string()));
    EXPECT_GE(PSNR(ours, Load(third)), 35.0);
}

TEST_F(MenuFrame, DamagedStreamsAreBoundedOrRefused)
{
    // A video packet whose header claims more bytes than the packet has, then a good one.
    std::vector<uint8_t> ps = {0, 0, 1, 0xE0, 0, 6, 0x81, 0x80, 0xFF, 1, 2, 3};
    // Length 8 leaves five bytes of video after the three header bytes. The packet before it has
    // three bytes left but claims 0xFF of header data, so it must add nothing and must not swallow
    // this one.
    const std::vector<uint8_t> good = {0, 0, 1, 0xE0, 0, 8, 0x81, 0x00, 0x00, 0, 0, 1, 0xB3, 0x77};
    ps.insert(ps.end(), good.begin(), good.end());
    std::vector<uint8_t> out(ps.size());
    out.resize(UDVDMenu::ExtractVideoStream(ps, out));
    EXPECT_EQ(out, (std::vector<uint8_t>{0, 0, 1, 0xB3, 0x77}));

    // Starts with values other than zero, so that the check after the failure proves the rectangle
    // was cleared.
    Rect bounds{1, 2, 3, 4};
    std::vector<uint8_t> shortStream = {0, 0, 1, 0xB3, 0x2D, 0x01, 0xE0};
    // The sequence header is sound and announces a picture, but 99 bytes in all are too few to be
    // accepted.
    shortStream.resize(99);
    EXPECT_EQ(ErrorOf([&] { UDVDMenu::MPEGToGWorld(shortStream, bounds); }), -50);
    EXPECT_EQ(bounds, Rect());
    const std::vector<uint8_t> noHeader = RandomBytes(5000, 9);
    EXPECT_EQ(ErrorOf([&] { UDVDMenu::MPEGToGWorld(noHeader, bounds); }), -50);
}

// The highlight layer of a page with three buttons of different classes.
QImage Highlights(int height)
{
    QImage layer(720, height, QImage::Format_ARGB32);
    layer.fill(Qt::transparent);
    QPainter painter(&layer);
    // White throughout: the classes differ in opacity alone, 255, 170 and 100. The sizes give
    // exact edges, here columns 100 to 299 and rows 100 to 159.
    painter.fillRect(100, 100, 200, 60, QColor(255, 255, 255, 255));
    painter.fillRect(100, 200, 200, 60, QColor(255, 255, 255, 170));
    painter.fillRect(400, 100, 150, 160, QColor(255, 255, 255, 100));
    return layer;
}

TEST_F(MenuFrame, MenuVOBOfOurSectorsGivesItsSubpictureBackThroughSpuunmux)
{
    const bool pal = false;
    const QImage page = Page(fFolder, 720, 480);
    const std::vector<uint8_t> still = EncodeStill(page, pal, UDVDMenu::kMPEGAspect4x3);
    SubpictureInfo info;
    CSubpicture::InitSubpictureInfo(info, pal);
    // The first three entries are the colours of the classes from most to least opaque; the
    // fourth, with contrast 0, is the clear ground. Equal contrasts leave colour as the way to
    // tell the classes apart.
    info.colors = {15, 11, 9, 0};
    info.contrasts = {15, 15, 15, 0};
    std::vector<uint8_t> unit(1 << 20);
    unit.resize(CSubpicture::GWorldToSubpicture(Highlights(480), info, unit));
    // The muxer gets the subpicture without the header in front of it. The span points into
    // `unit`, which must stay unchanged until the packs are written.
    const std::span<const uint8_t> spu = std::span<const uint8_t>(unit).subspan(CSubpicture::kHeaderSize);

    // The buffer is sized before anything is muxed, so the pack counts must agree with what the
    // calls write; the assertion on `sector` below checks this.
    const uint32_t packs = 1 + UDVDMenu::VideoPackCount(still.size()) + UDVDMenu::SPUPackCount(spu.size());
    std::vector<uint8_t> vob(packs * kSector);
    int64_t scr = 0;
    uint32_t sector = UDVDMenu::MuxSystemSector(vob, 0, scr);
    // Each call writes from the front of the span it is given, so the span has to be moved on by
    // the sectors already used. The shared `scr` keeps the pack clocks rising across all three
    // calls.
    sector = UDVDMenu::MuxVideoFrame(std::span(vob).subspan(sector * kSector), still, sector, scr,
                                     UDVDMenu::kMenuPresentationTime);
    sector = UDVDMenu::MuxSPUFrame(std::span(vob).subspan(sector * kSector), spu, sector, scr,
                                   UDVDMenu::kMenuPresentationTime);
    ASSERT_EQ(sector, packs);

    // The navigation-pack writer takes the system sector's place.
    std::vector<MediaInformationEntry> table(2);
    table[0].mSectorCount = int32_t(packs);
    table[0].mVideoStart = UDVDMenu::kMenuPresentationTime;
    table[0].mNavWork = 1 << 16 | 1;
    // The second entry closes the table: it gives the sector after the unit and a time one NTSC
    // frame, 3003 ticks, later.
    table[1].mFirstSector = int32_t(packs);
    table[1].mVideoStart = UDVDMenu::kMenuPresentationTime + 3003;
    // The table describes one unit, which starts at sector 0, so the pack is copied to the start
    // of the VOB. This has to happen after muxing, or the system sector would overwrite it.
    UNavPack::GenerateNavPacks(table, pal,
                               [&](UNavPack::Pack nav) { std::copy(nav.begin(), nav.end(), vob.begin()); });
    EXPECT_TRUE(UNavPack::IsNavPack(UNavPack::Pack(vob.data(), kSector)));

    const fs::path file = fFolder / "menu.vob";
    WriteBytes(file, vob);
    EXPECT_EQ(fs::file_size(file) % kSector, 0u);
    const std::string probe = ShellOutput("ffprobe -v error -show_streams " + Quoted(file.string()));
    EXPECT_THAT(probe, HasSubstr("codec_name=mpeg2video"));
    EXPECT_THAT(probe, HasSubstr("codec_name=dvd_subtitle"));
    EXPECT_THAT(probe, HasSubstr("id=0x20"));

    // spuunmux draws the classes in the palette's colours; a palette of four distinct greys tells them apart.
    const fs::path palette = fFolder / "palette.rgb";
    // Entries 15, 11 and 9 are those chosen in `info.colors`, here white, AA and 55; entry 0 is
    // black.
    std::string colours;
    for (int i = 0; i < 16; ++i)
        colours += i == 0 ? "000000\n" : i == 9 ? "555555\n" : i == 11 ? "aaaaaa\n" : "ffffff\n";
    WriteText(palette, colours);
    const std::string base = (fFolder / "sub").string();
    ShellOutput("cd " + Quoted(fFolder.Path().string()) + " && spuunmux -F NTSC -f -p " +
                Quoted(palette.string()) + " -o " + Quoted(base) + " " + Quoted(file.string()) + " 2>&1");
    const std::string xml = ReadText(fFolder / "sub.xml");
    EXPECT_THAT(xml, HasSubstr("<spu"));
    std::string png;
    // The page's PNG lies in the same folder, so the name must also begin with the output prefix.
    for (const auto& entry : fs::directory_iterator(fFolder.Path()))
        if (entry.path().extension() == ".png" && entry.path().filename().string().rfind("sub", 0) == 0)
            png = entry.path().string();
    ASSERT_FALSE(png.empty()) << xml;
    const QImage back(QString::fromStdString(png));
    ASSERT_EQ(back.width(), 720);
    ASSERT_GE(back.height(), 480);
    // Button interiors carry their class's colour and opacity; outside them the picture is clear.
    auto at = [&](int x, int y) { return back.pixel(x, y); };
    EXPECT_EQ(qAlpha(at(50, 50)), 0);
    EXPECT_EQ(qRgb(qRed(at(200, 130)), qGreen(at(200, 130)), qBlue(at(200, 130))), qRgb(255, 255, 255));
    EXPECT_EQ(qRed(at(200, 230)), 0xAA);
    EXPECT_EQ(qRed(at(450, 180)), 0x55);
    // The rectangles keep their edges.
    EXPECT_EQ(qAlpha(at(99, 130)), 0);
    // Checked in pairs across each border: column 99 is clear and 100 covered, 299 covered and 300
    // clear, and likewise rows 99 and 100, 159 and 160. A shift of one pixel fails.
    EXPECT_GT(qAlpha(at(100, 130)), 0);
    EXPECT_GT(qAlpha(at(299, 130)), 0);
    EXPECT_EQ(qAlpha(at(300, 130)), 0);
    EXPECT_EQ(qAlpha(at(200, 99)), 0);
    EXPECT_GT(qAlpha(at(200, 100)), 0);
    EXPECT_GT(qAlpha(at(200, 159)), 0);
    EXPECT_EQ(qAlpha(at(200, 160)), 0);
}

}  // namespace
