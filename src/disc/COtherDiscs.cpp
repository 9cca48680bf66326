/*
 * Sets up three kinds of disc and the tracks they start with. The audio and CD-ROM constructors
 * add none, while the hybrid one puts its Mac volume at 1 and its ISO volume at 2. The hybrid's
 * methods reach the halves by those numbers, so that order must hold.
 */
#include "disc/COtherDiscs.h"

#include "core/LException.h"
#include "disc/CDataBinCue.h"
#include "disc/CDataFilesNFolders.h"
#include "disc/CDataHFSVolume.h"

#include <memory>

namespace {

void Describe(CTrack* track, TCFString& name, TCFString& line1, TCFString* line2)
{
    // Cleared first, so a missing track or one without data gives empty texts.
    name = line1 = TCFString();
    if (line2)
        *line2 = TCFString();
    if (track && track->GetTrackData())
        track->GetTrackData()->GetDescription(name, line1, line2);
}

}  // namespace

CAudioDisc::CAudioDisc() : CDisc(kTOCTypeAudio, kDiscTypeAudio, true) {}

CCDROMDisc::CCDROMDisc() : CDisc(kTOCTypeData, kDiscTypeCDROM, true) {}

CTrack* CCDROMDisc::CreateNewDataTrack()
{
    return new CCDROMTrack(new CDataISO9660());
}

void CCDROMDisc::AddXATrack(const TFSSpec* file, void* track)
{
    auto data = std::make_unique<CDataBinCue>();
    // Loaded before the disc is touched; a throw here frees the data and leaves the tracks as they
    // were.
    data->UseFSSpec(file, track);
    // Data tracks come before the sound tracks on a CD.
    int16_t position = 1;
    // Stops at the first sound track: with data at 1 and 2 and sound at 3, the new track goes in
    // at 3. Without sound tracks it ends one past the last, which appends.
    while (position <= GetNumTracks() && !dynamic_cast<CCDDATrack*>(NthTrack(position)))
        ++position;
    AddTrack(new CXATrack(data.release()), position);
    SetChanged(true);
}

CHybridDisc::CHybridDisc() : CDisc(kTOCTypeData, kDiscTypeCDROM, true)
{
    AddTrack(new CCDROMTrack(new CDataHFSVolume()), 1);
    AddTrack(new CCDROMTrack(new CDataISO9660()), 2);
    SetChanged(false);
}

void CHybridDisc::ChooseMac()
{
    LException::Throw(kErrUnimplemented);
}

void CHybridDisc::ChooseISO(TFSSpec* file, void* which)
{
    NthTrack(2)->GetTrackData()->UseFSSpec(file, which);
    SetChanged(true);
}

void CHybridDisc::GetMacDescription(TCFString& name, TCFString& line1, TCFString* line2)
{
    Describe(NthTrack(1), name, line1, line2);
}

void CHybridDisc::GetISODescription(TCFString& name, TCFString& line1, TCFString* line2)
{
    Describe(NthTrack(2), name, line1, line2);
}
