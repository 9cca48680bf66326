/*
 * Builds test recordings from ffmpeg's output and then harms or alters them in controlled ways.
 * WriteRecording walks the source packet by packet, passes most through, and weaves in private
 * tables, caption packets and patched program maps; the index is computed last, from the finished
 * stream, so that its positions count the inserted packets. The altering functions work on a
 * finished stream or file and step through it in 188-byte packets counted from its first byte.
 * Wherever a table section is built or changed, its length is set before its CRC is made, because
 * the CRC covers the length.
 */
#include "support/streams/RecordingWriter.h"

#include "support/Shell.h"
#include "support/TestFiles.h"

#include <algorithm>
#include <map>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

constexpr size_t kPacket = 188;
constexpr int kPrivatePID = 0x1FFE;
constexpr size_t kTablePeriod = 200;  // packets between the private tables
constexpr uint8_t kDataIdentifierEBU = 0x10;
constexpr uint8_t kCaptionUnit = 0xC5;
constexpr uint8_t kStuffingUnit = 0xFF;
constexpr uint8_t kCaptionLine = 21;

// The PID is 13 bits, the low five of byte 1 and all of byte 2. Bytes 47 41 00 give 0x100, with
// the unit-start flag 0x40 masked off.
int PIDOf(const uint8_t* p)
{
    return (p[1] & 0x1F) << 8 | p[2];
}

// The adaptation field's length byte does not count itself: a length of 7 puts the payload at 5 +
// 7 = 12. A damaged length can give a position past the packet, up to 260, so PacketPTS and
// PictureType check it against kPacket before they read there.
size_t PayloadStart(const uint8_t* p)
{
    return (p[3] & 0x20) ? 5 + size_t(p[4]) : 4;
}

// The 33 bits lie in groups of 3, 15 and 15, each followed by a marker bit that the shifts drop.
int64_t PTSAt(const uint8_t* at)
{
    return int64_t(at[0] >> 1 & 7) << 30 | int64_t(at[1]) << 22 | int64_t(at[2] >> 1) << 15 |
           int64_t(at[3]) << 7 | int64_t(at[4] >> 1);
}

// The inverse of PTSAt, for a PTS without a DTS. 90000 becomes 21 00 05 BF 21, which PTSAt reads
// back as 65536 + 24448 + 16.
void PutPTS(uint8_t* at, int64_t pts)
{
    at[0] = uint8_t(0x21 | (pts >> 29 & 0x0E));
    at[1] = uint8_t(pts >> 22);
    at[2] = uint8_t(pts >> 14 | 1);
    at[3] = uint8_t(pts >> 7);
    at[4] = uint8_t(pts << 1 | 1);
}

// The PTS of a packet that starts a PES, or -1.
int64_t PacketPTS(const uint8_t* p)
{
    if (!(p[1] & 0x40) || !(p[3] & 0x10))
        return -1;
    const size_t at = PayloadStart(p);
    // Nine bytes of PES header and five of PTS must lie in this one packet. A header that runs on
    // into the next packet counts as having no time.
    if (at + 14 > kPacket || p[at] != 0 || p[at + 1] != 0 || p[at + 2] != 1 || !(p[at + 7] & 0x80))
        return -1;
    return PTSAt(p + at + 9);
}

// The same value as the default of Recording::videoPID. DamageRecording is given only paths, so it
// finds the video by this constant.
constexpr int kVideoPID = 0x100;
constexpr int kBPicture = 3;

// The coding type of the first picture whose header lies in the packet, or 0.
int PictureType(const uint8_t* p)
{
    // The type is the three bits after the ten-bit temporal reference, so a byte 5 of 0x18 gives
    // 3, a B picture. A header split across two packets is not found.
    for (size_t i = PayloadStart(p); i + 6 <= kPacket; ++i)
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1 && p[i + 3] == 0)
            return p[i + 5] >> 3 & 7;
    return 0;
}

// A length of zero is legal and means that there is no flags byte, so p[5] would then be payload
// and must not be tested.
bool RandomAccess(const uint8_t* p)
{
    return (p[3] & 0x20) && p[4] > 0 && (p[5] & 0x40);
}

