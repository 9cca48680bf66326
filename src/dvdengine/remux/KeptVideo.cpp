/*
 * Keeps re-quantised VOBU video in a map keyed by index, length and hash, so that a later pass can
 * look a result up instead of making it again. Each store guards its own map with a mutex, while
 * one atomic total, shared by the stores, holds them together under kMostBytes. What Put adds to
 * that total, KeepOnly or the destructor gives back.
 */
#include "dvdengine/remux/KeptVideo.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace dvdengine::remux {

namespace {
// What every store keeps, against kMostBytes.
std::atomic<size_t> gKeptBytes{0};
}  // namespace

KeptVideo::~KeptVideo()
{
    gKeptBytes.fetch_sub(fBytes);
}

uint64_t KeptVideo::Hash(std::span<const uint8_t> video)
{
    // Eight bytes at a time, each word mixed in by a multiply and a shift: a few milliseconds for a
    // stream measured whole, beside seconds of re-quantising.
    constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15;
    constexpr int kShift = 29;
    uint64_t hash = video.size() * kMultiplier;
    size_t at = 0;
    for (; at + sizeof(uint64_t) <= video.size(); at += sizeof(uint64_t)) {
        uint64_t word = 0;
        std::memcpy(&word, video.data() + at, sizeof word);
        hash = (hash ^ word) * kMultiplier;
        // A multiply carries bits only upwards; the shift brings the high ones back down.
        hash ^= hash >> kShift;
    }
    for (; at < video.size(); ++at)
        hash = ((hash ^ video[at]) * kMultiplier) ^ (hash >> kShift);
    return hash;
}

bool KeptVideo::Put(int32_t index, std::span<const uint8_t> video, Made&& made)
{
    const Key key{index, video.size(), Hash(video)};
    const std::lock_guard lock(fMutex);
    const size_t bytes = made.output.size();
    // Room is claimed before it is tested, since other stores add under their own mutexes: testing
    // first could let two of them pass together. Only output bytes are counted, not start codes.
    if (gKeptBytes.fetch_add(bytes) + bytes > kMostBytes) {
        gKeptBytes.fetch_sub(bytes);
        return false;
    }
    auto [at, added] = fMade.try_emplace(key);
    // The first entry stays, as a pointer from Find may still be in use; `made` is then left
    // unmoved.
    if (!added) {
        gKeptBytes.fetch_sub(bytes);
        return true;
    }
    fBytes += bytes;
    at->second = std::move(made);
    return true;
}

const KeptVideo::Made* KeptVideo::Find(int32_t index, std::span<const uint8_t> video) const
{
    const Key key{index, video.size(), Hash(video)};
    const std::lock_guard lock(fMutex);
    const auto found = fMade.find(key);
    return found == fMade.end() ? nullptr : &found->second;
}

void KeptVideo::KeepOnly(std::span<const int32_t> indexes)
{
    const std::lock_guard lock(fMutex);
    for (auto it = fMade.begin(); it != fMade.end();) {
        // An empty `indexes` matches nothing, so every entry goes.
        if (std::find(indexes.begin(), indexes.end(), std::get<0>(it->first)) != indexes.end()) {
            ++it;
            continue;
        }
        fBytes -= it->second.output.size();
        gKeptBytes.fetch_sub(it->second.output.size());
        it = fMade.erase(it);
    }
}

size_t KeptVideo::Bytes() const
{
    const std::lock_guard lock(fMutex);
    return fBytes;
}

}  // namespace dvdengine::remux
