#pragma once

#include "dvdengine/requant/CMpegWrt.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <span>
#include <tuple>
#include <vector>

// The new video of the VOBUs that a measure re-quantised, by coding index. A short stream is measured
// whole, every VOBU at the indexes its copy then goes at, and its copy blends two of them picture by
// picture: what the measure made tells what each picture comes to at both, which the copy otherwise
// re-quantises every picture twice to learn.
namespace dvdengine::remux {

class KeptVideo {
public:
    // What a re-quantiser made of one VOBU's video.
    struct Made {
        std::vector<uint8_t> output;
        std::vector<StartCodeAt> startCodes;  // of `output`, where `noted` says they were noted
        bool noted = false;
    };

    // Stops keeping, and drops nothing, once this much is kept by all the stores there are: a stream
    // measured whole is at most a few seconds of a DVD's rate at each of a few indexes, and a disc of
    // many such title sets measures them all before it copies the first.
    static constexpr size_t kMostBytes = 48u << 20;

    KeptVideo() = default;
    KeptVideo(const KeptVideo&) = delete;
    KeptVideo& operator=(const KeptVideo&) = delete;
    ~KeptVideo();

    // Keeps what `index` made of `video`; safe beside other calls. False when there is no room.
    bool Put(int32_t index, std::span<const uint8_t> video, Made&& made);
    // What `index` made of `video`, or null; the entry stays until `KeepOnly` drops it.
    const Made* Find(int32_t index, std::span<const uint8_t> video) const;
    // Drops what every index but those of `indexes` made.
    void KeepOnly(std::span<const int32_t> indexes);
    size_t Bytes() const;

private:
    // Of the video's length and all its bytes: two VOBUs of the same key are taken as the same video.
    static uint64_t Hash(std::span<const uint8_t> video);
    using Key = std::tuple<int32_t, size_t, uint64_t>;  // index, length, hash

    mutable std::mutex fMutex;
    std::map<Key, Made> fMade;
    size_t fBytes = 0;
};

}  // namespace dvdengine::remux
