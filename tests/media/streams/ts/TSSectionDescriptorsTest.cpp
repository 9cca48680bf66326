#include "media/streams/ts/TSSectionDescriptors.h"

#include "media/streams/ts/DVBText.h"

#include <gmock/gmock.h>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr uint32_t Letters(char a, char b, char c)
{
    return uint32_t(uint8_t(a)) << 16 | uint32_t(uint8_t(b)) << 8 | uint8_t(c);
}

template <class Typed>
std::unique_ptr<Typed> Decoded(uint8_t tag, const std::vector<uint8_t>& payload)
{
    std::unique_ptr<TSSectionDescriptor> made =
        TSSectionDescriptor::CreateDescriptor(tag, uint8_t(payload.size()), payload.data());
    auto* typed = dynamic_cast<Typed*>(made.get());
    if (!typed)
        return nullptr;
    made.release();
    return std::unique_ptr<Typed>(typed);
}

std::vector<uint8_t> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

TEST(TSSectionDescriptorsTest, FactoryPicksTheClassByTag)
{
    for (const uint8_t tag : {0x46, 0x56}) {
        const auto teletext = Decoded<TSSectionDescriptor_Teletext>(tag, Bytes("deu\x09\x88"
                                                                               "eng\x11\x50"));
        ASSERT_TRUE(teletext) << int(tag);
        EXPECT_EQ(teletext->tag, tag);
        ASSERT_EQ(teletext->entries.size(), 2u);
        EXPECT_EQ(teletext->entries[0].ISO_639_language_code, Letters('d', 'e', ' '));
        EXPECT_EQ(teletext->entries[0].teletext_type, 1);
        EXPECT_EQ(teletext->entries[0].teletext_magazine_number, 1);
        EXPECT_EQ(teletext->entries[0].teletext_page_number, 0x88);
        EXPECT_EQ(teletext->entries[1].teletext_type, 2);
    }
    for (const uint8_t tag : {0x7B, 0x59, 0x50, 0x00, 0xFF}) {
        const std::vector<uint8_t> payload{1, 2, 3};
        const std::unique_ptr<TSSectionDescriptor> plain =
            TSSectionDescriptor::CreateDescriptor(tag, uint8_t(payload.size()), payload.data());
        EXPECT_EQ(typeid(*plain), typeid(TSSectionDescriptor)) << int(tag);
        EXPECT_THAT(plain->Payload(), ElementsAre(1, 2, 3));
    }
}

TEST(TSSectionDescriptorsTest, AC3DescriptorReadsOnlyTheFieldsItsFlagsAnnounce)
{
    const auto none = Decoded<TSSectionDescriptor_AC3>(0x6A, {0x00});
    ASSERT_TRUE(none);
    EXPECT_EQ(none->component_type_flag + none->bsid_flag + none->mainid_flag + none->asvc_flag, 0);
    EXPECT_THAT(none->additional_info, IsEmpty());

    const auto some = Decoded<TSSectionDescriptor_AC3>(0x6A, {0xC0, 0x42, 0x08, 0xAA, 0xBB});
    ASSERT_TRUE(some);
    EXPECT_EQ(some->component_type, 0x42);
    EXPECT_EQ(some->bsid, 0x08);
    EXPECT_EQ(some->mainid, 0);
    EXPECT_THAT(some->additional_info, ElementsAre(0xAA, 0xBB));

    // Flags that announce more than the payload holds read zeros and keep nothing more.
    const auto cut = Decoded<TSSectionDescriptor_AC3>(0x6A, {0xF0, 0x42});
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->component_type, 0x42);
    EXPECT_EQ(cut->asvc, 0);
    EXPECT_THAT(cut->additional_info, IsEmpty());
}

