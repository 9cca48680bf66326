#pragma once

// The typed descriptors: each decodes one descriptor syntax into fields named as in its standard.
// Fields that the payload does not cover read as 0, and every list, text and byte copy stays inside the
// payload, whatever a length inside it says. They are made from a plain descriptor to show it
// (TSSectionDescriptor::CreateDescriptor); the tables keep plain descriptors only.

#include "media/streams/ts/ATSC_Multiple_String_Structure.h"
#include "media/streams/ts/TSSection.h"

#include "core/types/TCFString.h"

#include <cstdint>
#include <vector>

struct Service_Info {
    uint16_t service_id = 0;
    uint8_t service_type = 0;

    void DumpDetailsToEntry(TSDebugEntry* entry) const;
};

// One service of a VBI data descriptor: line records for the services with line data (ids 1, 2, 4 to 7),
// the raw bytes for the others.
struct TSSectionVBIDataService {
    struct Line {
        uint8_t reserved = 0;  // 2 bits
        uint8_t field_parity = 0;
        uint8_t line_offset = 0;  // 5 bits
    };

    uint8_t data_service_id = 0;
    uint8_t data_service_descriptor_length = 0;
    int count = 0;  // the payload bytes of the service that the descriptor holds
    std::vector<Line> lines;
    std::vector<uint8_t> reserved;

    void DumpDetailsToEntry(TSDebugEntry* entry) const;
};

struct TSSectionDescriptor_TeletextInfo {
    uint32_t ISO_639_language_code = 0;    // the stored form
    uint8_t teletext_type = 0;             // 5 bits
    uint8_t teletext_magazine_number = 0;  // 3 bits
    uint8_t teletext_page_number = 0;
};

struct TSSection_Extended_Event_Item {
    TCFString item_description;
    TCFString item;

    void DumpDetailsToEntry(TSDebugEntry* entry) const;
};

struct TSSection_Content_Nibbles {
    uint8_t content_nibble_level_1 = 0;
    uint8_t content_nibble_level_2 = 0;
    uint8_t user_nibble1 = 0;
    uint8_t user_nibble2 = 0;

    void DumpDetailsToEntry(TSDebugEntry* entry) const;
};

struct LocalTimeOffset {
    char country_code[3] = {};
    uint8_t country_region_id = 0;  // 6 bits
    uint8_t local_time_offset_polarity = 0;
    uint16_t local_time_offset = 0;  // minutes
    uint32_t time_of_change = 0;     // seconds from 1904-01-01, UTC
    uint16_t next_time_offset = 0;   // minutes
};

struct TSSectionDescriptor_LCNEntry {
    uint16_t service_id = 0;
    uint8_t visible_service_flag = 0;
    uint16_t logical_channel_number = 0;  // 10 bits
};

// Tag 0x02: ISO/IEC 13818-1 video_stream_descriptor. The profile, chroma format and extension flag are read
// only when MPEG_1_only_flag is set.
class TSSectionDescriptor_Video_Stream : public TSSectionDescriptor {
public:
    TSSectionDescriptor_Video_Stream(uint8_t tag, uint8_t length, const void* data);
    void DumpDetailsToEntry(TSDebugEntry* entry) const override;

    uint8_t multiple_frame_rate_flag = 0;
    uint8_t frame_rate_code = 0;  // 4 bits
    uint8_t MPEG_1_only_flag = 0;
    uint8_t constrained_parameter_flag = 0;
    uint8_t still_picture_flag = 0;
    uint8_t profile_and_level_indication = 0;
    uint8_t chroma_format = 0;  // 2 bits
    uint8_t frame_rate_extension_flag = 0;
};

// Tag 0x03: ISO/IEC 13818-1 audio_stream_descriptor.
class TSSectionDescriptor_Audio_Stream : public TSSectionDescriptor {
public:
    TSSectionDescriptor_Audio_Stream(uint8_t tag, uint8_t length, const void* data);
    void DumpDetailsToEntry(TSDebugEntry* entry) const override;

    uint8_t free_format_flag = 0;
    uint8_t ID = 0;
    uint8_t layer = 0;  // 2 bits
    uint8_t variable_rate_audio_indicator = 0;
};

// Tag 0x04: ISO/IEC 13818-1 hierarchy_descriptor, reserved fields kept.
class TSSectionDescriptor_Hierarchy : public TSSectionDescriptor {
public:
    TSSectionDescriptor_Hierarchy(uint8_t tag, uint8_t length, const void* data);
    void DumpDetailsToEntry(TSDebugEntry* entry) const override;

