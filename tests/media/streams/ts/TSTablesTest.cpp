/*
 * Checks the typed section classes one table at a time: program map, conditional access, events,
 * services, networks, time, channels, program names, master guide and the recorder's private
 * table. Each test writes a body field by field with Put and Descriptor, wraps it with
 * LongSection, ShortSection or KRTSection and parses it through Made, which returns null when the
 * bytes led to another class. The expectations then compare the parsed fields with the values
 * written. Length fields are written together with their reserved bits, so the tests also show
 * that the parsers mask those bits off.
 */
#include "media/streams/ts/TSSectionATSC_PNM.h"
#include "media/streams/ts/TSSectionCAT.h"
#include "media/streams/ts/TSSectionEIT.h"
#include "media/streams/ts/TSSectionKRT.h"
#include "media/streams/ts/TSSectionMGT.h"
#include "media/streams/ts/TSSectionNIT.h"
#include "media/streams/ts/TSSectionPMT.h"
#include "media/streams/ts/TSSectionSDT.h"
#include "media/streams/ts/TSSectionTDT.h"
#include "media/streams/ts/TSSectionTOT.h"
#include "media/streams/ts/TSSectionTVCT.h"

#include "media/convert/probe/UQTUtilsNames.h"
#include "media/streams/video/UCRC.h"

#include "TSTestStreams.h"

#include <gmock/gmock.h>

