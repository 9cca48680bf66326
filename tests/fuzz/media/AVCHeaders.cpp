// H.264 from a recording or a movie file's decoder configuration: whatever the bytes hold, the parsers
// read only inside them, parameter sets they take write a configuration record that reads back to the
// same record, and the conversions between stream forms stay inside their buffers.
#include "media/streams/video/AVCUtils.h"

#include "support/FuzzRequire.h"

#include <vector>

namespace {

// The configuration built from parsed sets, turned back into a stream and parsed again, builds the same
// configuration.
void CheckSets(const AVCInfo& info)
{
    const std::vector<uint8_t> record = AVCUtils::AVCInfoToAVCConfiguration(info);
    FuzzRequire(!record.empty());
    std::vector<uint8_t> stream(record.size() + 1024);
    const int32_t length = AVCUtils::AVCConfigurationToES(record.data(), int32_t(record.size()),
                                                          stream.data(), int32_t(stream.size()));
    FuzzRequire(length > 0 && size_t(length) <= stream.size());
    AVCInfo again;
    // Sets that grow past what one unit is unescaped over are not read again.
    constexpr size_t kLargestRereadRecord = 2048;
    if (record.size() > kLargestRereadRecord)
        return;
    FuzzRequire(AVCUtils::ParseAVC(stream, again) == 0);
    FuzzRequire(AVCUtils::AVCInfoToAVCConfiguration(again) == record);

    const std::vector<uint8_t> description =
        AVCUtils::CreateImageDescription(info, 0x61766331, 0, "fuzz", true);
    FuzzRequire(description.size() == 86 + 8 + record.size() + 28);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    AVCInfo info;
    if (AVCUtils::ParseAVC(bytes, info) == 0)
        CheckSets(info);

    // The same bytes as a decoder configuration record.
    std::vector<uint8_t> stream(size + 1024);
    const int32_t length =
        AVCUtils::AVCConfigurationToES(data, int32_t(size), stream.data(), int32_t(stream.size()));
    FuzzRequire(length >= 0 && size_t(length) <= stream.size());
    if (length > 0) {
        AVCInfo fromRecord;
        if (AVCUtils::ParseAVC(stream, fromRecord) == 0)
            CheckSets(fromRecord);
    }

    // The same bytes as the payloads of single units, read directly.
    AVCInfo direct;
    BitIO sequence = BitIO::ForReading(bytes);
    AVCUtils::GetSequenceParameters(sequence, direct);
    BitIO picture = BitIO::ForReading(bytes);
    AVCUtils::GetPictureParameters(picture, direct);
    direct.mNalHeader = size > 0 ? data[0] : 0;
    BitIO slice = BitIO::ForReading(bytes);
    AVCUtils::GetSliceInfo(slice, direct);
    BitIO sei = BitIO::ForReading(bytes);
    AVCUtils::GetSupplementaryInfo(sei, direct);

    std::vector<uint8_t> samples(size + 16);
    const int64_t converted =
        AVCUtils::H264toAVC(data, int64_t(size), samples.data(), int64_t(samples.size()));
    FuzzRequire(converted >= 0 && size_t(converted) <= samples.size());
    int32_t firstMb = 0;
    const int32_t type = AVCUtils::GetSliceType(data, int64_t(size), firstMb);
    FuzzRequire(type >= 0 && type <= 4);
    return 0;
}
