// The field-by-field dumps of the sections and their sub-records. A bare container (an entry of kind 0:
// the root, a "Program" or "Stream" of a list) takes the first field itself; every further field is a child.

#include "media/streams/ts/TSDebugEntry.h"
#include "media/streams/ts/TSDumpFields.h"
#include "media/streams/ts/TSNames.h"
#include "media/streams/ts/TSSection.h"
#include "media/streams/ts/TSSectionATSC_PIM.h"
#include "media/streams/ts/TSSectionATSC_PNM.h"
#include "media/streams/ts/TSSectionBAT.h"
#include "media/streams/ts/TSSectionCAT.h"
#include "media/streams/ts/TSSectionDIT.h"
#include "media/streams/ts/TSSectionEIT.h"
#include "media/streams/ts/TSSectionKRT.h"
#include "media/streams/ts/TSSectionMGT.h"
#include "media/streams/ts/TSSectionNIT.h"
#include "media/streams/ts/TSSectionPAT.h"
#include "media/streams/ts/TSSectionPMT.h"
#include "media/streams/ts/TSSectionRST.h"
#include "media/streams/ts/TSSectionSDT.h"
#include "media/streams/ts/TSSectionSIT.h"
#include "media/streams/ts/TSSectionTDT.h"
#include "media/streams/ts/TSSectionTOT.h"
#include "media/streams/ts/TSSectionTSDT.h"
#include "media/streams/ts/TSSectionTVCT.h"

#include <cstdio>

