#include "dvdengine/remux/VideoPackets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace dvdengine::remux;

namespace {

constexpr int kI = 1, kP = 2, kB = 3;

// A small MPEG-2 elementary stream of 25 frames per second, built picture by picture, with where each
// picture's start code and each field coded apart begin, and where the headers before them do.
class Video {
public:
    // A sequence header (with an extension telling whether the sequence is progressive) and a GOP header.
    void Headers(bool progressive = true)
    {
        fUnit = fBytes.size();
        Code(0xB3, {0x16, 0x01, 0x20, 0x13, 0xFF, 0xFF, 0xE0, 0x18});
        Code(0xB5, {0x14, uint8_t(progressive ? 0x8A : 0x82), 0x00, 0x01, 0x00, 0x00});
        Code(0xB8, {0x00, 0x08, 0x00, 0x00});
    }
    // A picture of `type` whose slice holds `size` bytes; `fields` codes it as two field pictures.
    void Picture(int type, uint32_t temporalReference, size_t size, bool fields = false)
    {
        starts.push_back(fBytes.size());
        units.push_back(fUnit == kNone ? fBytes.size() : fUnit);
        fUnit = kNone;
        for (int field = 0; field < (fields ? 2 : 1); ++field) {
            if (field == 1)
                secondFields.push_back(fBytes.size());
            Code(0x00, {uint8_t(temporalReference >> 2), uint8_t((temporalReference & 3) << 6 | type << 3),
                        0xFF, 0xF8});
            const uint8_t structure = fields ? uint8_t(field + 1) : 3;
            Code(0xB5, {0x8F, 0xFF, uint8_t(0x40 | structure), 0x00, uint8_t(fields ? 0x00 : 0x80)});
            Code(0x01, std::vector<uint8_t>(size, 0x55));
        }
    }
    const std::vector<uint8_t>& Bytes() const { return fBytes; }

