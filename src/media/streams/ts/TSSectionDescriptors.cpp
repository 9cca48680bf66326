/*
 * Turns the raw payload of one descriptor into typed fields. CreateDescriptor looks the tag up in
 * kTypedTags and calls the maker found there; the typed constructor first lets the base copy the
 * payload and then reads that copy from the front, bit by bit. The order of the reads is the
 * layout in the stream, so moving one shifts the fields after it. Loops over fixed-size entries
 * either divide the length by the entry size, which drops a partial entry at the end, or run while
 * the reader stands before the end, which keeps it.
 */
#include "media/streams/ts/TSSectionDescriptors.h"

#include "media/convert/probe/UQTUtilsNames.h"
#include "media/streams/ts/DVBText.h"

#include <algorithm>

namespace {

// The payload's reader: over the descriptor's own copy, which holds its length bytes.
BitIO PayloadReader(const TSSectionDescriptor& descriptor)
{
    // The reader ends at length and not at the end of the 256-byte array, so the unused rest of
    // the array is not taken for fields.
    return BitIO::ForReading(descriptor.Payload());
}

// Tests where the next entry starts and not whether it fits: an entry that starts before the end
// and runs over it is still added.
bool Before(const BitIO& reader, int64_t end)
{
    return reader.GetBytePosition() < end;
}

// The payload bytes from `offset` on; none when fewer than `minimum` payload bytes are held.
std::vector<uint8_t> BytesFrom(const TSSectionDescriptor& descriptor, size_t offset, size_t minimum)
{
    // The second test keeps the range below from being reversed. The callers here pass offset + 1
    // as the minimum, so for them both tests agree: with 4 and 5, a length of 4 gives nothing and
    // a length of 6 gives bytes 4 and 5.
    if (descriptor.length < minimum || descriptor.length <= offset)
        return {};
    // Braces with two pointers choose the vector's iterator-range constructor, because a pointer
    // does not convert to uint8_t.
    return {descriptor.data + offset, descriptor.data + descriptor.length};
}

// A language code of three characters in its stored form: two letters and a space where known.
uint32_t ReadLanguage(BitIO& reader)
{
    // The 24 bits are consumed whatever the lookup returns, so the fields after the code stay
    // aligned.
    return UQTUtilsNames::GetTwoByteISO639Code(reader.GetBits(24));
}

// A constructor has no address to store in a table; this gives each class a plain function with
// one common signature instead.
template <class Descriptor>
std::unique_ptr<TSSectionDescriptor> Make(uint8_t tag, uint8_t length, const void* data)
{
    return std::make_unique<Descriptor>(tag, length, data);
}

using Maker = std::unique_ptr<TSSectionDescriptor> (*)(uint8_t, uint8_t, const void*);

// Pairs a tag with the function that builds its class.
struct TypedTag {
    uint8_t tag;
    Maker make;
};

// No tag is listed twice, so the order of the rows does not affect the search. Tags 0x46 and 0x56
// share the teletext class, as their payloads are read alike. A class added here needs a
// constructor that takes tag, length and data.
constexpr TypedTag kTypedTags[] = {
    {0x02, Make<TSSectionDescriptor_Video_Stream>},
    {0x03, Make<TSSectionDescriptor_Audio_Stream>},
    {0x04, Make<TSSectionDescriptor_Hierarchy>},
    {0x05, Make<TSSectionDescriptor_Registration>},
    {0x06, Make<TSSectionDescriptor_Data_Stream_Alignement>},
    {0x07, Make<TSSectionDescriptor_Target_Background_Grid>},
    {0x09, Make<TSSectionDescriptor_CA>},
    {0x0A, Make<TSSectionDescriptor_ISO_639_Language>},
    {0x0B, Make<TSSectionDescriptor_System_Clock>},
    {0x0C, Make<TSSectionDescriptor_Multiplex_Buffer_Utilization>},
    {0x0D, Make<TSSectionDescriptor_Copyright>},
    {0x0E, Make<TSSectionDescriptor_Maximum_Bitrate>},
    {0x0F, Make<TSSectionDescriptor_Private_Data_Indicator>},
    {0x10, Make<TSSectionDescriptor_Smoothing_Buffer>},
    {0x11, Make<TSSectionDescriptor_STD>},
    {0x1B, Make<TSSectionDescriptor_MPEG4_Video>},
    {0x1C, Make<TSSectionDescriptor_MPEG4_Audio>},
    {0x1D, Make<TSSectionDescriptor_IOD>},
    {0x1E, Make<TSSectionDescriptor_SL>},
    {0x1F, Make<TSSectionDescriptor_FMC>},
    {0x20, Make<TSSectionDescriptor_External_ES_ID>},
    {0x23, Make<TSSectionDescriptor_MultiplexBuffer>},
    {0x40, Make<TSSectionDescriptor_Network_Name>},
    {0x41, Make<TSSectionDescriptor_Service_List>},
    {0x43, Make<TSSectionDescriptor_Delivery_Satellite>},
    {0x44, Make<TSSectionDescriptor_Delivery_Cable>},
    {0x45, Make<TSSectionDescriptor_VBI_Data>},
    {0x46, Make<TSSectionDescriptor_Teletext>},
    {0x47, Make<TSSectionDescriptor_Bouquet_Name>},
    {0x48, Make<TSSectionDescriptor_Service>},
    {0x49, Make<TSSectionDescriptor_Country_Availability>},
    {0x4A, Make<TSSectionDescriptor_Linkage>},
    {0x4D, Make<TSSectionDescriptor_Short_Event>},
    {0x4E, Make<TSSectionDescriptor_Extended_Event>},
    {0x52, Make<TSSectionDescriptor_Stream_Identifier>},
    {0x53, Make<TSSectionDescriptor_CA_Identifier>},
    {0x54, Make<TSSectionDescriptor_Content>},
    {0x56, Make<TSSectionDescriptor_Teletext>},
    {0x58, Make<TSSectionDescriptor_LocalTimeOffset>},
    {0x5A, Make<TSSectionDescriptor_Delivery_Terrestrial>},
    {0x5F, Make<TSSectionDescriptor_Private_Data_Specifier>},
    {0x66, Make<TSSectionDescriptor_Data_Broadcast_ID>},
    {0x6A, Make<TSSectionDescriptor_AC3>},
    {0x83, Make<TSSectionDescriptor_LCN>},
    {0xA0, Make<TSSectionDescriptor_ATSC_Extended_Channel_Name>},
    {0xA3, Make<TSSectionDescriptor_ATSC_Component_Name>},
};

// The data services of a VBI data descriptor that list lines.
bool HasLineData(uint8_t serviceID)
{
    // 0x03 falls between the two groups and is refused; the bytes of a refused service are kept
    // raw by the VBI constructor.
    return serviceID == 0x01 || serviceID == 0x02 || (serviceID >= 0x04 && serviceID <= 0x07);
}

}  // namespace

