// The video codecs below the adapter: MPEG-4 Part 2 for the exporters, and what the decoder tells of
// each picture.
#include "platform/media/VideoCodec.h"

#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <sstream>

namespace fs = std::filesystem;
using namespace platform::media;

namespace {

// Returns the pictures back to back as planar 4:2:0, w * h * 3 / 2 bytes each. Each call
// overwrites the same footage.yuv in the folder, so only the returned bytes outlast the next call.
std::vector<uint8_t> Footage(const TempFolder& temp, int w, int h, int frames)
{
    const fs::path raw = temp / "footage.yuv";
    ShellOutput("ffmpeg -v error -y -f lavfi -i 'testsrc2=s=" + std::to_string(w) + "x" + std::to_string(h) +
                ":r=25' -vf 'noise=alls=12:allf=t+u,format=yuv420p' -frames:v " + std::to_string(frames) +
                " -f rawvideo " + Quoted(raw) + " 2>&1");
    return ReadBytes(raw);
}

// The stream of `count` pictures, picture i as `picture(i)` gives it.
std::vector<uint8_t> EncodePictures(const VideoEncoderSettings& settings, int count,
                                    const std::function<VideoPicture(int)>& picture)
{
    // Declared ahead of the encoder, whose sink appends to it by reference, so that it outlives
    // the encoder.
    std::vector<uint8_t> stream;
    std::unique_ptr<VideoEncoder> encoder;
    EXPECT_EQ(VideoEncoder::Create(
                  settings,
                  [&](std::span<const uint8_t> bytes) {
                      stream.insert(stream.end(), bytes.begin(), bytes.end());
                      return 0;
                  },
                  encoder),
              0);
    // A function that returns a value cannot use ASSERT, so a failed Create is recorded above and
    // ends here with an empty stream instead of a call through null.
    if (!encoder)
        return stream;
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(encoder->PutPicture(picture(i)), 0);
    // With B pictures the encoder still holds pictures back for reordering after the last one is
    // put; Finish codes them, and without it the stream would come out short.
    EXPECT_EQ(encoder->Finish(), 0);
    return stream;
}

// Cuts the footage into whole pictures and points the planes straight into it, setting neither row
// lengths nor an owner. At 320x240 a picture takes 115200 bytes, with its second plane at 76800
// and its third at 96000. The footage has to stay alive and unmoved until the encoding returns.
std::vector<uint8_t> Encode(const VideoEncoderSettings& settings, const std::vector<uint8_t>& footage)
{
    const size_t luma = size_t(settings.width) * settings.height;
    return EncodePictures(settings, int(footage.size() / (luma * 3 / 2)), [&](int i) {
        VideoPicture picture;
        const size_t at = size_t(i) * luma * 3 / 2;
        picture.planes[0] = footage.data() + at;
        picture.planes[1] = footage.data() + at + luma;
        picture.planes[2] = footage.data() + at + luma + luma / 4;
        return picture;
    });
}

TEST(VideoCodec, Mpeg4PartTwoForTheExporters)
{
    ASSERT_TRUE(VideoEncoder::IsAvailable(VideoCodecKind::kMpeg4));
    TempFolder temp;
    // The frame rate counts pictures in a thousand seconds, so 25000 is 25 a second. An anchor
    // distance of 2 puts one B picture between anchors.
    const VideoEncoderSettings settings{.kind = VideoCodecKind::kMpeg4,
                                        .width = 320,
                                        .height = 240,
                                        .frameRate = 25000,
                                        .bitRate = 800000,
                                        .gopSize = 25,
                                        .anchorDistance = 2};
    const std::vector<uint8_t> stream = Encode(settings, Footage(temp, 320, 240, 25));
    const fs::path file = temp / "clip.m4v";
    WriteBytes(file, stream);
    // ffprobe counts by decoding, so 25 frames also shows that the pictures held for reordering
    // reached the stream.
    EXPECT_EQ(
        ShellOutput(
            "ffprobe -v error -count_frames -show_entries stream=codec_name,width,height,nb_read_frames "
            "-of csv=p=0 " +
            Quoted(file)),
        "mpeg4,320,240,25\n");
}

// A producer that lays its pictures out as the encoder's own hands them over without a copy: the codec
// holds each where it lies until it has coded it, a few at a time, never writes into it, lets every one
// go by the end, and makes the stream it makes of the same pictures copied.
TEST(VideoCodec, APictureInTheEncodersLayoutIsCodedWhereItLies)
{
    struct Case {
        const char* name;
        VideoCodecKind kind;
        int32_t width;
        int32_t height;
        int32_t anchors;
    };
    const Case cases[] = {
        {"DVD PAL, one B picture", VideoCodecKind::kMpeg2, 720, 576, 2},
        {"Super Video CD", VideoCodecKind::kMpeg2, 480, 576, 2},
        {"DVD NTSC half width", VideoCodecKind::kMpeg2, 704, 480, 2},
        {"Video CD, two B pictures", VideoCodecKind::kMpeg1, 352, 288, 3},
    };
    constexpr int kPictures = 30;
    TempFolder temp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> footage = Footage(temp, c.width, c.height, kPictures);
        const VideoEncoderSettings settings{.kind = c.kind,
                                            .width = c.width,
                                            .height = c.height,
                                            .frameRate = 25000,
                                            .bitRate = 4000000,
                                            .maxBitRate = 8000000,
                                            .vbvBytes = 229376,
                                            .gopSize = 12,
                                            .anchorDistance = c.anchors,
                                            .constantBitRate = false};
        // The yardstick: the same pictures handed over tightly packed and without an owner. The
        // stream coded in place has to match it byte for byte.
        const std::vector<uint8_t> copied = Encode(settings, footage);

        const EncoderPictureLayout layout = EncoderLayout(c.width, c.height);
        // The memory, offsets and row lengths below all come from this layout, so the test cannot
        // go on without one.
        ASSERT_GT(layout.bytes, 0);
        EXPECT_EQ(layout.rowBytes[0], 2 * layout.rowBytes[1]);
        const size_t luma = size_t(c.width) * c.height;
        // The test keeps one reference to each picture to the end, so a use count above 1 means
        // that the encoder holds it too.
        std::vector<std::shared_ptr<uint8_t>> pictures;
        int mostHeld = 0;
        const auto countHeld = [&] {
            const auto held =
                std::count_if(pictures.begin(), pictures.end(),
                              [](const std::shared_ptr<uint8_t>& p) { return p.use_count() > 1; });
            mostHeld = std::max(mostHeld, int(held));
        };
        const std::vector<uint8_t> stream = EncodePictures(settings, kPictures, [&](int i) {
            // Counted before the new picture is made, when the VideoPicture of the previous call
            // is already gone, so only references kept inside the encoder are seen.
            countHeld();
            const auto bytes = size_t(layout.bytes);
            // Aligned memory has to be freed by the delete of the same form and alignment, which
            // is why the shared pointer carries its own deleter.
            auto* memory =
                static_cast<uint8_t*>(::operator new[](bytes, std::align_val_t(kEncoderPictureAlignment)));
            pictures.emplace_back(memory, [](uint8_t* at) {
                ::operator delete[](at, std::align_val_t(kEncoderPictureAlignment));
            });
            VideoPicture picture;
            const uint8_t* from = footage.data() + size_t(i) * luma * 3 / 2;
            for (int p = 0; p < 3; ++p) {
                const int32_t rowWidth = p ? c.width / 2 : c.width;
                picture.planes[p] = memory + layout.offsets[p];
                picture.rowBytes[p] = layout.rowBytes[p];
                // Copied row by row because a row of the layout may be longer than the picture is
                // wide. The source is packed: at 720x576 its chroma planes start at bytes 414720
                // and 518400.
                for (int32_t y = 0; y < (p ? c.height / 2 : c.height); ++y)
                    std::memcpy(memory + layout.offsets[p] + int64_t(y) * layout.rowBytes[p],
                                from + (p ? luma + (p - 1) * luma / 4 : 0) + size_t(y) * rowWidth,
                                size_t(rowWidth));
            }
            // This shared owner lets the encoder keep the memory past the call instead of copying
            // it.
            picture.keep = pictures.back();
            return picture;
        });
        // As many as the codec reorders and the one it codes, or the last kept for a repeat.
        EXPECT_GE(mostHeld, 2) << "the pictures were copied";
        // With one B picture between anchors at most 4 may be held, with two at most 5. More would
        // mean that memory grows with the length of the movie.
        EXPECT_LE(mostHeld, c.anchors + 2);
        // The encoder was destroyed when EncodePictures returned, so the test's own reference must
        // be the last. The comparison covers the top luma row, found at the start of the memory.
        for (int i = 0; i < kPictures; ++i) {
            EXPECT_EQ(pictures[size_t(i)].use_count(), 1) << "picture " << i << " is still held";
            const uint8_t* from = footage.data() + size_t(i) * luma * 3 / 2;
            EXPECT_EQ(std::memcmp(pictures[size_t(i)].get(), from, size_t(c.width)), 0)
                << "picture " << i << " was written over";
        }
        // Compared as a truth value so that a failure prints the two sizes, not the bytes of both
        // streams.
        EXPECT_TRUE(stream == copied)
            << stream.size() << " bytes coded in place, " << copied.size() << " copied";
        const fs::path file = temp / "in-place.m2v";
        WriteBytes(file, stream);
        // Error output is merged into what is returned, so any complaint of the decoder makes the
        // text non-empty and fails the test.
        EXPECT_EQ(ShellOutput("ffmpeg -v error -i " + Quoted(file) + " -f null - 2>&1"), "");
        EXPECT_EQ(ShellOutput("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                              "stream=width,height,nb_read_frames -of default=nw=1 " +
                              Quoted(file)),
                  "width=" + std::to_string(c.width) + "\nheight=" + std::to_string(c.height) +
                      "\nnb_read_frames=" + std::to_string(kPictures) + "\n");
    }
}