namespace {

constexpr size_t kCompactLineSize = 1024;
// The longest ATSC program name and channel short name the dumps show.
constexpr int32_t kProgramNameLimit = 32;
// ATSC gives the short name a fixed field of seven 16-bit characters, so this limit covers the
// whole field.
constexpr int32_t kShortNameLimit = 7;

// One container per sub-record, named after its list.
template <class Part>
void AddParts(TSDebugEntry* entry, const char* name, const std::vector<Part>& parts)
{
    // Part can be any type with a DumpToEntry that accepts an entry. The child is filled while it
    // is still owned here and handed over afterwards, so it is not touched once it belongs to the
    // parent. An empty list leaves no trace in the output.
    for (const Part& part : parts) {
        auto child = std::make_unique<TSDebugEntry>(name, kTSDebugHexBytes, nullptr, 0);
        part.DumpToEntry(child.get());
        entry->AddChild(std::move(child));
    }
}

// Nothing is released here. Both callers keep the root as a local variable, and it is destroyed
// together with its children when they return.
void RenderAndDrop(const TSDebugEntry& root)
{
    root.Dump(0);
}

// The recorder's private descriptors, interpreted by sub-tag; every read stays inside the payload.
void AddKRTDescriptor(TSDebugEntry* entry, const TSSectionDescriptor& descriptor)
{
    // The sizes follow from the reads in the loop: a type and a PID of 32 bits each make 8 bytes,
    // and a 32-bit language brings that to 12. They must change together with those reads.
    constexpr int64_t kPIDEntrySize = 8;
    constexpr int64_t kPIDLanguageEntrySize = 12;
    // One byte of sub-tag and five ids of 4 bytes: 1 + 5 * 4 = 21.
    constexpr uint8_t kObjectIDLength = 21;
    constexpr int kObjectIDs = 5;

    // One reader serves the whole function and each read moves it on, so the order of the reads
    // below is the layout of the descriptor. Reordering the output lines would change what they
    // show.
    BitIO in = BitIO::ForReading(descriptor.Payload());
    const uint8_t subTag = uint8_t(in.GetBits(8));
    // Replaces the generic name the caller gave the entry. The type stays kTSDebugHexBytes with no
    // data, so the entry remains a container and the fields follow as children.
    const auto named = [&](const char* name) { entry->SetData(name, kTSDebugHexBytes, nullptr, 0); };
    switch (subTag) {
    case kKRTSubTagPIDs:
    case kKRTSubTagPIDsLanguages: {
        const bool withLanguage = subTag == kKRTSubTagPIDsLanguages;
        named(withLanguage ? "DESCR_KRT_PIDS_LANGUAGES" : "DESCR_KRT_PIDS");
        const uint32_t count = in.GetBits(8);
        // This is the number the descriptor claims, which can be larger than the number of entries
        // listed below it.
        entry->AddValue("count", kTSDebugDecimal, count);
        const int64_t entrySize = withLanguage ? kPIDLanguageEntrySize : kPIDEntrySize;
        // The claimed count is not enough to go by, so the loop also stops when less than a whole
        // entry is left. With a count of 10 and a payload of 26 bytes, 24 remain after the sub-tag
        // and the count: three entries of 8 bytes or two of 12.
        for (uint32_t i = 0; i < count && in.GetBytesAvailable() >= entrySize; ++i) {
            char label[16] = {};
            // The count is an 8-bit value, so the longest label is "#255" and the buffer has room
            // to spare.
            std::snprintf(label, sizeof label, "#%u", i + 1);
            // The numbered entry is only a heading. Its fields are added beside it, not beneath
            // it, and the spaces in their labels make them look subordinate.
            entry->AddChild(label, kTSDebugHexBytes, nullptr, 0);
            entry->AddValue("    type:", kTSDebugKRTStreamType, in.GetBits(32));
            entry->AddValue("    PID:", kTSDebugDecimal, in.GetBits(32));
            // The language may be read only for the longer form. In the shorter one these 32 bits
            // are already the type of the next entry, and every later entry would be shifted.
            if (withLanguage)
                AddLanguage(entry, "    language:", in.GetBits(32));
        }
        break;
    }
    case kKRTSubTagTime:
        named("DESCR_KRT_TIME");
        entry->AddValue("utcTime", kTSDebugTime, in.GetBits(32));
        break;
    case kKRTSubTagPCR:
        named("DESCR_KRT_PCR");
        entry->AddValue("pcrTime", kTSDebugDecimal, in.GetUInt64());
        break;
    case kKRTSubTagTSObjectID:
    case kKRTSubTagTSObjectID2:
        // Checked before the name is set: with any other length the entry keeps the name its
        // caller chose and gets no fields.
        if (descriptor.length != kObjectIDLength)
            break;
        named("DESCR_KRT_TSOBJECTID");
        for (int i = 0; i < kObjectIDs; ++i)
            entry->AddValue("subID", kTSDebugHex, in.GetBits(32));
        break;
    case kKRTSubTagTSServiceID:
        named("DESCR_KRT_TSSERVICEID");
        entry->AddValue("serviceID", kTSDebugHex, in.GetBits(32));
        break;
    // An unknown sub-tag is made part of the name, so 0x1A becomes "DESCR_KRT_1A", and the content
    // is shown raw instead of being dropped.
    default: {
        char name[kTSDescriptorNameBufferSize] = {};
        std::snprintf(name, sizeof name, "DESCR_KRT_%02X", unsigned(subTag));
        named(name);
        AddRawView(entry, descriptor);
        break;
    }
    }
}

}  // namespace

// The caller provides the buffer; DumpCompact uses one of kTSNameBufferSize.
void TSSection::GetSectionName(char* buffer) const
{
    GetTableName(GetTableID(), buffer);
}

// The buffer must have at least kTSDescriptorNameBufferSize bytes, because that size is assumed
// here and cannot be checked. A longer name is cut, and the result is always terminated. A tag
// without a name is written as a number, for example "0xFE". The returned pointer is the caller's
// own buffer, which allows the call to be used directly as an argument.
char* TSSection::GetDescriptorName(uint8_t tag, char* buffer)
{
    if (const char* name = FindDescriptorName(tag))
        std::snprintf(buffer, kTSDescriptorNameBufferSize, "%s", name);
    else
        std::snprintf(buffer, kTSDescriptorNameBufferSize, "0x%02X", unsigned(tag));
    return buffer;
}

void TSSection::DumpCompact(char*) const
{
    char name[kTSNameBufferSize] = {};
    GetSectionName(name);
    char line[kCompactLineSize] = {};
    std::snprintf(line, sizeof line, "%s ID=%5d V=%2d CNI=%d SN=%3d LSN=%3d", name, int(GetID()),
                  int(GetVersion()), int(GetCurrentNextIndicator()), int(GetSectionNumber()),
                  int(GetLastSectionNumber()));
}

