/*
 * Writes, formats and blanks DVD and BD media on top of CMMC3Drive, and hands CD media back to
 * that base class. A write runs through BeginDiscWrite, then OpenTrack, WriteSectors and
 * CloseTrack for the tracks, then EndDiscWrite. BeginDiscWrite stores the medium's profile in
 * fWriteProfile, and the later steps branch on it instead of asking the drive again. However many
 * tracks the disc layout has, the medium gets one: the first OpenTrack finds its number and
 * EndDiscWrite closes it.
 */
#include "recording/devices/CDVDRecorder.h"

#include "core/CProgressIndicator.h"
#include "core/LException.h"
#include "platform/Errors.h"
#include "platform/scsi/Mmc.h"
#include "platform/scsi/Transport.h"
#include "recording/RecordableDisc.h"
#include "recording/devices/UMMC3.h"

namespace mmc = platform::mmc;
using platform::scsi::Transport;

namespace {

// These profiles get write parameters before the write and again before the session is closed, and
// a reserved track; other sequential media skip those steps here.
bool IsMinusSequential(uint16_t profile)
{
    return profile == mmc::kProfileDvdMinusR || profile == mmc::kProfileDvdMinusRwSequential ||
           profile == mmc::kProfileDvdMinusRDualLayer || profile == mmc::kProfileDvdMinusRDualLayerJump;
}

bool IsDualLayer(uint16_t profile)
{
    return profile == mmc::kProfileDvdPlusRDualLayer || profile == mmc::kProfileDvdMinusRDualLayer ||
           profile == mmc::kProfileDvdMinusRDualLayerJump;
}

// Media on which the drive can simulate a write: the others take a test burn only by not being written.
bool HasTestWrite(uint16_t profile)
{
    return IsMinusSequential(profile) || CMMC3Drive::IsCDRecordableProfile(profile);
}

int64_t LayerBreakOf(CRecordableDisc* disc)
{
    // The break is taken from the first track's data. 0 also stands for a missing disc, track or
    // data, and BeginDiscWrite sets a break only when it is above 0.
    if (!disc || disc->GetNumTracks() < 1)
        return 0;
    CRecordableTrack* track = disc->NthRecordableTrack(1);
    CRecordableTrackData* data = track ? track->GetRecordableData() : nullptr;
    return data ? data->GetLayerBreak() : 0;
}

UMMC3::tWriteParameters MinusParameters(bool simulate, bool keepOpen)
{
    UMMC3::tWriteParameters parameters;
    // A test burn writes incrementally: reserving a track would change the medium.
    parameters.fWriteType = simulate ? mmc::kWriteTypePacket : mmc::kWriteTypeSessionAtOnce;
    parameters.fTestWrite = simulate;
    // BeginDiscWrite always asks for an open session; EndDiscWrite sends the parameters again with
    // the real choice before it closes the session.
    parameters.fMultiSession = keepOpen ? mmc::kMultiSessionOpen : mmc::kMultiSessionNone;
    return parameters;
}

}  // namespace

CDVDRecorder::CDVDRecorder(const DeviceRef& device) : CMMC3Drive(device) {}

void CDVDRecorder::CheckRecorderCapabilities()
{
    // The base class runs first, so that the values set below replace its own.
    CMMC3Drive::CheckRecorderCapabilities();
    fCapabilities.fCanDAO = true;
    fCapabilities.fCanSimulateDAO = fCapabilitiesPage.CanTestWrite();
    fCapabilities.fMinBlocksPerWrite = int32_t(mmc::kDvdEccBlock);
}

bool CDVDRecorder::HasSimulationModeWithCurrentMedia()
{
    // Both must agree: a drive able to simulate still cannot do so on DVD+R, for example.
    return HasSimulationMode() && HasTestWrite(GetCurrentProfile());
}

int64_t CDVDRecorder::GetLayer0Capacity()
{
    if (!IsDualLayer(GetCurrentProfile()))
        return 0;
    uint32_t layer0 = 0;
    bool fixed = false;
    const int32_t error = WithDrive([&](Transport& t) { return UMMC3::GetLayerBoundary(t, layer0, fixed); });
    // 0 means a medium without a second layer as well as a boundary that could not be read.
    return error == kNoErr ? int64_t(layer0) : 0;
}

