// An MPEG-1 or MPEG-2 video elementary stream, as a queue hands it to the codec adapter in pieces: the
// decoder ends with a code, and every picture it delivers has the size of a sequence header's, rows
// within its stride, and blanks all zeros.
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
    int pictures = 0;

    static int32_t Read(MKDL::Params* params, void* buffer, int32_t count)
    {
        auto& run = *static_cast<Run*>(params->mOwner);
        const size_t n = std::min({size_t(count), run.input.size() - run.position, run.piece});
        std::memcpy(buffer, run.input.data() + run.position, n);
        run.position += n;
        return int32_t(n);
    }

    static int32_t Picture(MKDL::Params* params, const MKDLWriteFrameCallbackData* record)
    {
        auto& run = *static_cast<Run*>(params->mOwner);
        FuzzRequire(record->mWidth > 0 && record->mHeight > 0 && record->mWidth <= 4096 &&
                    record->mHeight <= 4096);
        FuzzRequire(record->mPictureStructure == MKDLWriteFrameCallbackData::kStructureFrame);
        const int32_t rowBytes = record->mPacked ? record->mWidth * 2 : record->mWidth;
        FuzzRequire(record->mStride >= rowBytes);
        // Every byte of the picture can be read; blanks are zeros.
        volatile unsigned sum = 0;
        for (int32_t y = 0; y < record->mHeight; ++y)
            for (int32_t x = 0; x < rowBytes; ++x)
                sum = sum + record->mPlanes[0][size_t(y) * record->mStride + x];
        if (record->mBlank && record->mPacked && !params->mDryRun)
            FuzzRequire(sum == 0);
        if (!record->mPacked) {
            const size_t chroma = size_t(record->mWidth / 2) * (record->mHeight / 2);
            for (size_t i = 0; i < chroma; ++i)
                sum = sum + record->mPlanes[1][i] + record->mPlanes[2][i];
        }
        return ++run.pictures > 64 ? -128 : 0;  // long inputs stop early, as a cancel would
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte chooses the delivery and the piece size; the rest is the stream.
    const uint8_t options = data[0];
    Run run;
    run.input = {data + 1, size - 1};
    run.piece = size_t(1) << (options & 15);
    MKDL::Params params;
    params.mKind = MKDL::kVideoDecoder;
    params.mOwner = &run;
    params.mReadProc = &Run::Read;
    if (options & 0x10)
        params.mWriteProc = &Run::Picture;
    params.mPlanarWriteProc = &Run::Picture;
    params.mBlendFields = (options & 0x20) != 0;
    params.mKeyPicturesOnly = (options & 0x40) != 0;
    params.mDryRun = (options & 0x80) != 0 && (options & 0x10) != 0;
    int32_t result = MKDL_Initialize(&params);
    FuzzRequire(result == 0);
    result = MKDL_DoWork(&params);
    FuzzRequire(result == 0 || result == -39 || result == -1 || result == -128);
    FuzzRequire(MKDL_Finalize(&params) == 0);
    return 0;
}
