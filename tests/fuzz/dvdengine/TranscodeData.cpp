// A video elementary stream from a disc: re-quantising it, by the plain rule or with its levels chosen by
// cost and the drift of its references followed, either fails cleanly or gives a stream that fits the
// output and can be re-quantised again; re-quantising it from a tape of its macroblocks gives what
// parsing it again gives; and counting it gives what writing it gives, with the start codes it notes
// where the output has them, the very codes that writing notes.
#include "dvdengine/requant/CController.h"

#include <cstdlib>
#include <utility>
#include <vector>

namespace {

using dvdengine::CController;
CController::LevelRule gRule = CController::LevelRule::kPlain;

void Transcode(dvdengine::MPEGType type, int index, const uint8_t* data, size_t size)
{
    dvdengine::CController controller;
    controller.CheckMedia(type);
    controller.SetLevelRule(gRule);
    controller.SetDefaultCodingLevels();
    controller.SetCodingTableIndex(index);
    // Exactly the capacity given, so that a write past it is seen.
    std::vector<uint8_t> out(size + size / 2);
    int64_t length = int64_t(out.size());
    const int32_t result = controller.TranscodeData(out.data(), data, int64_t(size), &length);
    if (result != dvdengine::kTranscodeOk)
        return;
    if (length < 0 || length > int64_t(out.size()))
        std::abort();
    std::vector<uint8_t> again(size_t(length) + size_t(length) / 2);
    int64_t againLength = int64_t(again.size());
    controller.TranscodeData(again.data(), out.data(), length, &againLength);
}

// The result and bytes of re-quantising `data` at `index`, through `tape` when one is given.
std::pair<int32_t, std::vector<uint8_t>> Result(dvdengine::MPEGType type, int index, const uint8_t* data,
                                                size_t size, dvdengine::MacroblockTape* tape)
{
    dvdengine::CController controller;
    controller.CheckMedia(type);
    controller.SetLevelRule(gRule);
    controller.SetCodingTableIndex(index);
    controller.UseTape(tape);
    std::vector<uint8_t> out(size + size / 2);
    int64_t length = int64_t(out.size());
    const int32_t result = controller.TranscodeData(out.data(), data, int64_t(size), &length);
    out.resize(result == dvdengine::kTranscodeOk ? size_t(length) : 0);
    return {result, out};
}

void Count(dvdengine::MPEGType type, int index, const uint8_t* data, size_t size)
{
    const auto [result, out] = Result(type, index, data, size, nullptr);
    dvdengine::CController controller;
    controller.CheckMedia(type);
    controller.SetLevelRule(gRule);
    controller.SetCodingTableIndex(index);
    int64_t length = int64_t(size + size / 2);
    std::vector<dvdengine::StartCodeAt> codes;
    if (controller.CountData(data, int64_t(size), &length, &codes) != result)
        std::abort();
    if (result != dvdengine::kTranscodeOk)
        return;
    if (length != int64_t(out.size()))
        std::abort();
    for (const dvdengine::StartCodeAt& code : codes)
        if (code.output < 0 || code.output + 4 > length || code.input < 0 || code.input + 4 > int64_t(size) ||
            out[size_t(code.output)] != 0 || out[size_t(code.output) + 1] != 0 ||
            out[size_t(code.output) + 2] != 1 || out[size_t(code.output) + 3] != data[code.input + 3])
            std::abort();
    dvdengine::CController writer;
    writer.CheckMedia(type);
    writer.SetLevelRule(gRule);
    writer.SetCodingTableIndex(index);
    std::vector<uint8_t> written(size + size / 2);
    int64_t writtenLength = int64_t(written.size());
    std::vector<dvdengine::StartCodeAt> writtenCodes;
    if (writer.TranscodeData(written.data(), data, int64_t(size), &writtenLength, &writtenCodes) != result ||
        writtenCodes.size() != codes.size())
        std::abort();
    for (size_t c = 0; c < codes.size(); ++c)
        if (writtenCodes[c].output != codes[c].output || writtenCodes[c].input != codes[c].input)
            std::abort();
}

void Replay(dvdengine::MPEGType type, int index, const uint8_t* data, size_t size)
{
    dvdengine::MacroblockTape tape;
    if (Result(type, index, data, size, &tape) != Result(type, index, data, size, nullptr))
        std::abort();
    const int other = dvdengine::CController::GetCodingTableSize() - 1 - index;
    if (Result(type, other, data, size, &tape) != Result(type, other, data, size, nullptr))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int index = size > 0 ? data[size - 1] % dvdengine::CController::GetCodingTableSize() : 0;
    gRule = size > 1 && (data[size - 2] & 1) ? CController::LevelRule::kRateDistortion
                                             : CController::LevelRule::kPlain;
    const dvdengine::MPEGType detected = dvdengine::CController::DetectMpegType(data, int64_t(size));
    Transcode(detected == dvdengine::kMpeg1 ? dvdengine::kMpeg1 : dvdengine::kMpeg2, index, data, size);
    Transcode(detected == dvdengine::kMpeg1 ? dvdengine::kMpeg2 : dvdengine::kMpeg1, 15 - index, data, size);
    Replay(detected == dvdengine::kMpeg1 ? dvdengine::kMpeg1 : dvdengine::kMpeg2, index, data, size);
    Count(detected == dvdengine::kMpeg1 ? dvdengine::kMpeg1 : dvdengine::kMpeg2, index, data, size);
    return 0;
}