UMMC::StopProbe CDVDRecorder::FormatStop(CProgressIndicator* progress)
{
    // Turns a cancel check that throws into a yes or no answer. The probe keeps `this` and the
    // progress pointer, so both must outlive it.
    return [this, progress] {
        if (IsCancelled())
            return true;
        try {
            if (progress)
                progress->CheckCancelCondition();
            return false;
        } catch (const LException&) {
            return true;
        }
    };
}

void CDVDRecorder::FormatMedium(bool quick, CProgressIndicator* progress)
{
    HoldForWrite();
    // The steps answer codes instead of raising them here, so that the drive is released below
    // before Fail throws.
    const int32_t error = WithDrive([&](Transport& t) {
        uint16_t profile = 0;
        int32_t result = UMMC3::GetCurrentProfile(t, profile);
        if (result != kNoErr)
            return result;
        UMMC3::tFormatCapacities capacities;
        result = UMMC3::ReadFormatCapacities(t, capacities);
        if (result != kNoErr)
            return result;
        std::vector<uint8_t> wanted;
        switch (profile) {
        case mmc::kProfileDvdPlusRw: wanted = {mmc::kFormatDvdPlusRw}; break;
        case mmc::kProfileBdRe:
            wanted = {mmc::kFormatBdWithSpare, mmc::kFormatBdWithoutSpare, mmc::kFormatFull};
            break;
        case mmc::kProfileDvdRam: wanted = {mmc::kFormatFull}; break;
        case mmc::kProfileDvdMinusRwSequential:
        case mmc::kProfileDvdMinusRwOverwrite:
            // Both orders name both formats: `quick` sets which is tried first, and the other is
            // used if the drive does not offer it. The other media ignore `quick`.
            wanted = quick ? std::vector<uint8_t>{mmc::kFormatDvdMinusRwQuick, mmc::kFormatDvdMinusRwFull}
                           : std::vector<uint8_t>{mmc::kFormatDvdMinusRwFull, mmc::kFormatDvdMinusRwQuick};
            break;
        default: return kErrIncompatibleMedium;
        }
        // The outer loop runs over the wanted types, so their order decides, not the drive's: if a
        // drive lists the full format before the one with spare areas, a BD-RE still gets the
        // latter.
        for (uint8_t type : wanted)
            for (const auto& format : capacities.fFormats)
                if (format.fFormatType == type)
                    return UMMC3::FormatUnit(t, type, format.fBlocks, format.fParameter, progress,
                                             FormatStop(progress));
        return kErrIncompatibleMedium;
    });
    // Taken before the release, so that nothing the release does can replace the text.
    const TCFString message = UMMC::LastErrorMessage();
    ReleaseAfterWrite();
    if (error == kErrIncompatibleMedium)
        Fail(error, TCFString("The disc in the drive cannot be formatted."));
    if (error != kNoErr)
        Fail(error, message);
}

void CDVDRecorder::FormatBD(CProgressIndicator* progress)
{
    FormatMedium(false, progress);
}

void CDVDRecorder::Blank(uint8_t kind, CProgressIndicator* progress)
{
    const uint16_t profile = GetCurrentProfile();
    if (profile == mmc::kProfileDvdPlusRw || profile == mmc::kProfileBdRe || profile == mmc::kProfileDvdRam) {
        // These media are not blanked: formatting them again empties them.
        FormatMedium(kind != 0, progress);
        return;
    }
    CMMC3Drive::Blank(kind, progress);
}

int64_t CDVDRecorder::FirstWritableAddress(Transport& transport)
{
    // Only a beginning write asks, and it has read the medium's profile already.
    if (IsOverwritableProfile(fWriteProfile))
        return 0;
    uint16_t number = 0;
    int64_t address = 0;
    GetInvisibleTrack(transport, number, address);
    return address;
}

