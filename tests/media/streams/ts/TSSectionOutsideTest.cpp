// Tables of streams that another muxer made, read by our parser and judged by ffprobe and tsinfo, and
// the same packets decoded by a second table decoder (libdvbpsi) for a field-by-field comparison.
#include "media/streams/ts/TSSectionDescriptors.h"
#include "media/streams/ts/TSSectionPAT.h"
#include "media/streams/ts/TSSectionPMT.h"
#include "media/streams/ts/TSSectionSDT.h"

#include "media/convert/probe/UQTUtilsNames.h"

#include "TSTestStreams.h"
#include "support/Shell.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gmock/gmock.h>

#include <cstdint>
#include <map>
#include <regex>
#include <sstream>

// The second decoder's C headers need the fixed-width and boolean types first.
#include <stdbool.h>
#include <stdint.h>

#include <dvbpsi/dvbpsi.h>

#include <dvbpsi/demux.h>
#include <dvbpsi/descriptor.h>
#include <dvbpsi/pat.h>
#include <dvbpsi/pmt.h>
#include <dvbpsi/psi.h>
#include <dvbpsi/sdt.h>

namespace {

namespace fs = std::filesystem;

// The PAT and the service table have fixed PIDs. The program maps do not: the tests take their
// PIDs from the PAT.
constexpr uint16_t kPATPID = 0x0000;
constexpr uint16_t kSDTPID = 0x0011;

// A name for the failure messages and the ffmpeg options, which are shell text: names with blanks
// need their quotes inside the string.
struct Case {
    const char* name;
    std::string options;
};

// Both tests on the other muxer's streams go through these. The first maps five streams and deals
// them out, 0 to 2 to one program and 3 and 4 to the other, so the same inputs appear in both. The
// second replaces the default IDs and PIDs and has names beyond ASCII. The third leaves the names
// and numbers to the muxer.
const Case kCases[] = {
    {"two programs in three languages, MPEG-2 video and MPEG audio",
     "-map 0:v -map 1:a -map 2:a -map 0:v -map 1:a -c:v mpeg2video -c:a mp2 -metadata:s:a:0 language=eng "
     "-metadata:s:a:1 language=deu -metadata:s:a:2 language=fra -program title=Première:st=0:st=1:st=2 "
     "-program title=Zweites:st=3:st=4"},
    {"H.264 and AC-3 as DVB carries it, with names of its own",
     "-map 0:v -map 1:a -map 2:a -c:v libx264 -preset ultrafast -c:a ac3 -metadata:s:a:0 language=spa "
     "-metadata:s:a:1 language=jpn -metadata service_name='Canal Señal' -metadata "
     "service_provider='Difusión' "
     "-mpegts_flags system_b -mpegts_service_id 0x2A -mpegts_transport_stream_id 0x3039 "
     "-mpegts_pmt_start_pid 0x200 -mpegts_start_pid 0x300"},
    {"MPEG-4 video and one sound track",
     "-map 0:v -map 1:a -c:v mpeg4 -c:a mp2 -metadata:s:a:0 language=ita"},
};

// Parses every distinct section on a PID as the given table class. The PID alone decides what is
// handed to that class. A bad CRC is reported but the table is still returned, so callers assert
// the count themselves.
template <class Table>
std::vector<std::unique_ptr<Table>> Tables(std::span<const uint8_t> stream, uint16_t pid)
{
    std::vector<std::unique_ptr<Table>> tables;
    for (const std::vector<uint8_t>& bytes : DistinctSectionsOnPID(stream, pid)) {
        auto table = std::make_unique<Table>(bytes.data(), int64_t(bytes.size()));
        EXPECT_TRUE(table->CRCChecks()) << "a section on PID " << pid;
        tables.push_back(std::move(table));
    }
    return tables;
}

// Packs three letters into the lower 24 bits, the first one highest: "eng" becomes 0x656E67. The
// code must have at least three characters. The casts keep a signed char from spreading its sign
// into the upper bits.
uint32_t Letters(const std::string& code)
{
    return uint32_t(uint8_t(code[0])) << 16 | uint32_t(uint8_t(code[1])) << 8 | uint8_t(code[2]);
}

// The language of a stream's ISO 639 language descriptor, as transmitted and as our typed descriptor
// stores it.
std::pair<std::string, uint32_t> Language(const TSSectionPMT_Stream& stream)
{
    // Only the first language descriptor counts, and of that only the first record. One with less
    // than four bytes cannot hold a record of three letters and a type, and is passed over.
    for (const TSSectionDescriptor& descriptor : stream.descriptors) {
        if (descriptor.tag != 0x0A || descriptor.length < 4)
            continue;
        // The stream's list holds plain descriptors with their bytes; the typed one has to be
        // created from those.
        const auto typed =
            TSSectionDescriptor::CreateDescriptor(descriptor.tag, descriptor.length, descriptor.data);
        // A cast to a reference throws if the factory made another class, which fails the test.
        // The reference points into the typed object and is used only while that lives.
        const auto& languages = dynamic_cast<const TSSectionDescriptor_ISO_639_Language&>(*typed).languages;
        // The stored value has the language above one lower byte, which the shift removes. The
        // first three payload bytes are the letters as sent. An empty list gives 0 for the stored
        // form.
        return {std::string(descriptor.data, descriptor.data + 3), languages.empty() ? 0 : languages[0] >> 8};
    }
    // Without a language descriptor the result is an empty string and 0. The caller compares the
    // string with ffprobe's, which is empty as well when it reports no language.
    return {};
}

bool HasAC3Descriptor(const TSSectionPMT_Stream& stream)
{
    return std::any_of(
        stream.descriptors.begin(), stream.descriptors.end(), [](const TSSectionDescriptor& d) {
            // Asks which class the factory chose rather than looking at the tag, so the factory is
            // tested too. The created object lasts to the end of this expression, long enough for
            // the comparison with null.
            return dynamic_cast<const TSSectionDescriptor_AC3*>(
                       TSSectionDescriptor::CreateDescriptor(d.tag, d.length, d.data).get()) != nullptr;
        });
}

// Takes the provider and the service name, in that order, from the first service descriptor (tag
// 0x48), both converted to UTF-8. A service without one gives two empty strings.
std::pair<std::string, std::string> ServiceNames(const TSSectionSDT_Service& service)
{
    for (const TSSectionDescriptor& descriptor : service.descriptors) {
        if (descriptor.tag != 0x48)
            continue;
        const auto typed =
            TSSectionDescriptor::CreateDescriptor(descriptor.tag, descriptor.length, descriptor.data);
        const auto& names = dynamic_cast<const TSSectionDescriptor_Service&>(*typed);
        return {names.service_provider_name.UTF8(), names.service_name.UTF8()};
    }
    return {};
}

// Runs ffprobe on the file and parses its JSON report. If the output is no valid JSON, the object
// is empty, and the assertion on the number of programs stops the test.
QJsonObject FFprobe(const fs::path& file)
{
    const std::string json =
        ShellOutput("ffprobe -v error -show_programs -show_streams -of json " + Quoted(file.string()));
    return QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
}

// ffprobe writes some numbers as strings such as "0x101"; base 16 accepts the prefix. A missing
// key reads as an empty string and gives 0.
int HexField(const QJsonObject& object, const char* key)
{
    return object[key].toString().toInt(nullptr, 16);
}

// For every case the PAT leads to the program maps, and the program number ties each map to its
// service and to ffprobe's program. tsinfo then gives a second opinion on the PAT and on the first
// program.
TEST(TSSectionOutsideTest, TablesOfAnotherMuxerAgreeWithFFprobeAndTsinfo)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fs::path file;
        const std::vector<uint8_t> stream = FFmpegTransportStream(c.options, &file);
        const auto pats = Tables<TSSectionPAT>(stream, kPATPID);
        ASSERT_EQ(pats.size(), 1u);
        const auto sdts = Tables<TSSectionSDT>(stream, kSDTPID);
        ASSERT_EQ(sdts.size(), 1u);
        // Keyed by service ID, which equals the program number in these streams. The pointers lead
        // into the table held by sdts, so they are good for this round of the loop only.
        std::map<int, const TSSectionSDT_Service*> services;
        for (const TSSectionSDT_Service& service : sdts[0]->services)
            services[service.service_id] = &service;

