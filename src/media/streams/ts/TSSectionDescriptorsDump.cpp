// The field-by-field dumps of the descriptors and the ATSC strings.

#include "media/streams/ts/ATSC_Multiple_String_Structure.h"
#include "media/streams/ts/TSDebugEntry.h"
#include "media/streams/ts/TSDumpFields.h"
#include "media/streams/ts/TSSectionDescriptors.h"
#include "media/streams/ts/TSTunerParams.h"

#include <algorithm>

namespace {

// The longest texts the dumps show.
constexpr int32_t kServiceNameLimit = 255;
// Bounds the event name, the event text and both halves of an extended event item alike.
constexpr int32_t kEventTextLimit = 511;
// Counts per segment, not per string: a string of three segments can show up to 96 characters.
constexpr int32_t kATSCSegmentLimit = 32;
// The buffer that a tuner parameter's name is shown in; the entry keeps all of it.
constexpr int32_t kTunerNameLimit = 255;

// The one linkage type whose hand-over fields the linkage dump goes on to show.
constexpr uint8_t kLinkageMobileHandOver = 0x08;

// The tuner names arrive as TCFString from the TSTunerParams lookups. Passing them through here
// gives them one common limit, so a new delivery descriptor should add its names this way too.
void AddTunerName(TSDebugEntry* entry, const char* name, const TCFString& text)
{
    AddText(entry, name, text, kTunerNameLimit);
}

// The payload bytes from `offset`, as many of `count` as it holds.
std::span<const uint8_t> PayloadBytes(const TSSectionDescriptor& descriptor, size_t offset, size_t count)
{
    // The result is a view that owns nothing, so it must be used while the descriptor's bytes are
    // still there. The callers pass it straight on to a dump helper.
    const std::span<const uint8_t> payload = descriptor.Payload();
    // Must come before the subtraction below: with an offset beyond the end, the unsigned
    // difference would wrap to a huge count and subspan would be undefined. An offset equal to the
    // size also ends here, with an empty result.
    if (offset >= payload.size())
        return {};
    // A truncated field yields the bytes that remain. With a payload of 5 bytes, offset 4 and
    // count 3, the result is min(3, 1) = 1 byte.
    return payload.subspan(offset, std::min(count, payload.size() - offset));
}

// The data services of a VBI data descriptor that list lines.
bool HasLineData(uint8_t dataServiceID)
{
    // The accepted ids are 1, 2, 4, 5, 6 and 7. Id 3 falls in the gap and is treated like the
    // unknown ones, whose content is shown as plain bytes.
    return dataServiceID == 1 || dataServiceID == 2 || (dataServiceID >= 4 && dataServiceID <= 7);
}

}  // namespace

// The int32_t argument is ignored. The tree lives on the stack for this one call and is rendered
// from depth 0.
void TSSectionDescriptor::Dump(int32_t) const
{
    TSDebugEntry root;
    DumpToEntry(&root);
    root.Dump(0);
}

// Shows a descriptor as its tag, its decoded fields and its raw bytes. The fields come from a new
// object built out of tag, length and data, not from this one, so the method also works on a plain
// TSSectionDescriptor that has no decoded members. This makes it the entry point for lists of
// descriptors, while DumpDetailsToEntry shows the members of the object it is called on.
void TSSectionDescriptor::DumpToEntry(TSDebugEntry* entry) const
{
    // Has to come first: the entry may be a bare container that is still waiting for its first
    // field, and the tag is what should head the descriptor.
    SetOrAdd(entry, "Tag", kTSDebugDescriptorName, tag);
    // The result can be null. Then no decoded fields appear, and the tag and the raw data are all
    // that is shown.
    const std::unique_ptr<TSSectionDescriptor> typed = CreateDescriptor(tag, length, data);
    if (typed)
        typed->DumpDetailsToEntry(entry);
    // The raw bytes get a container of their own, so that they stay apart from the decoded fields.
    auto raw = std::make_unique<TSDebugEntry>("Raw Data", kTSDebugHexBytes, nullptr, 0);
    // The qualified name switches off virtual dispatch. Without it, a call on a derived descriptor
    // would run that class's field dump and put decoded fields under "Raw Data".
    TSSectionDescriptor::DumpDetailsToEntry(raw.get());
    // The entry takes ownership here, so `raw` is null afterwards and must be filled before this
    // line.
    entry->AddChild(std::move(raw));
}

