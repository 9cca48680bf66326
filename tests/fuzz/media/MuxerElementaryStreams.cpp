// Elementary streams from files, whole or damaged, multiplexed as a DVD title set would be: the muxer's
// inputs cut them into frames without reaching outside their buffers, fail with a code rather than
// crash, and every pack written is a whole sector.
#include "media/convert/mpeg/CMuxer.h"
#include "media/convert/mpeg/CMuxerDataStream.h"
#include "media/convert/mpeg/CMuxerInput.h"

#include "core/LException.h"
#include "support/FuzzRequire.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

class Stream : public CMuxerDataStream {
public:
    Stream(const uint8_t* data, size_t size) : CMuxerDataStream(4096), fData(data), fSize(size) {}
    int32_t ReadData(void* destination, int32_t& len) override
    {
        const size_t n = std::min({size_t(std::max(len, 0)), size_t(1500), fSize - fPosition});
        std::memcpy(destination, fData + fPosition, n);
        fPosition += n;
        len = int32_t(n);
        return 0;
    }

private:
    const uint8_t* fData = nullptr;
    size_t fSize = 0;
    size_t fPosition = 0;
};

class Output : public CMuxerOutput {
public:
    int32_t PutData(const void*, int32_t size) override
    {
        FuzzRequire(size == 2048);
        sectors += 1;
        return sectors > 20000 ? -34 : 0;
    }
    int64_t sectors = 0;
};

class NavPacks : public CMuxerInfoClient {
public:
    bool GetNV_PCK_Data(uint8_t*) override { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t kHeader = 3;
    if (size < kHeader)
        return 0;
    // The first byte picks the audio kind, the next two give the video's length; the audio follows it.
    const int kind = data[0] % 4;
    const size_t split = std::min(size - kHeader, size_t(data[1]) << 8 | data[2]);
    Stream video(data + kHeader, split);
    Stream audio(data + kHeader + split, size - kHeader - split);
    try {
        CMuxerInputMPEG1Video videoInput(&video, 0xE0, 1, 224, false, true, 2048, 0);
        std::unique_ptr<CMuxerInput> audioInput;
        if (kind == 1)
            audioInput = std::make_unique<CMuxerInputMPEG1Audio>(&audio, 0xC0, 0, 32, 2048, 0);
        else if (kind == 2)
            audioInput = std::make_unique<CMuxerInputAC3Audio>(&audio, 0xBD, 1, 58, 2048, 0);
        else if (kind == 3)
            audioInput = std::make_unique<CMuxerInputPCMAudio>(&audio, 48000, 2, 24);
        CMuxer muxer(1260000, 2048);
        muxer.SetMPEGFormat(kMuxerFormatMPEG2);
        muxer.AddInput(&videoInput);
        if (audioInput)
            muxer.AddInput(audioInput.get());
        Output output;
        NavPacks navPacks;
        muxer.SetOutput(&output);
        muxer.SetInfoClient(&navPacks);
        muxer.SetUseNavPacks(true);
        muxer.SetWriteEmptySectors(false);
        muxer.SetMaxOverrunsPerSecond(100);
        if (muxer.Prepare(0, 0) == 0)
            muxer.Mux();
    } catch (const LException&) {
    }
    return 0;
}
