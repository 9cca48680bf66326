#include "disc/CDataAudioDiscSegment.h"

#include "audio/sources/UCDDriverPool.h"
#include "audio/sources/UTitlePool.h"
#include "core/LException.h"
#include "disc/CVeskoSaver.h"
#include "disc/Records.h"
#include "platform/Errors.h"

#include <algorithm>
#include <utility>

using namespace disc_records;

namespace {

constexpr platform::ResType kDiscSegmentRecordType = platform::MakeResType("TCDA");
constexpr uint16_t kDiscSegmentRecordVersion = 1;
constexpr int16_t kLastTrack = 99;
// A CD holds at most about 100 minutes.
constexpr int32_t kMostSectors = 100 * 60 * CDataAudio::kSectorsPerSecond;

}  // namespace

CDataAudioDiscSegment::CDataAudioDiscSegment(uint32_t discID, int16_t track) : fDiscID(discID), fTrack(track)
{
    ReadPlace();
}

CDataAudioDiscSegment::~CDataAudioDiscSegment()
{
    if (fLocked)
        UCDDriverPool::UnlockDisc(fDiscID);
}

bool CDataAudioDiscSegment::IsOnline()
{
    return UCDDriverPool::DiscIsOnline(fDiscID);
}

bool CDataAudioDiscSegment::ReadPlace()
{
    int32_t start = 0, stop = 0;
    if (fTrack < 1 || fTrack > kLastTrack ||
        !UCDDriverPool::GetTrackStartStop(fDiscID, fTrack, start, stop) || stop <= start)
        return false;
    fStart = start;
    fSectors = stop - start;
    // The pause before a track lies at the end of the previous one's span; track 1's is the lead-in,
    // which cannot be read.
    int32_t previousStart = 0, previousStop = 0;
    fPregap = 0;
    if (fTrack > 1 &&
        UCDDriverPool::GetTrackStartStop(fDiscID, int16_t(fTrack - 1), previousStart, previousStop))
        fPregap = std::clamp(fPause, 0, std::min(start - previousStart, start));
    return true;
}

void CDataAudioDiscSegment::BringOnline(CProgressIndicator* /*progress*/)
{
    if (!IsOnline())
        LException::Throw(kErrNoMedium);
    const int32_t known = fSectors;
    if (!ReadPlace())
        LException::Throw(kErrMediumChanged);
    // The id names the table of contents: a track whose length moved is not the one the project chose.
    if (known != 0 && known != fSectors)
        LException::Throw(kErrMediumChanged);
    fDrive = UCDDriverPool::DriverFromDiscID(fDiscID);
    if (!fLocked)
        fLocked = UCDDriverPool::LockDisc(fDiscID);
}

void CDataAudioDiscSegment::DoneWriting()
{
    if (fLocked) {
        UCDDriverPool::UnlockDisc(fDiscID);
        fLocked = false;
    }
    fDrive = TDriver();
}

bool CDataAudioDiscSegment::HasPregapData()
{
    return fWantsPregap && fPregap > 0;
}

int64_t CDataAudioDiscSegment::GetNumSectors()
{
    return int64_t(fSectors) + (HasPregapData() ? fPregap : 0);
}

void CDataAudioDiscSegment::ReadSectors(uint8_t* buffer, int64_t first, int32_t count)
{
    if (count < 0 || first < 0 || first + count > GetNumSectors())
        LException::Throw(kErrEndOfFile);
    if (count == 0)
        return;
    const TDriver drive = fDrive != TDriver::Null ? fDrive : UCDDriverPool::DriverFromDiscID(fDiscID);
    if (drive == TDriver::Null)
        LException::Throw(kErrNoMedium);
    const int64_t from = fStart - (HasPregapData() ? fPregap : 0) + first;
    const int32_t status = drive.ReadAudio(uint32_t(from), uint32_t(count), buffer);
    if (status != kNoErr)
        LException::Throw(status);
    // The drive layer hands samples over big-endian; the disc holds them little-endian.
    const size_t bytes = size_t(count) * kSectorSize;
    for (size_t i = 0; i + 1 < bytes; i += 2)
        std::swap(buffer[i], buffer[i + 1]);
}

TCFString CDataAudioDiscSegment::GetTitle()
{
    if (!fTitle.IsEmpty())
        return fTitle;
    return UTitlePool::GetTrackTitle(fDiscID, fTrack);
}

void CDataAudioDiscSegment::GetDescription(TCFString& title, TCFString& detail, TCFString* more)
{
    title = GetTitle();
    detail = UTitlePool::GetDiscTitle(fDiscID);
    if (more)
        *more = TCFString();
}

void CDataAudioDiscSegment::Save(CVeskoSaver& saver, int16_t id)
{
    CDataAudio::Save(saver, id);
    SaveRecord(saver, kDiscSegmentRecordType, id, [&](Out& out) {
        out.U16(kDiscSegmentRecordVersion);
        out.U32(fDiscID);
        out.S16(fTrack);
        out.S32(fStart);
        out.S32(fSectors);
        out.S32(fPregap);
        out.U8(fWantsPregap ? 1 : 0);
    });
}

bool CDataAudioDiscSegment::Open(CVeskoSaver& saver, int16_t id)
{
    if (!CDataAudio::Open(saver, id))
        return false;
    uint32_t discID = 0;
    int16_t track = 0;
    int32_t start = 0, sectors = 0, pregap = 0;
    bool wants = false;
    ParseRecord(saver.GetConfiguration(kDiscSegmentRecordType, id), [&](In& in) {
        Check(in.U16() == kDiscSegmentRecordVersion);
        discID = in.U32();
        track = in.S16();
        start = in.S32();
        sectors = in.S32();
        pregap = in.S32();
        wants = in.U8() != 0;
        Check(discID != 0 && track >= 1 && track <= kLastTrack);
        Check(start >= 0 && sectors >= 0 && sectors <= kMostSectors && pregap >= 0 && pregap <= start);
    });
    fDiscID = discID;
    fTrack = track;
    fStart = start;
    fSectors = sectors;
    fPregap = pregap;
    fWantsPregap = wants;
    SetAvailable(IsOnline());
    return true;
}