// The fallback for descriptors without a field dump of their own. DumpToEntry also calls it by its
// qualified name to get the bytes of any descriptor.
void TSSectionDescriptor::DumpDetailsToEntry(TSDebugEntry* entry) const
{
    AddRawView(entry, *this);
}

void TSSectionDescriptor_Video_Stream::DumpDetailsToEntry(TSDebugEntry* entry) const
{
    entry->AddValue("multiple_frame_rate_flag", kTSDebugDecimal, multiple_frame_rate_flag);
    entry->AddValue("frame_rate_code", kTSDebugHex, frame_rate_code);
    entry->AddValue("MPEG_1_only_flag", kTSDebugDecimal, MPEG_1_only_flag);
    entry->AddValue("constarint_parameter_flag", kTSDebugDecimal, constrained_parameter_flag);
    entry->AddValue("still_picture_flag", kTSDebugDecimal, still_picture_flag);
    if (MPEG_1_only_flag == 0)
        return;
    entry->AddValue("profile_and_level_indication", kTSDebugDecimal, profile_and_level_indication);
    entry->AddValue("chroma_format", kTSDebugDecimal, chroma_format);
    entry->AddValue("frame_rate_extension_flag", kTSDebugDecimal, frame_rate_extension_flag);
}

void TSSectionDescriptor_Audio_Stream::DumpDetailsToEntry(TSDebugEntry* entry) const
{
    entry->AddValue("free_format_flag", kTSDebugDecimal, free_format_flag);
    entry->AddValue("ID", kTSDebugDecimal, ID);
    entry->AddValue("layer", kTSDebugDecimal, layer);
    entry->AddValue("variable_rate_audio_indicator", kTSDebugDecimal, variable_rate_audio_indicator);
}

// The reserved bits are listed between the fields they separate, in the order of transmission, so
// the entries can be followed alongside the raw bytes.
void TSSectionDescriptor_Hierarchy::DumpDetailsToEntry(TSDebugEntry* entry) const
{
    entry->AddValue("reserved1", kTSDebugHex, reserved1);
    entry->AddValue("hierarchy_type", kTSDebugDecimal, hierarchy_type);
    entry->AddValue("reserved2", kTSDebugHex, reserved2);
    entry->AddValue("hierarchy_layer_index", kTSDebugDecimal, hierarchy_layer_index);
    entry->AddValue("reserved3", kTSDebugHex, reserved3);
    entry->AddValue("hierarchy_embedded_layer_index", kTSDebugDecimal, hierarchy_embedded_layer_index);
    entry->AddValue("reserved4", kTSDebugHex, reserved4);
    entry->AddValue("hierarchy_channel", kTSDebugDecimal, hierarchy_channel);
}

// The identifier is usually four letters packed into 32 bits, but it is shown as one decimal
// number: 0x41432D33, the letters "AC-3", appears as 1094921523. The bytes after it have a meaning
// set by whoever owns the identifier, so they stay undecoded.
void TSSectionDescriptor_Registration::DumpDetailsToEntry(TSDebugEntry* entry) const
{
    entry->AddValue("format_identifier", kTSDebugDecimal, format_identifier);
    AddBytes(entry, "additional_identification_infos", kTSDebugBytes, additional_identification_info);
}

void TSSectionDescriptor_Data_Stream_Alignement::DumpDetailsToEntry(TSDebugEntry* entry) const
{
    entry->AddValue("alignement_type", kTSDebugDecimal, alignment_type);
}

void TSSectionDescriptor_Target_Background_Grid::DumpDetailsToEntry(TSDebugEntry* entry) const
{
    entry->AddValue("horizontal_size", kTSDebugDecimal, horizontal_size);
    entry->AddValue("vertical_size", kTSDebugDecimal, vertical_size);
    entry->AddValue("aspect_ratio_information", kTSDebugDecimal, aspect_ratio_information);
}

// The private bytes are defined by the conditional access system that CA_system_ID names, so they
// are passed on as plain bytes.
void TSSectionDescriptor_CA::DumpDetailsToEntry(TSDebugEntry* entry) const
{
    entry->AddValue("CA_system_id", kTSDebugDecimal, CA_system_ID);
    entry->AddValue("reserved", kTSDebugHex, reserved);
    entry->AddValue("CA_PID", kTSDebugDecimal, CA_PID);
    AddBytes(entry, "private_data_bytes", kTSDebugBytes, private_data_bytes);
}