// A linear search that returns at the first match. The typed object gets the same arguments as a
// plain one, so it also holds the raw payload beside its fields.
std::unique_ptr<TSSectionDescriptor> TSSectionDescriptor::CreateDescriptor(uint8_t tag, uint8_t length,
                                                                           const void* data)
{
    for (const TypedTag& typed : kTypedTags) {
        if (typed.tag == tag)
            return typed.make(tag, length, data);
    }
    // An unlisted tag still gives an object, so the caller gets the raw payload and no null.
    return std::make_unique<TSSectionDescriptor>(tag, length, data);
}

TSSectionDescriptor_Video_Stream::TSSectionDescriptor_Video_Stream(uint8_t tag, uint8_t length,
                                                                   const void* data)
    : TSSectionDescriptor(tag, length, data)
{
    // The base constructor has finished by now, so the reader goes over this object's own copy and
    // not over the caller's buffer. The other typed constructors depend on the same order.
    BitIO in = PayloadReader(*this);
    multiple_frame_rate_flag = uint8_t(in.GetBits(1));
    frame_rate_code = uint8_t(in.GetBits(4));
    MPEG_1_only_flag = uint8_t(in.GetBits(1));
    constrained_parameter_flag = uint8_t(in.GetBits(1));
    still_picture_flag = uint8_t(in.GetBits(1));
    if (MPEG_1_only_flag == 1) {
        profile_and_level_indication = uint8_t(in.GetBits(8));
        chroma_format = uint8_t(in.GetBits(2));
        frame_rate_extension_flag = uint8_t(in.GetBits(1));
    }
}

TSSectionDescriptor_Audio_Stream::TSSectionDescriptor_Audio_Stream(uint8_t tag, uint8_t length,
                                                                   const void* data)
    : TSSectionDescriptor(tag, length, data)
{
    // Five bits are taken and the low three of the byte are left unread. A byte of 0x68 gives
    // free_format_flag 0, ID 1, layer 2 and variable_rate_audio_indicator 1.
    BitIO in = PayloadReader(*this);
    free_format_flag = uint8_t(in.GetBits(1));
    ID = uint8_t(in.GetBits(1));
    layer = uint8_t(in.GetBits(2));
    variable_rate_audio_indicator = uint8_t(in.GetBits(1));
}

