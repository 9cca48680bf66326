// Channel changes: the chunky buffer that several selectors share, the selectors and the interleaver,
// and the chains that change the channel count, also read sequentially from a source of open length.
#include "audio/pipeline/CSoundChannels.h"

#include "NumberedSound.h"

#include "core/LException.h"
#include "platform/Errors.h"
#include "support/ErrorOf.h"

#include <gmock/gmock.h>

#include <vector>

namespace {

constexpr int64_t kAt = CDataSocket::kCurrentPosition;

using Numbered = NumberedSound;

std::vector<int16_t> ReadAll(CSoundPullSocket& socket, int32_t frames, int64_t position)
{
    std::vector<int16_t> out(size_t(frames) * size_t(socket.GetChannels()), -1);
    out.resize(size_t(socket.Read(out.data(), frames, position)) * size_t(socket.GetChannels()));
    return out;
}

}  // namespace

TEST(SoundChunkyBuffer, SilenceBeforeAndAfterAndOneLoadPerChunk)
{
    TRackPtr<Numbered> source(new Numbered(1, 100));
    TRackPtr<CSoundChunkyInputBuffer> buffer(new CSoundChunkyInputBuffer(source, 3, 10));
    EXPECT_EQ(int(source->fReads.size()), 1);  // the first window
    EXPECT_THAT(ReadAll(*buffer, 4, -2), testing::ElementsAre(0, 0, 0, 10));
    // Whole chunks read in order load each chunk once, and a second reader of the same chunk loads none.
    for (int64_t at = 0; at < 100; at += 10) {
        const auto first = ReadAll(*buffer, 10, at);
        const int loads = int(source->fReads.size());
        EXPECT_EQ(ReadAll(*buffer, 10, at), first);
        EXPECT_EQ(int(source->fReads.size()), loads);
        EXPECT_EQ(first.front(), 10 * at);
    }
    EXPECT_LE(int(source->fReads.size()), 1 + 10);
    EXPECT_TRUE(ReadAll(*buffer, 10, 100).empty());
    EXPECT_THAT(ReadAll(*buffer, 3, 98), testing::ElementsAre(980, 990));

    // A source of no frames has one chunk: reads from 0 give nothing, reads before it silence.
    TRackPtr<CSoundChunkyInputBuffer> empty(
        new CSoundChunkyInputBuffer(TRackPtr<Numbered>(new Numbered(1, 0)), 3, 10));
    EXPECT_TRUE(ReadAll(*empty, 5, 0).empty());
    EXPECT_EQ(ReadAll(*empty, 100, -100), std::vector<int16_t>(100, 0));

    // A length still open is found while loading: that read is whole, with silence after the end, and
    // later reads are cut to the length.
    TRackPtr<Numbered> open(new Numbered(1, 25, true));
    TRackPtr<CSoundChunkyInputBuffer> growing(new CSoundChunkyInputBuffer(open, 3, 10));
    EXPECT_EQ(growing->GetFrameCount(), 25);  // the first window already held the end
    EXPECT_THAT(ReadAll(*growing, 10, 20), testing::ElementsAre(200, 210, 220, 230, 240));
    EXPECT_TRUE(ReadAll(*growing, 10, 25).empty());
    TRackPtr<Numbered> longer(new Numbered(1, 65, true));
    TRackPtr<CSoundChunkyInputBuffer> later(new CSoundChunkyInputBuffer(longer, 3, 10));
    EXPECT_EQ(later->GetFrameCount(), CDataSocket::kOpenLength);
    const auto past = ReadAll(*later, 10, 60);
    ASSERT_EQ(past.size(), 10u);
    EXPECT_EQ(past[4], 640);
    EXPECT_EQ(past[5], 0);
    EXPECT_EQ(later->GetFrameCount(), 65);
}