// Each language takes four payload bytes, a three-letter code and an audio type, hence the step of
// 4 and the count of 3. The second language is read from bytes 4 to 6. The number of rounds comes
// from the parsed list while the letters come from the payload; PayloadBytes keeps the two from
// running apart past the end. The audio type is not shown.
void TSSectionDescriptor_ISO_639_Language::DumpDetailsToEntry(TSDebugEntry* entry) const
{
    // The codes as transmitted, not the stored two-letter forms.
    for (size_t i = 0; i < languages.size(); ++i)
        AddLanguageBytes(entry, "language_data", PayloadBytes(*this, 4 * i, 3));
}

// The accuracy is left in its two transmitted parts. They combine as integer times ten to the
// power of minus exponent, in parts per million: 50 with exponent 1 means 5 ppm.
void TSSectionDescriptor_System_Clock::DumpDetailsToEntry(TSDebugEntry* entry) const
{
    entry->AddValue("external_clock_reference_indicator", kTSDebugDecimal,
                    external_clock_reference_indicator);
    entry->AddValue("reserved1", kTSDebugDecimal, reserved1);
    entry->AddValue("clock_accuracy_integer", kTSDebugDecimal, clock_accuracy_integer);
    entry->AddValue("clock_accuracy_exponent", kTSDebugDecimal, clock_accuracy_exponent);
    entry->AddValue("reserved2", kTSDebugDecimal, reserved2);
}

void TSSectionDescriptor_Multiplex_Buffer_Utilization::DumpDetailsToEntry(TSDebugEntry* entry) const
{
    entry->AddValue("bound_valid_flag", kTSDebugDecimal, bound_valid_flag);
    entry->AddValue("LTW_offset_lower_bound", kTSDebugDecimal, LTW_offset_lower_bound);
    entry->AddValue("reserved", kTSDebugDecimal, reserved);
    entry->AddValue("LTW_offset_upper_bound", kTSDebugDecimal, LTW_offset_upper_bound);
}

void TSSectionDescriptor_Copyright::DumpDetailsToEntry(TSDebugEntry* entry) const
{
    entry->AddValue("copyright_identifier", kTSDebugDecimal, copyright_identifier);
    AddBytes(entry, "additional_copyright_info", kTSDebugBytes, additional_copyright_info);
}

// The member is shown as it stands, with no unit applied, so the number is not a rate in bits per
// second.
void TSSectionDescriptor_Maximum_Bitrate::DumpDetailsToEntry(TSDebugEntry* entry) const
{
    entry->AddValue("reserved", kTSDebugHex, reserved);
    entry->AddValue("maximum_bitrate", kTSDebugDecimal, maximum_bitrate);
}

void TSSectionDescriptor_Private_Data_Indicator::DumpDetailsToEntry(TSDebugEntry* entry) const
{
    entry->AddValue("private_data_indicator", kTSDebugDecimal, private_data_indicator);
}

// Leak rate and size are shown as stored and are not converted to bits or bytes here.
void TSSectionDescriptor_Smoothing_Buffer::DumpDetailsToEntry(TSDebugEntry* entry) const
{
    entry->AddValue("reserved1", kTSDebugDecimal, reserved1);
    entry->AddValue("sb_leak_rate", kTSDebugDecimal, sb_leak_rate);
    entry->AddValue("reserved2", kTSDebugDecimal, reserved2);
    entry->AddValue("sb_size", kTSDebugDecimal, sb_size);
}

void TSSectionDescriptor_STD::DumpDetailsToEntry(TSDebugEntry* entry) const
{
    entry->AddValue("reserved", kTSDebugHex, reserved);
    entry->AddValue("leak_valid_flag", kTSDebugDecimal, leak_valid_flag);
}

void TSSectionDescriptor_MPEG4_Video::DumpDetailsToEntry(TSDebugEntry* entry) const
{
    entry->AddValue("MPEG_4_visual_profile_and_level", kTSDebugHex, MPEG_4_visual_profile_and_level);
}