TSSectionDescriptor_Hierarchy::TSSectionDescriptor_Hierarchy(uint8_t tag, uint8_t length, const void* data)
    : TSSectionDescriptor(tag, length, data)
{
    // Four bytes: the first is split into halves, the other three into two reserved bits and a
    // six-bit value.
    BitIO in = PayloadReader(*this);
    reserved1 = uint8_t(in.GetBits(4));
    hierarchy_type = uint8_t(in.GetBits(4));
    reserved2 = uint8_t(in.GetBits(2));
    hierarchy_layer_index = uint8_t(in.GetBits(6));
    reserved3 = uint8_t(in.GetBits(2));
    hierarchy_embedded_layer_index = uint8_t(in.GetBits(6));
    reserved4 = uint8_t(in.GetBits(2));
    hierarchy_channel = uint8_t(in.GetBits(6));
}

TSSectionDescriptor_Registration::TSSectionDescriptor_Registration(uint8_t tag, uint8_t length,
                                                                   const void* data)
    : TSSectionDescriptor(tag, length, data)
{
    BitIO in = PayloadReader(*this);
    format_identifier = in.GetBits(32);
    // BytesFrom counts from the start of the payload and does not follow the reader, so the 4 must
    // match the 32 bits read above.
    additional_identification_info = BytesFrom(*this, 4, 5);
}

TSSectionDescriptor_Data_Stream_Alignement::TSSectionDescriptor_Data_Stream_Alignement(uint8_t tag,
                                                                                       uint8_t length,
                                                                                       const void* data)
    : TSSectionDescriptor(tag, length, data)
{
    BitIO in = PayloadReader(*this);
    alignment_type = uint8_t(in.GetBits(8));
}

TSSectionDescriptor_Target_Background_Grid::TSSectionDescriptor_Target_Background_Grid(uint8_t tag,
                                                                                       uint8_t length,
                                                                                       const void* data)
    : TSSectionDescriptor(tag, length, data)
{
    // The fields cross byte borders: 14 + 14 + 4 bits fill four bytes. The bytes 0B 40 24 02 give
    // 720, 576 and 2.
    BitIO in = PayloadReader(*this);
    horizontal_size = uint16_t(in.GetBits(14));
    vertical_size = uint16_t(in.GetBits(14));
    aspect_ratio_information = uint8_t(in.GetBits(4));
}

TSSectionDescriptor_CA::TSSectionDescriptor_CA(uint8_t tag, uint8_t length, const void* data)
    : TSSectionDescriptor(tag, length, data)
{
    // The PID shares its two bytes with three reserved bits. The bytes 12 34 E1 23 give
    // CA_system_ID 0x1234, reserved 7 and CA_PID 0x123; private data starts at byte 4.
    BitIO in = PayloadReader(*this);
    CA_system_ID = uint16_t(in.GetBits(16));
    reserved = uint8_t(in.GetBits(3));
    CA_PID = uint16_t(in.GetBits(13));
    private_data_bytes = BytesFrom(*this, 4, 5);
}

TSSectionDescriptor_ISO_639_Language::TSSectionDescriptor_ISO_639_Language(uint8_t tag, uint8_t length,
                                                                           const void* data)
    : TSSectionDescriptor(tag, length, data)
{
    BitIO in = PayloadReader(*this);
    // Four bytes make one entry and a remainder is dropped: a length of 10 gives two languages.
    for (int i = 0; i < length / 4; ++i) {
        // The language is read in its own statement because C++ does not fix the order in which
        // the operands of | are evaluated; with both reads in one expression the type byte could
        // be read first.
        const uint32_t language = ReadLanguage(in);
        // One value holds both parts: the byte after the code in the low 8 bits, the language
        // above it.
        languages.push_back(language << 8 | in.GetBits(8));
    }
}

TSSectionDescriptor_System_Clock::TSSectionDescriptor_System_Clock(uint8_t tag, uint8_t length,
                                                                   const void* data)
    : TSSectionDescriptor(tag, length, data)
{
    BitIO in = PayloadReader(*this);
    external_clock_reference_indicator = uint8_t(in.GetBits(1));
    reserved1 = uint8_t(in.GetBits(1));
    clock_accuracy_integer = uint8_t(in.GetBits(6));
    clock_accuracy_exponent = uint8_t(in.GetBits(3));
    reserved2 = uint8_t(in.GetBits(5));
}

TSSectionDescriptor_Multiplex_Buffer_Utilization::TSSectionDescriptor_Multiplex_Buffer_Utilization(
    uint8_t tag, uint8_t length, const void* data)
    : TSSectionDescriptor(tag, length, data)
{
    BitIO in = PayloadReader(*this);
    bound_valid_flag = uint8_t(in.GetBits(1));
    LTW_offset_lower_bound = uint16_t(in.GetBits(15));
    reserved = uint8_t(in.GetBits(1));
    LTW_offset_upper_bound = uint16_t(in.GetBits(14));
}

