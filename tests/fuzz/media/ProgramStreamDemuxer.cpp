// A program stream from a file, whole or damaged: the demuxer ends without reading or writing past any
// buffer, and what it writes is no more than the stream held (LPCM grows by its unpacking only).
#include "media/convert/mpeg/CDemuxer.h"

#include "core/LException.h"
#include "support/FuzzRequire.h"

#include <algorithm>
#include <cstring>

namespace {

class Input : public CDemuxerInput {
public:
    Input(const uint8_t* data, size_t size) : fData(data), fSize(size) {}
    int32_t GetData(void* destination, int32_t n) override
    {
        if (n < 0 || fSize - fPosition < size_t(n)) {
            fPosition = fSize;
            return -39;
        }
        std::memcpy(destination, fData + fPosition, size_t(n));
        fPosition += size_t(n);
        return 0;
    }

private:
    const uint8_t* fData = nullptr;
    size_t fSize = 0;
    size_t fPosition = 0;
};

class Output : public CDemuxerOutput {
public:
    int32_t PutData(int32_t streamId, const void*, int32_t n) override
    {
        FuzzRequire(n > 0 && (streamId == CDemuxer::kVideoStreamId || streamId == CDemuxer::kAudioStreamId));
        written += size_t(n);
        return 0;
    }
    size_t written = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte, 00 in a whole stream, picks the audio stream as a user's choice would.
    const unsigned char selector = size > 0 ? data[0] & 0x87 : 0;
    Input input(data, size);
    Output output;
    CDemuxerControl control;
    CDemuxer demuxer(&control, &input, &output, selector, nullptr, nullptr);
    demuxer.AllowResync(false);
    try {
        demuxer.Demux();
    } catch (const LException&) {
    }
    FuzzRequire(output.written <= size * 6 / 5 + 16);
    return 0;
}