        const QJsonArray programs = FFprobe(file)["programs"].toArray();
        // Equal counts, together with finding each of ffprobe's programs among ours below, rule
        // out programs that only one side knows.
        ASSERT_EQ(size_t(programs.size()), pats[0]->programs.size());
        std::map<int, std::unique_ptr<TSSectionPMT>> pmts;
        for (const TSSectionPAT_Program& program : pats[0]->programs) {
            auto found = Tables<TSSectionPMT>(stream, program.PID);
            // Asserted because the first element is used at once. The program number is added to
            // the message, as no trace for the program is active yet.
            ASSERT_EQ(found.size(), 1u) << program.program_number;
            EXPECT_EQ(found[0]->GetID(), program.program_number);
            pmts[program.program_number] = std::move(found[0]);
        }
        for (const QJsonValue& value : programs) {
            const QJsonObject program = value.toObject();
            const int number = program["program_num"].toInt();
            SCOPED_TRACE("program " + std::to_string(number));
            // Has to come before the lookup: the index operator would insert a null pointer for an
            // unknown number, and the next line would dereference it.
            ASSERT_TRUE(pmts.count(number));
            const TSSectionPMT& pmt = *pmts[number];
            // The result needs no check against the end, since the map that was just tested has
            // been filled from this same list.
            const auto at =
                std::find_if(pats[0]->programs.begin(), pats[0]->programs.end(),
                             [&](const TSSectionPAT_Program& p) { return p.program_number == number; });
            EXPECT_EQ(at->PID, program["pmt_pid"].toInt());
            EXPECT_EQ(pmt.PCR_PID, program["pcr_pid"].toInt());

            const QJsonArray streams = program["streams"].toArray();
            ASSERT_EQ(size_t(streams.size()), pmt.streams.size());
            // Streams are compared by position, so our parser must keep the order of the map. The
            // count asserted above keeps the index in range.
            for (qsizetype i = 0; i < streams.size(); ++i) {
                const QJsonObject probed = streams[i].toObject();
                const TSSectionPMT_Stream& ours = pmt.streams[size_t(i)];
                EXPECT_EQ(ours.elementary_PID, HexField(probed, "id"));
                // A private stream carries its kind in a descriptor, which ffprobe reports as the tag.
                const int tag = HexField(probed, "codec_tag");
                // For the usual kinds the tag is the stream type itself, a value of one byte.
                // Larger tags are four letters.
                if (tag <= 0xFF) {
                    EXPECT_EQ(ours.stream_type, tag);
                } else {
                    EXPECT_EQ(ours.stream_type, 0x06);
                    // The letters stand in the number from the lowest byte up: 41 is A, 43 is C,
                    // 2D the hyphen and 33 the 3.
                    EXPECT_EQ(tag, 0x332D4341);  // "AC-3"
                    EXPECT_TRUE(HasAC3Descriptor(ours));
                }
                const std::string language = probed["tags"].toObject()["language"].toString().toStdString();
                const auto [transmitted, stored] = Language(ours);
                EXPECT_EQ(transmitted, language);
                // Video has no language here, and Letters needs three characters. For the rest the
                // typed descriptor is expected to hold the two-letter form of the transmitted
                // code.
                if (!language.empty()) {
                    EXPECT_EQ(stored, UQTUtilsNames::GetTwoByteISO639Code(Letters(language)));
                }
            }
            // Same precaution as with the maps: the lookup after it would otherwise give a null
            // pointer.
            ASSERT_TRUE(services.count(number));
            const auto [provider, name] = ServiceNames(*services[number]);
            EXPECT_EQ(name, program["tags"].toObject()["service_name"].toString().toStdString());
            EXPECT_EQ(provider, program["tags"].toObject()["service_provider"].toString().toStdString());
        }