TSSectionDescriptor_Copyright::TSSectionDescriptor_Copyright(uint8_t tag, uint8_t length, const void* data)
    : TSSectionDescriptor(tag, length, data)
{
    BitIO in = PayloadReader(*this);
    copyright_identifier = in.GetBits(32);
    additional_copyright_info = BytesFrom(*this, 4, 5);
}

TSSectionDescriptor_Maximum_Bitrate::TSSectionDescriptor_Maximum_Bitrate(uint8_t tag, uint8_t length,
                                                                         const void* data)
    : TSSectionDescriptor(tag, length, data)
{
    // The rate is kept as sent, in units of 50 bytes per second. The bytes C0 27 10 give reserved
    // 3 and 10000, which is 4 Mbit/s.
    BitIO in = PayloadReader(*this);
    reserved = uint8_t(in.GetBits(2));
    maximum_bitrate = in.GetBits(22);
}

TSSectionDescriptor_Private_Data_Indicator::TSSectionDescriptor_Private_Data_Indicator(uint8_t tag,
                                                                                       uint8_t length,
                                                                                       const void* data)
    : TSSectionDescriptor(tag, length, data)
{
    BitIO in = PayloadReader(*this);
    private_data_indicator = in.GetBits(32);
}

TSSectionDescriptor_Smoothing_Buffer::TSSectionDescriptor_Smoothing_Buffer(uint8_t tag, uint8_t length,
                                                                           const void* data)
    : TSSectionDescriptor(tag, length, data)
{
    // Two groups of 2 + 22 bits. The values stay in the units of the stream: 400 bits per second
    // for the leak rate, bytes for the size.
    BitIO in = PayloadReader(*this);
    reserved1 = uint8_t(in.GetBits(2));
    sb_leak_rate = in.GetBits(22);
    reserved2 = uint8_t(in.GetBits(2));
    sb_size = in.GetBits(22);
}

TSSectionDescriptor_STD::TSSectionDescriptor_STD(uint8_t tag, uint8_t length, const void* data)
    : TSSectionDescriptor(tag, length, data)
{
    // The flag is the lowest bit of the byte: 0xFE gives 0 and 0xFF gives 1, both with reserved
    // 127.
    BitIO in = PayloadReader(*this);
    reserved = uint8_t(in.GetBits(7));
    leak_valid_flag = uint8_t(in.GetBits(1));
}

TSSectionDescriptor_MPEG4_Video::TSSectionDescriptor_MPEG4_Video(uint8_t tag, uint8_t length,
                                                                 const void* data)
    : TSSectionDescriptor(tag, length, data)
{
    BitIO in = PayloadReader(*this);
    MPEG_4_visual_profile_and_level = uint8_t(in.GetBits(8));
}

TSSectionDescriptor_MPEG4_Audio::TSSectionDescriptor_MPEG4_Audio(uint8_t tag, uint8_t length,
                                                                 const void* data)
    : TSSectionDescriptor(tag, length, data)
{
    BitIO in = PayloadReader(*this);
    MPEG_4_audio_profile_and_level = uint8_t(in.GetBits(8));
}

TSSectionDescriptor_IOD::TSSectionDescriptor_IOD(uint8_t tag, uint8_t length, const void* data)
    : TSSectionDescriptor(tag, length, data)
{
    BitIO in = PayloadReader(*this);
    Scope_of_IOD_label = uint8_t(in.GetBits(8));
    IOD_label = uint8_t(in.GetBits(8));
    InitialObjectDescriptor = uint8_t(in.GetBits(8));
}

TSSectionDescriptor_SL::TSSectionDescriptor_SL(uint8_t tag, uint8_t length, const void* data)
    : TSSectionDescriptor(tag, length, data)
{
    BitIO in = PayloadReader(*this);
    ES_ID = uint16_t(in.GetBits(16));
}

TSSectionDescriptor_FMC::TSSectionDescriptor_FMC(uint8_t tag, uint8_t length, const void* data)
    : TSSectionDescriptor(tag, length, data)
{
    BitIO in = PayloadReader(*this);
    // Counts whole three-byte entries, so a length of 7 gives two and the last byte is ignored.
    for (int i = 0; i < length / 3; ++i) {
        // The reference holds until the next emplace_back, which may move the entries, so it must
        // not be kept beyond its round.
        Entry& entry = entries.emplace_back();
        entry.ES_ID = uint16_t(in.GetBits(16));
        entry.FlexMuxChannel = uint8_t(in.GetBits(8));
    }
}

