#include "media/streams/ts/TSSectionRST.h"

TSSectionRST_Info::TSSectionRST_Info(BitIO& reader)
{
    transport_stream_id = uint16_t(reader.GetBits(16));
    original_network_id = uint16_t(reader.GetBits(16));
    service_id = uint16_t(reader.GetBits(16));
    event_id = uint16_t(reader.GetBits(16));
    reserved_future_use = uint8_t(reader.GetBits(5));
    running_status = uint8_t(reader.GetBits(3));
}

TSSectionRST::TSSectionRST(const void* bytes, int64_t count) : TSSection(bytes, count, true, true)
{
    const int64_t end = BodyEnd();
    while (MoreBefore(end))
        entries.emplace_back(fReader);
}

TSSectionRST::~TSSectionRST() = default;