namespace {

using ::testing::ElementsAre;

// The recorder table's language word 0x656E67, "eng", is expected to come back as this value: the
// first two letters stay and the third becomes a space.
constexpr uint32_t kTwoLetterEnglish = uint32_t('e') << 16 | uint32_t('n') << 8 | ' ';

// Returns null when CreateSection chose a class other than Table, so callers assert the result
// before they use it. In that case the section is still owned by its unique_ptr and is freed here.
template <class Table>
std::unique_ptr<Table> Made(const std::vector<uint8_t>& bytes)
{
    std::unique_ptr<TSSection> section = TSSection::CreateSection(bytes);
    auto* table = dynamic_cast<Table*>(section.get());
    if (!table)
        return nullptr;
    // Both pointers name the same object, so the first owner has to let go before the second takes
    // over, or the section would be deleted twice.
    section.release();
    return std::unique_ptr<Table>(table);
}

// A section with a short header: table_id, the length, the body and, when asked, the CRC_32.
std::vector<uint8_t> ShortSection(uint8_t tableID, std::span<const uint8_t> body, bool crc)
{
    std::vector<uint8_t> out;
    Put(out, tableID, 1);
    // 0x7000 leaves the top bit clear, which marks the short header. The length shares these 16
    // bits, so it must fit in 12 bits, and it includes the CRC if there is one.
    Put(out, 0x7000 | (body.size() + (crc ? 4 : 0)), 2);
    Put(out, body);
    // The CRC covers every byte before it, the length field included, so it can only be appended
    // once that field and the body are in place.
    if (crc)
        Put(out, UCRC::CalculateCRC32(out, 0xFFFFFFFF), 4);
    return out;
}

TEST(TSTablesTest, ProgramMapReadsEveryStreamAndItsDescriptors)
{
    std::vector<uint8_t> body;
    Put(body, 0xE000 | 0x1FF, 2);
    const std::vector<uint8_t> programDescriptor = Descriptor(0x05, "HDMV");
    // The length of the program's own descriptors comes before them and tells the parser where the
    // stream list starts. A wrong value here would shift every stream after it.
    Put(body, 0xF000 | programDescriptor.size(), 2);
    Put(body, programDescriptor);
    const std::vector<uint8_t> language = Descriptor(0x0A, "deu\x03");
    Put(body, 0x06, 1);
    Put(body, 0xE000 | 0x44, 2);
    Put(body, 0xF000 | language.size(), 2);
    Put(body, language);
    Put(body, 0x1B, 1);
    Put(body, 0xE000 | 0x45, 2);
    // A stream without descriptors still has its length field. With this one at the end of the
    // body, the parser must stop there and not take the CRC for a third stream.
    Put(body, 0xF000, 2);
    const std::unique_ptr<TSSectionPMT> pmt = Made<TSSectionPMT>(LongSection({0x02, 7, 2}, body));
    ASSERT_TRUE(pmt);
    EXPECT_EQ(pmt->GetID(), 7);
    EXPECT_EQ(pmt->PCR_PID, 0x1FF);
    ASSERT_EQ(pmt->descriptors.size(), 1u);
    EXPECT_EQ(pmt->descriptors[0].tag, 0x05);
    ASSERT_EQ(pmt->streams.size(), 2u);
    EXPECT_EQ(pmt->streams[0].stream_type, 0x06);
    EXPECT_EQ(pmt->streams[0].elementary_PID, 0x44);
    ASSERT_EQ(pmt->streams[0].descriptors.size(), 1u);
    EXPECT_THAT(pmt->streams[0].descriptors[0].Payload(), ElementsAre('d', 'e', 'u', 3));
    EXPECT_EQ(pmt->streams[1].stream_type, 0x1B);
    EXPECT_EQ(pmt->streams[1].ES_info_length, 0);
    EXPECT_TRUE(pmt->streams[1].descriptors.empty());
}

TEST(TSTablesTest, ConditionalAccessDescriptorsStopBeforeTheCRC)
{
    // This table has no loop length; its descriptors run up to the CRC. They take 6 + 7 = 13
    // bytes, and if the loop ran to the end of the section, the four CRC bytes would turn up as a
    // third descriptor.
    std::vector<uint8_t> body = Descriptor(0x09, std::vector<uint8_t>{0x06, 0x04, 0xE1, 0x23});
    Put(body, Descriptor(0x09, std::vector<uint8_t>{0x18, 0x02, 0xE1, 0x24, 0xAA}));
    const std::unique_ptr<TSSectionCAT> cat = Made<TSSectionCAT>(LongSection({0x01, 0xFFFF}, body));
    ASSERT_TRUE(cat);
    ASSERT_EQ(cat->descriptors.size(), 2u);
    EXPECT_EQ(cat->descriptors[1].length, 5);
}

TEST(TSTablesTest, EventTablesHaveTheirOwnTableIDsAndPID)
{
    std::vector<uint8_t> body;
    Put(body, 0x0815, 2);  // transport_stream_id
    Put(body, 0x0001, 2);  // original_network_id
    Put(body, 0x00, 1);
    Put(body, 0x4E, 1);
    Put(body, 0x1234, 2);  // event_id
    Put(body, 49273, 2);
    Put(body, 0x124500, 3);
    Put(body, 0x013045, 3);
    // The explicit size of 9 keeps the final zero byte, the length of an empty second text, which
    // a plain C string would lose.
    const std::vector<uint8_t> shortEvent = Descriptor(0x4D, std::string("eng\x04News\x00", 9));
    // The upper three bits are the running status, 0x8000 >> 13 = 4, the next bit is the
    // scrambling flag and the lower 12 bits are the descriptor length.
    Put(body, 0x8000 | shortEvent.size(), 2);  // running, not scrambled
    Put(body, shortEvent);

    // The ends of the ranges 0x50 to 0x59 and 0x60 to 0x69 are covered here, and the loop further
    // down takes the values just outside them. PID 0x12 is there without being set, and a PID set
    // later replaces it and survives Clone.
    for (const uint8_t tableID : {0x12, 0x4E, 0x4F, 0x50, 0x59, 0x60, 0x69}) {
        const std::unique_ptr<TSSectionEIT> eit = Made<TSSectionEIT>(LongSection({tableID, 0x101}, body));
        ASSERT_TRUE(eit) << int(tableID);
        EXPECT_EQ(eit->GetPID(), 0x12);
        ASSERT_EQ(eit->events.size(), 1u);
        EXPECT_EQ(eit->events[0].event_id, 0x1234);
        EXPECT_EQ(eit->events[0].start_time, 2'833'361'100u);
        EXPECT_EQ(eit->events[0].duration, 5445u);
        EXPECT_EQ(eit->events[0].running_status, 4);
        ASSERT_EQ(eit->events[0].descriptors.size(), 1u);
        eit->SetPID(0x1FFF);
        EXPECT_EQ(eit->Clone()->GetPID(), 0x1FFF);
    }
    for (const uint8_t tableID : {0x5A, 0x5F, 0x6A, 0x6F, 0x71}) {
        const std::unique_ptr<TSSection> section =
            TSSection::CreateSection(LongSection({tableID, 0x101}, body));
        // The body and the wrapping are the same as above, so only the table_id can make the
        // difference: these sections are not event tables and do not count as having a long
        // header.
        EXPECT_FALSE(dynamic_cast<TSSectionEIT*>(section.get())) << int(tableID);
        EXPECT_FALSE(section->HasLongHeader());
    }
}

TEST(TSTablesTest, ServiceDescriptionKeepsEachServicesFlagsAndDescriptors)
{
    std::vector<uint8_t> body;
    Put(body, 0x233A, 2);
    Put(body, 0xFF, 1);
    // The pieces are joined at run time because a hex escape takes in every hex digit that
    // follows: "\x03" directly before an A would become the single escape \x03A. The same holds
    // for "\x09" before the D.
    const std::vector<uint8_t> service =
        Descriptor(0x48, std::string("\x01\x03") + "ARD" + "\x09" + "Das Erste");
    Put(body, 0x0001, 2);
    // The two lowest bits are the flags, schedule first. 0xFD ends in 01, so only
    // present/following is set, and 0xFC below sets neither.
    Put(body, 0xFD, 1);  // schedule and present/following
    Put(body, 0x8000 | service.size(), 2);
    Put(body, service);
    Put(body, 0x0002, 2);
    Put(body, 0xFC, 1);
    // 0x3000 is 0011 in its top four bits: running status 001 and the scrambling flag 1.
    Put(body, 0x3000, 2);  // not running, scrambled, no descriptors
    const std::unique_ptr<TSSectionSDT> sdt = Made<TSSectionSDT>(LongSection({0x42, 0x0815}, body));
    ASSERT_TRUE(sdt);
    EXPECT_EQ(sdt->original_network_id, 0x233A);
    ASSERT_EQ(sdt->services.size(), 2u);
    EXPECT_EQ(sdt->services[0].EIT_schedule_flag, 0);
    EXPECT_EQ(sdt->services[0].EIT_present_following_flag, 1);
    EXPECT_EQ(sdt->services[0].running_status, 4);
    ASSERT_EQ(sdt->services[0].descriptors.size(), 1u);
    EXPECT_EQ(sdt->services[1].service_id, 2);
    EXPECT_EQ(sdt->services[1].running_status, 1);
    EXPECT_EQ(sdt->services[1].free_CA_mode, 1);
}

TEST(TSTablesTest, NetworkTableReadsItsTransportStreams)
{
    std::vector<uint8_t> body;
    const std::vector<uint8_t> name = Descriptor(0x40, "Quilvar Net");
    Put(body, 0xF000 | name.size(), 2);
    Put(body, name);
    // The second loop has its own length: two transport streams of 2 + 2 + 2 = 6 bytes each, with
    // no descriptors.
    Put(body, 0xF000 | 12, 2);
    for (const uint16_t ts : {0x0815, 0x0816}) {
        Put(body, ts, 2);
        Put(body, 0x0001, 2);
        Put(body, 0xF000, 2);
    }
    const std::unique_ptr<TSSectionNIT> nit = Made<TSSectionNIT>(LongSection({0x40, 0x3001}, body));
    ASSERT_TRUE(nit);
    ASSERT_EQ(nit->descriptors.size(), 1u);
    ASSERT_EQ(nit->transport_streams.size(), 2u);
    EXPECT_EQ(nit->transport_streams[1].transport_stream_id, 0x0816);
}

TEST(TSTablesTest, TimeTablesAreAlwaysNew)
{
    // 0xC079 is day 49273 and the rest is 12:45:00 in BCD, which gives the 2833361100 seconds
    // expected below.
    const std::vector<uint8_t> time{0xC0, 0x79, 0x12, 0x45, 0x00};
    const std::vector<uint8_t> bytes = ShortSection(0x70, time, false);
    const std::unique_ptr<TSSectionTDT> first = Made<TSSectionTDT>(bytes);
    const std::unique_ptr<TSSectionTDT> second = Made<TSSectionTDT>(bytes);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->UTC_time, 2'833'361'100u);
    EXPECT_TRUE(first->IsSameSection(second.get()));
    // Equal bytes are the same section but never the same version, so a repeated time table still
    // counts as news. The check on tot below goes further and compares a section with itself.
    EXPECT_FALSE(first->IsSameVersion(second.get()));

    std::vector<uint8_t> body = time;
    const std::vector<uint8_t> offset =
        Descriptor(0x58, std::vector<uint8_t>{'D', 'E', 'U', 0x02, 0x01, 0x00, 0xC0, 0x79, 0x02, 0x00, 0x00,
                                              0x02, 0x00});
    Put(body, 0xF000 | offset.size(), 2);
    Put(body, offset);
    // Unlike the 0x70 table, this one ends in a CRC despite its short header, and the descriptor
    // loop has to stop before it.
    const std::unique_ptr<TSSectionTOT> tot = Made<TSSectionTOT>(ShortSection(0x73, body, true));
    ASSERT_TRUE(tot);
    EXPECT_TRUE(tot->CRCChecks());
    ASSERT_EQ(tot->descriptors.size(), 1u);
    EXPECT_FALSE(tot->IsSameVersion(tot.get()));
}

TEST(TSTablesTest, ChannelTableReadsItsCountedChannelsAndThenItsDescriptors)
{
    std::vector<uint8_t> none;
    Put(none, 0x00, 1);  // protocol_version
    Put(none, 0x00, 1);  // no channel
    // With no channels the table's own descriptor loop follows the count directly. Its length has
    // 10 bits below six reserved ones. Reading even one channel here would swallow the descriptor.
    Put(none, 0xFC00 | 4, 2);
    Put(none, Descriptor(0xA0, std::vector<uint8_t>{0x00, 0x00}));
    const std::unique_ptr<TSSectionTVCT> empty = Made<TSSectionTVCT>(LongSection({0xC8, 0x0815}, none));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->channels.empty());
    ASSERT_EQ(empty->descriptors.size(), 1u);
    EXPECT_EQ(empty->descriptors[0].tag, 0xA0);

    std::vector<uint8_t> one;
    Put(one, 0x00, 1);
    Put(one, 0x01, 1);
    // The name is a fixed field of seven 16-bit units. The explicit size of 7 keeps the zero
    // padding in the string, and the parsed name must end before it.
    for (const char c : std::string("KQED\0\0\0", 7))
        Put(one, uint8_t(c), 2);
    // Four reserved bits, then 10 bits each for the major and minor number: 0xF02401 splits into
    // 1111, 0000001001 = 9 and 0000000001 = 1.
    Put(one, 0xF02401, 3);  // channel 9-1
    Put(one, 0x04, 1);      // modulation_mode
    Put(one, 0, 4);
    Put(one, 0x0815, 2);
    Put(one, 0x0003, 2);  // program_number
    Put(one, 0x0DC2, 2);  // no ETM, not hidden, service type 2
    Put(one, 0x0042, 2);  // source_id
    // Two empty descriptor loops: the first belongs to the channel, the second to the table.
    Put(one, 0xFC00, 2);
    Put(one, 0xFC00, 2);
    const std::unique_ptr<TSSectionTVCT> tvct = Made<TSSectionTVCT>(LongSection({0xC8, 0x0815}, one));
    ASSERT_TRUE(tvct);
    ASSERT_EQ(tvct->channels.size(), 1u);
    EXPECT_EQ(tvct->channels[0].short_name.UTF8(), "KQED");
    EXPECT_EQ(tvct->channels[0].major_channel_number, 9);
    EXPECT_EQ(tvct->channels[0].minor_channel_number, 1);
    EXPECT_EQ(tvct->channels[0].program_number, 3);
    EXPECT_EQ(tvct->channels[0].service_type, 2);
    EXPECT_EQ(tvct->channels[0].source_id, 0x42);
}

TEST(TSTablesTest, ProgramNameMessageTakesItsVersionAndProgramFromItsBody)
{
    std::vector<uint8_t> body;
    // The header is short, so version and ID have to come from here. The version is the lower five
    // bits, 0xE5 & 0x1F = 5.
    Put(body, 0xE5, 1);  // version 5
    Put(body, "eng");
    Put(body, 0x0123, 2);
    Put(body, 0, 1);
    Put(body, 7, 1);
    Put(body, 1, 1);
    Put(body, 0xA0, 1);  // display_name_when_not_auth, use_alt_name_if_not_auth
    // A length of 0 has to consume this one byte and nothing more, or the alternate name that
    // follows would be misread.
    Put(body, 0, 1);     // an empty program_name
    Put(body, 4, 1);
    Put(body, "Alt.");
    Put(body, 0xF9, 1);  // one package
    Put(body, 3, 1);
    Put(body, "Pkg");
    Put(body, Descriptor(0x0A, "eng\0"));
    const std::vector<uint8_t> bytes = ShortSection(0xC1, body, true);
    const std::unique_ptr<TSSectionATSC_PNM> pnm = Made<TSSectionATSC_PNM>(bytes);
    ASSERT_TRUE(pnm);
    EXPECT_EQ(pnm->GetVersion(), 5);
    EXPECT_EQ(pnm->GetID(), 0x0123);
    // The ID from the body goes into the key just above the lower 32 bits, as the version does
    // not: 5 appears nowhere in it.
    EXPECT_EQ(pnm->GetSortKey(), uint64_t(0xC1) << 48 | uint64_t(0x0123) << 32);
    EXPECT_EQ(pnm->sequence, 7);
    EXPECT_EQ(pnm->display_name_when_not_auth, 1);
    EXPECT_EQ(pnm->use_alt_name_in_purchase_history, 0);
    EXPECT_TRUE(pnm->program_name.IsEmpty());
    EXPECT_EQ(pnm->alternate_program_name.UTF8(), "Alt.");
    ASSERT_EQ(pnm->package_names.size(), 1u);
    EXPECT_EQ(pnm->package_names[0].UTF8(), "Pkg");
    ASSERT_EQ(pnm->descriptors.size(), 1u);
    EXPECT_TRUE(pnm->CRCChecks());
}

TEST(TSTablesTest, MasterGuideHonoursItsCountOnlyWhileBytesLast)
{
    std::vector<uint8_t> body;
    Put(body, 0, 1);
    // The stated count is kept as read, but the list is bounded by the bytes. The body holds one
    // entry of 2 + 2 + 1 + 4 + 2 = 11 bytes, and the test also accepts a second entry begun in
    // what is left.
    Put(body, 0xFFFF, 2);  // tables_defined, far more than the section holds
    Put(body, 0x0000, 2);
    Put(body, 0xE1FB, 2);
    Put(body, 0xE1, 1);
    Put(body, 1000, 4);
    Put(body, 0xF000, 2);
    const std::unique_ptr<TSSectionMGT> mgt = Made<TSSectionMGT>(LongSection({0xC7, 0}, body));
    ASSERT_TRUE(mgt);
    EXPECT_EQ(mgt->tables_defined, 0xFFFF);
    ASSERT_FALSE(mgt->tables.empty());
    EXPECT_LE(mgt->tables.size(), 2u);
    EXPECT_EQ(mgt->tables[0].table_type_PID, 0x1FB);
    EXPECT_EQ(mgt->tables[0].number_bytes, 1000u);
}

// The recorder's private table, as the recorder lays it out.
std::vector<uint8_t> KRTSection(uint16_t seed, uint8_t version,
                                const std::vector<std::vector<uint8_t>>& descriptors)
{
    // The loop is put together first because its length goes in front of it, in the lower 12 bits
    // of that field. The seed sits in the body, while the version goes into the section header.
    std::vector<uint8_t> loop;
    for (const std::vector<uint8_t>& descriptor : descriptors)
        Put(loop, descriptor);
    std::vector<uint8_t> body;
    Put(body, "Kavr");
    Put(body, seed, 2);
    Put(body, 0xF000 | loop.size(), 2);
    Put(body, loop);
    return LongSection({0xFE, 1, version}, body);
}

std::vector<uint8_t> Private(uint8_t subTag, const std::vector<uint32_t>& words, uint8_t count = 0)
{
    // The count byte exists only for the two stream list kinds. It comes from the caller and is
    // not derived from the words, so a test can state more entries than it supplies.
    std::vector<uint8_t> payload{subTag};
    if (subTag == kKRTSubTagPIDs || subTag == kKRTSubTagPIDsLanguages)
        payload.push_back(count);
    for (const uint32_t word : words)
        Put(payload, word, 4);
    return Descriptor(0xFE, payload);
}

TEST(TSTablesTest, RecorderTableReadsItsPrivateDescriptors)
{
    // Entries with a language are three words, type, PID and language; those without are two. The
    // streams of both lists end up in one list in the order of their descriptors. Sub-tag 9 sets
    // no field, yet it stays in the descriptor list, which makes eight.
    const std::vector<uint8_t> bytes = KRTSection(
        0x5EED, 1,
        {Private(kKRTSubTagPIDsLanguages, {1, 0x44, 0x656E67, 0, 0x45, 0}, 2),
         Private(kKRTSubTagPIDs, {2, 0x46}, 1), Private(kKRTSubTagPCR, {1, 2}),
         Private(kKRTSubTagTime, {0xB0000000}), Private(kKRTSubTagTSServiceID, {0x1234}),
         Private(kKRTSubTagFlags, {0x00000401}), Private(9, {0xFFFFFFFF}), Descriptor(0x0A, "deu\0")});
    const std::unique_ptr<TSSectionKRT> krt = Made<TSSectionKRT>(bytes);
    ASSERT_TRUE(krt);
    EXPECT_EQ(krt->magic, kKRTMagic);
    EXPECT_EQ(krt->seed, 0x5EED);
    EXPECT_TRUE(krt->CRCChecks());
    ASSERT_EQ(krt->streams.size(), 3u);
    EXPECT_EQ(krt->streams[0].type, kKRTStreamMPEGAudio);
    EXPECT_EQ(krt->streams[0].PID, 0x44);
    EXPECT_EQ(uint32_t(krt->streams[0].language), kTwoLetterEnglish);
    EXPECT_EQ(krt->streams[1].type, kKRTStreamMPEGVideo);
    EXPECT_EQ(krt->streams[1].PID, 0x45);
    EXPECT_EQ(krt->streams[1].language, 0);
    EXPECT_EQ(krt->streams[2].type, kKRTStreamVBI);
    EXPECT_EQ(krt->streams[2].language, 0);
    // Two words form one 64-bit value with the high word first: {1, 2} gives 0x0000000100000002.
    EXPECT_EQ(krt->pcrTime, 0x0000000100000002u);
    EXPECT_EQ(krt->utcTime, 0xB0000000u);
    EXPECT_EQ(krt->serviceID, 0x1234u);
    EXPECT_EQ(krt->flags, 0x401u);
    ASSERT_EQ(krt->descriptors.size(), 8u);
    EXPECT_EQ(krt->descriptors[7].tag, 0x0A);

    // With an empty descriptor loop nothing fills these fields, so they must start at zero.
    const std::unique_ptr<TSSectionKRT> bare = Made<TSSectionKRT>(KRTSection(1, 1, {}));
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->streams.empty());
    EXPECT_EQ(bare->pcrTime, 0u);
    EXPECT_EQ(bare->flags, 0u);
}

