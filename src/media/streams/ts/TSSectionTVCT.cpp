/*
 * Parses a virtual channel section into a list of channels and the section's own descriptors. The
 * constructor of TSSectionTVCT_Table reads from the section's reader, so it must consume its bits
 * exactly, descriptor loop included, or the next channel starts at the wrong place.
 */
#include "media/streams/ts/TSSectionTVCT.h"

namespace {

constexpr int kShortNameUnits = 7;

}  // namespace

TSSectionTVCT_Table::TSSectionTVCT_Table(BitIO& reader)
{
    UniChar name[kShortNameUnits] = {};
    size_t units = 0;
    for (int i = 0; i < kShortNameUnits; ++i) {
        name[i] = UniChar(reader.GetBits(16));
        // Counts units up to the first zero: for A, B, 0, C the count stays at 2, because i has
        // moved ahead of it. All seven are still read, since the fields behind the name depend on
        // it.
        if (name[i] != 0 && units == size_t(i))
            ++units;
    }
    short_name = TCFString(name, units);
    reader.SkipBits(4);
    major_channel_number = uint16_t(reader.GetBits(10));
    minor_channel_number = uint16_t(reader.GetBits(10));
    modulation_mode = uint8_t(reader.GetBits(8));
    carrier_frequency = reader.GetBits(32);
    channel_TSID = uint16_t(reader.GetBits(16));
    program_number = uint16_t(reader.GetBits(16));
    ETM_location = uint8_t(reader.GetBits(2));
    access_controlled = uint8_t(reader.GetBits(1));
    hidden = uint8_t(reader.GetBits(1));
    reader.SkipBits(2);
    hide_guide = uint8_t(reader.GetBits(1));
    reader.SkipBits(3);
    service_type = uint8_t(reader.GetBits(6));
    source_id = uint16_t(reader.GetBits(16));
    reader.SkipBits(6);
    const uint32_t descriptorsLength = reader.GetBits(10);
    TSSection::FillDescriptors(descriptors, reader, descriptorsLength);
}

TSSectionTVCT::TSSectionTVCT(const void* bytes, int64_t count) : TSSection(bytes, count, true, true)
{
    protocol_version = uint8_t(fReader.GetBits(8));
    const uint32_t channelCount = fReader.GetBits(8);
    // The count is honoured while the bytes last: a channel never starts past them.
    for (uint32_t i = 0; i < channelCount && MoreBefore(GetByteCount()); ++i)
        channels.emplace_back(fReader);
    fReader.SkipBits(6);
    additional_descriptors_length = uint16_t(fReader.GetBits(10));
    FillDescriptors(descriptors, fReader, additional_descriptors_length);
}

TSSectionTVCT::~TSSectionTVCT() = default;