TEST(VideoCodec, SettingsAFormatCannotCarryAreRefused)
{
    // Each step mends the value refused before and spoils another, so one setting is wrong at a
    // time. Chroma has half the width of luma, which 721 does not divide into.
    VideoEncoderSettings settings{.width = 721, .height = 576, .frameRate = 25000, .bitRate = 6000000};
    std::unique_ptr<VideoEncoder> encoder;
    const auto sink = [](std::span<const uint8_t>) { return 0; };
    EXPECT_EQ(VideoEncoder::Create(settings, sink, encoder), -50) << "odd width";
    settings.width = 720;
    settings.frameRate = 0;
    EXPECT_EQ(VideoEncoder::Create(settings, sink, encoder), -50) << "no frame rate";
    settings.frameRate = 25000;
    settings.bitRate = 0;
    EXPECT_EQ(VideoEncoder::Create(settings, sink, encoder), -50) << "no bit rate";
    // None of the refusals may leave a half-made encoder behind.
    EXPECT_EQ(encoder, nullptr);
}

TEST(VideoCodec, TheDecoderTellsEachPicturesShapeAndRate)
{
    TempFolder temp;
    const fs::path file = temp / "wide.m1v";
    ShellOutput(
        "ffmpeg -v error -f lavfi -i 'testsrc2=s=352x240:r=30000/1001' -frames:v 9 -c:v mpeg1video -f "
        "mpeg1video " +
        Quoted(file));
    std::vector<DecodedVideoPicture> pictures;
    std::unique_ptr<VideoDecoder> decoder;
    ASSERT_EQ(VideoDecoder::Create(
                  VideoCodecKind::kMpeg1,
                  [&](const DecodedVideoPicture& p) {
                      pictures.push_back(p);
                      // The record is kept after the callback, but the pixels belong to the
                      // decoder, so the pointer is dropped rather than left to dangle.
                      pictures.back().pixels = nullptr;
                      return 0;
                  },
                  decoder),
              0);
    const std::vector<uint8_t> bytes = ReadBytes(file);
    ASSERT_EQ(decoder->Feed(bytes), 0);
    // The decoder can only give out its last pictures once it knows that no more bytes follow, so
    // the count is checked after Finish.
    ASSERT_EQ(decoder->Finish(), 0);
    ASSERT_EQ(pictures.size(), 9u);
    EXPECT_EQ(decoder->Pictures(), 9);
    for (const DecodedVideoPicture& p : pictures) {
        EXPECT_EQ(p.width, 352);
        EXPECT_EQ(p.height, 240);
        // Two bytes a pixel: 352 * 2 = 704.
        EXPECT_EQ(p.rowBytes, 704);
        // In thousandths of a picture a second: 30000 / 1001 * 1000 is 29970.03, kept as a whole
        // number.
        EXPECT_EQ(p.frameRate, 29970);
        EXPECT_TRUE(p.progressiveSequence);
        EXPECT_FALSE(p.blank);
    }
    EXPECT_EQ(pictures[0].pictureType, 1);
    EXPECT_TRUE(pictures[0].key);
}