TSSectionDescriptor_External_ES_ID::TSSectionDescriptor_External_ES_ID(uint8_t tag, uint8_t length,
                                                                       const void* data)
    : TSSectionDescriptor(tag, length, data)
{
    BitIO in = PayloadReader(*this);
    External_ES_ID = uint16_t(in.GetBits(16));
}

TSSectionDescriptor_MultiplexBuffer::TSSectionDescriptor_MultiplexBuffer(uint8_t tag, uint8_t length,
                                                                         const void* data)
    : TSSectionDescriptor(tag, length, data)
{
    BitIO in = PayloadReader(*this);
    MB_buffer_size = in.GetBits(24);
    TB_leak_rate = in.GetBits(24);
}

TSSectionDescriptor_Network_Name::TSSectionDescriptor_Network_Name(uint8_t tag, uint8_t length,
                                                                   const void* data)
    : TSSectionDescriptor(tag, length, data)
{
    // The payload is copied raw: no character table is applied and no terminator is added, so the
    // size of the vector is the length of the name.
    name = BytesFrom(*this, 0, 1);
}

TSSectionDescriptor_Service_List::TSSectionDescriptor_Service_List(uint8_t tag, uint8_t length,
                                                                   const void* data)
    : TSSectionDescriptor(tag, length, data)
{
    BitIO in = PayloadReader(*this);
    // Three bytes per service; a length of 8 gives two services and leaves two bytes unused.
    for (int i = 0; i < length / 3; ++i) {
        Service_Info& service = services.emplace_back();
        service.service_id = uint16_t(in.GetBits(16));
        service.service_type = uint8_t(in.GetBits(8));
    }
}

TSSectionDescriptor_Delivery_Satellite::TSSectionDescriptor_Delivery_Satellite(uint8_t tag, uint8_t length,
                                                                               const void* data)
    : TSSectionDescriptor(tag, length, data)
{
    // Frequency, orbital position and symbol rate are BCD digits and are not converted here. The
    // bytes 01 17 25 00 give 0x01172500, which stands for 11.72500 GHz.
    BitIO in = PayloadReader(*this);
    frequency = in.GetBits(32);
    orbital_position = uint16_t(in.GetBits(16));
    west_east_flag = uint8_t(in.GetBits(1));
    polarization = uint8_t(in.GetBits(2));
    modulation = uint8_t(in.GetBits(5));
    symbol_rate = in.GetBits(28);
    FEC_inner = uint8_t(in.GetBits(4));
}

TSSectionDescriptor_Delivery_Cable::TSSectionDescriptor_Delivery_Cable(uint8_t tag, uint8_t length,
                                                                       const void* data)
    : TSSectionDescriptor(tag, length, data)
{
    // BCD digits again, but the frequency has its decimal point after the fourth digit: 0x03460000
    // stands for 346.0000 MHz. The 28 bits of the symbol rate are seven digits, 0x0068750 for
    // 6.8750 Msymbol/s.
    BitIO in = PayloadReader(*this);
    frequency = in.GetBits(32);
    reserved_future_use = uint16_t(in.GetBits(12));
    FEC_outer = uint8_t(in.GetBits(4));
    modulation = uint8_t(in.GetBits(8));
    symbol_rate = in.GetBits(28);
    FEC_inner = uint8_t(in.GetBits(4));
}

TSSectionDescriptor_VBI_Data::TSSectionDescriptor_VBI_Data(uint8_t tag, uint8_t length, const void* data)
    : TSSectionDescriptor(tag, length, data)
{
    BitIO in = PayloadReader(*this);
    // A service takes at least its two header bytes, so the loop moves forward even when the
    // service's length is 0.
    while (Before(in, length)) {
        TSSectionVBIDataService& service = services.emplace_back();
        service.data_service_id = uint8_t(in.GetBits(8));
        service.data_service_descriptor_length = uint8_t(in.GetBits(8));
        // A service keeps only the bytes that lie in the descriptor.
        const int64_t start = in.GetBytePosition();
        // In a descriptor of 6 bytes, a service whose data starts at 2 and claims 10 bytes gets a
        // count of 4. The lower bound of 0 keeps the count from going negative if the reader
        // stands past the end.
        service.count = int(std::clamp<int64_t>(length - start, 0, service.data_service_descriptor_length));
        if (HasLineData(service.data_service_id)) {
            // One byte describes one line, so the clamped count is also the number of lines.
            for (int i = 0; i < service.count; ++i) {
                TSSectionVBIDataService::Line& line = service.lines.emplace_back();
                line.reserved = uint8_t(in.GetBits(2));
                line.field_parity = uint8_t(in.GetBits(1));
                line.line_offset = uint8_t(in.GetBits(5));
            }
        } else if (service.count > 0) {
            // this->data is the member with the copied payload; plain data would name the
            // constructor's parameter, an untyped pointer to the caller's bytes.
            service.reserved.assign(this->data + start, this->data + start + service.count);
        }
        // Moves by the claimed length and not by count. The raw branch copies without moving the
        // reader, so this step is what passes its bytes; a claim beyond the descriptor leaves
        // nothing before the end, and the loop stops.
        in.SetBytePosition(start + service.data_service_descriptor_length);
    }
}

