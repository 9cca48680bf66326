/*
 * Keeps a track's own flags, ISRC and sound offsets, and forwards questions about size, mode,
 * pause and title to the track data it owns, with neutral answers when there is none. Offsets are
 * held here and pushed into the data whenever either side changes. Saving writes the track record
 * and then the data's records under the same id; opening reads both, builds the class that the
 * stored kind names and joins them again.
 */
#include "disc/CTrack.h"

#include "disc/CVeskoSaver.h"
#include "disc/Records.h"
#include "disc/UDisc.h"

#include <algorithm>

using namespace disc_records;

CTrack::CTrack(CTrackData* data) : fData(data) {}

CTrack::~CTrack() = default;

void CTrack::SetTrackData(CTrackData* data)
{
    fData.reset(data);
    // The offsets belong to the track, so new data has to be told them here or it would play with
    // its own defaults.
    if (fData && SupportsOffsets())
        fData->SetOffsets(fStartOffset, fEndOffset);
}

int64_t CTrack::GetNumSectors()
{
    return fData ? fData->GetNumSectors() : 0;
}

int32_t CTrack::GetSectorSize()
{
    return fData ? fData->GetSectorSize() : 0;
}

uint8_t CTrack::GetMode()
{
    // Mode 1 stands in for a track without data, where the other getters answer 0.
    return fData ? fData->GetMode() : 1;
}

int32_t CTrack::GetTrackPause()
{
    return fData ? fData->GetTrackPause() : 0;
}

void CTrack::SetTrackPause(int32_t sectors)
{
    if (fData)
        fData->SetTrackPause(sectors);
}

void CTrack::GetISRC(unsigned char* isrc) const
{
    std::copy(fISRC.begin(), fISRC.end(), isrc);
}

void CTrack::SetISRC(const unsigned char* isrc)
{
    if (!isrc || isrc[0] > 12)
        return;
    // Cleared first so that a shorter code leaves no tail of the longer one before it; all 13
    // bytes go into the project file.
    fISRC.fill(0);
    std::copy(isrc, isrc + 1 + isrc[0], fISRC.begin());
}

void CTrack::SetOffsets(uint16_t start, uint16_t end)
{
    if (!SupportsOffsets())
        return;
    // Values are clamped, not refused: 120 becomes 99, the highest value Open accepts.
    fStartOffset = std::min<uint16_t>(start, 99);
    fEndOffset = std::min<uint16_t>(end, 99);
    if (fData)
        fData->SetOffsets(fStartOffset, fEndOffset);
}

TCFString CTrack::GetTrackName()
{
    return fData ? fData->GetTitle() : TCFString();
}

void CTrack::GetDescription(TCFString& name, TCFString& kind, TCFString* more)
{
    if (fData) {
        fData->GetDescription(name, kind, more);
        return;
    }
    name = kind = TCFString();
    if (more)
        *more = TCFString();
}

TCFString CTrack::TrackNameToFileName(const TCFString& name)
{
    return name.ReplaceSubstring(":", "-");
}

namespace {
constexpr uint16_t kTrackRecordVersion = 1;
}

void CTrack::Save(CVeskoSaver& saver, int16_t id)
{
    // Open reads these fields in exactly this order and width, so a change here needs the same
    // change there and a new version number.
    SaveRecord(saver, kTrackRecordType, id, [&](Out& out) {
        out.U16(kTrackRecordVersion);
        out.S16(GetTrackKind());
        out.S16(fData ? fData->GetTypeCode() : int16_t(kTrackDataNone));
        out.U8(fCopyProhibited ? 1 : 0);
        out.U8(fPreEmphasis ? 1 : 0);
        out.Bytes(fISRC);
        out.U16(fStartOffset);
        out.U16(fEndOffset);
    });
    if (fData)
        fData->Save(saver, id);
}

int16_t CTrack::StoredKind(CVeskoSaver& saver, int16_t id)
{
    int16_t kind = 0;
    try {
        const std::vector<uint8_t> bytes = saver.GetConfiguration(kTrackRecordType, id);
        ParseRecord(bytes, [&](In& in) {
            Check(in.U16() == kTrackRecordVersion);
            kind = in.S16();
        });
    } catch (const LException&) {
        // Only an LException counts as an unreadable record; other exceptions pass through.
        return 0;
    }
    return kind;
}

std::unique_ptr<CTrack> CTrack::Open(CVeskoSaver& saver, int16_t id)
{
    const std::vector<uint8_t> bytes = saver.GetConfiguration(kTrackRecordType, id);
    int16_t kind = 0, code = 0;
    bool prohibited = false, preEmphasis = false;
    std::array<unsigned char, 13> isrc{};
    uint16_t start = 0, end = 0;
    ParseRecord(bytes, [&](In& in) {
        Check(in.U16() == kTrackRecordVersion);
        kind = in.S16();
        code = in.S16();
        prohibited = in.U8() != 0;
        preEmphasis = in.U8() != 0;
        const auto stored = in.Bytes(isrc.size());
        std::copy(stored.begin(), stored.end(), isrc.begin());
        start = in.U16();
        end = in.U16();
        // Checked before anything is built, because the length byte later bounds what is read from
        // the ISRC.
        Check(isrc[0] <= 12 && start <= 99 && end <= 99);
    });

    std::unique_ptr<CTrackData> data;
    if (code != kTrackDataNone) {
        data.reset(UTrackData::CreateTrackData(code));
        // A kind this product does not make cannot be opened: the project is not one of ours.
        Check(data != nullptr);
        // Open answers false when the data's record is missing, although the track record promised
        // one; that fails the whole track.
        Check(data->Open(saver, id));
    }
    std::unique_ptr<CTrack> track;
    switch (kind) {
    case kKindCDROM: track = std::make_unique<CCDROMTrack>(nullptr); break;
    case kKindXA: track = std::make_unique<CXATrack>(nullptr); break;
    case kKindCDDA: track = std::make_unique<CCDDATrack>(nullptr); break;
    default: LException::Throw(kErrProjectDamaged);
    }
    track->fData = std::move(data);
    track->fCopyProhibited = prohibited;
    track->fPreEmphasis = preEmphasis;
    track->fISRC = isrc;
    track->fStartOffset = start;
    track->fEndOffset = end;
    // The fields were set directly, not through SetOffsets, and the data's common record holds no
    // offsets, so they are handed over here.
    if (track->fData && track->SupportsOffsets())
        track->fData->SetOffsets(start, end);
    return track;
}
