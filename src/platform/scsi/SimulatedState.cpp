/*
 * Turns the description of a simulated optical medium into text and back, and builds the CD-Text
 * packs that go with it. ParseState fills a private copy line by line, checks each value as it
 * comes and the whole at the end, and hands the copy over only when everything holds; FormatState
 * writes lines in the form it reads. The table kKinds gives both directions, and BlankState, the
 * names and capacities of the media. ParseState also calls CdTextPacks, to learn whether the texts
 * fit one block. ReadStateFile, WriteStateFile and CreateSimulatedMedium wrap these steps in file
 * access and turn failures into error codes.
 */
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/scsi/Mmc.h"
#include "platform/scsi/SimulatedDrive.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::scsi {
namespace {

// One medium kind with the word the state file uses for it and the capacity, in sectors, that a
// new medium gets when the caller names none.
struct KindRow {
    MediumKind kind;
    const char* name;
    uint64_t capacity;
};

// A new MediumKind needs a row here: lookups by name, by kind and the list of all kinds go through
// this table. The first row doubles as the fallback of RowOf, so the table must not be empty.
constexpr KindRow kKinds[] = {
    {MediumKind::kCdR, "cd-r", 359'849},
    {MediumKind::kDvdMinusR, "dvd-r", 2'298'496},
    {MediumKind::kDvdMinusRw, "dvd-rw", 2'297'888},
    {MediumKind::kDvdPlusR, "dvd+r", 2'295'104},
    {MediumKind::kDvdPlusRw, "dvd+rw", 2'295'104},
    {MediumKind::kDvdPlusRDualLayer, "dvd+r-dl", 4'173'824},
    {MediumKind::kDvdMinusRDualLayer, "dvd-r-dl", 4'171'712},
    {MediumKind::kDvdRam, "dvd-ram", 2'236'704},
    {MediumKind::kBdR, "bd-r", 12'219'392},
    {MediumKind::kBdRe, "bd-re", 11'826'176},
};

const KindRow& RowOf(MediumKind kind)
{
    for (const auto& row : kKinds)
        if (row.kind == kind)
            return row;
    // Reached only by a value that has no row; the function returns a reference, so it must name
    // some row that outlives the call.
    return kKinds[0];
}

// ParseState compares against these same words, so a word changed here must change there too, or
// files already written and files written from then on would disagree.
const char* StatusName(DiscStatus status)
{
    switch (status) {
    case DiscStatus::kBlank: return "blank";
    case DiscStatus::kAppendable: return "appendable";
    case DiscStatus::kComplete: return "complete";
    }
    // Covers a value outside the enumeration, so that the function returns a string in every case.
    // The switch has no default, which lets a compiler warn when a new status lacks its word.
    return "blank";
}

// The words are the fifth field of a track line, and ParseTrack must know each of them.
const char* TrackStateName(SimulatedState::TrackState state)
{
    switch (state) {
    case SimulatedState::TrackState::kOpen: return "open";
    case SimulatedState::TrackState::kReserved: return "reserved";
    case SimulatedState::TrackState::kClosed: return "closed";
    }
    return "open";
}

constexpr size_t kCatalogueLength = 13;
constexpr size_t kIsrcLength = 12;

// A code as the Q sub-channel carries it: so many digits or capital letters.
bool IsCode(std::string_view text, size_t length)
{
    return text.size() == length && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
           });
}

// A CD-Text string: printable text of at most 160 bytes (a text with a tab would read as "the same as the
// track before").
bool IsCdText(std::string_view text)
{
    // The size is counted in UTF-8 bytes, so an accented letter takes two of the 160. The cast to
    // unsigned matters where char is signed: bytes from 0x80 up would otherwise be negative, fall
    // below 0x20 and make every non-ASCII text invalid.
    return !text.empty() && text.size() <= 160 &&
           std::none_of(text.begin(), text.end(), [](char c) { return uint8_t(c) < 0x20; });
}