TSSectionDescriptor_Teletext::TSSectionDescriptor_Teletext(uint8_t tag, uint8_t length, const void* data)
    : TSSectionDescriptor(tag, length, data)
{
    BitIO in = PayloadReader(*this);
    // An entry takes five bytes: three for the language, one shared by type and magazine, one for
    // the page. A length of 7 gives two entries, the second cut short.
    while (Before(in, length)) {
        TSSectionDescriptor_TeletextInfo& entry = entries.emplace_back();
        entry.ISO_639_language_code = ReadLanguage(in);
        entry.teletext_type = uint8_t(in.GetBits(5));
        entry.teletext_magazine_number = uint8_t(in.GetBits(3));
        entry.teletext_page_number = uint8_t(in.GetBits(8));
    }
}

TSSectionDescriptor_Bouquet_Name::TSSectionDescriptor_Bouquet_Name(uint8_t tag, uint8_t length,
                                                                   const void* data)
    : TSSectionDescriptor(tag, length, data)
{
    name = BytesFrom(*this, 0, 1);
    // Unlike the network name, a name with bytes gets a terminator, so its size is one more than
    // its length. An empty payload leaves the vector empty, without even the zero.
    if (!name.empty())
        name.push_back(0);
}

TSSectionDescriptor_Service::TSSectionDescriptor_Service(uint8_t tag, uint8_t length, const void* data)
    : TSSectionDescriptor(tag, length, data)
{
    BitIO in = PayloadReader(*this);
    service_type = uint8_t(in.GetBits(8));
    // The second name has no offset of its own: it starts where the first call leaves the reader,
    // so the two calls must stay in this order.
    service_provider_name = ReadDVBText(in);
    service_name = ReadDVBText(in);
}

TSSectionDescriptor_Country_Availability::TSSectionDescriptor_Country_Availability(uint8_t tag,
                                                                                   uint8_t length,
                                                                                   const void* data)
    : TSSectionDescriptor(tag, length, data)
{
    BitIO in = PayloadReader(*this);
    country_availability_flag = uint8_t(in.GetBits(1));
    reserved = uint8_t(in.GetBits(7));
    // The flag byte is taken off before dividing: a length of 7 gives two codes. A length of 0
    // gives -1 / 3, which is 0 in int arithmetic, so no code is added. The space in the top byte
    // pads three letters to four characters: GBR becomes 0x20474252.
    for (int i = 0; i < (length - 1) / 3; ++i)
        country_codes.push_back(uint32_t(' ') << 24 | in.GetBits(24));
}

TSSectionDescriptor_Linkage::TSSectionDescriptor_Linkage(uint8_t tag, uint8_t length, const void* data)
    : TSSectionDescriptor(tag, length, data)
{
    constexpr uint8_t kMobileHandOver = 0x08;
    BitIO in = PayloadReader(*this);
    transport_stream_id = uint16_t(in.GetBits(16));
    original_network_id = uint16_t(in.GetBits(16));
    service_id = uint16_t(in.GetBits(16));
    linkage_type = uint8_t(in.GetBits(8));
    // Other linkage types have no hand-over fields; what follows their first seven bytes stays in
    // the raw payload.
    if (linkage_type != kMobileHandOver)
        return;
    // One byte holds both values with three bits between them that are passed over: 0x21 gives
    // hand_over_type 2 and origin_type 1.
    hand_over_type = uint8_t(in.GetBits(4));
    in.SkipBits(3);
    origin_type = uint8_t(in.GetBits(1));
    if (hand_over_type >= 1 && hand_over_type <= 3)
        network_id = uint16_t(in.GetBits(16));
    else if (hand_over_type == 0)
        initial_service_id = uint16_t(in.GetBits(16));
}