    std::vector<size_t> starts, units, secondFields;

private:
    static constexpr size_t kNone = SIZE_MAX;
    void Code(uint8_t code, const std::vector<uint8_t>& after)
    {
        fBytes.insert(fBytes.end(), {0, 0, 1, code});
        fBytes.insert(fBytes.end(), after.begin(), after.end());
    }
    std::vector<uint8_t> fBytes;
    size_t fUnit = kNone;
};

PackStamp Packet(size_t offset, size_t end, uint32_t pts)
{
    PackStamp packet;
    packet.offset = offset;
    packet.end = end;
    packet.stamp = {pts, pts - 3600};
    return packet;
}

// The PTS each picture was given, 0 for none.
std::vector<uint32_t> PtsOf(const std::vector<PictureStamp>& stamps)
{
    std::vector<uint32_t> out;
    for (const PictureStamp& stamp : stamps)
        out.push_back(stamp ? stamp->pts : 0);
    return out;
}

// I0 P3 B1 B2, then a second GOP whose I picture is coded as two fields, and a B picture after it.
Video FourPicturesAndAFieldPicture()
{
    Video video;
    video.Headers(false);
    video.Picture(kI, 0, 3000);
    video.Picture(kP, 3, 2000);
    video.Picture(kB, 1, 1000);
    video.Picture(kB, 2, 1000);
    video.Headers(false);
    video.Picture(kI, 2, 1500, true);
    video.Picture(kB, 0, 800);
    return video;
}

// Muxers cut the video into packets without regard to its pictures: a packet's stamps are those of the
// first picture whose start code begins in it, a start code split over two packets beginning in the
// first, and a field coded apart is a picture of its own.
TEST(RemuxVideoPackets, StampsGoToThePictureWhoseStartCodeBeginsInTheirPacket)
{
    const Video v = FourPicturesAndAFieldPicture();
    const std::vector<size_t>& s = v.starts;
    struct Row {
        const char* name;
        std::vector<PackStamp> packets;
        std::vector<uint32_t> pts;
    };
    const Row rows[] = {
        {"packets that start a few bytes before their pictures",
         {Packet(0, 100, 10), Packet(s[1] - 3, s[1] + 100, 20), Packet(s[2] - 1, s[2] + 50, 30)},
         {10, 20, 30, 0, 0, 0}},
        {"a start code split over two stamped packets",
         {Packet(s[1] - 2, s[1] + 2, 20), Packet(s[1] + 2, s[2] + 10, 30)},
         {0, 20, 30, 0, 0, 0}},
        {"the end of one picture and the start of the next, stamped for the later",
         {Packet(s[1] + 5, s[2] + 5, 30), Packet(s[2] + 5, s[3] + 5, 40)},
         {0, 0, 30, 40, 0, 0}},
        {"a packet where only the headers before the I picture begin, as ffmpeg's DVD muxer stamps",
         {Packet(v.units[4], s[4] - 1, 50)},
         {0, 0, 0, 0, 50, 0}},
        {"a stamped packet in which nothing begins",
         {Packet(s[1] + 5, s[1] + 20, 99), Packet(s[1] + 20, s[2] + 4, 30)},
         {0, 0, 30, 0, 0, 0}},
        {"a packet that begins with a picture's second field",
         {Packet(v.secondFields[0] - 1, s[5] + 4, 77), Packet(s[5] + 4, s[5] + 20, 99)},
         {0, 0, 0, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        const std::vector<PictureStamp> stamps =
            StampsOfPictures(v.Bytes().data(), v.Bytes().size(), row.packets);
        EXPECT_EQ(PtsOf(stamps), row.pts) << row.name;
    }
}

// Where the source gave each I picture its packet of its own, a re-quantised picture before it may shrink
// to a few bytes and would share the I picture's packet, taking its stamps: the packet that carries them
// begins with the I picture's sequence header instead. Each picture keeps the source's stamps, in every
// place it comes to in its packet.
TEST(RemuxVideoPackets, AnIPicturesStampsStartAPacketOfTheirOwn)
{
    for (size_t shift = 0; shift < 2000; shift += 97) {
        Video v;
        v.Headers();
        v.Picture(kI, 2, 3000 + shift);
        v.Picture(kB, 0, 40);
        v.Picture(kB, 1, 40);
        v.Headers();
        v.Picture(kI, 2, 2500);
        v.Picture(kB, 0, 30);
        v.Picture(kB, 1, 30, true);
        v.Headers();
        v.Picture(kI, 2, 1000);
        std::vector<PictureStamp> stamps(v.starts.size());
        for (size_t k = 0; k < stamps.size(); ++k)
            stamps[k] = Stamp{uint32_t(1000 + 100 * k), uint32_t(900 + 100 * k)};
        std::vector<VideoPacket> packets;
        const std::vector<uint8_t>& bytes = v.Bytes();
        ASSERT_TRUE(SplitVideo(bytes.data(), bytes.size(), 1000, 900, true, stamps, false, packets));
        size_t stamped = 0, next = 0, covered = 0;
        for (const VideoPacket& packet : packets) {
            EXPECT_EQ(packet.offset, covered);
            covered += packet.payload;
            const bool firstField = next < v.starts.size() && v.starts[next] < packet.offset + packet.payload;
            const auto second = std::find_if(v.secondFields.begin(), v.secondFields.end(), [&](size_t at) {
                return at >= packet.offset && at < packet.offset + packet.payload;
            });
            const bool secondFirst =
                second != v.secondFields.end() && (!firstField || *second < v.starts[next]);
            if (packet.stamped) {
                ++stamped;
                ASSERT_TRUE(firstField && !secondFirst)
                    << "shift " << shift << ", packet at " << packet.offset;
                EXPECT_EQ(packet.pts, stamps[next]->pts) << "shift " << shift << ", picture " << next;
                EXPECT_EQ(packet.dts, stamps[next]->dts) << "shift " << shift << ", picture " << next;
            }
            while (next < v.starts.size() && v.starts[next] < packet.offset + packet.payload)
                ++next;
        }
        EXPECT_EQ(covered, bytes.size());
        EXPECT_EQ(stamped, 3u) << "shift " << shift;
    }
}

}  // namespace
