#include "media/streams/ts/TSSectionSIT.h"

TSSectionSIT_Service::TSSectionSIT_Service(BitIO& reader)
{
    service_id = uint16_t(reader.GetBits(16));
    DVB_reserved_future_use = uint8_t(reader.GetBits(1));
    running_status = uint8_t(reader.GetBits(3));
    service_loop_length = uint16_t(reader.GetBits(12));
    TSSection::FillDescriptors(descriptors, reader, service_loop_length);
}

TSSectionSIT::TSSectionSIT(const void* bytes, int64_t count) : TSSection(bytes, count, true, true)
{
    DVB_reserved_for_future_use = uint8_t(fReader.GetBits(4));
    transmission_info_loop_length = uint16_t(fReader.GetBits(12));
    FillDescriptors(descriptors, fReader, transmission_info_loop_length);
    const int64_t end = BodyEnd();
    while (MoreBefore(end))
        services.emplace_back(fReader);
}

TSSectionSIT::~TSSectionSIT() = default;