TSSectionDescriptor_Short_Event::TSSectionDescriptor_Short_Event(uint8_t tag, uint8_t length,
                                                                 const void* data)
    : TSSectionDescriptor(tag, length, data)
{
    // The language has a fixed width, while the two texts carry their own lengths, so the place of
    // the second depends on the first.
    BitIO in = PayloadReader(*this);
    ISO_639_language_code = ReadLanguage(in);
    event_name = ReadDVBText(in);
    text = ReadDVBText(in);
}

TSSectionDescriptor_Extended_Event::TSSectionDescriptor_Extended_Event(uint8_t tag, uint8_t length,
                                                                       const void* data)
    : TSSectionDescriptor(tag, length, data)
{
    BitIO in = PayloadReader(*this);
    descriptor_number = uint8_t(in.GetBits(4));
    last_descriptor_number = uint8_t(in.GetBits(4));
    ISO_639_language_code = ReadLanguage(in);
    length_of_items = uint8_t(in.GetBits(8));
    // The reader stands at byte 5 here, after the numbers, the language and the length byte. With
    // length_of_items 20 in a payload of 12 bytes, the end is min(25, 12) = 12, so the loop stops
    // at the payload's end.
    const int64_t itemsEnd = std::min<int64_t>(in.GetBytePosition() + length_of_items, length);
    while (Before(in, itemsEnd)) {
        TSSection_Extended_Event_Item& item = items.emplace_back();
        item.item_description = ReadDVBText(in);
        item.item = ReadDVBText(in);
    }
    // The text is read from where the last item stopped, without a move to itemsEnd; when the
    // lengths agree, the two are the same place.
    text = ReadDVBText(in);
}

TSSectionDescriptor_Stream_Identifier::TSSectionDescriptor_Stream_Identifier(uint8_t tag, uint8_t length,
                                                                             const void* data)
    : TSSectionDescriptor(tag, length, data)
{
    BitIO in = PayloadReader(*this);
    component_tag = uint8_t(in.GetBits(8));
}

TSSectionDescriptor_CA_Identifier::TSSectionDescriptor_CA_Identifier(uint8_t tag, uint8_t length,
                                                                     const void* data)
    : TSSectionDescriptor(tag, length, data)
{
    // An odd last byte is dropped. The list receives bytes and not joined 16-bit values: a length
    // of 5 gives a count of 2 and four elements, the high byte of each ID first.
    count = length / 2;
    CA_system_id.assign(this->data, this->data + 2 * count);
}

TSSectionDescriptor_Content::TSSectionDescriptor_Content(uint8_t tag, uint8_t length, const void* data)
    : TSSectionDescriptor(tag, length, data)
{
    BitIO in = PayloadReader(*this);
    // Two bytes make one entry of four nibbles, the high nibble first: 0x14 0x25 gives 1, 4, 2 and
    // 5.
    for (int i = 0; i < length / 2; ++i) {
        TSSection_Content_Nibbles& entry = nibbles.emplace_back();
        entry.content_nibble_level_1 = uint8_t(in.GetBits(4));
        entry.content_nibble_level_2 = uint8_t(in.GetBits(4));
        entry.user_nibble1 = uint8_t(in.GetBits(4));
        entry.user_nibble2 = uint8_t(in.GetBits(4));
    }
}

TSSectionDescriptor_LocalTimeOffset::TSSectionDescriptor_LocalTimeOffset(uint8_t tag, uint8_t length,
                                                                         const void* data)
    : TSSectionDescriptor(tag, length, data)
{
    BitIO in = PayloadReader(*this);
    while (Before(in, length)) {
        LocalTimeOffset& offset = offsets.emplace_back();
        // Reads one byte for each element of country_code, so the size of that array is part of
        // the layout: changing it would shift the fields that follow.
        for (char& c : offset.country_code)
            c = char(in.GetBits(8));
        offset.country_region_id = uint8_t(in.GetBits(6));
        in.SkipBits(1);
        offset.local_time_offset_polarity = uint8_t(in.GetBits(1));
        // The offset comes as BCD hhmm and is stored in minutes: 0x0130 gives 90. Its sign is not
        // applied; it stays in local_time_offset_polarity.
        offset.local_time_offset = uint16_t(DVBHM2Minutes(in.GetBits(16)));
        // The 40-bit UTC time is stored as seconds from 1904, with no local offset added.
        offset.time_of_change = DVBTime2Secs(DVBUTCTime::Read(in));
        offset.next_time_offset = uint16_t(DVBHM2Minutes(in.GetBits(16)));
    }
}

