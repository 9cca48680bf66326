#include "media/streams/ts/TSSectionMGT.h"

TSSectionMGT_Table::TSSectionMGT_Table(BitIO& reader)
{
    table_type = uint16_t(reader.GetBits(16));
    reserved1 = uint8_t(reader.GetBits(3));
    table_type_PID = uint16_t(reader.GetBits(13));
    reserved2 = uint8_t(reader.GetBits(3));
    table_type_version_number = uint8_t(reader.GetBits(5));
    number_bytes = reader.GetBits(32);
    reserved3 = uint8_t(reader.GetBits(4));
    table_type_descriptors_length = uint16_t(reader.GetBits(12));
    TSSection::FillDescriptors(descriptors, reader, table_type_descriptors_length);
}

TSSectionMGT::TSSectionMGT(const void* bytes, int64_t count) : TSSection(bytes, count, true, true)
{
    protocol_version = uint8_t(fReader.GetBits(8));
    tables_defined = uint16_t(fReader.GetBits(16));
    // The count is honoured while the bytes last: a table never starts past them.
    for (uint32_t i = 0; i < tables_defined && MoreBefore(GetByteCount()); ++i)
        tables.emplace_back(fReader);
    reserved = uint8_t(fReader.GetBits(4));
    descriptors_length = uint16_t(fReader.GetBits(12));
    FillDescriptors(descriptors, fReader, descriptors_length);
}

TSSectionMGT::~TSSectionMGT() = default;
