#include "media/streams/ts/TSSectionSDT.h"

TSSectionSDT_Service::TSSectionSDT_Service(BitIO& reader)
{
    service_id = uint16_t(reader.GetBits(16));
    reader.SkipBits(6);
    EIT_schedule_flag = uint8_t(reader.GetBits(1));
    EIT_present_following_flag = uint8_t(reader.GetBits(1));
    running_status = uint8_t(reader.GetBits(3));
    free_CA_mode = uint8_t(reader.GetBits(1));
    descriptors_loop_length = uint16_t(reader.GetBits(12));
    TSSection::FillDescriptors(descriptors, reader, descriptors_loop_length);
}

TSSectionSDT::TSSectionSDT(const void* bytes, int64_t count) : TSSection(bytes, count, true, true)
{
    original_network_id = uint16_t(fReader.GetBits(16));
    fReader.SkipBits(8);
    const int64_t end = BodyEnd();
    while (MoreBefore(end))
        services.emplace_back(fReader);
}

TSSectionSDT::~TSSectionSDT() = default;