        // tsinfo lists the programs of the PAT and the streams of the first program's map.
        const std::string report = ShellOutput("tsinfo " + Quoted(file.string()));
        const std::regex programLine(R"(Program (\d+) -> PID [0-9a-fA-F]+ \((\d+)\))");
        std::vector<std::pair<int, int>> listed;
        for (std::sregex_iterator m(report.begin(), report.end(), programLine), end; m != end; ++m)
            listed.emplace_back(std::stoi((*m)[1]), std::stoi((*m)[2]));
        std::vector<std::pair<int, int>> ours;
        for (const TSSectionPAT_Program& program : pats[0]->programs)
            ours.emplace_back(program.program_number, program.PID);
        // Compares pairs of program number and PID including their order, which is the order of
        // the PAT.
        EXPECT_EQ(listed, ours);

        const std::regex streamLine(R"(PID [0-9a-fA-F]+ \( *(\d+)\) -> Stream type ([0-9a-fA-F]+))");
        std::vector<std::pair<int, int>> streamsListed;
        for (std::sregex_iterator m(report.begin(), report.end(), streamLine), end; m != end; ++m)
            streamsListed.emplace_back(std::stoi((*m)[1]), std::stoi((*m)[2], nullptr, 16));
        std::vector<std::pair<int, int>> firstProgram;
        // Uses the first program of the PAT, not the lowest number, to agree with the map that
        // tsinfo lists.
        for (const TSSectionPMT_Stream& s : pmts[pats[0]->programs[0].program_number]->streams)
            firstProgram.emplace_back(s.elementary_PID, s.stream_type);
        EXPECT_EQ(streamsListed, firstProgram);
        std::string languages;
        for (const TSSectionPMT_Stream& s : pmts[pats[0]->programs[0].program_number]->streams) {
            // Streams without a language add nothing, just as tsinfo has no line for them. The
            // order of the rest still counts, as both texts are joined in stream order.
            if (const std::string code = Language(s).first; !code.empty())
                languages += "Languages: " + code + "\n";
        }
        std::string listedLanguages;
        const std::regex languageLine(R"(Languages: (\w+))");
        for (std::sregex_iterator m(report.begin(), report.end(), languageLine), end; m != end; ++m)
            listedLanguages += "Languages: " + (*m)[1].str() + "\n";
        EXPECT_EQ(listedLanguages, languages);
    }
}

