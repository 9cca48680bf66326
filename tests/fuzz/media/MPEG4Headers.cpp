// An MPEG-4 visual elementary stream from a movie file or a recording: whatever the bytes hold, the
// parser reads only inside them, a layer it finds writes back to headers that read the same again, its
// image description is self-consistent, and patching a picture's time keeps the buffer's length.
#include "media/streams/video/MPEG4Utils.h"

#include "support/FuzzRequire.h"

#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> Written(const VOLInfo& vol)
{
    std::vector<uint8_t> bytes(1024);
    BitIO io(bytes.data(), int64_t(bytes.size()));
    bytes.resize(size_t(MPEG4Utils::WriteVideoLayerInfo(io, vol)));
    return bytes;
}

void CheckLayer(const MPEG4Info& info)
{
    const std::vector<uint8_t> once = Written(info.mVOL);
    BitIO reader = BitIO::ForReading(once);
    VOLInfo again;
    MPEG4Utils::GetVideoLayerInfo(reader, again);
    FuzzRequire(Written(again) == once);

    const std::vector<uint8_t> description = MPEG4Utils::CreateImageDescription(info, 0x6D703476, 0, "fuzz");
    FuzzRequire(description.size() > 94);
    const uint32_t size = uint32_t(description[0]) << 24 | uint32_t(description[1]) << 16 |
                          uint32_t(description[2]) << 8 | description[3];
    FuzzRequire(size == description.size());
    MPEG4Utils::IsPAL(info);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MPEG4Info info;
    if (MPEG4Utils::ParseMPEG4(data, int64_t(size), info) == 0)
        CheckLayer(info);

    int32_t used = 0;
    const int32_t length = MPEG4Utils::GetTagLength(data, int64_t(size), used);
    FuzzRequire(length == -1 ? used == 0 : used >= 1 && used <= 4 && size_t(used) <= size);

    std::vector<uint8_t> copy(data, data + size);
    const uint32_t resolution = size > 0 ? 1u + data[0] * 257u : 30000;
    MPEG4Utils::PatchMPEG4TimeStamp(copy.data(), int64_t(copy.size()), resolution, int64_t(size) * 1001);
    FuzzRequire(copy.size() == size);
    return 0;
}