    uint8_t reserved1 = 0;                       // 4 bits
    uint8_t hierarchy_type = 0;                  // 4 bits
    uint8_t reserved2 = 0;                       // 2 bits
    uint8_t hierarchy_layer_index = 0;           // 6 bits
    uint8_t reserved3 = 0;                       // 2 bits
    uint8_t hierarchy_embedded_layer_index = 0;  // 6 bits
    uint8_t reserved4 = 0;                       // 2 bits
    uint8_t hierarchy_channel = 0;               // 6 bits
};

// Tag 0x05: ISO/IEC 13818-1 registration_descriptor.
class TSSectionDescriptor_Registration : public TSSectionDescriptor {
public:
    TSSectionDescriptor_Registration(uint8_t tag, uint8_t length, const void* data);
    void DumpDetailsToEntry(TSDebugEntry* entry) const override;

    uint32_t format_identifier = 0;
    std::vector<uint8_t> additional_identification_info;
};

// Tag 0x06: ISO/IEC 13818-1 data_stream_alignment_descriptor.
class TSSectionDescriptor_Data_Stream_Alignement : public TSSectionDescriptor {
public:
    TSSectionDescriptor_Data_Stream_Alignement(uint8_t tag, uint8_t length, const void* data);
    void DumpDetailsToEntry(TSDebugEntry* entry) const override;

    uint8_t alignment_type = 0;
};

// Tag 0x07: ISO/IEC 13818-1 target_background_grid_descriptor.
class TSSectionDescriptor_Target_Background_Grid : public TSSectionDescriptor {
public:
    TSSectionDescriptor_Target_Background_Grid(uint8_t tag, uint8_t length, const void* data);
    void DumpDetailsToEntry(TSDebugEntry* entry) const override;

    uint16_t horizontal_size = 0;          // 14 bits
    uint16_t vertical_size = 0;            // 14 bits
    uint8_t aspect_ratio_information = 0;  // 4 bits
};

// Tag 0x09: ISO/IEC 13818-1 CA_descriptor.
class TSSectionDescriptor_CA : public TSSectionDescriptor {
public:
    TSSectionDescriptor_CA(uint8_t tag, uint8_t length, const void* data);
    void DumpDetailsToEntry(TSDebugEntry* entry) const override;

    uint16_t CA_system_ID = 0;
    uint8_t reserved = 0;  // 3 bits
    uint16_t CA_PID = 0;   // 13 bits
    std::vector<uint8_t> private_data_bytes;
};

// Tag 0x0A: ISO/IEC 13818-1 ISO_639_language_descriptor: one entry per whole four bytes, the stored
// language code (two letters and a space where known) shifted left by 8 above the audio_type.
class TSSectionDescriptor_ISO_639_Language : public TSSectionDescriptor {
public:
    TSSectionDescriptor_ISO_639_Language(uint8_t tag, uint8_t length, const void* data);
    void DumpDetailsToEntry(TSDebugEntry* entry) const override;

    std::vector<uint32_t> languages;
};

// Tag 0x0B: ISO/IEC 13818-1 system_clock_descriptor.
class TSSectionDescriptor_System_Clock : public TSSectionDescriptor {
public:
    TSSectionDescriptor_System_Clock(uint8_t tag, uint8_t length, const void* data);
    void DumpDetailsToEntry(TSDebugEntry* entry) const override;

    uint8_t external_clock_reference_indicator = 0;
    uint8_t reserved1 = 0;
    uint8_t clock_accuracy_integer = 0;   // 6 bits
    uint8_t clock_accuracy_exponent = 0;  // 3 bits
    uint8_t reserved2 = 0;                // 5 bits
};

// Tag 0x0C: ISO/IEC 13818-1 multiplex_buffer_utilization_descriptor.
class TSSectionDescriptor_Multiplex_Buffer_Utilization : public TSSectionDescriptor {
public:
    TSSectionDescriptor_Multiplex_Buffer_Utilization(uint8_t tag, uint8_t length, const void* data);
    void DumpDetailsToEntry(TSDebugEntry* entry) const override;

    uint8_t bound_valid_flag = 0;
    uint16_t LTW_offset_lower_bound = 0;  // 15 bits
    uint8_t reserved = 0;
    uint16_t LTW_offset_upper_bound = 0;  // 14 bits
};