// The same tables rendered as text by our parser and by libdvbpsi.
std::string Rendered(std::span<const uint8_t> payload)
{
    // Bytes are written in hex with a blank before each and no padding, so 65 6E 67 00 becomes "
    // 65 6e 67 0". The cast to int matters: a uint8_t would go out as a character.
    std::ostringstream out;
    out << std::hex;
    for (const uint8_t byte : payload)
        out << ' ' << int(byte);
    return out.str();
}

// One bracket per descriptor: tag in decimal, then the payload, as in " [10: 65 6e 67 0]". An
// empty list gives an empty text.
std::string Rendered(const TSSectionDescriptorList& list)
{
    std::string text;
    for (const TSSectionDescriptor& descriptor : list)
        text += " [" + std::to_string(descriptor.tag) + ":" + Rendered(descriptor.Payload()) + "]";
    return text;
}

// The same for the linked list of libdvbpsi. Its format must stay identical to the overload above,
// since the two texts are compared as they are. A null pointer means no descriptors and gives an
// empty text.
std::string Rendered(const dvbpsi_descriptor_t* descriptor)
{
    std::string text;
    for (; descriptor; descriptor = descriptor->p_next)
        text += " [" + std::to_string(descriptor->i_tag) + ":" +
                Rendered({descriptor->p_data, descriptor->i_length}) + "]";
    return text;
}

// Tables as text under their IDs. Both decoders fill this type, so comparing two maps shows
// differing contents as well as a table that one side lacks, and a failure prints readable text.
struct PeerTables {
    std::map<int, std::string> pat;   // by transport_stream_id
    std::map<int, std::string> pmts;  // by program_number
    std::map<int, std::string> sdts;  // by transport_stream_id
};

// Gives lines such as "version 2 0->16 257->4352". The network entry, program 0, is included.
// OnPAT builds the same text, so a change of format has to be made in both.
std::string Render(const TSSectionPAT& pat)
{
    std::string text = "version " + std::to_string(pat.GetVersion());
    for (const TSSectionPAT_Program& program : pat.programs)
        text += " " + std::to_string(program.program_number) + "->" + std::to_string(program.PID);
    return text;
}

// The counterpart of OnPMT: version and PCR PID, the program's descriptors, then a line per stream
// with type, PID and descriptors.
std::string Render(const TSSectionPMT& pmt)
{
    std::string text = "version " + std::to_string(pmt.GetVersion()) + " pcr " + std::to_string(pmt.PCR_PID) +
                       Rendered(pmt.descriptors);
    for (const TSSectionPMT_Stream& stream : pmt.streams)
        text += "\n  " + std::to_string(stream.stream_type) + "@" + std::to_string(stream.elementary_PID) +
                Rendered(stream.descriptors);
    return text;
}

// Gives one service without a version or network, because those belong to the table and a table
// may have several sections. OnSDT writes its services in the same form.
std::string Render(const TSSectionSDT_Service& service)
{
    return "\n  " + std::to_string(service.service_id) + " " + std::to_string(service.EIT_schedule_flag) +
           std::to_string(service.EIT_present_following_flag) + " " + std::to_string(service.running_status) +
           " " + std::to_string(service.free_CA_mode) + Rendered(service.descriptors);
}

