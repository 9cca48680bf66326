/*
 * Turns the raw CD-Text packs of a disc into strings looked up by pack type and track. Reading
 * from a drive takes two commands, one for the answer's length and one for the whole answer, whose
 * packs then go to the parser. The parser joins the 12-byte pieces of each language block and pack
 * type, cuts them at zero bytes and files the strings under their tracks, where the lookups find
 * them.
 */
#include "audio/sources/CDTextGroup.h"

#include "platform/Errors.h"
#include "platform/scsi/TDriver.h"

#include <algorithm>
#include <vector>

namespace {

constexpr uint8_t kFirstTextPack = 0x80;
constexpr uint8_t kLastTextPack = 0x87;
constexpr uint8_t kSizeInfoPack = 0x8F;
constexpr uint8_t kTab = 0x09;

}  // namespace

CDTextGroup::CDTextGroup(const void* packs, int32_t length)
{
    Parse(packs, length);
}

void CDTextGroup::Parse(const void* packs, int32_t length)
{
    // Cleared before the arguments are checked, so null or empty input leaves no earlier text
    // behind.
    fBlocks = {};
    fNumTracks = 0;
    const auto* bytes = static_cast<const uint8_t*>(packs);
    if (!bytes || length <= 0)
        return;
    // The header of READ TOC format 5 makes the length 4 more than a whole number of packs.
    if (length % kPackSize == 4) {
        bytes += 4;
        length -= 4;
    }
    // The running text of each block and pack type, with the track its next string belongs to.
    struct Run {
        std::string text;
        uint8_t track = 0;
        bool started = false;
    };
    // Kept across packs because a string may run over several of them; text that never meets its
    // closing zero is not stored.
    std::map<std::pair<int, uint8_t>, Run> runs;
    for (int32_t at = 0; at + kPackSize <= length; at += kPackSize) {
        const uint8_t* pack = bytes + at;
        const uint8_t type = pack[0];
        const uint8_t track = pack[1] & 0x7F;
        const int block = (pack[3] >> 4) & 0x07;
        if (block >= int(fBlocks.size()))
            continue;
        Block& target = fBlocks[size_t(block)];
        // First track 1 and last track 12 give 12; a last track below the first gives 0.
        if (type == kSizeInfoPack && track == 0) {
            // The first size pack: character code, first track, last track.
            target.numTracks = int16_t(std::clamp(int(pack[6]) - int(pack[5]) + 1, 0, 99));
        }
        if (type < kFirstTextPack || type > kLastTextPack)
            continue;
        target.present = true;
        Run& run = runs[{block, type}];
        // Only the first pack's track number is used; from then on each zero byte moves the run to
        // the next track, as one pack can end several strings.
        if (!run.started) {
            run.track = track;
            run.started = true;
        }
        for (int i = 4; i < 16; ++i) {
            const uint8_t c = pack[i];
            if (c != 0) {
                run.text.push_back(char(c));
                continue;
            }
            if (run.track <= 99) {
                std::string text = run.text;
                // A lone tab repeats the previous track's text.
                if (text.size() == 1 && uint8_t(text[0]) == kTab && run.track > 0) {
                    // The previous text was stored already expanded, so a chain of tabs carries
                    // the same text forward.
                    auto previous = target.texts.find({type, uint8_t(run.track - 1)});
                    text = previous != target.texts.end() ? previous->second : std::string();
                }
                target.texts[{type, run.track}] = text;
                target.numTracks = std::max<int16_t>(target.numTracks, run.track);
            }
            run.text.clear();
            ++run.track;
        }
    }
    fNumTracks = fBlocks[0].present ? fBlocks[0].numTracks : 0;
}

TCFString CDTextGroup::GetPackString(int16_t track, int16_t packType) const
{
    if (track < 0 || track > 99)
        return TCFString();
    for (const Block& block : fBlocks) {
        auto found = block.texts.find({uint8_t(packType), uint8_t(track)});
        if (found != block.texts.end())
            return TCFString(found->second, kCFStringEncodingISOLatin1);
    }
    return TCFString();
}

bool CDTextGroup::ReadFrom(const TDriver& driver)
{
    // The 4-byte header first, for the length of the whole answer.
    constexpr size_t kHeaderSize = 4;
    uint8_t head[kHeaderSize] = {};
    // Parse runs only after both commands succeed, so a failure leaves the text parsed earlier in
    // place.
    if (driver.GetCDText(head, sizeof head) != kNoErr)
        return false;
    // The length does not count its own two bytes: 0x00 0x26 is 38, so 40 bytes are read, 4 of
    // header and 36 of packs.
    const size_t size = (size_t(head[0]) << 8 | head[1]) + 2;
    if (size <= kHeaderSize)
        return false;
    std::vector<uint8_t> text(size, 0);
    if (driver.GetCDText(text.data(), text.size()) != kNoErr)
        return false;
    Parse(text.data() + kHeaderSize, int32_t(size - kHeaderSize));
    return true;
}