void CDVDRecorder::BeginDiscWrite(CRecordableDisc* disc, bool simulate)
{
    HoldForWrite();
    fSimulatingWrite = simulate;
    fOpenTrackNumber = 0;
    // Check and Fail below throw; the guard then gives back the drive held above.
    StReleaseOnFailure release(*this);
    WithDrive([&](Transport& t) {
        Check(UMMC3::GetCurrentProfile(t, fWriteProfile));
        // A begin that failed on another medium can leave fDropWrites set, and WriteSectors tests
        // it before anything else, so the CD branch has to clear it.
        if (IsCDRecordableProfile(fWriteProfile)) {
            // CD media go through the track-at-once sequence of every drive.
            fDropWrites = false;
            return kNoErr;
        }
        // A test burn on DVD+R drops its data here, while one on DVD-R goes to the drive, which
        // simulates it. A real burn never drops.
        fDropWrites = simulate && !HasTestWrite(fWriteProfile);
        const int64_t size = disc->CalcDiscSize(true, true);
        const uint8_t mediaType = MediaTypeOfProfile(fWriteProfile);
        fWriteSpeed = int16_t(GetWriteSpeedFor(mediaType));
        // The last argument is the last sector's address: 1,000 sectors give 999. An empty disc
        // counts as one sector, since 0 - 1 would wrap to a huge unsigned value.
        SendWriteSpeed(t, fWriteSpeed, mediaType, uint64_t(std::max<int64_t>(size, 1)) - 1);
        if (IsOverwritableProfile(fWriteProfile)) {
            fWriteBase = 0;
            UMMC3::tFormatCapacities capacities;
            // If the capacities cannot be read, the medium counts as formatted and the write goes
            // on.
            const bool unformatted = UMMC3::ReadFormatCapacities(t, capacities) == kNoErr &&
                                     capacities.fCurrentType == 1 &&
                                     fWriteProfile != mmc::kProfileDvdMinusRwOverwrite;
            if (unformatted && !fDropWrites) {
                // Formatting needs the drive to itself; it is held already. It is a stage of its own,
                // counted by the drive, after which the write counts from its start.
                ShowWriteStage(fProgress, *this, *disc, EWriteStage::kFormatting);
                fMediumPrepared = true;
                const int32_t error = [&] {
                    // Here the drive's order decides: the first listed format of any of the three
                    // types is used, unlike in FormatMedium.
                    for (const auto& format : capacities.fFormats)
                        if (format.fFormatType == mmc::kFormatDvdPlusRw ||
                            format.fFormatType == mmc::kFormatBdWithSpare ||
                            format.fFormatType == mmc::kFormatFull)
                            return UMMC3::FormatUnit(t, format.fFormatType, format.fBlocks, format.fParameter,
                                                     fProgress, FormatStop(fProgress));
                    return int32_t(kErrIncompatibleMedium);
                }();
                Check(error);
            }
            return kNoErr;
        }
        fWriteBase = FirstWritableAddress(t);
        const int64_t layerBreak = LayerBreakOf(disc);
        // A test burn sends no layer break and skips its checks as well.
        if (IsDualLayer(fWriteProfile) && layerBreak > 0 && !fDropWrites && !simulate) {
            if (layerBreak % int64_t(mmc::kDvdEccBlock) != 0)
                Fail(kErrNoLayerBreak, TCFString("The layer break does not start an ECC block."));
            // The part after the break must fit the first layer's length: with a break at 1,600, a
            // disc of 3,000 sectors leaves 1,400 and passes, while one of 3,300 leaves 1,700 and
            // fails.
            if (size - layerBreak > layerBreak)
                Fail(kErrMediumTooSmall, TCFString("The second layer would hold more than the first one."));
            // The break counts from the start of this write, so the base is added to get the
            // medium's address.
            Check(UMMC3::SetLayerBreak(t, uint32_t(fWriteBase + layerBreak)));
        }
        if (IsMinusSequential(fWriteProfile)) {
            Check(UMMC3::SetWriteParameters(t, MinusParameters(simulate, true)));
            if (!simulate) {
                // Rounds up to whole ECC blocks: with 16 sectors to a block, 1,000 becomes 1,008
                // and 1,008 stays.
                const int64_t blocks = (size + int64_t(mmc::kDvdEccBlock) - 1) / int64_t(mmc::kDvdEccBlock) *
                                       int64_t(mmc::kDvdEccBlock);
                Check(UMMC3::ReserveTrack(t, uint32_t(blocks)));
            }
        }
        return kNoErr;
    });
    // Past this point the guard no longer releases the drive; for DVD and BD media EndDiscWrite
    // does.
    release.Begun();
    if (IsCDRecordableProfile(fWriteProfile))
        CMMC3Drive::BeginDiscWrite(disc, simulate);
}