// Tag 0x0D: ISO/IEC 13818-1 copyright_descriptor.
class TSSectionDescriptor_Copyright : public TSSectionDescriptor {
public:
    TSSectionDescriptor_Copyright(uint8_t tag, uint8_t length, const void* data);
    void DumpDetailsToEntry(TSDebugEntry* entry) const override;

    uint32_t copyright_identifier = 0;
    std::vector<uint8_t> additional_copyright_info;
};

// Tag 0x0E: ISO/IEC 13818-1 maximum_bitrate_descriptor, in units of 50 bytes per second.
class TSSectionDescriptor_Maximum_Bitrate : public TSSectionDescriptor {
public:
    TSSectionDescriptor_Maximum_Bitrate(uint8_t tag, uint8_t length, const void* data);
    void DumpDetailsToEntry(TSDebugEntry* entry) const override;

    uint8_t reserved = 0;          // 2 bits
    uint32_t maximum_bitrate = 0;  // 22 bits
};

// Tag 0x0F: ISO/IEC 13818-1 private_data_indicator_descriptor.
class TSSectionDescriptor_Private_Data_Indicator : public TSSectionDescriptor {
public:
    TSSectionDescriptor_Private_Data_Indicator(uint8_t tag, uint8_t length, const void* data);
    void DumpDetailsToEntry(TSDebugEntry* entry) const override;

    uint32_t private_data_indicator = 0;
};

// Tag 0x10: ISO/IEC 13818-1 smoothing_buffer_descriptor.
class TSSectionDescriptor_Smoothing_Buffer : public TSSectionDescriptor {
public:
    TSSectionDescriptor_Smoothing_Buffer(uint8_t tag, uint8_t length, const void* data);
    void DumpDetailsToEntry(TSDebugEntry* entry) const override;

    uint8_t reserved1 = 0;      // 2 bits
    uint32_t sb_leak_rate = 0;  // 22 bits
    uint8_t reserved2 = 0;      // 2 bits
    uint32_t sb_size = 0;       // 22 bits
};

// Tag 0x11: ISO/IEC 13818-1 STD_descriptor.
class TSSectionDescriptor_STD : public TSSectionDescriptor {
public:
    TSSectionDescriptor_STD(uint8_t tag, uint8_t length, const void* data);
    void DumpDetailsToEntry(TSDebugEntry* entry) const override;

    uint8_t reserved = 0;  // 7 bits
    uint8_t leak_valid_flag = 0;
};

// Tag 0x1B: ISO/IEC 13818-1 MPEG-4_video_descriptor.
class TSSectionDescriptor_MPEG4_Video : public TSSectionDescriptor {
public:
    TSSectionDescriptor_MPEG4_Video(uint8_t tag, uint8_t length, const void* data);
    void DumpDetailsToEntry(TSDebugEntry* entry) const override;

    uint8_t MPEG_4_visual_profile_and_level = 0;
};

// Tag 0x1C: ISO/IEC 13818-1 MPEG-4_audio_descriptor.
class TSSectionDescriptor_MPEG4_Audio : public TSSectionDescriptor {
public:
    TSSectionDescriptor_MPEG4_Audio(uint8_t tag, uint8_t length, const void* data);
    void DumpDetailsToEntry(TSDebugEntry* entry) const override;

    uint8_t MPEG_4_audio_profile_and_level = 0;
};

// Tag 0x1D: ISO/IEC 13818-1 IOD_descriptor: only the first byte of the InitialObjectDescriptor.
class TSSectionDescriptor_IOD : public TSSectionDescriptor {
public:
    TSSectionDescriptor_IOD(uint8_t tag, uint8_t length, const void* data);
    void DumpDetailsToEntry(TSDebugEntry* entry) const override;

    uint8_t Scope_of_IOD_label = 0;
    uint8_t IOD_label = 0;
    uint8_t InitialObjectDescriptor = 0;
};

// Tag 0x1E: ISO/IEC 13818-1 SL_descriptor.
class TSSectionDescriptor_SL : public TSSectionDescriptor {
public:
    TSSectionDescriptor_SL(uint8_t tag, uint8_t length, const void* data);
    void DumpDetailsToEntry(TSDebugEntry* entry) const override;

    uint16_t ES_ID = 0;
};