// Bit 7 is set when the other seven hold an even number of ones: 0x14 becomes 0x94, 0x20 stays as
// it is, and 0 becomes 0x80, the fill byte.
uint8_t OddParity(uint8_t c)
{
    c &= 0x7F;
    return __builtin_parity(c) ? c : uint8_t(c | 0x80);
}

// Pop-on captions: load a line, show it, and after a while the next one.
std::vector<std::pair<uint8_t, uint8_t>> CaptionPairs(size_t frames)
{
    const char* lines[] = {"NEWS AT NINE", "WEATHER: RAIN", "SPORTS LATER"};
    std::vector<std::pair<uint8_t, uint8_t>> pairs;
    size_t line = 0;
    while (pairs.size() < frames) {
        // CEA-608 control codes are sent twice, so that one lost pair does not lose the command; a
        // decoder ignores the repeat.
        for (int i = 0; i < 2; ++i)
            pairs.push_back({OddParity(0x14), OddParity(0x20)});  // resume caption loading
        const std::string text = lines[line++ % 3];
        // Two characters go in each pair. "WEATHER: RAIN" has 13, so its seventh pair is N and a
        // null with parity.
        for (size_t i = 0; i < text.size(); i += 2)
            pairs.push_back(
                {OddParity(uint8_t(text[i])), OddParity(i + 1 < text.size() ? uint8_t(text[i + 1]) : 0)});
        for (int i = 0; i < 2; ++i)
            pairs.push_back({OddParity(0x14), OddParity(0x2F)});  // end of caption
        // Twenty frames of fill hold the caption on screen. With "NEWS AT NINE" a round is 2 + 6 +
        // 2 + 20 = 30 pairs, about a second of NTSC video.
        for (int i = 0; i < 20; ++i)
            pairs.push_back({0x80, 0x80});
    }
    // The last round is cut to one pair a frame, so the final caption may be loaded in part and
    // never shown.
    pairs.resize(frames);
    return pairs;
}

// Continuity counters for the PIDs added here, each starting at 0. The stored byte wraps at 256, a
// multiple of 16, so the four-bit sequence has no break there.
struct Counters {
    std::map<int, uint8_t> next;
    uint8_t Take(int pid) { return uint8_t(next[pid]++ & 0x0F); }
};

// 0x10 says payload only, without an adaptation field. `counter` must be below 16, or it would
// spill into those flags; Counters::Take sees to that.
std::vector<uint8_t> PacketHeader(int pid, bool unitStart, uint8_t counter)
{
    return {0x47, uint8_t((unitStart ? 0x40 : 0) | pid >> 8), uint8_t(pid), uint8_t(0x10 | counter)};
}

// One caption PES in one packet: a header of 0x24 bytes, then the caption units of both fields.
std::vector<uint8_t> CaptionPacket(int pid, uint8_t counter, int64_t pts, std::pair<uint8_t, uint8_t> first)
{
    std::vector<uint8_t> p = PacketHeader(pid, true, counter);
    // The PES length counts what follows it: 188 - 4 - 6 = 178 bytes, so the PES ends exactly with
    // the packet. 0x80 announces a PTS alone.
    const uint8_t pes[] = {0, 0, 1, 0xBD, 0, uint8_t(kPacket - 4 - 6), 0x84, 0x80, 0x24};
    p.insert(p.end(), std::begin(pes), std::end(pes));
    p.resize(p.size() + 5);
    PutPTS(p.data() + p.size() - 5, pts);
    // The header data is 0x24 bytes, five of PTS and the rest stuffing, so the data identifier
    // falls at offset 4 + 9 + 36 = 49.
    p.resize(4 + 9 + 0x24, 0xFF);
    p.push_back(kDataIdentifierEBU);
    // field_parity 0 carries the first field's pair here; the other field gets fill.
    const uint8_t units[] = {kCaptionUnit, 3, uint8_t(0xC0 | kCaptionLine), first.first, first.second,
                             kCaptionUnit, 3, uint8_t(0xE0 | kCaptionLine), 0x80,        0x80};
    p.insert(p.end(), std::begin(units), std::end(units));
    // One stuffing unit takes up the remainder. 60 bytes are used by now, so `rest` is 128 and the
    // unit's length 126, which leaves out its own two leading bytes.
    const size_t rest = kPacket - p.size();
    p.push_back(kStuffingUnit);
    p.push_back(uint8_t(rest - 2));
    p.resize(kPacket, 0xFF);
    return p;
}

