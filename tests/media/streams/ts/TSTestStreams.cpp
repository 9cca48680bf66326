/*
 * Builds transport-stream sections byte by byte, splits them into 188-byte packets and gathers
 * them back out of a packet stream. The Put overloads append to a growing buffer, and Descriptor,
 * LongSection and Packetise are built on them; SectionsOnPID undoes Packetise, and
 * DistinctSectionsOnPID filters its result. The caller holds the continuity counter, so successive
 * Packetise calls can carry on one stream. FFmpegTransportStream gets its stream from the ffmpeg
 * command instead, which must be on the path.
 */
#include "TSTestStreams.h"

#include "media/streams/video/UCRC.h"

#include "support/Shell.h"
#include "support/TestFiles.h"

#include <algorithm>
#include <set>

namespace {

constexpr uint8_t kSyncByte = 0x47;
constexpr size_t kPacketHeader = 4;

uint16_t PIDOf(std::span<const uint8_t> packet)
{
    // The PID is 13 bits wide: 0x41 0x00 gives 0x100, with the flag bits above it masked off.
    return uint16_t((packet[1] & 0x1F) << 8 | packet[2]);
}

}  // namespace

void Put(std::vector<uint8_t>& out, uint64_t value, int count)
{
    for (int i = count - 1; i >= 0; --i)
        out.push_back(uint8_t(value >> (8 * i)));
}

void Put(std::vector<uint8_t>& out, std::span<const uint8_t> bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

void Put(std::vector<uint8_t>& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
}

std::vector<uint8_t> Descriptor(uint8_t tag, std::span<const uint8_t> payload)
{
    // The length field is one byte, so a payload may hold at most 255 bytes.
    std::vector<uint8_t> out{tag, uint8_t(payload.size())};
    Put(out, payload);
    return out;
}

std::vector<uint8_t> Descriptor(uint8_t tag, const std::string& payload)
{
    return Descriptor(tag, std::span(reinterpret_cast<const uint8_t*>(payload.data()), payload.size()));
}

std::vector<uint8_t> LongSection(const SectionHeader& header, std::span<const uint8_t> body)
{
    // Counts what follows the length field: five header bytes, the body and the CRC. An empty body
    // gives 9, in a section of 12 bytes.
    const size_t sectionLength = 5 + body.size() + 4;
    std::vector<uint8_t> out;
    Put(out, header.tableID, 1);
    // The length takes the low 12 bits under the syntax flag and the reserved bits, so an empty
    // body writes B0 09.
    Put(out, 0xB000 | sectionLength, 2);
    Put(out, header.id, 2);
    // Version sits in bits 1 to 5 and bit 0 marks the section as current: version 3 gives 0xC7.
    Put(out, 0xC1 | (header.version & 0x1F) << 1, 1);
    Put(out, header.sectionNumber, 1);
    Put(out, header.lastSectionNumber, 1);
    Put(out, body);
    // The CRC covers all bytes before it, so it has to come last.
    Put(out, UCRC::CalculateCRC32(out, 0xFFFFFFFF), 4);
    return out;
}

std::vector<uint8_t> Packetise(const std::vector<std::vector<uint8_t>>& sections, uint16_t pid,
                               uint8_t& continuity)
{
    std::vector<uint8_t> out;
    for (const std::vector<uint8_t>& section : sections) {
        // The pointer field of the first packet, then the section, then stuffing to the packet's end.
        std::vector<uint8_t> payload{0};
        Put(payload, section);
        // Each packet takes 184 payload bytes. A 184-byte section makes 185 with the pointer
        // field, so a second packet carries one byte and 183 of stuffing.
        for (size_t at = 0; at < payload.size(); at += kTSPacketSize - kPacketHeader) {
            Put(out, kSyncByte, 1);
            Put(out, (at == 0 ? 0x4000 : 0) | pid, 2);
            Put(out, 0x10 | (continuity++ & 0x0F), 1);
            const size_t count = std::min(payload.size() - at, kTSPacketSize - kPacketHeader);
            out.insert(out.end(), payload.begin() + ptrdiff_t(at), payload.begin() + ptrdiff_t(at + count));
            out.resize(out.size() + (kTSPacketSize - kPacketHeader - count), 0xFF);
        }
    }
    return out;
}

std::vector<std::vector<uint8_t>> SectionsOnPID(std::span<const uint8_t> stream, uint16_t pid)
{
    std::vector<std::vector<uint8_t>> sections;
    std::vector<uint8_t> gathering;
    bool inSection = false;
    // Takes whole sections from the front of what is gathered; stuffing (0xFF) ends a packet's sections.
    auto takeSections = [&] {
        while (gathering.size() >= 3 && gathering[0] != 0xFF) {
            const size_t size = 3 + ((gathering[1] & 0x0F) << 8 | gathering[2]);
            // The partial section stays gathered until a later packet completes it.
            if (gathering.size() < size)
                return;
            sections.emplace_back(gathering.begin(), gathering.begin() + ptrdiff_t(size));
            gathering.erase(gathering.begin(), gathering.begin() + ptrdiff_t(size));
        }
        if (!gathering.empty() && gathering[0] == 0xFF) {
            gathering.clear();
            inSection = false;
        }
    };
    for (size_t at = 0; at + kTSPacketSize <= stream.size(); at += kTSPacketSize) {
        const std::span<const uint8_t> packet = stream.subspan(at, kTSPacketSize);
        if (packet[0] != kSyncByte || PIDOf(packet) != pid || !(packet[3] & 0x10))
            continue;
        size_t start = kPacketHeader;
        if (packet[3] & 0x20)
            start += 1 + packet[4];
        if (start >= kTSPacketSize)
            continue;
        std::span<const uint8_t> payload = packet.subspan(start);
        if (packet[1] & 0x40) {
            // The pointer counts the bytes that still belong to the section before.
            const size_t pointer = payload[0];
            if (1 + pointer > payload.size())
                continue;
            if (inSection)
                gathering.insert(gathering.end(), payload.begin() + 1,
                                 payload.begin() + 1 + ptrdiff_t(pointer));
            // Must run before the assignment below, which discards whatever is left of the old
            // section.
            takeSections();
            gathering.assign(payload.begin() + 1 + ptrdiff_t(pointer), payload.end());
            inSection = true;
        } else if (inSection) {
            gathering.insert(gathering.end(), payload.begin(), payload.end());
        }
        takeSections();
    }
    return sections;
}

std::vector<std::vector<uint8_t>> DistinctSectionsOnPID(std::span<const uint8_t> stream, uint16_t pid)
{
    std::vector<std::vector<uint8_t>> distinct;
    std::set<std::vector<uint8_t>> seen;
    for (std::vector<uint8_t>& section : SectionsOnPID(stream, pid)) {
        // The set keeps its own copy, so the section can be moved out afterwards.
        if (seen.insert(section).second)
            distinct.push_back(std::move(section));
    }
    return distinct;
}

std::vector<uint8_t> FFmpegTransportStream(const std::string& options, std::filesystem::path* kept)
{
    static int serial = 0;
    static const TempFolder folder;
    const std::filesystem::path file = folder / ("s" + std::to_string(++serial) + ".ts");
    ShellOutput("ffmpeg -v error -f lavfi -i testsrc2=size=352x288:rate=25,noise=alls=20:allf=t "
                "-f lavfi -i sine=f=440:r=48000 -f lavfi -i sine=f=660:r=48000 -t 0.6 " +
                options + " -f mpegts " + Quoted(file.string()));
    if (kept)
        *kept = file;
    return ReadBytes(file);
}
