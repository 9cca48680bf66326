#include "media/streams/ts/TSSectionEIT.h"

namespace {

// Where event tables are carried.
constexpr int32_t kEITPID = 0x12;

}  // namespace

TSSectionEIT_Event::TSSectionEIT_Event(BitIO& reader)
{
    event_id = uint16_t(reader.GetBits(16));
    start_time = DVBTime2Secs(DVBUTCTime::Read(reader));
    duration = DVBHMS2Seconds(reader.GetBits(24));
    running_status = uint8_t(reader.GetBits(3));
    free_CA_mode = uint8_t(reader.GetBits(1));
    descriptors_loop_length = uint16_t(reader.GetBits(12));
    TSSection::FillDescriptors(descriptors, reader, descriptors_loop_length);
}

TSSectionEIT::TSSectionEIT(const void* bytes, int64_t count) : TSSection(bytes, count, true, true)
{
    SetPID(kEITPID);
    transport_stream_id = uint16_t(fReader.GetBits(16));
    original_network_id = uint16_t(fReader.GetBits(16));
    segment_last_section_number = uint8_t(fReader.GetBits(8));
    last_table_id = uint8_t(fReader.GetBits(8));
    const int64_t end = BodyEnd();
    while (MoreBefore(end))
        events.emplace_back(fReader);
}

TSSectionEIT::~TSSectionEIT() = default;
