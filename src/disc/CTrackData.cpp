/*
 * Supplies the behaviour shared by the kinds of track data: title, CD-Text, pauses, the changed
 * flag and the common project record. Reading sectors and choosing files fail here until a derived
 * kind overrides them. Save and Open depend on the virtual type code, so a record opens only in an
 * object of the kind that wrote it.
 */
#include "disc/CTrackData.h"

#include "core/LException.h"
#include "disc/CVeskoSaver.h"
#include "disc/Records.h"
#include "platform/Errors.h"

#include <vector>

void CTrackData::ReadSectors(uint8_t* /*buffer*/, int64_t /*first*/, int32_t /*count*/)
{
    LException::Throw(kErrUnimplemented);
}

void CTrackData::PrepareToWrite(CProgressIndicator* /*progress*/) {}

void CTrackData::UseFSSpec(const TFSSpec* /*file*/, void* /*which*/)
{
    LException::Throw(kErrUnimplemented);
}

void CTrackData::GetDescription(TCFString& title, TCFString& detail, TCFString* more)
{
    title = GetTitle();
    detail = TCFString();
    if (more)
        *more = TCFString();
}

void CTrackData::SetTrackTitle(const TCFString* title)
{
    // A null title counts as an empty one, and the changed flag is set only when the text really
    // differs.
    const TCFString value = title ? *title : TCFString();
    if (!(value == fTitle)) {
        fTitle = value;
        fChanged = true;
    }
}

TCFString CTrackData::GetCDTextInfo(int32_t item)
{
    // Items other than 0 and 1 give an empty text here and are ignored by the setter, which keeps
    // the index within the array.
    return item == 0 || item == 1 ? fCDText[item] : TCFString();
}

void CTrackData::SetCDTextInfo(int32_t item, const TCFString& text)
{
    if ((item == 0 || item == 1) && !(fCDText[item] == text)) {
        fCDText[item] = text;
        fChanged = true;
    }
}

void CTrackData::SplitPauses(int32_t pregap, int32_t postgap)
{
    // Negative parts become 0, the lowest value Open accepts: a split of -1 and 150 is kept as 0
    // and 150.
    fPause = pregap < 0 ? 0 : pregap;
    fPostgap = postgap < 0 ? 0 : postgap;
}

using namespace disc_records;

namespace {
constexpr uint16_t kTrackDataRecordVersion = 1;
}

// The common part of every kind's record ('TDAT' id): version, pause, postgap, the flags and the texts.
// A kind stores its own fields in a record of its own type under the same id.
void CTrackData::Save(CVeskoSaver& saver, int16_t id)
{
    SaveRecord(saver, kTrackDataRecordType, id, [&](Out& out) {
        out.U16(kTrackDataRecordVersion);
        out.S16(GetTypeCode());
        out.S32(fPause);
        out.S32(fPostgap);
        out.U8(fRequiresHardDiskCache ? 1 : 0);
        WriteText(out, fTitle);
        WriteText(out, fCDText[0]);
        WriteText(out, fCDText[1]);
    });
}

bool CTrackData::Open(CVeskoSaver& saver, int16_t id)
{
    // A missing record is an answer, not an error, so it is looked for as optional; a damaged one
    // throws below.
    if (!saver.GetConfigurationResource(kTrackDataRecordType, id, true))
        return false;
    const std::vector<uint8_t> bytes = saver.GetConfiguration(kTrackDataRecordType, id);
    ParseRecord(bytes, [&](In& in) {
        Check(in.U16() == kTrackDataRecordVersion && in.S16() == GetTypeCode());
        // Values go into locals and are checked before any field is assigned, so a record that
        // fails the check leaves the object as it was.
        const int32_t pause = in.S32();
        const int32_t postgap = in.S32();
        const bool cache = in.U8() != 0;
        TCFString title = ReadText(in);
        TCFString text0 = ReadText(in);
        TCFString text1 = ReadText(in);
        Check(pause >= 0 && postgap >= 0);
        fPause = pause;
        fPostgap = postgap;
        fRequiresHardDiskCache = cache;
        fTitle = title;
        fCDText[0] = text0;
        fCDText[1] = text1;
    });
    return true;
}
