#pragma once

#include "dvdengine/remux/Pack.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// A DVD program stream made by ffmpeg: PAL MPEG-2 video with AC-3 audio, cut into 2,048-byte packs.
// `videoOptions` go to the video encoder; `picture` is the lavfi source of the pictures.
std::vector<uint8_t> MakeDvdStream(const std::filesystem::path& folder, double seconds = 3,
                                   const std::string& videoOptions = {},
                                   const std::string& picture = "testsrc=size=720x576:rate=25");

inline dvdengine::remux::MutablePack PackAt(std::vector<uint8_t>& stream, size_t index)
{
    return dvdengine::remux::MutablePack(stream.data() + index * dvdengine::remux::kPackSize,
                                         dvdengine::remux::kPackSize);
}

#include "dvdengine/Com.h"

namespace dvdengine::remux_test {

// A read-only stream over bytes in memory that can be told to fail a read.
class MemoryStream : public TComObject<IStream, IID_IStream> {
public:
    explicit MemoryStream(std::vector<uint8_t> bytes) : fBytes(std::move(bytes)) {}
    // The read that would start at this offset fails.
    void FailAt(size_t offset) { fFailAt = offset; }
    // The bytes read so far.
    size_t Position() const { return fPosition; }

    DVDENGINE_ISTREAM_OPERATIONS;

private:
    std::vector<uint8_t> fBytes;
    size_t fPosition = 0;
    size_t fFailAt = SIZE_MAX;
};

// Everything a re-muxer gives out, read in pieces of `chunk` packs.
struct RemuxOutput {
    dvdengine::HRESULT result = 0;
    std::vector<uint8_t> bytes;
};
RemuxOutput ReadAll(dvdengine::IStream* stream, size_t chunk = 7);

// The indexes of the navigation packs of a stream, and copies of the packs of one stream id.
std::vector<size_t> NavPacks(std::vector<uint8_t>& bytes);
std::vector<std::vector<uint8_t>> PacksOf(std::vector<uint8_t>& bytes, uint8_t id);

// What a player relies on in every navigation pack of `out`: its own sector, its VOBU's end at the
// sector before the next navigation pack, and search pointers that land on navigation packs.
void ExpectConsistentNavigation(std::vector<uint8_t>& out);

}  // namespace dvdengine::remux_test