void TSSectionDescriptor_MPEG4_Audio::DumpDetailsToEntry(TSDebugEntry* entry) const
{
    // Labelled as the video descriptor's field.
    entry->AddValue("MPEG_4_visual_profile_and_level", kTSDebugHex, MPEG_4_audio_profile_and_level);
}

void TSSectionDescriptor_IOD::DumpDetailsToEntry(TSDebugEntry* entry) const
{
    entry->AddValue("Scope_of_IOD_label", kTSDebugHex, Scope_of_IOD_label);
    entry->AddValue("IOD_label", kTSDebugHex, IOD_label);
    entry->AddValue("InitialObjectDescriptorBits", kTSDebugHex, InitialObjectDescriptor);
}

void TSSectionDescriptor_SL::DumpDetailsToEntry(TSDebugEntry* entry) const
{
    entry->AddValue("ES_ID", kTSDebugHex, ES_ID);
}

// The pairs are written flat into the same entry. Only their order ties a FlexMuxChannel to the
// ES_ID just before it, so the two lines have to stay together.
void TSSectionDescriptor_FMC::DumpDetailsToEntry(TSDebugEntry* entry) const
{
    for (const Entry& element : entries) {
        entry->AddValue("ES_ID", kTSDebugDecimal, element.ES_ID);
        entry->AddValue("FlexMuxChannel", kTSDebugDecimal, element.FlexMuxChannel);
    }
}

void TSSectionDescriptor_External_ES_ID::DumpDetailsToEntry(TSDebugEntry* entry) const
{
    entry->AddValue("External_ES_ID", kTSDebugDecimal, External_ES_ID);
}

void TSSectionDescriptor_MultiplexBuffer::DumpDetailsToEntry(TSDebugEntry* entry) const
{
    entry->AddValue("MB_buffer_size", kTSDebugDecimal, MB_buffer_size);
    entry->AddValue("TB_leak_rate", kTSDebugDecimal, TB_leak_rate);
}

// Unlike the bouquet name, this one is shown at its full stored size, with nothing cut off the
// end.
void TSSectionDescriptor_Network_Name::DumpDetailsToEntry(TSDebugEntry* entry) const
{
    AddBytes(entry, "name chars", kTSDebugChars, name);
}

void Service_Info::DumpDetailsToEntry(TSDebugEntry* entry) const
{
    entry->AddValue("service_id", kTSDebugDecimal, service_id);
    entry->AddValue("service_type", kTSDebugDecimal, service_type);
}

// Each service becomes an entry headed by its id, and its fields go beneath that entry. The id
// therefore appears twice, as the heading and as the first field, because Service_Info writes its
// complete record wherever it is called.
void TSSectionDescriptor_Service_List::DumpDetailsToEntry(TSDebugEntry* entry) const
{
    for (const Service_Info& service : services)
        service.DumpDetailsToEntry(&entry->AddValue("Service ID", kTSDebugDecimal, service.service_id));
}

// DVB sends frequency, orbital position and symbol rate as BCD digits, and hexadecimal shows such
// digits just as they read: an orbital position of 0x0192 is 19.2 degrees. In decimal the same
// value would appear as 402.
void TSSectionDescriptor_Delivery_Satellite::DumpDetailsToEntry(TSDebugEntry* entry) const
{
    entry->AddValue("frequency", kTSDebugHex, frequency);
    entry->AddValue("orbital_position", kTSDebugHex, orbital_position);
    entry->AddValue("west_east_flag", kTSDebugDecimal, west_east_flag);
    // The names are found in two steps: the transmitted code is turned into the tuner's own value,
    // and that value into a name. The system argument matters because the same code differs
    // between systems: modulation 1 is QPSK on satellite but 16-QAM on cable.
    AddTunerName(entry, "polarization",
                 TSTunerParams::GetNameOfPolarization(
                     TSTunerParams::GetPolarizationFromDVBValue(polarization, kTSSystemDVBS)));
    AddTunerName(entry, "modulation",
                 TSTunerParams::GetNameOfModulation(
                     TSTunerParams::GetModulationFromDVBValue(modulation, kTSSystemDVBS)));
    entry->AddValue("symbol_rate", kTSDebugHex, symbol_rate);
    AddTunerName(entry, "FEC_inner",
                 TSTunerParams::GetNameOfFec(TSTunerParams::GetFecFromDVBValue(FEC_inner, kTSSystemDVBS)));
}

