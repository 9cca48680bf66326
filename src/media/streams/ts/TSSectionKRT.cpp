#include "media/streams/ts/TSSectionKRT.h"

#include "media/convert/probe/UQTUtilsNames.h"
#include <memory>

namespace {

constexpr int64_t kPIDEntrySize = 8;
constexpr int64_t kPIDLanguageEntrySize = 12;

// The streams of a private descriptor's list, as many as lie wholly in its payload.
void ReadStreams(BitIO& reader, bool withLanguage, std::vector<PESPID>& streams)
{
    const uint32_t count = reader.GetBits(8);
    const int64_t entrySize = withLanguage ? kPIDLanguageEntrySize : kPIDEntrySize;
    for (uint32_t i = 0; i < count && reader.GetBytesAvailable() >= entrySize; ++i) {
        PESPID stream;
        stream.type = int32_t(reader.GetBits(32));
        stream.PID = int32_t(reader.GetBits(32));
        if (withLanguage)
            stream.language = int32_t(UQTUtilsNames::GetTwoByteISO639Code(reader.GetBits(32)));
        streams.push_back(stream);
    }
}

}  // namespace

TSSectionKRT::TSSectionKRT(const void* bytes, int64_t count) : TSSection(bytes, count, true, true)
{
    magic = fReader.GetBits(32);
    seed = uint16_t(fReader.GetBits(16));
    fReader.SkipBits(4);
    descriptors_length = uint16_t(fReader.GetBits(12));
    FillDescriptors(descriptors, fReader, descriptors_length);
    for (const TSSectionDescriptor& descriptor : descriptors) {
        if (descriptor.tag != kKRTPrivateDescriptorTag)
            continue;
        BitIO reader = BitIO::ForReading(descriptor.Payload());
        switch (reader.GetBits(8)) {
        case kKRTSubTagPIDs: ReadStreams(reader, false, streams); break;
        case kKRTSubTagTime: utcTime = reader.GetBits(32); break;
        case kKRTSubTagPCR: pcrTime = reader.GetUInt64(); break;
        case kKRTSubTagPIDsLanguages: ReadStreams(reader, true, streams); break;
        case kKRTSubTagTSServiceID: serviceID = reader.GetBits(32); break;
        case kKRTSubTagFlags: flags = reader.GetBits(32); break;
        default: break;
        }
    }
}

TSSectionKRT::~TSSectionKRT() = default;

bool TSSectionKRT::IsSameVersion(const TSSection* other) const
{
    const auto* table = dynamic_cast<const TSSectionKRT*>(other);
    return table && IsSameSection(other) && seed == table->seed;
}