TEST(TSSectionDescriptorsTest, CountedEntriesTakeOnlyWholeEntries)
{
    const auto languages =
        Decoded<TSSectionDescriptor_ISO_639_Language>(0x0A, Bytes(std::string("eng\0deu\x03", 8)));
    ASSERT_TRUE(languages);
    EXPECT_THAT(languages->languages,
                ElementsAre(Letters('e', 'n', ' ') << 8 | 0, Letters('d', 'e', ' ') << 8 | 3));
    const auto unknown =
        Decoded<TSSectionDescriptor_ISO_639_Language>(0x0A, Bytes(std::string("qqx\x01", 4)));
    EXPECT_THAT(unknown->languages, ElementsAre(Letters('q', 'q', 'x') << 8 | 1));
    EXPECT_THAT(Decoded<TSSectionDescriptor_ISO_639_Language>(0x0A, Bytes("eng"))->languages, IsEmpty());

    const auto ca = Decoded<TSSectionDescriptor_CA_Identifier>(0x53, {0x06, 0x04, 0x18, 0x02, 0x09});
    EXPECT_EQ(ca->count, 2);
    EXPECT_THAT(ca->CA_system_id, ElementsAre(0x06, 0x04, 0x18, 0x02));

    const auto content = Decoded<TSSectionDescriptor_Content>(0x54, {0x12, 0x34, 0x40, 0x00});
    ASSERT_EQ(content->nibbles.size(), 2u);
    EXPECT_EQ(content->nibbles[0].content_nibble_level_1, 1);
    EXPECT_EQ(content->nibbles[0].user_nibble2, 4);
    EXPECT_EQ(content->nibbles[1].content_nibble_level_1, 4);

    const auto countries = Decoded<TSSectionDescriptor_Country_Availability>(0x49, Bytes("\x80"
                                                                                         "FRADEU"));
    EXPECT_EQ(countries->country_availability_flag, 1);
    EXPECT_THAT(countries->country_codes,
                ElementsAre(0x20000000 | Letters('F', 'R', 'A'), 0x20000000 | Letters('D', 'E', 'U')));

    const auto registration = Decoded<TSSectionDescriptor_Registration>(0x05, Bytes("AC-3"));
    EXPECT_EQ(registration->format_identifier, 0x41432D33u);
    EXPECT_THAT(registration->additional_identification_info, IsEmpty());
}

TEST(TSSectionDescriptorsTest, VideoStreamReadsItsExtensionOnlyWithItsFlagSet)
{
    const auto plain = Decoded<TSSectionDescriptor_Video_Stream>(0x02, {0x1A, 0x48, 0x5F});
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->frame_rate_code, 3);
    EXPECT_EQ(plain->MPEG_1_only_flag, 0);
    EXPECT_EQ(plain->profile_and_level_indication, 0);
    EXPECT_EQ(plain->chroma_format, 0);
    const auto flagged = Decoded<TSSectionDescriptor_Video_Stream>(0x02, {0x1C, 0x48, 0x5F});
    EXPECT_EQ(flagged->MPEG_1_only_flag, 1);
    EXPECT_EQ(flagged->profile_and_level_indication, 0x48);
    EXPECT_EQ(flagged->chroma_format, 1);
    EXPECT_EQ(flagged->frame_rate_extension_flag, 0);
}

TEST(TSSectionDescriptorsTest, LinkageHandOverFollowsTheHandOverType)
{
    const auto initial = Decoded<TSSectionDescriptor_Linkage>(
        0x4A, {0x08, 0x15, 0x00, 0x01, 0x00, 0x20, 0x08, 0x01, 0x12, 0x34});
    ASSERT_TRUE(initial);
    EXPECT_EQ(initial->hand_over_type, 0);
    EXPECT_EQ(initial->origin_type, 1);
    EXPECT_EQ(initial->initial_service_id, 0x1234);
    EXPECT_EQ(initial->network_id, 0);
    const auto network = Decoded<TSSectionDescriptor_Linkage>(
        0x4A, {0x08, 0x15, 0x00, 0x01, 0x00, 0x20, 0x08, 0x20, 0x12, 0x34});
    EXPECT_EQ(network->hand_over_type, 2);
    EXPECT_EQ(network->network_id, 0x1234);
}

TEST(TSSectionDescriptorsTest, TextsAndInnerLengthsStayInsideThePayload)
{
    const auto service = Decoded<TSSectionDescriptor_Service>(
        0x48, Bytes(std::string("\x01\x03") + "ARD" + "\x09" + "Das Erste"));
    ASSERT_TRUE(service);
    EXPECT_EQ(service->service_provider_name.UTF8(), "ARD");
    EXPECT_EQ(service->service_name.UTF8(), "Das Erste");
    // A name whose length runs past the payload keeps the bytes that are there.
    const auto cut =
        Decoded<TSSectionDescriptor_Service>(0x48, Bytes(std::string("\x01\x03") + "ARD" + "\xF0" + "Das"));
    EXPECT_EQ(cut->service_name.UTF8(), "Das");

    const auto event = Decoded<TSSectionDescriptor_Extended_Event>(
        0x4E, Bytes(std::string("\x01") + "deu" + "\x0A\x04" + "Cast" + "\x04" + "Anne" + "\x7F" + "Plot"));
    ASSERT_TRUE(event);
    EXPECT_EQ(event->ISO_639_language_code, Letters('d', 'e', ' '));
    ASSERT_EQ(event->items.size(), 1u);
    EXPECT_EQ(event->items[0].item_description.UTF8(), "Cast");
    EXPECT_EQ(event->items[0].item.UTF8(), "Anne");
    EXPECT_EQ(event->text.UTF8(), "Plot");

    // A VBI data service that claims more bytes than the descriptor has keeps the ones it has.
    const auto vbi = Decoded<TSSectionDescriptor_VBI_Data>(0x45, {0x02, 0x02, 0x37, 0x15, 0x00, 0x09, 0xAA});
    ASSERT_TRUE(vbi);
    ASSERT_EQ(vbi->services.size(), 2u);
    ASSERT_EQ(vbi->services[0].lines.size(), 2u);
    EXPECT_EQ(vbi->services[0].lines[0].field_parity, 1);
    EXPECT_EQ(vbi->services[0].lines[0].line_offset, 0x17);
    EXPECT_EQ(vbi->services[1].data_service_id, 0);
    EXPECT_EQ(vbi->services[1].count, 1);
    EXPECT_THAT(vbi->services[1].reserved, ElementsAre(0xAA));

    const auto lcn = Decoded<TSSectionDescriptor_LCN>(0x83, {0x00, 0x01, 0xFC, 0x05, 0x00, 0x02});
    ASSERT_EQ(lcn->entries.size(), 2u);
    EXPECT_EQ(lcn->entries[0].visible_service_flag, 1);
    EXPECT_EQ(lcn->entries[0].logical_channel_number, 5);
    EXPECT_EQ(lcn->entries[1].service_id, 2);
}