// The CRC of a CD-Text pack: CCITT (x^16 + x^12 + x^5 + 1) over its first 16 bytes, inverted.
uint16_t CdTextCrc(std::span<const uint8_t> bytes)
{
    // The register starts at zero and is inverted only at the end, so sixteen zero bytes give
    // 0xFFFF.
    uint16_t crc = 0;
    for (const uint8_t byte : bytes) {
        // The byte enters at the top of the register. Eight steps then shift it out, and whenever
        // the bit leaving the top is set, 0x1021 (the terms x^12, x^5 and 1) is folded in; the
        // leaving bit itself stands for x^16. The casts cut the promoted integers back to 16 bits.
        crc = uint16_t(crc ^ uint16_t(byte) << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = uint16_t(crc & 0x8000 ? crc << 1 ^ 0x1021 : crc << 1);
    }
    return uint16_t(~crc);
}

// Adds one pack: four header bytes, twelve bytes of text, then the CRC with its high byte first.
// The vector must hold nothing but whole packs, because the sequence number is worked out from its
// length.
void AppendPack(std::vector<uint8_t>& packs, uint8_t type, uint8_t track, uint8_t position,
                std::span<const uint8_t, 12> text)
{
    const size_t at = packs.size();
    // The number of packs already there, so numbering runs on from titles to performers to size
    // packs. It is one byte and would wrap after pack 255, which is why a block is limited to 256
    // packs.
    const uint8_t sequence = uint8_t(at / mmc::kCdTextPackLength);
    // The position has only four bits to itself, so 15 stands for 15 or more.
    packs.insert(packs.end(), {type, track, sequence, uint8_t(std::min<uint8_t>(position, 15))});
    packs.insert(packs.end(), text.begin(), text.end());
    // Taken after both inserts, since they may move the vector's storage, and before the CRC bytes
    // are added, so that it covers exactly the header and the text.
    const uint16_t crc = CdTextCrc(std::span(packs).subspan(at, 16));
    packs.push_back(uint8_t(crc >> 8));
    packs.push_back(uint8_t(crc));
}

// Accepts plain decimal digits and nothing else: no sign, space or empty text, and a number too
// large for 64 bits fails instead of wrapping.
bool ParseNumber(std::string_view text, uint64_t& value)
{
    if (text.empty())
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end must also match, because from_chars stops quietly at the first foreign character:
    // "12x" would otherwise pass as 12.
    return error == std::errc() && end == text.data() + text.size();
}

bool ParseFlag(std::string_view text, bool& value)
{
    if (text != "0" && text != "1")
        return false;
    value = text == "1";
    return true;
}

// Empty text is valid and gives an empty list, as FormatState writes "read-error=" when no address
// is set to fail. On failure the list keeps the numbers read so far, so the caller must discard
// it.
bool ParseList(std::string_view text, std::vector<uint64_t>& values)
{
    values.clear();
    while (!text.empty()) {
        const size_t comma = text.find(',');
        uint64_t value = 0;
        if (!ParseNumber(text.substr(0, comma), value))
            return false;
        values.push_back(value);
        // Without a further comma the rest becomes empty and ends the loop. A comma at the very
        // end does the same, so "5," reads as 5, while "5,,7" fails on the empty number in the
        // middle.
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    return true;
}

// Reads session:start:size:next:state with an optional ":audio". It judges the track on its own;
// how it lies among the others and within the capacity is left to Consistent. A refused track may
// be partly filled in.
bool ParseTrack(std::string_view text, SimulatedState::Track& track)
{
    std::vector<std::string_view> parts;
    // The piece after the last colon is stored before the loop ends, so "1:0:0:0:open" gives five
    // parts, and empty fields are kept for ParseNumber to refuse.
    while (true) {
        const size_t colon = text.find(':');
        parts.push_back(text.substr(0, colon));
        if (colon == std::string_view::npos)
            break;
        text = text.substr(colon + 1);
    }
    uint64_t session = 0;
    // A sixth part is accepted only if it is exactly "audio"; any other count than five falls
    // through to the refusal.
    if (parts.size() == 6 && parts[5] == "audio")
        track.audio = true;
    else if (parts.size() != 5)
        return false;
    if (!ParseNumber(parts[0], session) || session == 0 || session > 255 ||
        !ParseNumber(parts[1], track.start) || !ParseNumber(parts[2], track.size) ||
        !ParseNumber(parts[3], track.next))
        return false;
    track.session = uint32_t(session);
    if (parts[4] == "open")
        track.state = SimulatedState::TrackState::kOpen;
    else if (parts[4] == "reserved")
        track.state = SimulatedState::TrackState::kReserved;
    else if (parts[4] == "closed")
        track.state = SimulatedState::TrackState::kClosed;
    else
        return false;
    // The next writable address may equal the end of the track, which means it is full:
    // "1:0:100:100:closed" passes and "1:0:100:101:closed" does not. A size of 0 sets no upper
    // bound here, since the open track has no fixed end.
    return track.next >= track.start && (track.size == 0 || track.next <= track.start + track.size);
}

std::string JoinList(const std::vector<uint64_t>& values)
{
    std::string text;
    for (const auto value : values)
        text += (text.empty() ? "" : ",") + std::to_string(value);
    return text;
}

// A state that the drive model can rely on: tracks in order, inside the medium.
bool Consistent(const SimulatedState& state)
{
    if (state.capacity == 0 || state.layer0 > state.capacity || state.written > state.capacity)
        return false;
    // The first address a following track may use. Tracks may leave gaps but not overlap: after
    // one with start 0 and size 100, a start of 100 or 150 passes and 90 is refused.
    uint64_t end = 0;
    for (size_t i = 0; i < state.tracks.size(); ++i) {
        const auto& track = state.tracks[i];
        // Only the last track can be the open one that takes the next writes.
        const bool open = track.state == SimulatedState::TrackState::kOpen;
        // Ends may equal the capacity, as on a full medium. Size 0 and the open state must go
        // together, and an open track must be the last, so any track before another has a known
        // end.
        if (track.start < end || track.next > state.capacity || track.start + track.size > state.capacity ||
            (open && (i + 1 != state.tracks.size() || track.size != 0)) || (!open && track.size == 0))
            return false;
        end = track.size ? track.start + track.size : track.next;
    }
    return true;
}

}  // namespace

std::optional<MediumKind> MediumKindNamed(const std::string& name)
{
    // Compares whole words with exact case, so "DVD+R" is not found.
    for (const auto& row : kKinds)
        if (name == row.name)
            return row.kind;
    return std::nullopt;
}

const char* MediumKindName(MediumKind kind)
{
    return RowOf(kind).name;
}

std::vector<MediumKind> AllMediumKinds()
{
    std::vector<MediumKind> kinds;
    for (const auto& row : kKinds)
        kinds.push_back(row.kind);
    return kinds;
}

uint64_t NominalCapacity(MediumKind kind)
{
    return RowOf(kind).capacity;
}

// Starts from the defaults of SimulatedState, which already say loaded, blank and unwritten, and
// sets only what depends on the kind.
SimulatedState BlankState(MediumKind kind, uint64_t capacity)
{
    SimulatedState state;
    state.medium = kind;
    state.capacity = capacity ? capacity : NominalCapacity(kind);
    // With the nominal 4,173,824 sectors of dvd+r-dl, layer 0 gets 2,086,912. A capacity of 1,000
    // gives 500, cut down to 496, the last multiple of 16. Single-layer media keep 0.
    const bool dual = kind == MediumKind::kDvdPlusRDualLayer || kind == MediumKind::kDvdMinusRDualLayer;
    // The layers of a dual-layer disc hold half each, in whole error-correction blocks.
    state.layer0 = dual ? (state.capacity / 2) / 16 * 16 : 0;
    // The default track is the open one: session 1, start, size and next address all 0. It is
    // where the first write to the medium goes.
    state.tracks.push_back(SimulatedState::Track{});
    // DVD-RAM leaves the factory formatted; the other rewritable media are formatted by their first user.
    state.formatted = kind == MediumKind::kDvdRam;
    return state;
}

// Values are written as they stand, without checks, so a state must already meet the limits of
// ParseState to be read back. Track lines keep the order of the vector, which Consistent relies
// on; the other lines could stand in any order.
std::string FormatState(const SimulatedState& state)
{
    std::ostringstream out;
    out << "# simulated optical drive\n";
    out << "medium=" << MediumKindName(state.medium) << "\n";
    out << "loaded=" << (state.loaded ? 1 : 0) << "\n";
    out << "capacity=" << state.capacity << "\n";
    out << "status=" << StatusName(state.status) << "\n";
    out << "formatted=" << (state.formatted ? 1 : 0) << "\n";
    out << "written=" << state.written << "\n";
    out << "layer0=" << state.layer0 << "\n";
    out << "layer0-fixed=" << (state.layer0Fixed ? 1 : 0) << "\n";
    for (const auto& track : state.tracks)
        out << "track=" << track.session << ":" << track.start << ":" << track.size << ":" << track.next
            << ":" << TrackStateName(track.state) << (track.audio ? ":audio" : "") << "\n";
    out << "locked=" << (state.locked ? 1 : 0) << "\n";
    out << "read-error=" << JoinList(state.readErrors) << "\n";
    out << "write-error=" << JoinList(state.writeErrors) << "\n";
    // Only a drive set to fail its erases says so.
    if (!state.eraseErrors.empty())
        out << "erase-error=" << JoinList(state.eraseErrors) << "\n";
    out << "busy-polls=" << state.busyPolls << "\n";
    out << "attention=" << (state.attention ? 1 : 0) << "\n";
    out << "write-speed=" << state.writeSpeed << "\n";
    // Only what differs from a disc as it comes from a recorder.
    if (state.bookType >= 0)
        out << "book-type=" << state.bookType << "\n";
    if (state.protection != 0)
        out << "protection=" << int(state.protection) << "\n";
    if (state.regionMask != 0)
        out << "region-mask=" << int(state.regionMask) << "\n";
    if (!state.catalogue.empty())
        out << "catalogue=" << state.catalogue << "\n";
    for (const auto& [track, isrc] : state.isrcs)
        out << "isrc=" << track << ":" << isrc << "\n";
    for (const auto& [track, text] : state.cdTextTitles)
        out << "cd-text-title=" << track << ":" << text << "\n";
    for (const auto& [track, text] : state.cdTextPerformers)
        out << "cd-text-performer=" << track << ":" << text << "\n";
    return out.str();
}

// Packs are made afresh from the texts at each call. A CD with no texts has no packs at all, not
// even the size packs.
std::vector<uint8_t> CdTextPacks(const SimulatedState& state)
{
    constexpr uint8_t kTitle = 0x80, kPerformer = 0x81, kSizeInfo = 0x8F;
    std::vector<uint8_t> packs;
    if (state.cdTextTitles.empty() && state.cdTextPerformers.empty())
        return packs;
    // Counts the tracks that hold something, so the open track is left out until it has been
    // written to.
    uint32_t lastTrack =
        uint32_t(std::count_if(state.tracks.begin(), state.tracks.end(),
                               [](const SimulatedState::Track& t) { return t.next > t.start; }));
    for (const auto* texts : {&state.cdTextTitles, &state.cdTextPerformers})
        if (!texts->empty())
            lastTrack = std::max(lastTrack, texts->rbegin()->first);
    // The size packs name track 1 as the first, so the last may not be lower, even on a blank disc
    // with only a disc title.
    lastTrack = std::max<uint32_t>(lastTrack, 1);
    std::array<uint8_t, 16> counts{};
    for (const auto& [type, texts] :
         {std::pair{kTitle, &state.cdTextTitles}, std::pair{kPerformer, &state.cdTextPerformers}}) {
        if (texts->empty())
            continue;
        // Every string of the disc and its tracks in order, each ended by a zero; a pack names the track
        // and the character position where its first byte lies.
        std::vector<uint8_t> stream;
        std::vector<std::pair<uint8_t, uint8_t>> where;  // of each byte: track, position in its string
        // Tracks without a text still add an empty string. Strings carry no number of their own
        // within a pack, so skipping one would shift all later texts to the wrong track.
        for (uint32_t track = 0; track <= lastTrack; ++track) {
            const auto found = texts->find(track);
            const QByteArray latin1 =
                found != texts->end() ? QString::fromStdString(found->second).toLatin1() : QByteArray();
            // Runs one step past the text to add its closing zero. Positions count Latin-1
            // characters, not UTF-8 bytes. "Night Songs" has 11 characters and with its zero fills
            // one pack, so track 1 starts the next pack at position 0.
            for (int i = 0; i <= latin1.size(); ++i) {
                stream.push_back(i < latin1.size() ? uint8_t(latin1[i]) : 0);
                where.emplace_back(uint8_t(track), uint8_t(std::min(i, 255)));
            }
        }
        const size_t before = packs.size();
        // Cuts the stream every 12 bytes without regard to where strings end. A disc title of 14
        // characters therefore continues in a second pack marked track 0, position 12, and the
        // next title follows within that same pack. Zeros fill up the last pack.
        for (size_t at = 0; at < stream.size(); at += 12) {
            std::array<uint8_t, 12> text{};
            std::copy_n(stream.begin() + long(at), std::min<size_t>(12, stream.size() - at), text.begin());
            AppendPack(packs, type, where[at].first, where[at].second, text);
        }
        // Only this type's packs are counted, hence the length noted before the loop. Titles go to
        // entry 0 and performers to entry 1.
        counts[type - kTitle] =
            uint8_t(std::min<size_t>((packs.size() - before) / mmc::kCdTextPackLength, 255));
    }
    // The size information: character code, first and last track, flags, packs of each type, the last
    // sequence number of each block and the blocks' languages (English).
    counts[kSizeInfo - kTitle] = 3;
    // Three packs of 12 bytes, filled as one run: the counts take bytes 4 to 19, the last sequence
    // numbers start at byte 20 and the languages at 28. Only the first block is used, so the
    // entries of the others stay 0.
    std::array<uint8_t, 36> size{};
    size[0] = 0x00;  // ISO 8859-1
    size[1] = 1;
    size[2] = uint8_t(lastTrack);
    std::copy(counts.begin(), counts.end(), size.begin() + 4);
    // The three size packs are not yet in the vector but count too. With three text packs,
    // numbered 0 to 2, the size packs get 3 to 5, and this gives 3 + 2 = 5.
    size[20] = uint8_t(packs.size() / mmc::kCdTextPackLength + 2);
    size[28] = 0x09;
    // For size packs the track byte holds the number of the pack within the three.
    for (uint8_t i = 0; i < 3; ++i)
        AppendPack(packs, kSizeInfo, i, 0, std::span<const uint8_t, 12>(size.data() + 12 * i, 12));
    return packs;
}

int32_t ParseState(const std::string& text, SimulatedState& state, std::string* error)
{
    // The caller's state is replaced only at the very end, so a refused text leaves it as it was.
    // Keys that do not appear keep the defaults of the structure. A key given twice takes the
    // later value, except that each track line adds a track.
    SimulatedState parsed;
    parsed.tracks.clear();
    bool sawMedium = false, sawCapacity = false;
    std::istringstream in(text);
    int lineNumber = 0;
    auto refuse = [&](const std::string& why) {
        if (error)
            *error = "line " + std::to_string(lineNumber) + ": " + why;
        return kErrParam;
    };
    for (std::string line; std::getline(in, line);) {
        ++lineNumber;
        // Lets files with Windows line ends through; the carriage return would otherwise become
        // part of the value.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        // Splits at the first equals sign, so a CD-Text title may contain more of them. Spaces are
        // not trimmed on either side.
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            return refuse("no '=' in \"" + line + "\"");
        const std::string key = line.substr(0, equals);
        const std::string_view value = std::string_view(line).substr(equals + 1);
        uint64_t number = 0;
        bool ok = true;
        if (key == "medium") {
            const auto kind = MediumKindNamed(std::string(value));
            ok = kind.has_value();
            if (ok)
                parsed.medium = *kind;
            sawMedium = ok;
        } else if (key == "loaded")
            ok = ParseFlag(value, parsed.loaded);
        else if (key == "capacity") {
            // With at most 2^32 sectors, the highest address still fits in 32 bits.
            ok =
                ParseNumber(value, parsed.capacity) && parsed.capacity > 0 && parsed.capacity <= (1ull << 32);
            sawCapacity = ok;
        } else if (key == "status") {
            if (value == "blank")
                parsed.status = DiscStatus::kBlank;
            else if (value == "appendable")
                parsed.status = DiscStatus::kAppendable;
            else if (value == "complete")
                parsed.status = DiscStatus::kComplete;
            else
                ok = false;
        } else if (key == "formatted")
            ok = ParseFlag(value, parsed.formatted);
        else if (key == "written")
            ok = ParseNumber(value, parsed.written);
        else if (key == "layer0")
            ok = ParseNumber(value, parsed.layer0);
        else if (key == "layer0-fixed")
            ok = ParseFlag(value, parsed.layer0Fixed);
        else if (key == "track") {
            SimulatedState::Track track;
            ok = ParseTrack(value, track);
            if (ok)
                parsed.tracks.push_back(track);
        } else if (key == "locked")
            ok = ParseFlag(value, parsed.locked);
        else if (key == "read-error")
            ok = ParseList(value, parsed.readErrors);
        else if (key == "write-error")
            ok = ParseList(value, parsed.writeErrors);
        else if (key == "erase-error")
            ok = ParseList(value, parsed.eraseErrors);
        else if (key == "busy-polls") {
            // The narrowed value is stored even when the check fails, which does no harm: the
            // refusal below discards the whole copy.
            ok = ParseNumber(value, number) && number <= 1000;
            parsed.busyPolls = uint32_t(number);
        } else if (key == "attention")
            ok = ParseFlag(value, parsed.attention);
        else if (key == "write-speed") {
            ok = ParseNumber(value, number) && number <= UINT32_MAX;
            parsed.writeSpeed = uint32_t(number);
        } else if (key == "book-type") {
            ok = ParseNumber(value, number) && number <= 15;
            parsed.bookType = int16_t(number);
        } else if (key == "protection") {
            ok = ParseNumber(value, number) && number <= 0xFF;
            parsed.protection = uint8_t(number);
        } else if (key == "catalogue") {
            ok = IsCode(value, kCatalogueLength);
            parsed.catalogue = value;
        } else if (key == "isrc") {
            // Track numbers run from 1 to 99 here, whereas the CD-Text keys below also take 0, for
            // the disc itself.
            const size_t colon = value.find(':');
            ok = colon != std::string_view::npos && ParseNumber(value.substr(0, colon), number) &&
                 number >= 1 && number <= 99 && IsCode(value.substr(colon + 1), kIsrcLength);
            if (ok)
                parsed.isrcs[uint32_t(number)] = value.substr(colon + 1);
        } else if (key == "cd-text-title" || key == "cd-text-performer") {
            // Splits at the first colon, so the text may hold colons of its own.
            const size_t colon = value.find(':');
            ok = colon != std::string_view::npos && ParseNumber(value.substr(0, colon), number) &&
                 number <= 99 && IsCdText(value.substr(colon + 1));
            if (ok)
                (key == "cd-text-title" ? parsed.cdTextTitles : parsed.cdTextPerformers)[uint32_t(number)] =
                    value.substr(colon + 1);
        } else if (key == "region-mask") {
            ok = ParseNumber(value, number) && number <= 0xFF;
            parsed.regionMask = uint8_t(number);
        } else
            return refuse("unknown key \"" + key + "\"");
        if (!ok)
            return refuse("bad value for \"" + key + "\"");
    }
    if (!sawMedium || !sawCapacity)
        return refuse("the state needs a medium and a capacity");
    // These checks wait for the end because lines may come in any order: a track may stand before
    // the capacity that limits it.
    if (!Consistent(parsed))
        return refuse("tracks or addresses lie outside the medium");
    // Building the packs is the exact test, since the total depends on the Latin-1 lengths, the
    // empty strings of tracks without a text and the size packs.
    if (CdTextPacks(parsed).size() > kMaxCdTextPacks * mmc::kCdTextPackLength)
        return refuse("the CD-Text is more than one block holds");
    state = std::move(parsed);
    return kNoErr;
}

int32_t ReadStateFile(const std::string& path, SimulatedState& state)
{
    std::ifstream file(path, std::ios::binary);
    // errno is read at once, before another call can change it.
    if (!file)
        return errno == ENOENT ? kErrFileNotFound : kErrIO;
    std::stringstream text;
    text << file.rdbuf();
    if (file.bad())
        return kErrIO;
    // An empty file ends up here as empty text and is refused for want of a medium and a capacity.
    return ParseState(text.str(), state);
}

int32_t WriteStateFile(const std::string& path, const SimulatedState& state)
{
    const std::string text = FormatState(state);
    return WriteFileAtomically(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

int32_t CreateSimulatedMedium(const std::string& path, MediumKind kind, uint64_t capacity)
{
    const std::string medium = path + kMediumSuffix;
    // Truncating drops the sectors of an earlier medium, so the new blank state does not sit
    // beside old data. The state file is written only after this succeeds.
    const int descriptor = ::open(medium.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // With O_CREAT a missing file is no error, so ENOENT points to a missing folder.
    if (descriptor < 0)
        return errno == ENOENT ? kErrFolderNotFound : errno == EACCES ? kErrPermission : kErrIO;
    ::close(descriptor);
    return WriteStateFile(path, BlankState(kind, capacity));
}

std::vector<std::string> SimulatedDrivePaths()
{
    return EnvironmentList(kSimulatedDrivesVariable);
}

// Compares the paths as text, so another spelling of the same file, such as one with "./" in it,
// does not count as a simulated drive.
bool IsSimulatedDrive(const std::string& path)
{
    for (const auto& simulated : SimulatedDrivePaths())
        if (simulated == path)
            return true;
    return false;
}

}  // namespace platform::scsi