TEST(TSTablesTest, RecorderTableVersionsAreItsSeeds)
{
    const std::unique_ptr<TSSectionKRT> first = Made<TSSectionKRT>(KRTSection(7, 1, {}));
    const std::unique_ptr<TSSectionKRT> otherVersion = Made<TSSectionKRT>(KRTSection(7, 2, {}));
    const std::unique_ptr<TSSectionKRT> otherSeed = Made<TSSectionKRT>(KRTSection(8, 1, {}));
    // The header versions are 1 and 2, but the seed is 7 in both, and the seed decides. With seed
    // 8 the versions differ although both headers say 1.
    EXPECT_TRUE(first->IsSameVersion(otherVersion.get()));
    EXPECT_FALSE(first->IsSameVersion(otherSeed.get()));
}

// A stream list that counts more entries than its descriptor holds must not add streams that are not
// there: a zero entry would be a video stream on PID 0.
TEST(TSTablesTest, RecorderStreamListKeepsOnlyWholeEntries)
{
    // Five words are 20 bytes, one entry of 12 and 8 bytes of a second that lacks its language.
    // The count of 200 must not make the parser add that partial entry.
    const std::vector<uint8_t> bytes =
        KRTSection(1, 1, {Private(kKRTSubTagPIDsLanguages, {1, 0x44, 0x656E67, 6, 0x45}, 200)});
    const std::unique_ptr<TSSectionKRT> krt = Made<TSSectionKRT>(bytes);
    ASSERT_TRUE(krt);
    ASSERT_EQ(krt->streams.size(), 1u);
    EXPECT_EQ(krt->streams[0].PID, 0x44);
}

}  // namespace