// Follows the satellite dump, with BCD values in hexadecimal and names looked up in two steps, but
// each lookup has to pass kTSSystemDVBC. The outer FEC has a lookup pair of its own and cannot go
// through the one for the inner FEC.
void TSSectionDescriptor_Delivery_Cable::DumpDetailsToEntry(TSDebugEntry* entry) const
{
    entry->AddValue("frequency", kTSDebugHex, frequency);
    entry->AddValue("reserved_future_use", kTSDebugDecimal, reserved_future_use);
    AddTunerName(
        entry, "FEC_outer",
        TSTunerParams::GetNameOfFecOuter(TSTunerParams::GetFecOuterFromDVBValue(FEC_outer, kTSSystemDVBC)));
    AddTunerName(entry, "FEC_inner",
                 TSTunerParams::GetNameOfFec(TSTunerParams::GetFecFromDVBValue(FEC_inner, kTSSystemDVBC)));
    AddTunerName(entry, "modulation",
                 TSTunerParams::GetNameOfModulation(
                     TSTunerParams::GetModulationFromDVBValue(modulation, kTSSystemDVBC)));
    entry->AddValue("symbol_rate", kTSDebugHex, symbol_rate);
}

// A service shows either its lines or its undecoded bytes, never both; HasLineData decides which.
// The id is repeated here although the caller's heading already carries it.
void TSSectionVBIDataService::DumpDetailsToEntry(TSDebugEntry* entry) const
{
    entry->AddValue("data_service_id", kTSDebugDecimal, data_service_id);
    entry->AddValue("data_service_descriptor_length", kTSDebugDecimal, data_service_descriptor_length);
    if (HasLineData(data_service_id)) {
        // Every line adds three entries to the same parent, so a line is recognised by its
        // position: entries one to three belong to the first line, four to six to the second.
        for (const Line& line : lines) {
            entry->AddValue("reserved", kTSDebugDecimal, line.reserved);
            entry->AddValue("field_parity", kTSDebugDecimal, line.field_parity);
            entry->AddValue("line_offset", kTSDebugDecimal, line.line_offset);
        }
        return;
    }
    // The same bytes are added twice under one label, first as byte values and then as characters,
    // since either form may be the readable one for an unknown service.
    AddBytes(entry, "reserved", kTSDebugBytes, reserved);
    AddBytes(entry, "reserved", kTSDebugChars, reserved);
}

// The parent entry for each service is created first, and the service then writes its fields
// beneath it.
void TSSectionDescriptor_VBI_Data::DumpDetailsToEntry(TSDebugEntry* entry) const
{
    for (const TSSectionVBIDataService& service : services)
        service.DumpDetailsToEntry(
            &entry->AddValue("vbi_data_service, id", kTSDebugDecimal, service.data_service_id));
}

// The page number is hexadecimal because its two digits are coded separately: magazine 1 with page
// 0x50 is the page a viewer knows as 150. Teletext codes magazine 8 as 0, so a 0 here is not an
// error. The language is taken from the stored code, not from the payload as in the ISO 639 dump.
void TSSectionDescriptor_Teletext::DumpDetailsToEntry(TSDebugEntry* entry) const
{
    for (const TSSectionDescriptor_TeletextInfo& info : entries) {
        AddLanguage(entry, "ISO639_language_code", info.ISO_639_language_code);
        entry->AddValue("teletext_type", kTSDebugHex, info.teletext_type);
        entry->AddValue("teletext_magazine_number", kTSDebugDecimal, info.teletext_magazine_number);
        entry->AddValue("teletext_page_number", kTSDebugHex, info.teletext_page_number);
    }
}

// `length` is the transmitted length, while `name` also counts the added terminator: for length 5
// the name holds 6 characters and 5 are shown. The minimum covers a name shorter than the length,
// because taking more elements than a span has is undefined.
void TSSectionDescriptor_Bouquet_Name::DumpDetailsToEntry(TSDebugEntry* entry) const
{
    // The name without the terminator the descriptor adds.
    AddBytes(entry, "name chars", kTSDebugChars,
             std::span(name).first(std::min<size_t>(name.size(), length)));
}