// Our tables: each table's sections in order of section_number, read from the sections that check.
PeerTables OurTables(std::span<const uint8_t> stream)
{
    PeerTables tables;
    // One number per program: the PID in the upper half, the program number in the lower, as in
    // 0x11000101 for PID 0x1100 and program 0x101. A PID has 13 bits, so this always fits a
    // positive int.
    std::vector<int> programs;
    for (const std::vector<uint8_t>& bytes : SectionsOnPID(stream, kPATPID)) {
        const TSSectionPAT pat(bytes.data(), int64_t(bytes.size()));
        // Of the repeats the first with a good CRC counts; damaged and later ones are passed over.
        if (pat.CRCChecks() && !tables.pat.count(pat.GetID())) {
            tables.pat[pat.GetID()] = Render(pat);
            for (const TSSectionPAT_Program& program : pat.programs) {
                // Program 0 gives the network PID, where no program map is to be expected.
                if (program.program_number != 0)
                    programs.push_back(program.PID << 16 | program.program_number);
            }
        }
    }
    for (const int program : programs) {
        for (const std::vector<uint8_t>& bytes : SectionsOnPID(stream, uint16_t(program >> 16))) {
            const TSSectionPMT pmt(bytes.data(), int64_t(bytes.size()));
            // The ID has to fit as well as the CRC, since maps of several programs may share one
            // PID.
            if (pmt.CRCChecks() && pmt.GetID() == (program & 0xFFFF) && !tables.pmts.count(pmt.GetID()))
                tables.pmts[pmt.GetID()] = Render(pmt);
        }
    }
    // The sections of each service table sorted by section number, so the order in which they
    // arrive does not matter when the text is put together.
    std::map<int, std::map<int, std::string>> sdtSections;
    std::map<int, std::string> sdtHeads;
    for (const std::vector<uint8_t>& bytes : SectionsOnPID(stream, kSDTPID)) {
        const TSSectionSDT sdt(bytes.data(), int64_t(bytes.size()));
        // Only table 0x42, which describes the stream itself, is compared; the same PID may carry
        // other tables.
        if (!sdt.CRCChecks() || sdt.GetTableID() != 0x42)
            continue;
        std::string services;
        for (const TSSectionSDT_Service& service : sdt.services)
            services += Render(service);
        // emplace keeps the text already there, so a repeated section does not add its services
        // twice.
        sdtSections[sdt.GetID()].emplace(sdt.GetSectionNumber(), services);
        sdtHeads[sdt.GetID()] = "version " + std::to_string(sdt.GetVersion()) + " network " +
                                std::to_string(sdt.original_network_id);
    }
    // Joins the sections into one text: the head once, then the services in section order.
    // libdvbpsi hands over a service table with its sections merged, so ours have to be merged
    // too.
    for (const auto& [id, sections] : sdtSections) {
        std::string text = sdtHeads[id];
        for (const auto& [number, services] : sections)
            text += services;
        tables.sdts[id] = text;
    }
    return tables;
}

// The second decoder, fed packet by packet.
class Peer {
public:
    // Does all the work: afterwards the tables are complete. The stream is gone through once for
    // the PAT, once for every program and once for the service table. The PAT comes first because
    // its callback fills the list of programs that the second step needs.
    explicit Peer(std::span<const uint8_t> stream)
    {
        Handle pat(dvbpsi_new(nullptr, DVBPSI_MSG_NONE));
        dvbpsi_pat_attach(pat.get(), OnPAT, this);
        Push(pat.get(), stream, kPATPID);
        // A decoder has to be detached while its handle still exists; the handle itself is deleted
        // at the end of the scope.
        dvbpsi_pat_detach(pat.get());

        for (const auto& [number, pid] : fPrograms) {
            // Every program gets a handle of its own, as an attached map decoder is bound to one
            // program number.
            Handle pmt(dvbpsi_new(nullptr, DVBPSI_MSG_NONE));
            dvbpsi_pmt_attach(pmt.get(), uint16_t(number), OnPMT, this);
            Push(pmt.get(), stream, uint16_t(pid));
            dvbpsi_pmt_detach(pmt.get());
        }

        Handle sdt(dvbpsi_new(nullptr, DVBPSI_MSG_NONE));
        // The service table is one of several that can share a PID, so the handle gets a
        // demultiplexer, which reports each new table to OnNewTable. The decoder for it is
        // attached there.
        dvbpsi_AttachDemux(sdt.get(), OnNewTable, this);
        Push(sdt.get(), stream, kSDTPID);
        // Detaches what OnNewTable attached, and does so before the demultiplexer it hangs on
        // goes.
        for (const uint16_t id : fSDTs)
            dvbpsi_sdt_detach(sdt.get(), 0x42, id);
        dvbpsi_DetachDemux(sdt.get());
    }

