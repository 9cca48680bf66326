// The video manager's menu VOB: copied from the compilation's menu file with its buttons' highlights,
// and analysed pack by pack for the VOBU list and the stream attributes of the menu domain.

#include "dvdengine/FileLayer.h"
#include "dvdengine/compiler/Compiler.h"
#include "dvdengine/compiler/Navigation.h"
#include "dvdengine/compiler/TitleSetStreams.h"
#include "dvdengine/remux/CMenuStream.h"
#include "dvdengine/remux/NavPack.h"

#include <fcntl.h>

namespace dvdengine {

namespace nav = remux::nav;

namespace {

remux::ConstPack Const(const uint8_t* pack)
{
    return remux::ConstPack(pack, kPackBytes);
}

// The first sequence header: resolution, standard, coding mode and aspect ratio; false before one.
bool LearnVideo(const uint8_t* pack, CDVDATR& attributes)
{
    // The packet starts at byte 14 and its optional header's length is at byte 22, so the payload
    // begins at 23 plus that length: a length of 5 puts it at byte 28.
    size_t at = 23 + size_t(pack[22]);
    const size_t limit = std::min<size_t>(kPackBytes, at + 2000);
    // Skipping the zeros leaves `at` on the first non-zero byte, which has to be the 01 of a start
    // code. A sequence header is therefore found only where the payload begins with it.
    while (at + 3 < limit && pack[at] == 0)
        ++at;
    if (at < 2 || at + 12 > kPackBytes || pack[at - 2] != 0 || pack[at - 1] != 0 || pack[at] != 1)
        return false;
    // `at` is at the 01 of 00 00 01; step back to the start code.
    const size_t header = at - 2;
    if (pack[header + 3] != 0xB3)
        return false;
    // Width and height are 12 bits each and share the middle byte: 2D 01 E0 gives 0x2D0 = 720 and
    // 0x1E0 = 480.
    const uint8_t* h = pack + header + 4;
    const uint32_t width = uint32_t(h[0]) << 4 | h[1] >> 4;
    const uint32_t height = uint32_t(h[1] & 0x0F) << 8 | h[2];
    const uint8_t aspect = h[3] >> 4, rate = h[3] & 0x0F;
    const bool full = height == 480 || height == 576, low = height == 240 || height == 288;
    if (width == 720 && full)
        attributes.resolution = 0;
    else if (width == 704 && full)
        attributes.resolution = 1;
    else if (width == 352 && full)
        attributes.resolution = 2;
    else if (width == 352 && low)
        attributes.resolution = 3;
    else
        return true;
    // The low heights need their matching frame rate code, 4 for 29.97 or 3 for 25 frames a
    // second. A mismatch, like an unlisted size above, still returns true, so the caller stops
    // looking and the remaining fields keep their values.
    if (height == 480 || (height == 240 && rate == 4))
        attributes.standard = 0;
    else if (height == 576 || (height == 288 && rate == 3))
        attributes.standard = 1;
    else
        return true;
    // The fixed header is 12 bytes and its last two bits announce quantiser matrices of 64 bytes.
    // Loading the first moves the second flag along by 64 bytes, so it is again the lowest bit
    // before `next`.
    size_t next = header + 12;
    if (next <= kPackBytes - 1 && (pack[next - 1] & 0x02))
        next += 64;
    if (next <= kPackBytes - 1 && (pack[next - 1] & 0x01))
        next += 64;
    // A group-of-pictures start code directly after the header marks MPEG-1, because MPEG-2 has to
    // put a sequence extension there.
    const bool mpeg1 = next + 4 <= kPackBytes && pack[next] == 0 && pack[next + 1] == 0 &&
                       pack[next + 2] == 1 && pack[next + 3] == 0xB8;
    attributes.codingMode = mpeg1 ? 0 : 1;
    bool fourThree = false, wide = false;
    // MPEG-2 codes the display ratio itself. MPEG-1 codes the shape of a pixel, so the same
    // picture ratio has a different code for each frame rate.
    if (!mpeg1) {
        fourThree = aspect == 2;
        wide = aspect == 3;
    } else {
        fourThree = (aspect == 8 && rate == 3) || (aspect == 12 && rate == 4);
        wide = (aspect == 3 && rate == 3) || (aspect == 6 && rate == 4);
    }
    if (!fourThree && !wide)
        return true;
    attributes.aspect = wide ? 3 : 0;
    attributes.displayProhibit = fourThree ? 3 : 0;
    return true;
}

// Raises the stream count in either case, but returns the entry only while its channel field is 0,
// which stands for "not described yet". Callers treat null as nothing left to learn.
CAST_SPST_ATR* AudioEntry(CDVDATR& attributes, unsigned stream)
{
    attributes.audioCount = std::max<uint16_t>(attributes.audioCount, static_cast<uint16_t>(stream + 1));
    CAST_SPST_ATR& entry = attributes.audio[stream];
    return entry.channelsMinusOne == 0 ? &entry : nullptr;
}

}  // namespace

// Expects one whole pack of kPackBytes. A navigation pack appends a VOBU node to the list, other
// packs only add to the attributes, and a pack without the expected start codes is ignored.
void AddMPEGPacket(const uint8_t* pack, BulkAlloc& nodes, CVOBUExt*& head, CVOBUExt*& tail,
                   CDVDATR& attributes, bool& videoLearned)
{
    if (pack[0] != 0 || pack[1] != 0 || pack[2] != 1 || pack[3] != 0xBA || pack[14] != 0 || pack[15] != 0 ||
        pack[16] != 1)
        return;
    const uint8_t id = pack[17];
    if (id == 0xBB) {
        CVOBUExt* node = nodes.Take();
        node->sector = remux::NavU32(Const(pack), nav::kPciLbn);
        node->startTime = remux::NavU32(Const(pack), nav::kVobuStartPtm);
        node->endTime = remux::NavU32(Const(pack), nav::kVobuEndPtm);
        node->lastSectorOffset = static_cast<int32_t>(remux::NavU32(Const(pack), nav::kVobuEndAddress));
        node->vobId = remux::NavU16(Const(pack), nav::kVobId);
        node->cellId = pack[nav::kCellId];
        ReadSeamlessFields(pack, *node);
        node->value = 0;
        LinkVOBU(head, tail, node);
        return;
    }
    if (id == 0xE0) {
        // Attributes that already hold an aspect or a display restriction are not learned again.
        if (!videoLearned && attributes.aspect == 0 && attributes.displayProhibit == 0) {
            videoLearned = LearnVideo(pack, attributes);
        }
        return;
    }
    if (id >= 0xC0 && id <= 0xC7) {
        if (CAST_SPST_ATR* entry = AudioEntry(attributes, id & 7)) {
            entry->codingMode = 2;
            entry->channelsMinusOne = 1;
            entry->quantization = 0;
        }
        return;
    }
    if (id != 0xBD)
        return;
    const size_t payload = 23 + size_t(pack[22]);
    // The code below reads fixed offsets up to payload + 5, so a payload cut shorter than 8 bytes
    // is passed over.
    if (payload + 8 > kPackBytes)
        return;
    const uint8_t sub = pack[payload];
    if (sub >= 0x20 && sub <= 0x3F) {
        // The low five bits are the stream number: 0x22 is stream 2 and raises the count to at
        // least 3.
        attributes.subpictureCount =
            std::max<uint16_t>(attributes.subpictureCount, static_cast<uint16_t>((sub & 0x1F) + 1));
        return;
    }
    CAST_SPST_ATR* entry = AudioEntry(attributes, sub & 7);
    if (!entry)
        return;
    if (sub >= 0x80 && sub <= 0x87) {
        entry->codingMode = 0;
        entry->channelsMinusOne = 1;
        entry->quantization = 3;
        // The byte at payload + 3 counts from itself to the first frame that starts here, so 1
        // means payload + 4. Without a sync word there, the defaults set above stand.
        const size_t frame = payload + 3 + pack[payload + 3];
        if (frame + 7 <= kPackBytes && ((pack[frame] == 0x0B && pack[frame + 1] == 0x77) ||
                                        (pack[frame] == 0x77 && pack[frame + 1] == 0x0B))) {
            static constexpr uint8_t kChannelsMinusOne[8] = {2, 1, 2, 3, 4, 5, 5, 6};
            // No value in the table is 0, so the entry counts as described afterwards.
            entry->channelsMinusOne = kChannelsMinusOne[pack[frame + 6] >> 5];
        }
    } else if (sub >= 0x88 && sub <= 0x8F) {
        entry->codingMode = 6;
        entry->channelsMinusOne = 6;
        entry->quantization = 3;
    } else if (sub >= 0x90 && sub <= 0x97) {
        entry->codingMode = 7;
        entry->channelsMinusOne = 6;
        entry->quantization = 3;
    } else if (sub >= 0xA0 && sub <= 0xA7) {
        // One byte holds quantization, sample rate and channels: 0x01 gives 0, 0 and 1, which is
        // 16 bits, 48 kHz and two channels.
        const uint8_t info = pack[payload + 5];
        entry->codingMode = 4;
        entry->quantization = info >> 6;
        entry->sampleRate = (info >> 4) & 3;
        entry->channelsMinusOne = info & 7;
    }
}

HRESULT CCompiler::CreateMenuPatcher(IStream** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (menuFile.empty())
        return E_FAIL;
    std::vector<remux::MenuButton> given;
    for (uint32_t i = 0; i < buttonCount; ++i) {
        MenuButton& button = buttons[i];
        if (pal) {
            // Both edges are scaled and the height is their difference, so rounding cannot move
            // the bottom edge: y 101 and height 51 become 121 and 182 - 121 = 61. The results are
            // stored back, so the buttons must hold 480-line coordinates on entry.
            const int32_t y = button.y * 576 / 480;
            button.height = (button.y + button.height) * 576 / 480 - y;
            button.y = y;
        }
        given.push_back(
            {button.x, button.y, button.width, button.height, buttons[0].colour1, buttons[0].colour2});
    }
    HRESULT result = S_OK;
    // The constructor reports failure through `result`, so the object exists even then and has to
    // be released. Each button in `given` carries the colours of button 0.
    auto* menu = new CMenuStream(menuFile.c_str(), 0, &result, std::move(given));
    if (FAILED(result)) {
        menu->Release();
        return result;
    }
    *out = menu;
    return S_OK;
}

HRESULT CCompiler::WriteVIDEO_TS_VOB(const wchar_t* path, uint32_t& sectors)
{
    sectors = 0;
    if (menuFile.empty())
        navigation1 = navigation2 = 1;
    // This must come before AssociatePGC below, which binds the cells of the chain created here.
    // Without a menu file both navigation values are 1, so first play jumps straight to title 1.
    DefineDefaultPGCs(dvd, 0, titleCount, stillTime, !menuFile.empty(), navigation2 != 0, navigation1 != 0);

    BulkAlloc nodes;
    CVOBUExt* head = nullptr;
    CVOBUExt* tail = nullptr;
    CDVDATR learned;
    bool videoLearned = false;
    IStream* patcher = nullptr;
    HRESULT result = CreateMenuPatcher(&patcher);
    if (patcher && path) {
        const int file = QlvOpen(CString(path), O_WRONLY | O_CREAT | O_TRUNC);
        if (file < 0) {
            result = E_FAIL;
        } else {
            std::vector<uint8_t> pack(kPackBytes);
            for (;;) {
                ULONG got = 0;
                const HRESULT read = patcher->Read(pack.data(), kPackBytes, &got);
                if (FAILED(read)) {
                    result = read;
                    break;
                }
                // A short read ends the copy, and a partial pack is neither analysed nor written.
                if (got < kPackBytes)
                    break;
                AddMPEGPacket(pack.data(), nodes, head, tail, learned, videoLearned);
                if (QlvWrite(file, pack.data(), kPackBytes) != kPackBytes) {
                    result = E_FAIL;
                    break;
                }
                ++sectors;
            }
            if (QlvClose(file) != 0 && SUCCEEDED(result))
                result = E_FAIL;
        }
    }
    if (patcher)
        patcher->Release();
    // The tables are updated on failure too, with whatever was copied. Without a menu file that is
    // an empty list and 0 sectors, and the result is the E_FAIL of CreateMenuPatcher.
    AssociatePGC(dvd, 0, true, 0, 0, head, palette.data());
    dvd.SetAssets(0, true, head, &learned);
    dvd.UpdateLBN(0, videoTSStart, sectors ? videoTSStart : 0, sectors, 0, 0, videoTSStart);
    return result;
}

// The pointer is cast unchecked, so it must come from a CCompiler. A null path is allowed:
// navigation is still set up, but no file is written.
HRESULT CompWriteVIDEO_TS_VOB(void* compilation, const wchar_t* path, uint32_t* sectors)
{
    auto* compiler = static_cast<CCompiler*>(compilation);
    if (!compiler || !sectors)
        return E_POINTER;
    return compiler->WriteVIDEO_TS_VOB(path, *sectors);
}

}  // namespace dvdengine