// The argument is ignored. The root starts as a bare container, and since the section dumps begin
// with TSSection::DumpToEntry, table_id is the field that fills it.
void TSSection::Dump(int32_t) const
{
    TSDebugEntry root("TSSection", kTSDebugHexBytes, nullptr, 0);
    DumpToEntry(&root);
    RenderAndDrop(root);
}

// Writes the header that the sections share. The section classes call it before adding their own
// fields, so that table_id comes first and the header stands above the body.
void TSSection::DumpToEntry(TSDebugEntry* entry) const
{
    SetOrAdd(entry, "table_id", kTSDebugTableName, GetTableID());
    entry->AddValue("PID", kTSDebugDecimal, GetPID());
    entry->AddValue("section_syntax_indicator", kTSDebugDecimal, GetSectionSyntaxIndicator());
    entry->AddValue("section_length", kTSDebugDecimal, GetSectionLength());
    // Sections with a short header, such as the time and date table, have no id, version or
    // section numbers. The return ends only this header part; the derived dump continues with its
    // body.
    if (!HasLongHeader())
        return;
    // The meaning depends on the table: the transport stream in a PAT, the program number in a
    // PMT, the service in an EIT. That is why the dumps of those tables do not show these values
    // under their own names.
    entry->AddValue("ID", kTSDebugDecimal, GetID());
    entry->AddValue("version_number", kTSDebugDecimal, GetVersion());
    entry->AddValue("current_next_indicator", kTSDebugDecimal, GetCurrentNextIndicator());
    entry->AddValue("section_number", kTSDebugDecimal, GetSectionNumber());
    entry->AddValue("last_section_number", kTSDebugDecimal, GetLastSectionNumber());
}

// The counterpart of TSSection::Dump for a single sub-record, such as one stream of a PMT. Inside
// a section, AddParts supplies the container instead.
void TSSectionPart::Dump(int32_t) const
{
    TSDebugEntry root("TSSectionPart", kTSDebugHexBytes, nullptr, 0);
    DumpToEntry(&root);
    RenderAndDrop(root);
}

// Program number 0 is special in a PAT: its PID leads to the network information and not to a
// program map, which is why the label names both.
void TSSectionPAT::DumpToEntry(TSDebugEntry* entry) const
{
    TSSection::DumpToEntry(entry);
    for (const TSSectionPAT_Program& program : programs) {
        // The reference is used only until the end of this round, before the parent receives
        // another child.
        TSDebugEntry& child = entry->AddChild("Program", kTSDebugHexBytes, nullptr, 0);
        SetOrAdd(&child, "program_number", kTSDebugDecimal, uint32_t(program.program_number));
        child.AddValue("network_or_program_map_PID", kTSDebugDecimal, program.PID);
    }
}

void TSSectionCAT::DumpToEntry(TSDebugEntry* entry) const
{
    TSSection::DumpToEntry(entry);
    AddDescriptors(entry, descriptors);
}

void TSSectionTSDT::DumpToEntry(TSDebugEntry* entry) const
{
    TSSection::DumpToEntry(entry);
    AddDescriptors(entry, descriptors);
}

// The first field goes through SetOrAdd because the container from AddParts is still bare; the
// remaining fields use AddValue and become children. The other sub-records follow the same
// pattern, so a field added in front of the first one would have to take over its SetOrAdd.
void TSSectionPMT_Stream::DumpToEntry(TSDebugEntry* entry) const
{
    SetOrAdd(entry, "stream_type", kTSDebugStreamTypeName, stream_type);
    entry->AddValue("elementary_PID", kTSDebugDecimal, elementary_PID);
    AddDescriptors(entry, descriptors);
}

// The descriptors added here apply to the whole program; those of a single stream appear inside
// that stream's container. A PCR_PID of 8191, which is 0x1FFF, means that the program has no PCR.
void TSSectionPMT::DumpToEntry(TSDebugEntry* entry) const
{
    TSSection::DumpToEntry(entry);
    entry->AddValue("PCR_PID", kTSDebugDecimal, PCR_PID);
    AddDescriptors(entry, descriptors);
    AddParts(entry, "Stream", streams);
}