void TSSectionDescriptor_Service::DumpDetailsToEntry(TSDebugEntry* entry) const
{
    entry->AddValue("service_type", kTSDebugDecimal, service_type);
    AddChars(entry, "service_provider_name", service_provider_name, kServiceNameLimit);
    AddChars(entry, "service_name", service_name, kServiceNameLimit);
}

// The one flag applies to the whole list of codes: 1 means the service is intended for these
// countries, 0 that it is not.
void TSSectionDescriptor_Country_Availability::DumpDetailsToEntry(TSDebugEntry* entry) const
{
    entry->AddValue("country_availability_flag", kTSDebugDecimal, country_availability_flag);
    entry->AddValue("reserved__future_use", kTSDebugHex, reserved);
    for (uint32_t code : country_codes)
        AddFourChars(entry, "country_code", code);
}

void TSSectionDescriptor_Linkage::DumpDetailsToEntry(TSDebugEntry* entry) const
{
    entry->AddValue("transport_stream_id", kTSDebugDecimal, transport_stream_id);
    entry->AddValue("original_network_id", kTSDebugDecimal, original_network_id);
    entry->AddValue("service_id", kTSDebugDecimal, service_id);
    entry->AddValue("linkage_type", kTSDebugHex, linkage_type);
    // The fields below exist only in a mobile hand-over linkage. For other types they carry
    // nothing from the stream, so the dump ends here.
    if (linkage_type != kLinkageMobileHandOver)
        return;
    entry->AddValue("hand_over_type", kTSDebugHex, hand_over_type);
    entry->AddValue("origin_type", kTSDebugHex, origin_type);
    if (hand_over_type >= 1 && hand_over_type <= 3)
        entry->AddValue("handover_network_id", kTSDebugDecimal, network_id);
    else if (hand_over_type == 0)
        entry->AddValue("handover_initial_service_id", kTSDebugDecimal, initial_service_id);
}

// The language is read from payload offset 0, which is the first byte after tag and length. If the
// payload is cut short, fewer than three bytes are passed on. The name and the text come from the
// parsed members.
void TSSectionDescriptor_Short_Event::DumpDetailsToEntry(TSDebugEntry* entry) const
{
    AddLanguageBytes(entry, "ISO_639_language_code", PayloadBytes(*this, 0, 3));
    AddChars(entry, "event_name", event_name, kEventTextLimit);
    AddChars(entry, "text_chars", text, kEventTextLimit);
}

void TSSection_Extended_Event_Item::DumpDetailsToEntry(TSDebugEntry* entry) const
{
    AddChars(entry, "item_description", item_description, kEventTextLimit);
    AddChars(entry, "item", item, kEventTextLimit);
}

// A long description is spread over several descriptors, and each dump shows just its own piece.
// The numbers count from 0, so number 0 with last number 2 is the first of three pieces, and a
// text may begin or stop in mid-sentence.
void TSSectionDescriptor_Extended_Event::DumpDetailsToEntry(TSDebugEntry* entry) const
{
    entry->AddValue("descriptor_number", kTSDebugDecimal, descriptor_number);
    entry->AddValue("last_descriptor_number", kTSDebugDecimal, last_descriptor_number);
    // Offset 1 skips the byte that holds the two 4-bit descriptor numbers shown above.
    AddLanguageBytes(entry, "ISO_639_language_code", PayloadBytes(*this, 1, 3));
    // A child per item keeps each description together with its item, which a flat list would not
    // show.
    for (const TSSection_Extended_Event_Item& item : items)
        item.DumpDetailsToEntry(&entry->AddChild("Event Item", kTSDebugHexBytes, nullptr, 0));
    AddChars(entry, "text", text, kEventTextLimit);
}

void TSSectionDescriptor_Stream_Identifier::DumpDetailsToEntry(TSDebugEntry* entry) const
{
    entry->AddValue("component_tag", kTSDebugDecimal, component_tag);
}

void TSSectionDescriptor_CA_Identifier::DumpDetailsToEntry(TSDebugEntry* entry) const
{
    AddBytes(entry, "CA_system_id", kTSDebugBytes, CA_system_id);
}