TEST(SoundChannelSelection, SelectorsAndInterleaver)
{
    TRackPtr<Numbered> stereo(new Numbered(2, 40));
    TRackPtr<CSoundChannelSelectorSocket> right(new CSoundChannelSelectorSocket(stereo, 1, 7));
    EXPECT_EQ(right->GetChannels(), 1);
    EXPECT_THAT(ReadAll(*right, 3, 5), testing::ElementsAre(51, 61, 71));
    const auto across = ReadAll(*right, 20, 0);  // more than a pass, filled without gaps
    EXPECT_EQ(across[19], 191);
    EXPECT_EQ(ErrorOf([&] { CSoundChannelSelectorSocket(stereo, 2, 7); }), kErrAssertion);
    EXPECT_EQ(ErrorOf([&] { CSoundChannelSelectorSocket(stereo, -1, 7); }), kErrAssertion);
    EXPECT_EQ(ErrorOf([&] { CSoundChannelSelectorSocket(TRackPtr<Numbered>(new Numbered(65, 4)), 0, 7); }),
              kErrAssertion);
    // A source without the selected channel is refused, so no read reports frames it never wrote.
    EXPECT_FALSE(right->ChangeSoundSource(TRackPtr<Numbered>(new Numbered(1, 40))));
    EXPECT_TRUE(right->ChangeSoundSource(TRackPtr<Numbered>(new Numbered(3, 40))));
    EXPECT_THAT(ReadAll(*right, 2, 0), testing::ElementsAre(1, 11));

    const std::vector<TRackPtr<CSoundPullSocket>> monos{TRackPtr<Numbered>(new Numbered(1, 1000)),
                                                        TRackPtr<Numbered>(new Numbered(1, 1000))};
    TRackPtr<CSoundChannelInterleaverSocket> merged(new CSoundChannelInterleaverSocket(monos, 300));
    EXPECT_EQ(merged->Read(std::vector<int16_t>(2 * 16384).data(), 16384, 0), 1000);
    EXPECT_EQ(ErrorOf([&] { CSoundChannelInterleaverSocket({stereo}, 300); }), kErrParam);
    EXPECT_EQ(ErrorOf([&] {
                  CSoundChannelInterleaverSocket({TRackPtr<Numbered>(new Numbered(1, 10)),
                                                  TRackPtr<Numbered>(new Numbered(1, 10, false, 48000))},
                                                 300);
              }),
              kErrParam);
}

// A channel change read sequentially gives every channel of a frame from the same frame: the
// selectors share one buffer, and each once read on from where the one before it stopped.
TEST(SoundChannelSelection, ChainsMapChannelsAndKeepTheFramesOfEachChannelTogether)
{
    struct Case {
        int from;
        int to;
        std::vector<int> channels;  // the source channel of each output channel
    };
    for (const Case& c :
         {Case{1, 2, {0, 0}}, Case{2, 1, {0}}, Case{6, 2, {0, 1}}, Case{2, 6, {0, 1, 0, 1, 0, 1}}}) {
        for (const bool open : {false, true}) {
            TRackPtr<Numbered> source(new Numbered(c.from, 50, open));
            const TRackPtr<CSoundPullSocket> chain =
                source->MakeTraitsConverter(CSoundTraits(CSampleType::k16Bit, c.to, 44100), 0.5, 8);
            ASSERT_EQ(chain->GetChannels(), c.to);
            std::vector<int16_t> all;
            for (int block = 0; block < 8; ++block) {
                const auto got = ReadAll(*chain, 8, open ? kAt : block * 8);
                all.insert(all.end(), got.begin(), got.end());
                if (got.size() < size_t(8 * c.to))
                    break;
            }
            ASSERT_GE(all.size(), size_t(50 * c.to)) << c.from << " to " << c.to;
            for (int f = 0; f < 50; ++f)
                for (int out = 0; out < c.to; ++out)
                    ASSERT_EQ(all[size_t(f * c.to + out)], 10 * f + c.channels[size_t(out)])
                        << c.from << " to " << c.to << (open ? ", open" : "") << " frame " << f;
        }
    }
}
