#pragma once

#include "../files/SoxFiles.h"

#include "audio/pipeline/CSoundSocket.h"

#include <gmock/gmock.h>

#include <cstring>
#include <random>

// Every frame of a source, read in order in pieces of `piece` frames, the first at frame 0 and the rest
// at the current position; samples of type T.
template <class T>
std::vector<T> ReadInOrder(CSoundPullSocket& source, int32_t piece)
{
    const int64_t frames = source.GetFrameCount();
    const int channels = source.GetChannels();
    std::vector<T> samples(size_t(frames) * size_t(channels));
    for (int64_t at = 0; at < frames; at += piece) {
        const auto count = int32_t(std::min<int64_t>(piece, frames - at));
        const int32_t got =
            source.Read(samples.data() + at * channels, count, at == 0 ? 0 : CDataSocket::kCurrentPosition);
        EXPECT_EQ(got, count) << at;
    }
    return samples;
}

// Raw samples of type T that ffmpeg wrote.
template <class T>
std::vector<T> RawSamples(const std::filesystem::path& file)
{
    const std::vector<uint8_t> bytes = ReadBytes(file);
    std::vector<T> samples(bytes.size() / sizeof(T));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(T));
    return samples;
}

// What ffmpeg decodes of a file, with these output options, as 16-bit samples in the machine's order.
inline std::vector<int16_t> FFmpegSamples(const std::filesystem::path& file, const std::string& input,
                                          const std::string& output, const std::string& tag)
{
    const std::filesystem::path raw = file.string() + "." + tag + ".raw";
    ShellOutput("ffmpeg -v error -y -threads 1 " + input + " -i " + Quoted(file.string()) + " " + output +
                " -f s16le " + Quoted(raw.string()));
    return RawSamples<int16_t>(raw);
}

// The largest difference of two streams of samples; beyond any when their lengths differ.
inline int LargestSampleDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b)
{
    int largest = a.size() == b.size() ? 0 : 65536;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        largest = std::max(largest, std::abs(int(a[i]) - int(b[i])));
    return largest;
}

// Reads `count` pieces of up to 5,000 frames at random places, then the first 5,000 frames again, and
// hands each to `check` with the frames of `whole` it should equal.
template <class T, class Check>
void ReadAtRandom(CSoundPullSocket& source, const std::vector<T>& whole, int count, Check&& check)
{
    const int channels = source.GetChannels();
    const int64_t frames = int64_t(whole.size()) / channels;
    std::mt19937 random(7);
    for (int n = 0; n <= count; ++n) {
        const auto at = n < count ? int64_t(random() % uint64_t(frames)) : 0;
        const auto length = int32_t(std::min<int64_t>(n < count ? 1 + random() % 5000 : 5000, frames - at));
        std::vector<T> piece(size_t(length) * size_t(channels));
        ASSERT_EQ(source.Read(piece.data(), length, at), length);
        check(piece, std::vector<T>(whole.begin() + at * channels, whole.begin() + (at + length) * channels),
              at);
    }
}

// Ten frames before the end, asked for a thousand: all thousand come, the last 990 silent; going on from
// there, silence again. `whole` holds every frame of the source.
template <class T>
void ExpectSilencePastTheEnd(CSoundPullSocket& source, const std::vector<T>& whole)
{
    const int channels = source.GetChannels();
    std::vector<T> tail(size_t(1000 * channels), T(1));
    ASSERT_EQ(source.Read(tail.data(), 1000, source.GetFrameCount() - 10), 1000);
    EXPECT_TRUE(std::equal(tail.begin(), tail.begin() + 10 * channels, whole.end() - 10 * channels));
    EXPECT_TRUE(std::all_of(tail.begin() + 10 * channels, tail.end(), [](T s) { return s == T(0); }));
    ASSERT_EQ(source.Read(tail.data(), 1000, CDataSocket::kCurrentPosition), 1000);
    EXPECT_TRUE(std::all_of(tail.begin(), tail.end(), [](T s) { return s == T(0); }));
}

// A copy made by Dup reads at its own place: reading it moves nothing of the first, which goes on where
// it was. `whole` holds every frame of the source.
template <class T, class Item>
void ExpectCopyReadsOnItsOwn(const TRackPtr<Item>& item, const std::vector<T>& whole)
{
    const int channels = item->GetChannels();
    std::vector<T> first(size_t(1000 * channels));
    std::vector<T> other(first.size());
    ASSERT_EQ(item->Read(first.data(), 1000, 5000), 1000);
    TRackPtr<Item> copy;
    ASSERT_TRUE(item->Dup().DynCast(copy));
    ASSERT_EQ(copy->Read(other.data(), 1000, 100000), 1000);
    ASSERT_EQ(item->Read(first.data(), 1000, CDataSocket::kCurrentPosition), 1000);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), whole.begin() + 6000 * channels));
    EXPECT_TRUE(std::equal(other.begin(), other.end(), whole.begin() + 100000 * channels));
}
