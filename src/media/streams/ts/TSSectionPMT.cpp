#include "media/streams/ts/TSSectionPMT.h"

TSSectionPMT_Stream::TSSectionPMT_Stream(BitIO& reader)
{
    stream_type = uint8_t(reader.GetBits(8));
    reader.SkipBits(3);
    elementary_PID = uint16_t(reader.GetBits(13));
    reader.SkipBits(4);
    ES_info_length = uint16_t(reader.GetBits(12));
    TSSection::FillDescriptors(descriptors, reader, ES_info_length);
}

TSSectionPMT::TSSectionPMT(const void* bytes, int64_t count) : TSSection(bytes, count, true, true)
{
    fReader.SkipBits(3);
    PCR_PID = uint16_t(fReader.GetBits(13));
    fReader.SkipBits(4);
    program_info_length = uint16_t(fReader.GetBits(12));
    FillDescriptors(descriptors, fReader, program_info_length);
    const int64_t end = BodyEnd();
    while (MoreBefore(end))
        streams.emplace_back(fReader);
}

TSSectionPMT::~TSSectionPMT() = default;