TSSectionDescriptor_Delivery_Terrestrial::TSSectionDescriptor_Delivery_Terrestrial(uint8_t tag,
                                                                                   uint8_t length,
                                                                                   const void* data)
    : TSSectionDescriptor(tag, length, data)
{
    // The centre frequency is a binary number in units of 10 Hz, not BCD as for satellite and
    // cable: 02 D3 44 40 gives 47400000, which is 474 MHz. With the reserved bits the reads cover
    // 11 bytes.
    BitIO in = PayloadReader(*this);
    centre_frequency = in.GetBits(32);
    bandwidth = uint8_t(in.GetBits(3));
    reserved_future_use1 = uint8_t(in.GetBits(5));
    constellation = uint8_t(in.GetBits(2));
    hierarchy_information = uint8_t(in.GetBits(3));
    code_rate_HP_stream = uint8_t(in.GetBits(3));
    code_rate_LP_stream = uint8_t(in.GetBits(3));
    guard_interval = uint8_t(in.GetBits(2));
    transmission_mode = uint8_t(in.GetBits(2));
    other_frequency_flag = uint8_t(in.GetBits(1));
    reserved_future_use2 = in.GetBits(32);
}

TSSectionDescriptor_Private_Data_Specifier::TSSectionDescriptor_Private_Data_Specifier(uint8_t tag,
                                                                                       uint8_t length,
                                                                                       const void* data)
    : TSSectionDescriptor(tag, length, data)
{
    BitIO in = PayloadReader(*this);
    private_data_specifier = in.GetBits(32);
}

TSSectionDescriptor_Data_Broadcast_ID::TSSectionDescriptor_Data_Broadcast_ID(uint8_t tag, uint8_t length,
                                                                             const void* data)
    : TSSectionDescriptor(tag, length, data)
{
    BitIO in = PayloadReader(*this);
    data_broadcast_id = uint16_t(in.GetBits(16));
    // The selector starts after the two-byte ID; a payload with nothing but the ID gives an empty
    // list.
    id_selector_bytes = BytesFrom(*this, 2, 3);
}

TSSectionDescriptor_AC3::TSSectionDescriptor_AC3(uint8_t tag, uint8_t length, const void* data)
    : TSSectionDescriptor(tag, length, data)
{
    BitIO in = PayloadReader(*this);
    component_type_flag = uint8_t(in.GetBits(1));
    bsid_flag = uint8_t(in.GetBits(1));
    mainid_flag = uint8_t(in.GetBits(1));
    asvc_flag = uint8_t(in.GetBits(1));
    reserved_flags = uint8_t(in.GetBits(4));
    // The flags decide which bytes are present, so the place of a later field depends on the
    // earlier flags. A first byte of 0xA0 sets component_type_flag and mainid_flag: byte 1 is
    // component_type, byte 2 is mainid, and the additional info starts at byte 3.
    if (component_type_flag)
        component_type = uint8_t(in.GetBits(8));
    if (bsid_flag)
        bsid = uint8_t(in.GetBits(8));
    if (mainid_flag)
        mainid = uint8_t(in.GetBits(8));
    if (asvc_flag)
        asvc = uint8_t(in.GetBits(8));
    const int64_t read = in.GetBytePosition();
    // Copies what the flagged fields left over. The test also keeps the range from being reversed
    // when the flags announce more bytes than the payload has.
    if (read < length)
        additional_info.assign(this->data + read, this->data + length);
}

TSSectionDescriptor_LCN::TSSectionDescriptor_LCN(uint8_t tag, uint8_t length, const void* data)
    : TSSectionDescriptor(tag, length, data)
{
    BitIO in = PayloadReader(*this);
    // An entry takes four bytes, with five bits passed over between the flag and the number. The
    // bytes 00 65 FC 07 give service 101, visible 1 and channel 7.
    while (Before(in, length)) {
        TSSectionDescriptor_LCNEntry& entry = entries.emplace_back();
        entry.service_id = uint16_t(in.GetBits(16));
        entry.visible_service_flag = uint8_t(in.GetBits(1));
        in.SkipBits(5);
        entry.logical_channel_number = uint16_t(in.GetBits(10));
    }
}

// A base is initialized before the members, so this->data already holds the copied payload when
// the name is built from it. The name takes the whole payload, with no field read before it.
TSSectionDescriptor_ATSC_Extended_Channel_Name::TSSectionDescriptor_ATSC_Extended_Channel_Name(
    uint8_t tag, uint8_t length, const void* data)
    : TSSectionDescriptor(tag, length, data), name(length, this->data)
{
}

// Depends on the same order as the extended channel name: the base's copy must exist before the
// name is built.
TSSectionDescriptor_ATSC_Component_Name::TSSectionDescriptor_ATSC_Component_Name(uint8_t tag, uint8_t length,
                                                                                 const void* data)
    : TSSectionDescriptor(tag, length, data), name(length, this->data)
{
}
