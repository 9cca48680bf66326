// The muxer's data stream: bytes looked at in place and taken later come out in stream order, and only
// what a caller asks for is read from the source, whose reads block until they are served.
#include "media/convert/mpeg/CMuxerDataStream.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A source that serves at most `piece` bytes a read and counts what it was asked for.
class CountingStream : public CMuxerDataStream {
public:
    CountingStream(int32_t capacity, int32_t size, int32_t piece) : CMuxerDataStream(capacity), fPiece(piece)
    {
        for (int32_t i = 0; i < size; ++i)
            bytes.push_back(uint8_t(i * 7 + i / 251));
    }
    int32_t ReadData(void* destination, int32_t& len) override
    {
        largestRequest = std::max(largestRequest, len);
        const size_t n = std::min({size_t(std::max(len, 0)), size_t(fPiece), bytes.size() - fPosition});
        std::memcpy(destination, bytes.data() + fPosition, n);
        fPosition += n;
        len = int32_t(n);
        return 0;
    }
    int64_t Pulled() const { return int64_t(fPosition); }

    std::vector<uint8_t> bytes;
    int32_t largestRequest = 0;

private:
    int32_t fPiece = 0;
    size_t fPosition = 0;
};

struct Step {
    char op = 'p';       // p: peek, s: skip, g: get
    int32_t len = 0;     // asked for
    int32_t answer = 0;  // count answered (skip: bytes held after it)
    int64_t pulled = 0;  // bytes read from the source so far
};

struct Case {
    const char* name = "";
    int32_t capacity = 0;
    int32_t size = 0;
    int32_t piece = 0;
    std::vector<Step> steps;
};

}  // namespace

TEST(MuxerDataStream, PeekedBytesAreTakenInOrderAndOnlyWhatIsAskedForIsRead)
{
    const Case cases[] = {
        // A scan that looks further and further ahead, in pieces smaller than its requests, then takes
        // its frame and leaves the rest held for the next one.
        {"growing scan",
         100,
         5000,
         30,
         {{'p', 20, 20, 20},
          {'p', 16, 16, 20},
          {'p', 250, 250, 250},
          {'s', 180, 70, 250},
          {'p', 60, 60, 250},
          {'p', 380, 380, 560},
          {'g', 100, 100, 560},
          {'g', 300, 300, 580},
          {'p', 10, 10, 590}}},
        // Held bytes move to the front when the buffer's end is reached, and a look past the whole
        // buffer makes it bigger, without losing what was held.
        {"refills and growth",
         16,
         3000,
         1500,
         {{'p', 40, 40, 40},
          {'s', 30, 10, 40},
          {'p', 60, 60, 90},
          {'p', 1000, 1000, 1030},
          {'s', 999, 1, 1030},
          {'p', 2000, 1971, 3000},
          {'g', 5, 5, 3000}}},
        // The stream ends inside a peek: the bytes there are answered, and again, until taken.
        {"end inside a peek",
         64,
         100,
         64,
         {{'p', 150, 100, 100},
          {'p', 150, 100, 100},
          {'s', 60, 40, 100},
          {'p', 50, 40, 100},
          {'g', 10, 10, 100},
          {'g', 100, 30, 100},
          {'p', 4, 0, 100},
          {'g', 4, 0, 100}}},
        // A skip beyond what is held takes only the held bytes; gets read past them straight away.
        {"skip past the held bytes",
         50,
         400,
         7,
         {{'p', 10, 10, 10},
          {'s', 25, 0, 10},
          {'g', 30, 30, 40},
          {'p', 0, 0, 40},
          {'p', 5, 5, 45},
          {'g', 200, 200, 240}}},
    };
    for (const Case& c : cases) {
        CountingStream stream(c.capacity, c.size, c.piece);
        int64_t taken = 0;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            const std::string where = std::string(c.name) + ", step " + std::to_string(i);
            int32_t len = step.len;
            const uint8_t* peeked = nullptr;
            std::vector<uint8_t> got(size_t(std::max(step.len, 0)) + 1, 0xEE);
            if (step.op == 'p') {
                EXPECT_EQ(stream.Peek(peeked, len), 0) << where;
            } else if (step.op == 'g') {
                EXPECT_EQ(stream.GetData(got.data(), len), 0) << where;
                peeked = got.data();
                EXPECT_EQ(got[size_t(len)], 0xEE) << where << ": written past the count";
            } else {
                stream.Skip(len);
                len = stream.GetHeldBytes();
            }
            EXPECT_EQ(len, step.answer) << where;
            EXPECT_EQ(stream.Pulled(), step.pulled) << where;
            if (step.op != 's' && len > 0) {
                ASSERT_LE(taken + len, int64_t(stream.bytes.size())) << where;
                EXPECT_TRUE(std::equal(peeked, peeked + len, stream.bytes.begin() + taken)) << where;
            }
            if (step.op == 'g')
                taken += len;
            else if (step.op == 's')
                taken = stream.Pulled() - stream.GetHeldBytes();
        }
        EXPECT_LE(stream.largestRequest, c.capacity) << c.name;
    }
}