void CDVDRecorder::OpenTrack(CRecordableTrack* track, int64_t length)
{
    if (IsCDRecordableProfile(fWriteProfile)) {
        CMMC3Drive::OpenTrack(track, length);
        return;
    }
    if (track->GetSectorSize() != int32_t(mmc::kSectorSize))
        Fail(kErrParam, TCFString("Only data tracks of 2,048-byte sectors can be written to a DVD or BD."));
    // The tracks of a DVD or BD disc are written one after the other as one track of the medium,
    // which is where the first of them starts.
    if (IsOverwritableProfile(fWriteProfile) || fDropWrites || fOpenTrackNumber != 0)
        return;
    WithDrive([&](Transport& t) {
        tTrackInformationBlockBE info;
        // fWriteBase lies in the track about to be written, so asking by address gives its number.
        // EndDiscWrite needs that number, and a value other than 0 makes later calls return early.
        Check(UMMC::ReadTrackInformation(t, mmc::kTrackByAddress, uint32_t(fWriteBase), info));
        fOpenTrackNumber = info.Track();
        return kNoErr;
    });
}

void CDVDRecorder::WriteSectors(const uint8_t* data, int32_t count, int32_t sectorSize)
{
    if (fDropWrites) {
        // A test burn on a medium that cannot simulate: the data is taken at the pace it comes and
        // nothing reaches the disc.
        CheckCancel();
        return;
    }
    CMMC3Drive::WriteSectors(data, count, sectorSize);
}

void CDVDRecorder::CloseTrack(CRecordableTrack* track)
{
    if (IsCDRecordableProfile(fWriteProfile)) {
        CMMC3Drive::CloseTrack(track);
        return;
    }
    // The medium's track is closed with the session, once every track is in it.
    if (!fDropWrites)
        Check(WithDrive([&](Transport& t) { return UMMC3::SynchronizeCache(t, nullptr); }));
}

void CDVDRecorder::EndDiscWrite(CRecordableDisc* disc, bool succeeded, bool closeDisc)
{
    if (IsCDRecordableProfile(fWriteProfile)) {
        CMMC3Drive::EndDiscWrite(disc, succeeded, closeDisc);
        return;
    }
    // A write the user stopped still ends its track and session, so that the drive can read what is
    // on the medium and a rewritable one can be written again; it never finalizes the disc.
    const bool stopped = !succeeded && IsCancelled();
    // Without `succeeded`, a stopped write would be finalized whenever closeDisc is set.
    const bool finalize = closeDisc && succeeded;
    int32_t error = kNoErr;
    if (!fDropWrites) {
        // The drive's closing is counted by the drive, a stage apart from the written sectors.
        if (succeeded)
            ShowWriteStage(fProgress, *this, *disc, EWriteStage::kClosing);
        error = WithDrive([&](Transport& t) {
            int32_t result = UMMC3::SynchronizeCache(t, fProgress);
            // The cache is flushed in every case, but only a good or a stopped write goes on to
            // closing. Other failures end here, and so does a simulated write, which left no track
            // to close.
            if (result != kNoErr || !(succeeded || stopped) || fSimulatingWrite)
                return result;
            // Overwritable media have no track to close: DVD+RW gets its session closed, the
            // others are done after the flush.
            if (IsOverwritableProfile(fWriteProfile))
                return fWriteProfile == mmc::kProfileDvdPlusRw
                           ? UMMC3::CloseTrackSession(t, mmc::kCloseSession, 0, fProgress)
                           : kNoErr;
            result = UMMC3::CloseTrackSession(t, mmc::kCloseTrack, fOpenTrackNumber, fProgress);
            if (result != kNoErr)
                return result;
            if (IsMinusSequential(fWriteProfile)) {
                // A finalized disc is closed with no further session allowed, any other with the
                // next one open. `simulate` is false because test burns returned above.
                result = UMMC3::SetWriteParameters(t, MinusParameters(false, !finalize));
                if (result != kNoErr)
                    return result;
                return UMMC3::CloseTrackSession(t, mmc::kCloseSession, 0, fProgress);
            }
            // With closeDisc set, a good DVD+R write closes its track and then finalizes; a
            // stopped one closes the track and only the session.
            return UMMC3::CloseTrackSession(t, finalize ? mmc::kCloseFinalize : mmc::kCloseSession, 0,
                                            fProgress);
        });
    }
    const TCFString message = UMMC::LastErrorMessage();
    // Cleared only after the test above, which needs it to keep closing commands from a medium
    // that was never written.
    fDropWrites = false;
    ReleaseAfterWrite();
    // After a failed or stopped write a closing error is not raised, so that it does not hide the
    // first failure.
    if (error != kNoErr && succeeded)
        Fail(error, message);
}
