/*
 * Builds byte images in memory for the disc tests: CD-Text packs and two kinds of Nero image. Both
 * image builders copy the sectors to the front, append the describing chunks and end with a footer
 * that holds the offset of the first chunk. Because the sectors come first, an offset into them is
 * also an offset into the finished image. The builders write what they are given without checking
 * it, so a test can describe tracks that do not match the sectors.
 */
#include "CDImageFixtures.h"

#include "core/CRC16.h"

namespace {

// The end of every Nero image: END! and the footer naming where the chunks begin.
void Finish(std::vector<uint8_t>& image, uint64_t chunkStart)
{
    PutChunk(image, "END!", {});
    // The footer takes the last 12 bytes, four for the name and eight for the offset, so a reader
    // can find it from the end of the file.
    image.insert(image.end(), {'N', 'E', 'R', '5'});
    PutBE(image, chunkStart, 8);
}

// Two decimal digits in one byte: 45 becomes 0x45. The value must lie between 0 and 99.
uint8_t BCD(int value)
{
    return uint8_t((value / 10) << 4 | (value % 10));
}

}  // namespace

// Entry 0 is the disc title and entry t the title of track t, so the list needs at least the disc
// title. Each pack has 18 bytes: four of header, twelve of text and two of checksum.
std::vector<uint8_t> TitlePacks(const std::vector<std::string>& titles, uint8_t packType)
{
    // The texts of all tracks, each with its zero, cut into packs of 12 characters.
    std::vector<std::pair<uint8_t, char>> stream;
    for (size_t t = 0; t < titles.size(); ++t) {
        for (const char c : titles[t])
            stream.emplace_back(uint8_t(t), c);
        stream.emplace_back(uint8_t(t), 0);
    }
    std::vector<uint8_t> packs;
    uint8_t sequence = 0;
    size_t at = 0;
    const auto addPack = [&](uint8_t type, uint8_t track, const uint8_t* text, uint8_t position) {
        uint8_t pack[18] = {type, track, sequence++, position};
        std::memcpy(pack + 4, text, 12);
        // The checksum covers the header and the text, and is stored inverted with its high byte
        // first.
        const uint16_t crc = uint16_t(~CRC16(pack, 16, 0));
        pack[16] = uint8_t(crc >> 8);
        pack[17] = uint8_t(crc);
        packs.insert(packs.end(), pack, pack + 18);
    };
    while (at < stream.size()) {
        // A pack is labelled with the track of its first character, even if later titles begin
        // inside it. "Album", "First" and "Second" give 19 characters with their zeros: pack 0
        // starts in entry 0, and pack 1 holds "Second" and starts in entry 2.
        const uint8_t track = stream[at].first;
        uint8_t position = 0;
        // Counts how many characters of this title went into earlier packs, up to 15. The second
        // pack of a 20-character title gets 12.
        for (size_t back = at; back > 0 && stream[back - 1].first == track && position < 15; --back)
            ++position;
        uint8_t text[12] = {};
        for (int i = 0; i < 12 && at < stream.size(); ++i, ++at)
            text[i] = uint8_t(stream[at].second);
        addPack(packType, track, text, position);
    }
    // The size information block: character code ISO 8859-1, first and last track, pack counts.
    const uint8_t tracks = uint8_t(titles.size() - 1);
    uint8_t info[36] = {0x00, 1, tracks, 0, 0, 0, 0, 0};
    // This must be counted before the three size packs are added, since they go into the same
    // vector.
    info[4 + (packType - 0x80)] = uint8_t(packs.size() / 18);
    info[4 + 0x0F] = 3;
    // The sequence number of the last pack: two text packs take 0 and 1, the size packs 2 to 4,
    // and 2 + 2 is 4.
    info[20] = uint8_t(packs.size() / 18 + 2);
    for (int i = 0; i < 3; ++i)
        addPack(0x8F, uint8_t(i), info + 12 * i, 0);
    return packs;
}