// A picture held for seconds (a song's title page between two stretches of movie) is coded once as a
// GOP and laid in again: the stream must still hold every picture, each close to its source, with GOP
// time codes that count on, and the held stretch must be made of copies.
TEST(VideoCodec, AHeldPictureIsCodedOnceAndRepeatedByWholeGops)
{
    struct Case {
        const char* name;
        VideoCodecKind kind;
        int32_t gop;
        int32_t anchors;
        bool closed;
        bool progressive;
    };
    // The GOP lengths and anchor distances vary how the held stretch falls across GOPs. An open
    // GOP may lean on the one before it, which makes repeating it harder than repeating a closed
    // one.
    const Case cases[] = {
        {"MPEG-2 open GOPs", VideoCodecKind::kMpeg2, 15, 3, false, true},
        {"MPEG-2 closed GOPs, interlaced", VideoCodecKind::kMpeg2, 12, 3, true, false},
        {"MPEG-1 without B pictures", VideoCodecKind::kMpeg1, 18, 1, false, true},
    };
    TempFolder temp;
    const int w = 352;
    const int h = 288;
    const size_t pictureBytes = size_t(w) * h * 3 / 2;
    // 81 pictures are 40 before the hold, the held one and 40 after it. With the held one laid in
    // 200 times the footage comes to 280.
    const std::vector<uint8_t> movie = Footage(temp, w, h, 81);
    // 40 moving pictures, picture 40 held 200 times, then 40 more moving ones.
    std::vector<uint8_t> footage(movie.begin(), movie.begin() + 40 * pictureBytes);
    for (int i = 0; i < 200; ++i)
        footage.insert(footage.end(), movie.begin() + 40 * pictureBytes, movie.begin() + 41 * pictureBytes);
    footage.insert(footage.end(), movie.begin() + 41 * pictureBytes, movie.end());
    const int total = int(footage.size() / pictureBytes);
    const fs::path source = temp / "source.yuv";
    WriteBytes(source, footage);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VideoEncoderSettings settings{.kind = c.kind,
                                            .width = w,
                                            .height = h,
                                            .frameRate = 25000,
                                            .bitRate = 6000000,
                                            .maxBitRate = 9000000,
                                            .gopSize = c.gop,
                                            .anchorDistance = c.anchors,
                                            .closedGops = c.closed,
                                            .constantBitRate = false,
                                            .progressive = c.progressive};
        const std::vector<uint8_t> stream = Encode(settings, footage);
        const fs::path coded = temp / "coded.mpg";
        WriteBytes(coded, stream);
        const fs::path stats = temp / "psnr.log";
        // The log of the case before must not be read as this one's if ffmpeg fails to write a new
        // one.
        fs::remove(stats);
        // Raw footage carries no size or rate, so both are given ahead of its input. Both sides
        // get their times from their picture numbers, so picture n is compared with picture n
        // whatever time stamps the coded stream yields; a lost or doubled picture would shift all
        // that follow.
        const std::string errors =
            ShellOutput("ffmpeg -v error -i " + Quoted(coded) + " -f rawvideo -s " + std::to_string(w) + "x" +
                        std::to_string(h) + " -pix_fmt yuv420p -r 25 -i " + Quoted(source) +
                        " -lavfi '[0:v]setpts=N/(25*TB)[a];[1:v]setpts=N/(25*TB)[b];[a][b]psnr=stats_file=" +
                        stats.string() + "' -f null - 2>&1");
        EXPECT_EQ(errors, "");
        std::istringstream lines(ReadText(stats));
        std::string line;
        int pictures = 0;
        // The worst picture counts, not the average, so that a single broken one cannot hide among
        // good ones. The start value lies above any real reading.
        double worstMoving = 1e9;
        double worstHeld = 1e9;
        while (std::getline(lines, line)) {
            const size_t at = line.find("psnr_avg:");
            ASSERT_NE(at, std::string::npos) << line;
            const double psnr = std::stod(line.substr(at + 9));
            // Pictures 40 to 239 are the held ones. They are judged apart because a still picture
            // has to come out better than moving grain.
            const bool held = pictures >= 40 && pictures < 240;
            (held ? worstHeld : worstMoving) = std::min(held ? worstHeld : worstMoving, psnr);
            ++pictures;
        }
        EXPECT_EQ(pictures, total);
        EXPECT_GT(worstHeld, 35.0);
        EXPECT_GT(worstMoving, 27.0);

        // GOP time codes (25 a second) and the pictures between them; identical GOP bodies.
        std::vector<std::pair<int64_t, int>> gops;  // time code in pictures, pictures in the GOP
        // How often each GOP body occurs, byte for byte. A GOP laid in again raises the count of
        // its body; one coded anew would give a body of its own.
        std::map<std::vector<uint8_t>, int> bodies;
        size_t bodyStart = 0;
        // Looks for the start codes 00 00 01 xx. The bound keeps the four bytes after a code
        // readable, since a GOP header's time code is taken from them.
        for (size_t i = 0; i + 8 <= stream.size(); ++i) {
            if (stream[i] || stream[i + 1] || stream[i + 2] != 1)
                continue;
            // B8 opens a GOP and B7 ends the sequence; either one closes the body of the GOP
            // before it.
            if (stream[i + 3] == 0xB8 || stream[i + 3] == 0xB7) {
                if (!gops.empty())
                    ++bodies[std::vector<uint8_t>(stream.begin() + bodyStart, stream.begin() + i)];
                if (stream[i + 3] == 0xB7)
                    break;
                const uint8_t* t = stream.data() + i + 4;
                const uint32_t bits =
                    uint32_t(t[0]) << 24 | uint32_t(t[1]) << 16 | uint32_t(t[2]) << 8 | t[3];
                // From the top the word holds a drop flag, 5 bits of hours, 6 of minutes, a marker
                // bit, 6 of seconds and 6 of pictures. The flag and the marker are passed over. A
                // time of 1 second and 15 pictures gives 1 * 25 + 15 = 40.
                const int64_t at =
                    ((((bits >> 26) & 0x1F) * 60 + ((bits >> 20) & 0x3F)) * 60 + ((bits >> 13) & 0x3F)) * 25 +
                    ((bits >> 7) & 0x3F);
                gops.push_back({at, 0});
                // The body starts behind the start code and the time code word, because copies of
                // one GOP differ there and would otherwise never compare equal.
                bodyStart = i + 8;
            } else if (stream[i + 3] == 0x00 && !gops.empty()) {
                // Code 00 opens a picture, which is credited to the GOP opened last.
                ++gops.back().second;
            }
        }
        ASSERT_GE(gops.size(), 2u);
        int counted = 0;
        for (size_t g = 0; g < gops.size(); ++g) {
            counted += gops[g].second;
            if (g > 0) {
                // A time code must move on by the number of pictures in the GOP before: after one
                // at 30 with 15 pictures the next says 45. A copy laid in with its old time code
                // would break this.
                EXPECT_EQ(gops[g].first - gops[g - 1].first, gops[g - 1].second) << "GOP " << g;
            }
        }
        // Pictures ahead of the first GOP header are not counted, so this also shows that each
        // picture lies in a GOP.
        EXPECT_EQ(counted, total);
        int repeated = 0;
        for (const auto& [body, times] : bodies)
            repeated = std::max(repeated, times);
        // GOPs of 15 fit 13 times into 200 pictures, so at least 9 equal bodies are asked for;
        // GOPs of 12 need 12 and those of 18 need 7. The 4 let off leave room for GOPs at the ends
        // of the stretch that are not plain copies.
        EXPECT_GE(repeated, 200 / c.gop - 4) << "the held stretch is coded picture by picture";
    }
}

}  // namespace