// Only the first nibble is shown as a genre. The second refines the first and has no meaning
// alone, and the user nibbles are defined by the broadcaster, so these three stay numeric.
void TSSection_Content_Nibbles::DumpDetailsToEntry(TSDebugEntry* entry) const
{
    entry->AddValue("content_nibble1", kTSDebugGenre, content_nibble_level_1);
    entry->AddValue("content_nibble2", kTSDebugHex, content_nibble_level_2);
    entry->AddValue("user_nibble1", kTSDebugHex, user_nibble1);
    entry->AddValue("user_nibble2", kTSDebugHex, user_nibble2);
}

// The heading is the position in the list, counted from 0, and not a transmitted value.
void TSSectionDescriptor_Content::DumpDetailsToEntry(TSDebugEntry* entry) const
{
    for (size_t i = 0; i < nibbles.size(); ++i)
        nibbles[i].DumpDetailsToEntry(&entry->AddValue("Nibbles", kTSDebugDecimal, uint32_t(i)));
}

// A descriptor can list several regions, and all of them go into the same entry. The country code
// opens a region's group of fields, so the order within the loop is what keeps the regions apart
// in the output.
void TSSectionDescriptor_LocalTimeOffset::DumpDetailsToEntry(TSDebugEntry* entry) const
{
    for (const LocalTimeOffset& offset : offsets) {
        // An entry that is still a bare container takes the country code itself. That changes its
        // type to kTSDebugChars, so the next region adds its code as a child. With two regions on
        // a bare entry, the first code becomes the entry and the second a child. Reached through
        // DumpToEntry, the entry already holds the tag and both codes are children. The size of 3
        // is passed because the code is a fixed field of three letters.
        if (entry->Type() == kTSDebugHexBytes)
            entry->SetData("country_code", kTSDebugChars, offset.country_code, 3);
        else
            entry->AddChild("country_code", kTSDebugChars, offset.country_code, 3);
        entry->AddValue("country_region_id", kTSDebugHex, offset.country_region_id);
        // The polarity is the sign of both offsets below, which are themselves unsigned: 1 means
        // that local time is behind UTC. The next offset replaces the current one at
        // time_of_change.
        entry->AddValue("local_time_offset_polarity", kTSDebugDecimal, offset.local_time_offset_polarity);
        entry->AddValue("local_time_offset", kTSDebugMinutesSeconds, offset.local_time_offset);
        entry->AddValue("time_of_change", kTSDebugTime, offset.time_of_change);
        entry->AddValue("next_time_offset", kTSDebugMinutesSeconds, offset.next_time_offset);
    }
}

void TSSectionDescriptor_Delivery_Terrestrial::DumpDetailsToEntry(TSDebugEntry* entry) const
{
    using P = TSTunerParams;
    // DVB sends the terrestrial frequency as a plain binary number and not as BCD, so it is shown
    // in decimal, unlike the satellite and cable frequencies.
    entry->AddValue("centre_frequency", kTSDebugDecimal, centre_frequency);
    AddTunerName(entry, "bandwidth",
                 P::GetNameOfBandwidth(P::GetBandwidthFromDVBValue(bandwidth, kTSSystemDVBT)));
    entry->AddValue("reserved_future_use1", kTSDebugHex, reserved_future_use1);
    AddTunerName(entry, "constellation",
                 P::GetNameOfModulation(P::GetModulationFromDVBValue(constellation, kTSSystemDVBT)));
    AddTunerName(entry, "hierarchy_information",
                 P::GetNameOfHierarchy(P::GetHierarchyFromDVBValue(hierarchy_information, kTSSystemDVBT)));
    AddTunerName(entry, "code_rate_HP_stream",
                 P::GetNameOfFec(P::GetFecFromDVBValue(code_rate_HP_stream, kTSSystemDVBT)));
    // Shown whatever the hierarchy says, although a low-priority stream exists only in
    // hierarchical transmission.
    AddTunerName(entry, "code_rate_LP_stream",
                 P::GetNameOfFec(P::GetFecFromDVBValue(code_rate_LP_stream, kTSSystemDVBT)));
    AddTunerName(entry, "guard_interval",
                 P::GetNameOfGuardInterval(P::GetGuardIntervalFromDVBValue(guard_interval, kTSSystemDVBT)));
    AddTunerName(
        entry, "transmission_mode",
        P::GetNameOfTransmissionMode(P::GetTransmissionModeFromDVBValue(transmission_mode, kTSSystemDVBT)));
    entry->AddValue("other_frequency_flag", kTSDebugDecimal, other_frequency_flag);
    entry->AddValue("reserved_future_use2", kTSDebugHex, reserved_future_use2);
}