void Put32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        v.push_back(uint8_t(x >> shift));
}

std::vector<uint8_t> PrivateTablePacket(uint8_t counter, const Recording& r, const RecordingSpec& spec)
{
    std::vector<uint8_t> streams = {0xFE, 0, 4, 3};
    // The three letters fill the low bytes of a word: "eng" becomes 0x00656E67. The code must have
    // three letters, as each is read without a check.
    const uint32_t language =
        uint32_t(spec.language[0]) << 16 | uint32_t(spec.language[1]) << 8 | uint32_t(spec.language[2]);
    Put32(streams, spec.videoType);
    Put32(streams, uint32_t(r.videoPID));
    Put32(streams, 0);
    Put32(streams, spec.audioType);
    Put32(streams, uint32_t(r.audioPID));
    Put32(streams, language);
    if (!spec.secondAudio.empty()) {
        const std::string& code = spec.secondLanguage;
        Put32(streams, spec.secondAudioType);
        Put32(streams, uint32_t(r.secondAudioPID));
        Put32(streams, uint32_t(code[0]) << 16 | uint32_t(code[1]) << 8 | uint32_t(code[2]));
    }
    Put32(streams, 2);
    Put32(streams, uint32_t(r.vbiPID));
    Put32(streams, 0);
    // The descriptor's length leaves out its tag and length bytes, and is known only now because
    // the second track is optional: 38 with one track, 50 with two.
    streams[1] = uint8_t(streams.size() - 2);
    std::vector<uint8_t> flags = {0xFE, 5, 8};
    Put32(flags, 0x00000401);
    std::vector<uint8_t> descriptors = streams;
    descriptors.insert(descriptors.end(), flags.begin(), flags.end());

    std::vector<uint8_t> section = {0xFE, 0, 0, 0x00, 0x01, 0xC1, 0, 0, 'K', 'a', 'v', 'r', 0x00, 0x01};
    section.push_back(uint8_t(0xF0 | descriptors.size() >> 8));
    section.push_back(uint8_t(descriptors.size()));
    section.insert(section.end(), descriptors.begin(), descriptors.end());
    // The section length leaves out the first three bytes but counts the four of the CRC still to
    // come. With one sound track that is 63 - 3 + 4 = 64.
    const size_t length = section.size() - 3 + 4;
    section[1] = uint8_t(0xB0 | length >> 8);
    section[2] = uint8_t(length);
    Put32(section, SectionCRC(section.data(), section.size()));

    std::vector<uint8_t> p = PacketHeader(kPrivatePID, true, counter);
    p.push_back(0);  // pointer_field
    p.insert(p.end(), section.begin(), section.end());
    // The rest is filled with 0xFF, the stuffing that may follow a section. Even with two sound
    // tracks header, pointer and section take 84 bytes, so the resize cuts nothing off.
    p.resize(kPacket, 0xFF);
    return p;
}

// The program map as a broadcaster sends it: the caption stream listed as private data with its VBI
// data descriptor (closed captions on line 21).
std::vector<uint8_t> WithCaptionStream(const uint8_t* p, int vbiPID)
{
    std::vector<uint8_t> packet(p, p + kPacket);
    // Only a map that starts right after the packet header is patched. Another table, a
    // continuation, an adaptation field or a nonzero pointer passes through unchanged.
    if (!(p[1] & 0x40) || (p[3] & 0x30) != 0x10 || p[4] != 0 || p[5] != 0x02)
        return packet;
    const size_t length = size_t((p[6] & 0x0F) << 8 | p[7]);
    const size_t end = 5 + 3 + length;  // past the CRC
    const uint8_t entry[] = {0x06,
                             uint8_t(0xE0 | vbiPID >> 8),
                             uint8_t(vbiPID),
                             0xF0,
                             6,
                             0x45,
                             4,
                             0x06,
                             2,
                             uint8_t(0xC0 | kCaptionLine),
                             uint8_t(0xE0 | kCaptionLine)};
    // The section has to stay in this one packet, so a map without room for the 11 new bytes is
    // also returned as it was.
    if (end + sizeof entry > kPacket)
        return packet;
    // The old CRC is left out here; the new entry takes its place at the end of the stream list,
    // and a new CRC follows.
    std::vector<uint8_t> section(p + 5, p + end - 4);
    section.insert(section.end(), std::begin(entry), std::end(entry));
    const size_t newLength = section.size() - 3 + 4;
    section[1] = uint8_t((section[1] & 0xF0) | newLength >> 8);
    section[2] = uint8_t(newLength);
    const uint32_t crc = SectionCRC(section.data(), section.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        section.push_back(uint8_t(crc >> shift));
    std::copy(section.begin(), section.end(), packet.begin() + 5);
    std::fill(packet.begin() + 5 + long(section.size()), packet.end(), 0xFF);
    return packet;
}

}  // namespace