// The two ids belong together: a transport stream id is unique only within its original network.
void TSSectionNIT_TransportStream::DumpToEntry(TSDebugEntry* entry) const
{
    SetOrAdd(entry, "transport_stream_id", kTSDebugDecimal, transport_stream_id);
    entry->AddValue("original_network_id", kTSDebugDecimal, original_network_id);
    AddDescriptors(entry, descriptors);
}

// The descriptors at this level describe the network, and those inside a "TS" container a single
// transport stream. The network id is the "ID" entry of the header.
void TSSectionNIT::DumpToEntry(TSDebugEntry* entry) const
{
    TSSection::DumpToEntry(entry);
    AddDescriptors(entry, descriptors);
    AddParts(entry, "TS", transport_streams);
}

// Built like the NIT dump, but the "ID" entry of the header is the bouquet here.
void TSSectionBAT::DumpToEntry(TSDebugEntry* entry) const
{
    TSSection::DumpToEntry(entry);
    AddDescriptors(entry, descriptors);
    AddParts(entry, "TransportStream", transport_streams);
}

// The two EIT flags tell whether event information for the service is present in this transport
// stream. A free_CA_mode of 1 means that access to at least one component may be controlled.
void TSSectionSDT_Service::DumpToEntry(TSDebugEntry* entry) const
{
    SetOrAdd(entry, "service_id", kTSDebugDecimal, service_id);
    entry->AddValue("EIT_schedule_flag", kTSDebugDecimal, EIT_schedule_flag);
    entry->AddValue("EIT_present_following_flag", kTSDebugDecimal, EIT_present_following_flag);
    entry->AddValue("running_status", kTSDebugDecimal, running_status);
    entry->AddValue("free_CA_mode", kTSDebugDecimal, free_CA_mode);
    AddDescriptors(entry, descriptors);
}

// The transport stream that the services belong to is the "ID" entry of the header; only its
// original network is part of the body.
void TSSectionSDT::DumpToEntry(TSDebugEntry* entry) const
{
    TSSection::DumpToEntry(entry);
    entry->AddValue("original_network_id", kTSDebugDecimal, original_network_id);
    AddParts(entry, "Service", services);
}

void TSSectionEIT_Event::DumpToEntry(TSDebugEntry* entry) const
{
    SetOrAdd(entry, "event_id", kTSDebugDecimal, event_id);
    // A point in time and a length of time need different kinds of entry: the duration is shown as
    // hours, minutes and seconds, not as a date.
    entry->AddValue("start_time", kTSDebugTime, start_time);
    entry->AddValue("duration", kTSDebugHoursMinutesSeconds, duration);
    entry->AddValue("running_status", kTSDebugDecimal, running_status);
    entry->AddValue("free_CA_mode", kTSDebugDecimal, free_CA_mode);
    AddDescriptors(entry, descriptors);
}

// The events all belong to one service, whose id is the "ID" entry of the header. A section
// without events ends after last_table_id.
void TSSectionEIT::DumpToEntry(TSDebugEntry* entry) const
{
    TSSection::DumpToEntry(entry);
    entry->AddValue("transport_stream_id", kTSDebugDecimal, transport_stream_id);
    entry->AddValue("original_network_id", kTSDebugDecimal, original_network_id);
    entry->AddValue("segment_last_section_number", kTSDebugDecimal, segment_last_section_number);
    entry->AddValue("last_table_id", kTSDebugDecimal, last_table_id);
    AddParts(entry, "Events", events);
}

// The four ids together name one event, and running_status is the new state of that event.
void TSSectionRST_Info::DumpToEntry(TSDebugEntry* entry) const
{
    SetOrAdd(entry, "transport_stream_id", kTSDebugDecimal, transport_stream_id);
    entry->AddValue("original_network_id", kTSDebugDecimal, original_network_id);
    entry->AddValue("service_id", kTSDebugDecimal, service_id);
    entry->AddValue("event_id", kTSDebugDecimal, event_id);
    entry->AddValue("reserved_future_use", kTSDebugHex, reserved_future_use);
    entry->AddValue("running_status", kTSDebugHex, running_status);
}