    PeerTables tables;

private:
    // Lets the smart pointer release a handle with the library's own function instead of delete.
    struct Delete {
        void operator()(dvbpsi_t* handle) const { dvbpsi_delete(handle); }
    };
    using Handle = std::unique_ptr<dvbpsi_t, Delete>;

    static void Push(dvbpsi_t* handle, std::span<const uint8_t> stream, uint16_t pid)
    {
        // Goes in whole packets; an incomplete one at the end is left out. The stream has to start
        // on a packet boundary.
        for (size_t at = 0; at + kTSPacketSize <= stream.size(); at += kTSPacketSize) {
            // The library takes a pointer to writable bytes while the stream is const, so each
            // packet is copied first.
            uint8_t packet[kTSPacketSize];
            std::copy_n(stream.begin() + ptrdiff_t(at), kTSPacketSize, packet);
            // The PID has 13 bits, the lower five of byte 1 and all of byte 2: 0x51 0x00 gives
            // 0x1100, as the flags above the five bits are masked off.
            if (((packet[1] & 0x1F) << 8 | packet[2]) == pid)
                dvbpsi_packet_push(handle, packet);
        }
    }

    // Static because the library calls it through a plain C function pointer; the object comes
    // back as the data argument. It records the text and also the programs, without the network
    // entry, for the constructor's next step.
    static void OnPAT(void* data, dvbpsi_pat_t* pat)
    {
        auto* peer = static_cast<Peer*>(data);
        std::string text = "version " + std::to_string(pat->i_version);
        for (const dvbpsi_pat_program_t* p = pat->p_first_program; p; p = p->p_next) {
            text += " " + std::to_string(p->i_number) + "->" + std::to_string(p->i_pid);
            if (p->i_number != 0)
                peer->fPrograms.emplace(p->i_number, p->i_pid);
        }
        // emplace keeps the first table of an ID, as OurTables does. The callback owns the table
        // it is given, hence the delete, which may only come once the text is built.
        peer->tables.pat.emplace(pat->i_ts_id, text);
        dvbpsi_pat_delete(pat);
    }

    // Writes the same text as Render for a program map, read from the library's linked lists of
    // streams and descriptors.
    static void OnPMT(void* data, dvbpsi_pmt_t* pmt)
    {
        auto* peer = static_cast<Peer*>(data);
        std::string text = "version " + std::to_string(pmt->i_version) + " pcr " +
                           std::to_string(pmt->i_pcr_pid) + Rendered(pmt->p_first_descriptor);
        for (const dvbpsi_pmt_es_t* es = pmt->p_first_es; es; es = es->p_next)
            text += "\n  " + std::to_string(es->i_type) + "@" + std::to_string(es->i_pid) +
                    Rendered(es->p_first_descriptor);
        peer->tables.pmts.emplace(pmt->i_program_number, text);
        dvbpsi_pmt_delete(pmt);
    }

    static void OnNewTable(dvbpsi_t* handle, uint8_t tableID, uint16_t extension, void* data)
    {
        auto* peer = static_cast<Peer*>(data);
        // Other tables get no decoder, and their sections go unread. The ID is remembered only if
        // the attachment succeeds, so the constructor detaches exactly what exists.
        if (tableID == 0x42 && dvbpsi_sdt_attach(handle, tableID, extension, OnSDT, data))
            peer->fSDTs.push_back(extension);
    }

    // Called with a complete table, its sections already joined, so the head and all services can
    // be written in one go. The flags are converted to int to show as 0 or 1, as on our side.
    static void OnSDT(void* data, dvbpsi_sdt_t* sdt)
    {
        auto* peer = static_cast<Peer*>(data);
        std::string text =
            "version " + std::to_string(sdt->i_version) + " network " + std::to_string(sdt->i_network_id);
        for (const dvbpsi_sdt_service_t* s = sdt->p_first_service; s; s = s->p_next)
            text += "\n  " + std::to_string(s->i_service_id) + " " + std::to_string(int(s->b_eit_schedule)) +
                    std::to_string(int(s->b_eit_present)) + " " + std::to_string(s->i_running_status) + " " +
                    std::to_string(int(s->b_free_ca)) + Rendered(s->p_first_descriptor);
        peer->tables.sdts.emplace(sdt->i_extension, text);
        dvbpsi_sdt_delete(sdt);
    }

    // From program number to map PID; filled by OnPAT, read by the constructor.
    std::map<int, int> fPrograms;
    // The transport stream IDs for which a service table decoder is attached.
    std::vector<uint16_t> fSDTs;
};

