// An MPEG audio elementary stream of any layer through the codec adapter: it ends with a code, and the
// samples it writes come in whole big-endian sample frames of a rate and channel count the stream can
// carry.
#include "media/convert/codecs/MKDL.h"

#include "support/FuzzRequire.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace {

struct Run {
    std::span<const uint8_t> input;
    size_t position = 0;
    size_t piece = 1;

    static int32_t Read(MKDL::Params* params, void* buffer, int32_t count)
    {
        auto& run = *static_cast<Run*>(params->mOwner);
        const size_t n = std::min({size_t(count), run.input.size() - run.position, run.piece});
        std::memcpy(buffer, run.input.data() + run.position, n);
        run.position += n;
        return int32_t(n);
    }

    static int32_t Write(MKDL::Params*, int32_t rate, int32_t channels, const void* samples, int32_t bytes)
    {
        FuzzRequire(channels == 1 || channels == 2);
        FuzzRequire(rate >= 8000 && rate <= 48000);
        FuzzRequire(bytes > 0 && bytes % (2 * channels) == 0);
        // Every byte written can be read.
        volatile unsigned sum = 0;
        for (int32_t i = 0; i < bytes; ++i)
            sum = sum + static_cast<const uint8_t*>(samples)[i];
        return bytes;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    Run run;
    run.input = {data + 1, size - 1};
    run.piece = size_t(1) << (data[0] & 15);
    MKDL::Params params;
    params.mKind = MKDL::kAudioDecoder;
    params.mOwner = &run;
    params.mReadProc = &Run::Read;
    params.mWriteProc = &Run::Write;
    FuzzRequire(MKDL_Initialize(&params) == 0);
    const int32_t result = MKDL_DoWork(&params);
    FuzzRequire(result == 0 || result == -39 || result == -1);
    FuzzRequire(MKDL_Finalize(&params) == 0);
    return 0;
}