void TSSectionDescriptor_Private_Data_Specifier::DumpDetailsToEntry(TSDebugEntry* entry) const
{
    entry->AddValue("private_data_specifier", kTSDebugHex, private_data_specifier);
}

// The layout of the selector bytes depends on data_broadcast_id, so they are shown undecoded.
void TSSectionDescriptor_Data_Broadcast_ID::DumpDetailsToEntry(TSDebugEntry* entry) const
{
    entry->AddValue("data_broadcast_id", kTSDebugHex, data_broadcast_id);
    AddBytes(entry, "id_selector_bytes", kTSDebugBytes, id_selector_bytes);
}

// The four flags are shown first and unconditionally. Each optional value follows only if its flag
// is set, because without the flag the byte was not transmitted and the member holds nothing from
// the stream. With mainid_flag 1 and mainid 3, the output has two "mainid_flag" entries, first 1
// and then 3.
void TSSectionDescriptor_AC3::DumpDetailsToEntry(TSDebugEntry* entry) const
{
    entry->AddValue("component_type_flag", kTSDebugDecimal, component_type_flag);
    entry->AddValue("bsid_flag", kTSDebugDecimal, bsid_flag);
    entry->AddValue("mainid_flag", kTSDebugDecimal, mainid_flag);
    entry->AddValue("asvc_flag", kTSDebugDecimal, asvc_flag);
    if (component_type_flag)
        entry->AddValue("AC3_type", kTSDebugDecimal, component_type);
    if (bsid_flag)
        entry->AddValue("bsid", kTSDebugDecimal, bsid);
    // The values under their flags' labels.
    if (mainid_flag)
        entry->AddValue("mainid_flag", kTSDebugDecimal, mainid);
    if (asvc_flag)
        entry->AddValue("asvc_flag", kTSDebugDecimal, asvc);
    // No entry is added for an empty list, so a missing "additional_info" means that no bytes
    // followed the flagged values.
    if (!additional_info.empty())
        AddBytes(entry, "additional_info", kTSDebugBytes, additional_info);
}

// Three flat entries per channel; service_id marks where the next channel starts.
void TSSectionDescriptor_LCN::DumpDetailsToEntry(TSDebugEntry* entry) const
{
    for (const TSSectionDescriptor_LCNEntry& channel : entries) {
        entry->AddValue("service_id", kTSDebugDecimal, channel.service_id);
        entry->AddValue("visible_service_flag", kTSDebugDecimal, channel.visible_service_flag);
        entry->AddValue("logical_channel_number", kTSDebugDecimal, channel.logical_channel_number);
    }
}

// The descriptor adds no level of its own: the strings are placed directly in its entry.
void TSSectionDescriptor_ATSC_Extended_Channel_Name::DumpDetailsToEntry(TSDebugEntry* entry) const
{
    name.DumpDetailsToEntry(entry);
}

void TSSectionDescriptor_ATSC_Component_Name::DumpDetailsToEntry(TSDebugEntry* entry) const
{
    name.DumpDetailsToEntry(entry);
}

// The innermost of three levels: strings hold segments, and a segment holds the text. The label is
// "name" wherever the structure is used, even if the text is not a name.
void ATSC_String::DumpDetailsToEntry(TSDebugEntry* entry) const
{
    AddText(entry, "name", text, kATSCSegmentLimit);
}

// A string can be split into segments, each with its own coding, so they are listed by index and
// not joined into one text.
void ATSC_String_Structure::DumpDetailsToEntry(TSDebugEntry* entry) const
{
    for (size_t j = 0; j < segments.size(); ++j)
        segments[j].DumpDetailsToEntry(&entry->AddValue("string", kTSDebugDecimal, uint32_t(j)));
}

// ATSC carries one string per language. The entries are told apart by index only; the language is
// not shown. An empty structure adds nothing.
void ATSC_Multiple_String_Structure::DumpDetailsToEntry(TSDebugEntry* entry) const
{
    for (size_t i = 0; i < strings.size(); ++i)
        strings[i].DumpDetailsToEntry(&entry->AddValue("String_Structure", kTSDebugDecimal, uint32_t(i)));
}