// Tag 0x1F: ISO/IEC 13818-1 FMC_descriptor: one entry per whole three bytes.
class TSSectionDescriptor_FMC : public TSSectionDescriptor {
public:
    TSSectionDescriptor_FMC(uint8_t tag, uint8_t length, const void* data);
    void DumpDetailsToEntry(TSDebugEntry* entry) const override;

    struct Entry {
        uint16_t ES_ID = 0;
        uint8_t FlexMuxChannel = 0;
    };
    std::vector<Entry> entries;
};

// Tag 0x20: ISO/IEC 13818-1 External_ES_ID_descriptor.
class TSSectionDescriptor_External_ES_ID : public TSSectionDescriptor {
public:
    TSSectionDescriptor_External_ES_ID(uint8_t tag, uint8_t length, const void* data);
    void DumpDetailsToEntry(TSDebugEntry* entry) const override;

    uint16_t External_ES_ID = 0;
};

// Tag 0x23: ISO/IEC 13818-1 MultiplexBuffer_descriptor.
class TSSectionDescriptor_MultiplexBuffer : public TSSectionDescriptor {
public:
    TSSectionDescriptor_MultiplexBuffer(uint8_t tag, uint8_t length, const void* data);
    void DumpDetailsToEntry(TSDebugEntry* entry) const override;

    uint32_t MB_buffer_size = 0;  // 24 bits
    uint32_t TB_leak_rate = 0;    // 24 bits
};

// Tag 0x40: EN 300 468 network_name_descriptor: the name's bytes as they stand.
class TSSectionDescriptor_Network_Name : public TSSectionDescriptor {
public:
    TSSectionDescriptor_Network_Name(uint8_t tag, uint8_t length, const void* data);
    void DumpDetailsToEntry(TSDebugEntry* entry) const override;

    std::vector<uint8_t> name;
};

// Tag 0x41: EN 300 468 service_list_descriptor: one entry per whole three bytes.
class TSSectionDescriptor_Service_List : public TSSectionDescriptor {
public:
    TSSectionDescriptor_Service_List(uint8_t tag, uint8_t length, const void* data);
    void DumpDetailsToEntry(TSDebugEntry* entry) const override;

    std::vector<Service_Info> services;
};

// Tag 0x43: EN 300 468 satellite_delivery_system_descriptor, with a 5-bit modulation field; the BCD
// fields as transmitted.
class TSSectionDescriptor_Delivery_Satellite : public TSSectionDescriptor {
public:
    TSSectionDescriptor_Delivery_Satellite(uint8_t tag, uint8_t length, const void* data);
    void DumpDetailsToEntry(TSDebugEntry* entry) const override;

    uint32_t frequency = 0;
    uint16_t orbital_position = 0;
    uint8_t west_east_flag = 0;
    uint8_t polarization = 0;  // 2 bits
    uint8_t modulation = 0;    // 5 bits
    uint32_t symbol_rate = 0;  // 28 bits
    uint8_t FEC_inner = 0;     // 4 bits
};

// Tag 0x44: EN 300 468 cable_delivery_system_descriptor; the BCD fields as transmitted.
class TSSectionDescriptor_Delivery_Cable : public TSSectionDescriptor {
public:
    TSSectionDescriptor_Delivery_Cable(uint8_t tag, uint8_t length, const void* data);
    void DumpDetailsToEntry(TSDebugEntry* entry) const override;

    uint32_t frequency = 0;
    uint16_t reserved_future_use = 0;  // 12 bits
    uint8_t FEC_outer = 0;             // 4 bits
    uint8_t modulation = 0;
    uint32_t symbol_rate = 0;  // 28 bits
    uint8_t FEC_inner = 0;     // 4 bits
};

// Tag 0x45: EN 300 468 VBI_data_descriptor.
class TSSectionDescriptor_VBI_Data : public TSSectionDescriptor {
public:
    TSSectionDescriptor_VBI_Data(uint8_t tag, uint8_t length, const void* data);
    void DumpDetailsToEntry(TSDebugEntry* entry) const override;

    std::vector<TSSectionVBIDataService> services;
};

// Tag 0x46 and 0x56: EN 300 468 VBI_teletext_descriptor and teletext_descriptor (the tag tells them apart).
class TSSectionDescriptor_Teletext : public TSSectionDescriptor {
public:
    TSSectionDescriptor_Teletext(uint8_t tag, uint8_t length, const void* data);
    void DumpDetailsToEntry(TSDebugEntry* entry) const override;

    std::vector<TSSectionDescriptor_TeletextInfo> entries;
};