void TSSectionRST::DumpToEntry(TSDebugEntry* entry) const
{
    TSSection::DumpToEntry(entry);
    AddParts(entry, "RSTInfo", entries);
}

void TSSectionTDT::DumpToEntry(TSDebugEntry* entry) const
{
    TSSection::DumpToEntry(entry);
    entry->AddValue("time", kTSDebugTime, UTC_time);
}

// Extends the TDT body with descriptors, which usually hold the local time offsets for the
// transmitted UTC time.
void TSSectionTOT::DumpToEntry(TSDebugEntry* entry) const
{
    TSSection::DumpToEntry(entry);
    entry->AddValue("time", kTSDebugTime, UTC_time);
    AddDescriptors(entry, descriptors);
}

void TSSectionDIT::DumpToEntry(TSDebugEntry* entry) const
{
    TSSection::DumpToEntry(entry);
    entry->AddValue("transition_flag", kTSDebugHex, transition_flag);
    entry->AddValue("reserved_furure_use", kTSDebugHex, reserved_future_use);
}

void TSSectionSIT_Service::DumpToEntry(TSDebugEntry* entry) const
{
    SetOrAdd(entry, "service_id", kTSDebugDecimal, service_id);
    entry->AddValue("DVB_reserved_future_use", kTSDebugDecimal, DVB_reserved_future_use);
    entry->AddValue("running_status", kTSDebugDecimal, running_status);
    // The transmitted length is shown next to the descriptors that were parsed from the loop, so
    // the two can be compared.
    entry->AddValue("service_loop_length", kTSDebugDecimal, service_loop_length);
    AddDescriptors(entry, descriptors);
}

// The descriptors at this level concern the transmission as a whole; each service brings its own
// set in its container.
void TSSectionSIT::DumpToEntry(TSDebugEntry* entry) const
{
    TSSection::DumpToEntry(entry);
    entry->AddValue("DVB_reserved_for_future_use", kTSDebugDecimal, DVB_reserved_for_future_use);
    entry->AddValue("transmission_info_loop_length", kTSDebugHex, transmission_info_loop_length);
    AddDescriptors(entry, descriptors);
    AddParts(entry, "Servicer", services);
}

// Only the header is shown; the body adds no entries.
void TSSectionATSC_PIM::DumpToEntry(TSDebugEntry* entry) const
{
    TSSection::DumpToEntry(entry);
}

void TSSectionATSC_PNM::DumpToEntry(TSDebugEntry* entry) const
{
    TSSection::DumpToEntry(entry);
    // With a long header the same id is already among the header entries, so it then appears
    // twice.
    entry->AddValue("ID", kTSDebugDecimal, GetID());
    // The language is a packed code and the names are text, so each needs its own helper instead
    // of AddValue.
    AddLanguage(entry, "ISO_639_language_code", ISO_639_language_code);
    entry->AddValue("sequence", kTSDebugDecimal, sequence);
    entry->AddValue("program_epoch_number", kTSDebugDecimal, program_epoch_number);
    entry->AddValue("display_name_when_not_auth", kTSDebugDecimal, display_name_when_not_auth);
    entry->AddValue("use_alt_name_in_purchase_history", kTSDebugDecimal, use_alt_name_in_purchase_history);
    entry->AddValue("use_alt_name_if_not_auth", kTSDebugDecimal, use_alt_name_if_not_auth);
    entry->AddValue("display_ratings", kTSDebugHex, display_ratings);
    AddText(entry, "program_name", program_name, kProgramNameLimit);
    AddText(entry, "alternate_program_name", alternate_program_name, kProgramNameLimit);
    AddDescriptors(entry, descriptors);
}