// Every session needs at least one track, as its first and last are read without a check. Track
// numbers and disc positions run on from one session to the next.
std::vector<uint8_t> NeroImage(const std::vector<uint8_t>& sectors,
                               const std::vector<std::vector<NeroTrack>>& sessions,
                               const std::vector<uint8_t>& cdText, const std::string& mcn)
{
    std::vector<uint8_t> image = sectors;
    const uint64_t chunkStart = image.size();
    int trackNumber = 1;
    int64_t lsn = 0;  // the disc position the cue entries name
    for (const std::vector<NeroTrack>& session : sessions) {
        std::vector<uint8_t> cuex;
        const auto cue = [&](uint8_t control, int track, int index, int64_t lsn) {
            cuex.push_back(control);
            // The lead-out number is already in its final form; BCD would turn 0xAA into 0x10.
            cuex.push_back(track == 0xAA ? 0xAA : BCD(track));
            cuex.push_back(BCD(index));
            cuex.push_back(0);
            // Narrowing to 32 bits first keeps negative positions right: -150 is written as FF FF
            // FF 6A.
            PutBE(cuex, uint64_t(uint32_t(int32_t(lsn))), 4);
        };
        const int first = trackNumber;
        cue(session.front().modeCode == 7 ? 0x01 : 0x41, 0, 0, -150);
        for (const NeroTrack& track : session) {
            const uint8_t control = track.modeCode == 7 ? 0x01 : 0x41;
            cue(control, trackNumber, 0, lsn);
            // Offsets are bytes, positions are sectors: a pregap of 352,800 bytes in 2352-byte
            // sectors moves the position by 150. Without a pregap both index entries get the same
            // position.
            lsn += int64_t((track.index1 - track.index0) / track.sectorSize);
            cue(control, trackNumber, 1, lsn);
            lsn += int64_t((track.end - track.index1) / track.sectorSize);
            ++trackNumber;
        }
        const NeroTrack& last = session.back();
        cue(last.modeCode == 7 ? 0x01 : 0x41, 0xAA, 1, lsn);
        PutChunk(image, "CUEX", cuex);

        std::vector<uint8_t> daox;
        // 22 bytes of header, counting this field, and 42 for each track; three tracks give 148. A
        // field added below must be added here too.
        PutBE(daox, 22 + 42 * session.size(), 4);
        std::string catalog = mcn;
        // Padding or cutting to a fixed width keeps the fields after it at their offsets. The ISRC
        // below is treated alike, with 12 characters.
        catalog.resize(13, '\0');
        daox.insert(daox.end(), catalog.begin(), catalog.end());
        daox.push_back(0);
        daox.push_back(0);
        daox.push_back(0);
        daox.push_back(uint8_t(BCD(first)));
        daox.push_back(uint8_t(BCD(trackNumber - 1)));
        for (const NeroTrack& track : session) {
            std::string isrc = track.isrc;
            isrc.resize(12, '\0');
            daox.insert(daox.end(), isrc.begin(), isrc.end());
            PutBE(daox, track.sectorSize, 2);
            daox.push_back(track.modeCode);
            daox.push_back(0);
            daox.push_back(0);
            daox.push_back(1);
            PutBE(daox, track.index0, 8);
            PutBE(daox, track.index1, 8);
            PutBE(daox, track.end, 8);
        }
        PutChunk(image, "DAOX", daox);
    }
    if (!cdText.empty())
        PutChunk(image, "CDTX", cdText);
    for (const std::vector<NeroTrack>& session : sessions) {
        std::vector<uint8_t> sinf;
        PutBE(sinf, session.size(), 4);
        PutChunk(image, "SINF", sinf);
    }
    std::vector<uint8_t> mtyp;
    PutBE(mtyp, 1, 4);
    PutChunk(image, "MTYP", mtyp);
    Finish(image, chunkStart);
    return image;
}

std::vector<uint8_t> NeroTAOImage(const std::vector<uint8_t>& sectors,
                                  const std::vector<NeroTAOTrack>& tracks)
{
    std::vector<uint8_t> image = sectors;
    const uint64_t chunkStart = image.size();
    std::vector<uint8_t> etn2;
    // Each entry takes 32 bytes and carries no sector size.
    for (const NeroTAOTrack& track : tracks) {
        PutBE(etn2, track.offset, 8);
        PutBE(etn2, track.length, 8);
        PutBE(etn2, track.modeCode, 4);
        PutBE(etn2, 0, 4);
        PutBE(etn2, 0, 8);
    }
    PutChunk(image, "ETN2", etn2);
    Finish(image, chunkStart);
    return image;
}