// Tag 0x47: EN 300 468 bouquet_name_descriptor: the name's bytes as they stand, then a zero byte.
class TSSectionDescriptor_Bouquet_Name : public TSSectionDescriptor {
public:
    TSSectionDescriptor_Bouquet_Name(uint8_t tag, uint8_t length, const void* data);
    void DumpDetailsToEntry(TSDebugEntry* entry) const override;

    std::vector<uint8_t> name;
};

// Tag 0x48: EN 300 468 service_descriptor.
class TSSectionDescriptor_Service : public TSSectionDescriptor {
public:
    TSSectionDescriptor_Service(uint8_t tag, uint8_t length, const void* data);
    void DumpDetailsToEntry(TSDebugEntry* entry) const override;

    uint8_t service_type = 0;
    TCFString service_provider_name;
    TCFString service_name;
};

// Tag 0x49: EN 300 468 country_availability_descriptor: each code the three letters below a space.
class TSSectionDescriptor_Country_Availability : public TSSectionDescriptor {
public:
    TSSectionDescriptor_Country_Availability(uint8_t tag, uint8_t length, const void* data);
    void DumpDetailsToEntry(TSDebugEntry* entry) const override;

    uint8_t country_availability_flag = 0;
    uint8_t reserved = 0;  // 7 bits
    std::vector<uint32_t> country_codes;
};

// Tag 0x4A: EN 300 468 linkage_descriptor. For linkage_type 0x08 the hand-over fields; which id follows
// rests on hand_over_type alone.
class TSSectionDescriptor_Linkage : public TSSectionDescriptor {
public:
    TSSectionDescriptor_Linkage(uint8_t tag, uint8_t length, const void* data);
    void DumpDetailsToEntry(TSDebugEntry* entry) const override;

    uint16_t transport_stream_id = 0;
    uint16_t original_network_id = 0;
    uint16_t service_id = 0;
    uint8_t linkage_type = 0;
    uint8_t hand_over_type = 0;  // 4 bits
    uint8_t origin_type = 0;
    uint16_t network_id = 0;
    uint16_t initial_service_id = 0;
};

// Tag 0x4D: EN 300 468 short_event_descriptor.
class TSSectionDescriptor_Short_Event : public TSSectionDescriptor {
public:
    TSSectionDescriptor_Short_Event(uint8_t tag, uint8_t length, const void* data);
    void DumpDetailsToEntry(TSDebugEntry* entry) const override;

    uint32_t ISO_639_language_code = 0;  // the stored form
    TCFString event_name;
    TCFString text;
};

// Tag 0x4E: EN 300 468 extended_event_descriptor.
class TSSectionDescriptor_Extended_Event : public TSSectionDescriptor {
public:
    TSSectionDescriptor_Extended_Event(uint8_t tag, uint8_t length, const void* data);
    void DumpDetailsToEntry(TSDebugEntry* entry) const override;

    uint8_t descriptor_number = 0;       // 4 bits
    uint8_t last_descriptor_number = 0;  // 4 bits
    uint32_t ISO_639_language_code = 0;  // the stored form
    uint8_t length_of_items = 0;
    std::vector<TSSection_Extended_Event_Item> items;
    TCFString text;
};

// Tag 0x52: EN 300 468 stream_identifier_descriptor.
class TSSectionDescriptor_Stream_Identifier : public TSSectionDescriptor {
public:
    TSSectionDescriptor_Stream_Identifier(uint8_t tag, uint8_t length, const void* data);
    void DumpDetailsToEntry(TSDebugEntry* entry) const override;

    uint8_t component_tag = 0;
};

// Tag 0x53: EN 300 468 CA_identifier_descriptor: the ids' bytes as transmitted, two per id.
class TSSectionDescriptor_CA_Identifier : public TSSectionDescriptor {
public:
    TSSectionDescriptor_CA_Identifier(uint8_t tag, uint8_t length, const void* data);
    void DumpDetailsToEntry(TSDebugEntry* entry) const override;

    std::vector<uint8_t> CA_system_id;
    int count = 0;
};

// Tag 0x54: EN 300 468 content_descriptor: one entry per whole two bytes.
class TSSectionDescriptor_Content : public TSSectionDescriptor {
public:
    TSSectionDescriptor_Content(uint8_t tag, uint8_t length, const void* data);
    void DumpDetailsToEntry(TSDebugEntry* entry) const override;

    std::vector<TSSection_Content_Nibbles> nibbles;
};