void TSSectionMGT::DumpToEntry(TSDebugEntry* entry) const
{
    TSSection::DumpToEntry(entry);
    entry->AddValue("protocol_version", kTSDebugDecimal, protocol_version);
    // The announced number of tables. The loop below goes by the parsed list, so a difference
    // between the two shows up in the output.
    entry->AddValue("tables_defined", kTSDebugDecimal, tables_defined);
    for (const TSSectionMGT_Table& table : tables) {
        TSDebugEntry& child = entry->AddChild("Table", kTSDebugHexBytes, nullptr, 0);
        SetOrAdd(&child, "table_type", kTSDebugHex, table.table_type);
        child.AddValue("reserved1", kTSDebugHex, table.reserved1);
        child.AddValue("table_type_PID ", kTSDebugDecimal, table.table_type_PID);
        child.AddValue("reserved2", kTSDebugHex, table.reserved2);
        child.AddValue("table_type_version_number", kTSDebugDecimal, table.table_type_version_number);
        child.AddValue("reserved3", kTSDebugHex, table.reserved3);
        child.AddValue("table_type_descriptors_length", kTSDebugDecimal, table.table_type_descriptors_length);
        // These belong to the one table and go into its child; the descriptors of the whole
        // section are added to `entry` after the loop. Mixing up the two parents would attach them
        // to the wrong level.
        AddDescriptors(&child, table.descriptors);
    }
    entry->AddValue("reserved", kTSDebugHex, reserved);
    entry->AddValue("descriptors_length", kTSDebugDecimal, descriptors_length);
    AddDescriptors(entry, descriptors);
}

void TSSectionTVCT::DumpToEntry(TSDebugEntry* entry) const
{
    TSSection::DumpToEntry(entry);
    entry->AddValue("protocol_version", kTSDebugDecimal, protocol_version);
    for (const TSSectionTVCT_Table& channel : channels) {
        TSDebugEntry& child = entry->AddChild("Table", kTSDebugHexBytes, nullptr, 0);
        // The first field is a text here, so the bare container is filled by the text variant of
        // SetOrAdd.
        SetOrAddText(&child, "short_name", channel.short_name, kShortNameLimit);
        // Major and minor number form the channel a viewer selects: 5 and 1 stand for channel 5.1.
        child.AddValue("major_channel_number", kTSDebugDecimal, channel.major_channel_number);
        child.AddValue("minor_channel_number", kTSDebugDecimal, channel.minor_channel_number);
        child.AddValue("modulation_mode ", kTSDebugDecimal, channel.modulation_mode);
        child.AddValue("carrier_frequency", kTSDebugDecimal, channel.carrier_frequency);
        child.AddValue("channel_TSID", kTSDebugDecimal, channel.channel_TSID);
        child.AddValue("program_number", kTSDebugDecimal, channel.program_number);
        child.AddValue("ETM_location", kTSDebugDecimal, channel.ETM_location);
        child.AddValue("access_controlled", kTSDebugDecimal, channel.access_controlled);
        child.AddValue("hidden", kTSDebugDecimal, channel.hidden);
        child.AddValue("hide_guide", kTSDebugDecimal, channel.hide_guide);
        child.AddValue("service_type", kTSDebugDecimal, channel.service_type);
        child.AddValue("source_id", kTSDebugDecimal, channel.source_id);
        AddDescriptors(&child, channel.descriptors);
    }
    // Added after all channels, in the order of the section, and to the section's own entry.
    AddDescriptors(entry, descriptors);
}

void TSSectionKRT::DumpToEntry(TSDebugEntry* entry) const
{
    TSSection::DumpToEntry(entry);
    AddFourChars(entry, "magic", magic);
    entry->AddValue("seed", kTSDebugDecimal, seed);
    // The children are always built here and not by AddDescriptors, because the private tag has to
    // be caught first. Its content depends on a sub-tag that AddKRTDescriptor reads, while the
    // other tags take the usual path through DumpToEntry.
    for (const TSSectionDescriptor& descriptor : descriptors) {
        auto child = std::make_unique<TSDebugEntry>("Descriptor", kTSDebugHexBytes, nullptr, 0);
        if (descriptor.tag == kKRTPrivateDescriptorTag)
            AddKRTDescriptor(child.get(), descriptor);
        else
            descriptor.DumpToEntry(child.get());
        // Attached whatever the branch did, so an entry that AddKRTDescriptor left without fields
        // still shows that a descriptor was there.
        entry->AddChild(std::move(child));
    }
}