// Reads the stream with both decoders and compares all three kinds of table. It also passes when
// both find nothing, so the callers check first that there are tables.
void ExpectSameTables(std::span<const uint8_t> stream)
{
    const PeerTables ours = OurTables(stream);
    const Peer peer(stream);
    EXPECT_EQ(ours.pat, peer.tables.pat);
    EXPECT_EQ(ours.pmts, peer.tables.pmts);
    EXPECT_EQ(ours.sdts, peer.tables.sdts);
}

TEST(TSSectionOutsideTest, ASecondDecoderReadsTheSameTablesOfAnotherMuxer)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> stream = FFmpegTransportStream(c.options);
        const PeerTables ours = OurTables(stream);
        // Without these two checks a stream that neither decoder could read would count as
        // agreement.
        EXPECT_FALSE(ours.pmts.empty());
        EXPECT_FALSE(ours.sdts.empty());
        ExpectSameTables(stream);
    }
}

// Tables of our own making that the muxer above never writes: a network PID in the PAT, a program map
// that spans packets, private and AC-3 descriptors, a service table in two sections with names in
// several character tables, and repeats with a byte flipped, which both decoders must refuse.
std::vector<uint8_t> StreamOfOurOwnTables()
{
    // Pairs of number and PID, the first being the network entry. The three bits above the PID are
    // reserved and set, so 0x10 is written as 0xE010.
    std::vector<uint8_t> pat;
    for (const auto& [number, pid] : {std::pair{0, 0x10}, {0x101, 0x1100}, {0x102, 0x1200}}) {
        Put(pat, number, 2);
        Put(pat, 0xE000 | pid, 2);
    }

    // The map that has to span packets. Its body takes 322 bytes: 4 of fields, 6 of registration
    // and 312 for the streams. With 8 bytes of header and 4 of CRC that makes 334, more than a
    // packet of 188.
    std::vector<uint8_t> wide;
    Put(wide, 0xE000 | 0x1FF, 2);
    const std::vector<uint8_t> registration = Descriptor(0x05, "KAVR");
    Put(wide, 0xF000 | registration.size(), 2);
    Put(wide, registration);
    for (int i = 0; i < 24; ++i) {
        std::vector<uint8_t> descriptors = Descriptor(0x0A, std::string(i % 2 ? "eng" : "fra") + char(i % 4));
        // Every third stream is private data of type 0x06 with an AC-3 descriptor besides its
        // language, so loops with one and with two descriptors alternate. That makes 17 bytes for
        // such a stream and 11 for the others.
        if (i % 3 == 0)
            Put(descriptors, Descriptor(0x6A, std::vector<uint8_t>{0xC0, 0x42, 0x08, uint8_t(i)}));
        Put(wide, i % 3 == 0 ? 0x06 : 0x03, 1);
        Put(wide, 0xE000 | (0x200 + i), 2);
        Put(wide, 0xF000 | descriptors.size(), 2);
        Put(wide, descriptors);
    }
    // The opposite extreme: one stream, which also carries the PCR, and both descriptor lengths 0.
    std::vector<uint8_t> narrow;
    Put(narrow, 0xE000 | 0x300, 2);
    Put(narrow, 0xF000, 2);
    Put(narrow, 0x1B, 1);
    Put(narrow, 0xE000 | 0x300, 2);
    Put(narrow, 0xF000, 2);

    using Name = std::vector<uint8_t>;
    // Builds the body of a service section: the network ID, a reserved byte, then the services.
    // The flags are derived from the service ID so that they differ from service to service.
    auto sdtBody = [](const std::vector<std::pair<int, Name>>& services) {
        std::vector<uint8_t> body;
        Put(body, 0x233A, 2);
        Put(body, 0xFF, 1);
        for (const auto& [id, name] : services) {
            // Service type, the provider with its length, then the name with its length. The
            // name's length includes the bytes that select its character table.
            std::vector<uint8_t> payload{0x01, 3, 'Q', 'T', 'V', uint8_t(name.size())};
            Put(payload, name);
            const std::vector<uint8_t> service = Descriptor(0x48, payload);
            Put(body, id, 2);
            // The lower two bits are the two EIT flags: 0x101 sets only the second, 0x102 only the
            // first and 0x103 both. The upper six are reserved.
            Put(body, 0xFC | (id & 3), 1);
            // Running status in the top three bits, then the free_CA_mode bit, always set here,
            // then twelve bits of length. The services get the states 2, 3 and 4, as 257, 258 and
            // 259 are divided by 5.
            Put(body, (id % 5) << 13 | 0x1000 | service.size(), 2);
            Put(body, service);
        }
        return body;
    };
    // The three leading bytes select ISO 8859-2, in which F8 is ř and ED is í. The next name has
    // no selector, and the last one selects UTF-8 with 0x15.
    const Name latin2{0x10, 0x00, 0x02, 'P', 0xF8, 0xED, 'b', 'r', 'a', 'm'};
    const Name plain{'D', 'a', 's', ' ', 'E', 'r', 's', 't', 'e'};
    const Name utf8{0x15, 'P', 'r', 'e', 'm', 'i', 0xC3, 0xA8, 'r', 'e'};
    // The last two numbers are the section and the last section: 0 of 1 here, 1 of 1 below. ID and
    // version must be the same in both, or they would not form one table.
    const std::vector<uint8_t> sdt0 =
        LongSection({0x42, 0x0815, 5, 0, 1}, sdtBody({{0x101, latin2}, {0x102, plain}}));
    const std::vector<uint8_t> sdt1 = LongSection({0x42, 0x0815, 5, 1, 1}, sdtBody({{0x103, utf8}}));

    const std::vector<uint8_t> patSection = LongSection({0x00, 0x0815, 2}, pat);
    const std::vector<uint8_t> wideSection = LongSection({0x02, 0x101, 9}, wide);
    // The copy is changed after its CRC was computed, so the two no longer agree. Byte 40 lies
    // well inside the 334 bytes, and the section's length field stays intact.
    std::vector<uint8_t> flipped = wideSection;
    flipped[40] ^= 0x10;

    // One counter per PID, since continuity is counted separately on each. The damaged map and the
    // good ones share theirs, so their packets follow each other without a gap.
    uint8_t patCounter = 0, wideCounter = 0, narrowCounter = 0, sdtCounter = 0;
    std::vector<uint8_t> stream;
    // A damaged map comes first: it must not be taken for the map that follows it.
    Put(stream, Packetise({flipped}, 0x1100, wideCounter));
    // Two rounds give every table a repeat, which must not show up twice in the result.
    for (int round = 0; round < 2; ++round) {
        Put(stream, Packetise({patSection}, 0, patCounter));
        Put(stream, Packetise({wideSection}, 0x1100, wideCounter));
        Put(stream, Packetise({LongSection({0x02, 0x102, 0}, narrow)}, 0x1200, narrowCounter));
        Put(stream, Packetise({sdt0, sdt1}, kSDTPID, sdtCounter));
    }
    return stream;
}