TEST(TSSectionDescriptorsTest, LocalTimeOffsetConvertsItsTimes)
{
    const auto offsets = Decoded<TSSectionDescriptor_LocalTimeOffset>(
        0x58, {'D', 'E', 'U', 0x02, 0x01, 0x00, 0xC0, 0x79, 0x12, 0x45, 0x00, 0x02, 0x00});
    ASSERT_TRUE(offsets);
    ASSERT_EQ(offsets->offsets.size(), 1u);
    EXPECT_EQ(std::string(offsets->offsets[0].country_code, 3), "DEU");
    EXPECT_EQ(offsets->offsets[0].local_time_offset, 60);
    EXPECT_EQ(offsets->offsets[0].time_of_change, 2'833'361'100u);
    EXPECT_EQ(offsets->offsets[0].next_time_offset, 120);
}

TEST(TSSectionDescriptorsTest, ATSCStringsKeepUncompressedSegments)
{
    const std::vector<uint8_t> one{1, 'e', 'n', 'g', 1, 0, 0, 3, 'A', 'B', 'C'};
    const ATSC_Multiple_String_Structure plain(uint8_t(one.size()), one.data());
    ASSERT_EQ(plain.strings.size(), 1u);
    EXPECT_EQ(plain.strings[0].language, Letters('e', 'n', ' '));
    ASSERT_EQ(plain.strings[0].segments.size(), 1u);
    EXPECT_EQ(plain.strings[0].segments[0].text.UTF8(), "ABC");

    const std::vector<uint8_t> mixed{1,    's', 'p', 'a', 3,   1,   0, 4,    0xDE, 0xAD, 0xBE,
                                     0xEF, 0,   0,   2,   'H', 'i', 0, 0x3F, 2,    0x00, 0x41};
    const ATSC_Multiple_String_Structure segments(uint8_t(mixed.size()), mixed.data());
    ASSERT_EQ(segments.strings.size(), 1u);
    ASSERT_EQ(segments.strings[0].segments.size(), 3u);
    EXPECT_TRUE(segments.strings[0].segments[0].text.IsEmpty());
    EXPECT_EQ(segments.strings[0].segments[1].text.UTF8(), "Hi");
    EXPECT_TRUE(segments.strings[0].segments[2].text.IsEmpty());

    const std::vector<uint8_t> empty{0, 'x', 'x'};
    EXPECT_TRUE(ATSC_Multiple_String_Structure(3, empty.data()).strings.empty());

    // Counts beyond the bytes held add nothing: a structure of 255 strings in 3 bytes.
    const std::vector<uint8_t> cut{0xFF, 'e', 'n'};
    const ATSC_Multiple_String_Structure few(3, cut.data());
    EXPECT_EQ(few.strings.size(), 1u);

    ATSC_String_Structure copy = plain.strings[0];
    {
        const ATSC_Multiple_String_Structure gone(uint8_t(one.size()), one.data());
        copy = gone.strings[0];
    }
    EXPECT_EQ(copy.segments[0].text.UTF8(), "ABC");
    EXPECT_EQ(plain.strings[0].segments[0].text.UTF8(), "ABC");
}

TEST(TSSectionDescriptorsTest, ATSCNameDescriptorsHoldTheirStructure)
{
    const std::vector<uint8_t> payload{1, 'e', 'n', 'g', 1, 0, 0, 4, 'K', 'Q', 'E', 'D'};
    const auto name = Decoded<TSSectionDescriptor_ATSC_Extended_Channel_Name>(0xA0, payload);
    ASSERT_TRUE(name);
    ASSERT_EQ(name->name.strings.size(), 1u);
    EXPECT_EQ(name->name.strings[0].segments[0].text.UTF8(), "KQED");
    EXPECT_TRUE(Decoded<TSSectionDescriptor_ATSC_Component_Name>(0xA3, payload));
}

}  // namespace