// Tag 0x58: EN 300 468 local_time_offset_descriptor.
class TSSectionDescriptor_LocalTimeOffset : public TSSectionDescriptor {
public:
    TSSectionDescriptor_LocalTimeOffset(uint8_t tag, uint8_t length, const void* data);
    void DumpDetailsToEntry(TSDebugEntry* entry) const override;

    std::vector<LocalTimeOffset> offsets;
};

// Tag 0x5A: EN 300 468 terrestrial_delivery_system_descriptor, with a 3-bit bandwidth and 5 reserved bits.
class TSSectionDescriptor_Delivery_Terrestrial : public TSSectionDescriptor {
public:
    TSSectionDescriptor_Delivery_Terrestrial(uint8_t tag, uint8_t length, const void* data);
    void DumpDetailsToEntry(TSDebugEntry* entry) const override;

    uint32_t centre_frequency = 0;      // units of 10 Hz
    uint8_t bandwidth = 0;              // 3 bits
    uint8_t reserved_future_use1 = 0;   // 5 bits
    uint8_t constellation = 0;          // 2 bits
    uint8_t hierarchy_information = 0;  // 3 bits
    uint8_t code_rate_HP_stream = 0;    // 3 bits
    uint8_t code_rate_LP_stream = 0;    // 3 bits
    uint8_t guard_interval = 0;         // 2 bits
    uint8_t transmission_mode = 0;      // 2 bits
    uint8_t other_frequency_flag = 0;
    uint32_t reserved_future_use2 = 0;
};

// Tag 0x5F: EN 300 468 private_data_specifier_descriptor.
class TSSectionDescriptor_Private_Data_Specifier : public TSSectionDescriptor {
public:
    TSSectionDescriptor_Private_Data_Specifier(uint8_t tag, uint8_t length, const void* data);
    void DumpDetailsToEntry(TSDebugEntry* entry) const override;

    uint32_t private_data_specifier = 0;
};

// Tag 0x66: EN 300 468 data_broadcast_id_descriptor.
class TSSectionDescriptor_Data_Broadcast_ID : public TSSectionDescriptor {
public:
    TSSectionDescriptor_Data_Broadcast_ID(uint8_t tag, uint8_t length, const void* data);
    void DumpDetailsToEntry(TSDebugEntry* entry) const override;

    uint16_t data_broadcast_id = 0;
    std::vector<uint8_t> id_selector_bytes;
};

// Tag 0x6A: EN 300 468 AC-3_descriptor (Annex D).
class TSSectionDescriptor_AC3 : public TSSectionDescriptor {
public:
    TSSectionDescriptor_AC3(uint8_t tag, uint8_t length, const void* data);
    void DumpDetailsToEntry(TSDebugEntry* entry) const override;

    uint8_t component_type_flag = 0;
    uint8_t bsid_flag = 0;
    uint8_t mainid_flag = 0;
    uint8_t asvc_flag = 0;
    uint8_t reserved_flags = 0;  // 4 bits
    uint8_t component_type = 0;
    uint8_t bsid = 0;
    uint8_t mainid = 0;
    uint8_t asvc = 0;
    std::vector<uint8_t> additional_info;
};

// Tag 0x83: The private logical-channel descriptor of DVB receiver profiles.
class TSSectionDescriptor_LCN : public TSSectionDescriptor {
public:
    TSSectionDescriptor_LCN(uint8_t tag, uint8_t length, const void* data);
    void DumpDetailsToEntry(TSDebugEntry* entry) const override;

    std::vector<TSSectionDescriptor_LCNEntry> entries;
};

// Tag 0xA0: ATSC A/65 extended_channel_name_descriptor.
class TSSectionDescriptor_ATSC_Extended_Channel_Name : public TSSectionDescriptor {
public:
    TSSectionDescriptor_ATSC_Extended_Channel_Name(uint8_t tag, uint8_t length, const void* data);
    void DumpDetailsToEntry(TSDebugEntry* entry) const override;

    ATSC_Multiple_String_Structure name;
};

// Tag 0xA3: ATSC A/65 component_name_descriptor.
class TSSectionDescriptor_ATSC_Component_Name : public TSSectionDescriptor {
public:
    TSSectionDescriptor_ATSC_Component_Name(uint8_t tag, uint8_t length, const void* data);
    void DumpDetailsToEntry(TSDebugEntry* entry) const override;

    ATSC_Multiple_String_Structure name;
};