TEST(TSSectionOutsideTest, ASecondDecoderReadsTheSameTablesOfOurOwn)
{
    const std::vector<uint8_t> stream = StreamOfOurOwnTables();
    const PeerTables ours = OurTables(stream);
    // Two maps from three PAT entries, as the network entry has none. The two service sections
    // likewise count as one table below.
    ASSERT_EQ(ours.pmts.size(), 2u);
    EXPECT_THAT(ours.pmts.at(0x101), ::testing::HasSubstr("version 9"));
    ASSERT_EQ(ours.sdts.size(), 1u);
    ExpectSameTables(stream);

    // All sections in order of arrival, repeats included: index 0 is the damaged map, index 1 the
    // first good one.
    const auto sections = SectionsOnPID(stream, 0x1100);
    ASSERT_GE(sections.size(), 2u);
    // Confirms that the map really needs more than one packet; otherwise the case it was built for
    // would go untested.
    EXPECT_GT(sections[1].size(), kTSPacketSize);
    // The damaged section does reach the parser and is refused by its CRC alone.
    EXPECT_FALSE(TSSectionPMT(sections[0].data(), int64_t(sections[0].size())).CRCChecks());
    EXPECT_TRUE(TSSectionPMT(sections[1].data(), int64_t(sections[1].size())).CRCChecks());

    // The names of the second section's service come through their character tables.
    for (const auto& bytes : SectionsOnPID(stream, kSDTPID)) {
        const TSSectionSDT sdt(bytes.data(), int64_t(bytes.size()));
        // Section 0 starts with service 0x101, named in ISO 8859-2, and section 1 with 0x103,
        // named in UTF-8. Both have to come out as the same kind of UTF-8 text, without the
        // selecting bytes.
        const std::string expected = sdt.GetSectionNumber() == 0 ? "Příbram" : "Première";
        EXPECT_EQ(ServiceNames(sdt.services[0]).first, "QTV");
        EXPECT_EQ(ServiceNames(sdt.services[0]).second, expected);
    }
}

}  // namespace