// Works from the top bit down, starts with all ones and does not invert the result. Run over a
// whole section with its CRC, it therefore gives 0, which is how a receiver checks one.
uint32_t SectionCRC(const uint8_t* bytes, size_t count)
{
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < count; ++i) {
        crc ^= uint32_t(bytes[i]) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 0x80000000 ? crc << 1 ^ 0x04C11DB7 : crc << 1;
    }
    return crc;
}

std::vector<uint8_t> IndexOfRecording(const std::vector<uint8_t>& ts, int videoPID)
{
    std::vector<uint8_t> index;
    for (size_t at = 0; at + kPacket <= ts.size(); at += kPacket) {
        const uint8_t* p = ts.data() + at;
        if (PIDOf(p) != videoPID || !RandomAccess(p))
            continue;
        const int64_t pts = PacketPTS(p);
        // A random-access packet without a PTS gets no record, as there would be no time to look
        // it up by.
        if (pts < 0)
            continue;
        const uint8_t head[] = {0xFC, 0xFC, 1, 0};
        index.insert(index.end(), std::begin(head), std::end(head));
        // Position and time are big-endian, eight bytes each. The fourth packet starts at byte
        // 564, so its position ends in 02 34.
        for (int shift = 56; shift >= 0; shift -= 8)
            index.push_back(uint8_t(uint64_t(at) >> shift));
        for (int shift = 56; shift >= 0; shift -= 8)
            index.push_back(uint8_t(uint64_t(pts) >> shift));
        const uint8_t tail[] = {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        index.insert(index.end(), std::begin(tail), std::end(tail));
    }
    return index;
}

Recording WriteRecording(const fs::path& folder, const std::string& name, const RecordingSpec& spec)
{
    // Nothing below sets the PIDs in `r`. Their defaults have to agree with those that ffmpeg's
    // muxer gives out, or no picture or map is recognised.
    Recording r;
    const fs::path made = folder / (name + ".ffmpeg.ts");
    // The second track's inputs, maps and languages.
    const std::string second =
        spec.secondAudio.empty()
            ? std::string()
            : " -f lavfi -i " +
                  Quoted(spec.secondSound.empty() ? "sine=frequency=660:sample_rate=48000"
                                                  : spec.secondSound) +
                  " -map 0:v -map 1:a -map 2:a -metadata:s:a:0 language=" + spec.language +
                  " -metadata:s:a:1 language=" + spec.secondLanguage + " " + spec.secondAudio;
    // The muxer flags are joined straight onto +resend_headers, so each needs its own leading plus
    // sign. The explicit maps in `second` are needed because ffmpeg by itself picks only one sound
    // stream.
    ShellOutput(
        "ffmpeg -v error -y -f lavfi -i " +
        Quoted(spec.pictures.empty()
                   ? "testsrc2=size=" + spec.size + ":rate=" + spec.rate + ",noise=alls=18:allf=t+u"
                   : spec.pictures) +
        " -f lavfi -i " + Quoted(spec.sound.empty() ? "sine=frequency=440:sample_rate=48000" : spec.sound) +
        second + " -t " + std::to_string(spec.seconds) + " " + spec.video + " " + spec.audio +
        " -f mpegts -mpegts_flags +resend_headers" + spec.muxerFlags + " " + Quoted(made.string()) + " 2>&1");
    const std::vector<uint8_t> source = ReadBytes(made);
    fs::remove(made);

    // Captions travel in display order, as the lines of the pictures were broadcast: the n-th caption
    // packet carries the n-th picture's time, whatever the order in which the pictures were coded.
    std::vector<int64_t> times;
    for (size_t at = 0; at + kPacket <= source.size(); at += kPacket)
        if (PIDOf(source.data() + at) == r.videoPID && PacketPTS(source.data() + at) >= 0)
            times.push_back(PacketPTS(source.data() + at));
    std::sort(times.begin(), times.end());
    // The caption lists are filled even when `spec.captions` is false, although no caption packet
    // is then written.
    r.captions = CaptionPairs(times.size());
    for (const auto& pair : r.captions)
        if (pair != std::pair<uint8_t, uint8_t>{0x80, 0x80})
            r.captionText.push_back(pair);

    std::vector<uint8_t> ts;
    Counters counters;
    size_t caption = 0;
    for (size_t at = 0, n = 0; at + kPacket <= source.size(); at += kPacket, ++n) {
        const uint8_t* p = source.data() + at;
        // `n` counts source packets, not the inserted ones, so a table comes before source packets
        // 0, 200, 400 and so on.
        if (spec.privateTable && n % kTablePeriod == 0) {
            const auto table = PrivateTablePacket(counters.Take(kPrivatePID), r, spec);
            ts.insert(ts.end(), table.begin(), table.end());
        }
        // The patched map replaces the packet one for one and keeps its continuity counter, so
        // that PID needs no renumbering.
        if (PIDOf(p) == r.pmtPID && spec.captions) {
            const auto map = WithCaptionStream(p, r.vbiPID);
            ts.insert(ts.end(), map.begin(), map.end());
        } else {
            ts.insert(ts.end(), p, p + kPacket);
        }
        if (PIDOf(p) != r.videoPID || PacketPTS(p) < 0)
            continue;
        // Counted only after the PTS test above, so the number agrees with the records that
        // IndexOfRecording makes from the same packets.
        if (RandomAccess(p))
            ++r.keyPictures;
        // The caption packet follows the first packet of its picture. Both passes pick pictures by
        // the same test, so `caption` runs through `times` in step with them.
        if (spec.captions && caption < times.size()) {
            const auto packet =
                CaptionPacket(r.vbiPID, counters.Take(r.vbiPID), times[caption], r.captions[caption]);
            ts.insert(ts.end(), packet.begin(), packet.end());
            ++caption;
        }
    }
    r.ts = folder / (name + ".ts");
    WriteBytes(r.ts, ts);
    // The path is set even when `spec.index` is false and no file is written there.
    r.index = folder / (name + ".kavrii");
    if (spec.index)
        WriteBytes(r.index, IndexOfRecording(ts, r.videoPID));
    return r;
}

namespace {

// Keeps the top three bits, which are flags in a packet header and reserved bits in a map entry,
// so the same code serves both places.
void SetPID(uint8_t* at, int pid)
{
    at[0] = uint8_t((at[0] & 0xE0) | (pid >> 8 & 0x1F));
    at[1] = uint8_t(pid);
}

bool UnitStartOn(const uint8_t* p, int pid)
{
    return PIDOf(p) == pid && (p[1] & 0x40);
}

// The map section in the packet, with its new version and the stream moved, and its CRC made again.
void RewriteMap(uint8_t* p, int fromPID, int toPID)
{
    size_t start = 4;
    if (p[3] & 0x20)
        start += 1 + size_t(p[4]);
    // The pointer byte tells how many bytes to skip before the section. The whole map must lie in
    // this packet, since its end is not looked for in the next.
    uint8_t* section = p + start + 1 + p[start];
    const size_t length = 3 + size_t((section[1] & 0x0F) << 8 | section[2]);
    // Raises the five-bit version and keeps the bits around it: 0xC1, version 0, becomes 0xC3,
    // version 1, and 31 wraps to 0. Receivers take up a changed map only when its version differs.
    section[5] = uint8_t((section[5] & 0xC1) | ((((section[5] >> 1) + 1) & 0x1F) << 1));
    // Stream entries begin after 12 fixed bytes and the program's own descriptors.
    size_t at = 12 + size_t((section[10] & 0x0F) << 8 | section[11]);
    // Stopping four bytes early keeps the CRC from being read as an entry. Each step is 5 bytes
    // plus the entry's descriptors, so one with 6 descriptor bytes takes 11.
    while (at + 5 <= length - 4) {
        if (((section[at + 1] & 0x1F) << 8 | section[at + 2]) == fromPID)
            SetPID(section + at + 1, toPID);
        at += 5 + size_t((section[at + 3] & 0x0F) << 8 | section[at + 4]);
    }
    const uint32_t crc = SectionCRC(section, length - 4);
    for (int i = 0; i < 4; ++i)
        section[length - 4 + size_t(i)] = uint8_t(crc >> (24 - 8 * i));
}

}  // namespace

void MoveStreamWithNewMap(std::vector<uint8_t>& ts, int pmtPID, int fromPID, int toPID, double where)
{
    // Rounds down to a packet boundary: half of 1001 packets is byte 94094, which becomes 94000,
    // the start of packet 500.
    size_t map = size_t(double(ts.size()) * where) / kPacket * kPacket;
    while (map + kPacket <= ts.size() && !UnitStartOn(ts.data() + map, pmtPID))
        map += kPacket;
    // Packets between the new map and the stream's next unit start still belong to the old unit
    // and stay on the old PID, so that no unit is split over two.
    size_t moved = map;
    while (moved + kPacket <= ts.size() && !UnitStartOn(ts.data() + moved, fromPID))
        moved += kPacket;
    // Each later repeat of the map is rewritten too, or the next one would announce the old PID
    // again. Without a map after `where` the loop does not run and the stream stays unchanged.
    for (size_t at = map; at + kPacket <= ts.size(); at += kPacket) {
        uint8_t* p = ts.data() + at;
        if (UnitStartOn(p, pmtPID))
            RewriteMap(p, fromPID, toPID);
        else if (at >= moved && PIDOf(p) == fromPID)
            SetPID(p + 1, toPID);
    }
}

void SpliceWithDiscontinuity(std::vector<uint8_t>& ts, int pid, double where)
{
    size_t splice = size_t(double(ts.size()) * where) / kPacket * kPacket;
    while (splice + kPacket <= ts.size() && !UnitStartOn(ts.data() + splice, pid))
        splice += kPacket;
    if (splice + kPacket > ts.size())
        return;
    // An adaptation field alone carries no payload, so it takes the counter of the packet before it.
    int counter = 0;
    for (size_t at = 0; at < splice; at += kPacket)
        if (PIDOf(ts.data() + at) == pid && (ts[at + 3] & 0x10))
            counter = ts[at + 3] & 0x0F;
    std::vector<uint8_t> marker(kPacket, 0xFF);
    marker[0] = 0x47;
    SetPID(marker.data() + 1, pid);
    // Clears the three flag bits that SetPID kept from the 0xFF fill; left set, they would mark a
    // transport error and a unit start.
    marker[1] &= 0x1F;
    marker[3] = uint8_t(0x20 | counter);
    // The field's length fills the packet: 4 header bytes, the length byte itself and 183 more.
    marker[4] = 183;
    marker[5] = 0x80;  // discontinuity_indicator
    ts.insert(ts.begin() + long(splice), marker.begin(), marker.end());
    constexpr int kJump = 7;
    // Adding the same amount to each later counter breaks the sequence only at the splice: after a
    // 5, the packets 6, 7, 8 become 13, 14, 15.
    for (size_t at = splice + kPacket; at + kPacket <= ts.size(); at += kPacket)
        if (PIDOf(ts.data() + at) == pid)
            ts[at + 3] = uint8_t((ts[at + 3] & 0xF0) | ((ts[at + 3] + kJump) & 0x0F));
}

void DamageRecording(const fs::path& from, const fs::path& to, Damage damage, double where, unsigned seed)
{
    std::vector<uint8_t> bytes = ReadBytes(from);
    const size_t at = size_t(double(bytes.size()) * where);
    std::mt19937 random(seed);
    switch (damage) {
    case Damage::kCut: bytes.resize(at + 77); break;  // in the middle of a packet
    case Damage::kDroppedPackets: {
        // Starts on a packet boundary and takes out 40 packets of whatever PIDs, or fewer near the
        // end, so the rest stays aligned.
        const size_t start = at / kPacket * kPacket;
        bytes.erase(bytes.begin() + long(start),
                    bytes.begin() + long(std::min(bytes.size(), start + 40 * kPacket)));
        break;
    }
    case Damage::kDroppedPicture: {
        std::vector<uint8_t> kept;
        bool dropping = false;
        bool dropped = false;
        int counter = -1;
        for (size_t p = 0; p + kPacket <= bytes.size(); p += kPacket) {
            uint8_t* packet = bytes.data() + p;
            if (PIDOf(packet) == kVideoPID) {
                // Decided afresh at each video unit start, so dropping ends with the next picture,
                // and `dropped` prevents a second loss. No other MPEG-2 picture is predicted from
                // a B picture, so the rest still decodes.
                if (packet[1] & 0x40)
                    dropping = !dropped && p >= at && PictureType(packet) == kBPicture;
                if (dropping) {
                    dropped = true;
                    continue;
                }
                // Kept video packets are numbered on from the first one's counter: 4, 5, then 6
                // and 7 dropped, then 8 is written as 6. A packet without payload repeats the
                // number before it.
                if (packet[3] & 0x10)
                    counter = counter < 0 ? packet[3] & 0x0F : (counter + 1) & 0x0F;
                packet[3] = uint8_t((packet[3] & 0xF0) | std::max(counter, 0));
            }
            kept.insert(kept.end(), packet, packet + kPacket);
        }
        bytes = kept;
        break;
    }
    case Damage::kLostVideoPacket:
    case Damage::kTransportError:
    case Damage::kRepeatedPacket: {
        // Three video packets in a row past `at`, none of them a unit start: the middle one is inside
        // a picture's slices.
        std::vector<size_t> run;
        size_t p = at / kPacket * kPacket;
        for (; p + kPacket <= bytes.size() && run.size() < 3; p += kPacket) {
            const uint8_t* packet = bytes.data() + p;
            if (PIDOf(packet) != kVideoPID)
                continue;
            if ((packet[1] & 0x40) || !(packet[3] & 0x10))
                run.clear();
            else
                run.push_back(p);
        }
        // Without such a run the copy is written undamaged.
        if (run.size() < 3)
            break;
        const size_t middle = run[1];
        if (damage == Damage::kLostVideoPacket)
            bytes.erase(bytes.begin() + long(middle), bytes.begin() + long(middle + kPacket));
        else if (damage == Damage::kTransportError)
            bytes[middle + 1] |= 0x80;
        else {
            // The bytes are copied out first because a vector's insert may not take its range from
            // the vector itself.
            const std::vector<uint8_t> copy(bytes.begin() + long(middle),
                                            bytes.begin() + long(middle + kPacket));
            bytes.insert(bytes.begin() + long(middle + kPacket), copy.begin(), copy.end());
        }
        break;
    }
    case Damage::kFlippedBytes:
        // Sixty hits fall within 64 packets from `at`, wrapping at the end of the file. The XOR
        // value is 1 to 255, so each hit changes its byte, and the same seed picks the same
        // places.
        for (int i = 0; i < 60; ++i)
            bytes[(at + random() % (64 * kPacket)) % bytes.size()] ^= uint8_t(1 + random() % 255);
        break;
    }
    WriteBytes(to, bytes);
    // The index is copied as it is, so after a loss its later positions are still those of the
    // undamaged stream. A recording without an index gets none.
    const fs::path index = fs::path(from).replace_extension(".kavrii");
    if (fs::exists(index))
        fs::copy_file(index, fs::path(to).replace_extension(".kavrii"), fs::copy_options::overwrite_existing);
}

std::vector<size_t> StartCodes(const std::vector<uint8_t>& es, uint8_t code)
{
    std::vector<size_t> found;
    // Each position is that of the first zero byte. Writing the bound as i + 3 keeps it from
    // wrapping on streams shorter than a start code.
    for (size_t i = 0; i + 3 < es.size(); ++i)
        if (es[i] == 0 && es[i + 1] == 0 && es[i + 2] == 1 && es[i + 3] == code)
            found.push_back(i);
    return found;
}
