/*
 * Takes a recorder through writing a disc and reading it back for comparison, leaving the device's
 * commands to methods that largely do nothing or report kErrUnimplemented here. A write checks the
 * size, fills the disk cache where tracks ask for it, begins the medium, writes the tracks and
 * ends the medium. Both jobs draw their data through one loop that takes chunks from a ring while
 * a producer fills it. Failures travel as exceptions inside and leave as result codes, with text
 * and place kept in members. The write notes where its tracks start and may keep its cache, and
 * the verification uses both.
 */
#include "recording/CRecorder.h"

#include "audio/sources/CDTextGroup.h"
#include "core/CProgressIndicator.h"
#include "core/Failure.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/threads/LXThread.h"
#include "platform/Log.h"
#include "recording/CChunk.h"
#include "recording/CChunkReader.h"
#include "recording/CHardDiskCache.h"
#include "recording/CRecorderSettings.h"
#include "recording/CThreadSafeProgressIndicator.h"
#include "recording/RecordableDisc.h"

#include <cstring>
#include <optional>
#include <vector>

// Not owned. A recorder clears it when it is itself destroyed, and StCurrentRecorder changes it
// for a scope.
CRecorder* gRecorder = nullptr;
bool CRecorder::cPreferDAO = false;
bool CRecorder::cUseOWSC = true;
std::atomic<bool> CRecorder::sSimulationMode{false};

namespace {

// Sectors of the chunks the write path uses: 128 of 2,048 bytes make 256 KiB, a few write commands.
constexpr int32_t kSectorsPerChunk = 128;
// Writing starts once this share of the ring is full, so a slow moment of the source does not starve
// the recorder at once.
constexpr int32_t kPrefillPercent = 90;

// Turns a result code into an exception, so that the disc-at-once steps fail into the same handler
// as the rest of the write.
void ThrowIfFailed(int32_t result)
{
    if (result != kNoErr)
        LException::Throw(result);
}

// Owns the ring for one write when no one else has made one.
class StWriteRing {
public:
    // ConsumeTrack finds the ring through CDiscChunks::cChunks, so one of these must live as long
    // as tracks are being consumed. A ring already there is used and left alone; one made here
    // goes with this object.
    StWriteRing()
    {
        if (!CDiscChunks::cChunks)
            fOwned = CDiscChunks::CreateFromPreferences(kSectorsPerChunk);
        fRing = CDiscChunks::cChunks;
    }
    CDiscChunks& Get() { return *fRing; }

private:
    std::unique_ptr<CDiscChunks> fOwned;
    CDiscChunks* fRing = nullptr;
};

}  // namespace

CRecorder::CRecorder()
{
    // A recorder writes at the speeds last chosen until it is given others.
    if (gPrefs)
        CRecorder::ApplySettings(CRecorderSettings(true));
}

void CRecorder::ApplySettings(const CRecorderSettings& settings)
{
    // The order CD, DVD, BD is the one GetWriteSpeedFor indexes by. A speed of 0 or less, or one
    // above the fastest, becomes kFastestWriteSpeed.
    const int32_t speeds[3] = {settings.fSpeedCD, settings.fSpeedDVD, settings.fSpeedBD};
    for (size_t family = 0; family < 3; ++family)
        fWriteSpeeds[family] =
            speeds[family] <= 0 || speeds[family] > kFastestWriteSpeed ? kFastestWriteSpeed : speeds[family];
}

int32_t CRecorder::GetWriteSpeedFor(uint8_t mediaType) const
{
    // Whatever is neither BD nor DVD gets the CD speed.
    return fWriteSpeeds[IsBDMedia(mediaType) ? 2 : IsDVDMedia(mediaType) ? 1 : 0];
}

CRecorder::~CRecorder()
{
    DropHardDiskCache();
    if (gRecorder == this)
        gRecorder = nullptr;
}

bool CRecorder::GetSimulationMode()
{
    return sSimulationMode.load();
}

void CRecorder::SetSimulationMode(bool simulate)
{
    sSimulationMode = simulate;
}

void CRecorder::GetRecorderDataTrackSpacing(CRecordableDisc* disc, int32_t* pregap, int32_t* postgap)
{
    *pregap = 0;
    *postgap = 0;
    // Without a recorder, or with one that places the tracks itself, both gaps stay 0.
    if (!gRecorder || gRecorder->PlacesTracksItself(disc))
        return;
    *pregap = gRecorder->fDataTrackPregap;
    *postgap = 150;
}

void CRecorder::GetCurrentRecorderInfo(tRecorderInfo& info)
{
    if (gRecorder) {
        gRecorder->GetRecorderInfo(info);
        return;
    }
    info = tRecorderInfo();  // the zero reference names no device
    // With no current recorder, these five abilities all read as present.
    info.fBurnProof = info.fSimulation = info.fWritesCD = info.fWritesDVD = info.fWritesBD = true;
}

TCFString CRecorder::GetName()
{
    return fName;
}

void CRecorder::GetDescription(TCFString& name, TCFString& detail)
{
    name = GetName();
    detail = TCFString();
}

TCFString CRecorder::GetGUIDString()
{
    return TCFString();
}

void CRecorder::GetRecorderInfo(tRecorderInfo& info)
{
    info = tRecorderInfo();
    info.fDevice = GetDeviceRef();
    info.fName = GetName();
    info.fBurnProof = HasZivaProof();
    info.fSimulation = HasSimulationMode();
    info.fWritesCD = true;
    info.fWritesDVD = fCapabilities.fCanWriteDVD;
    info.fWritesBD = fCapabilities.fCanWriteBD;
}

bool CRecorder::CanWriteDiscAtOnce(CRecordableDisc* /*disc*/)
{
    return fCapabilities.fCanDAO;
}

// For a recorder that cannot tell its free space. GetCapacity turns the error into -1, and
// WriteDisc then leaves out its size check.
int32_t CRecorder::GetFreeSpace(int64_t* sectors)
{
    *sectors = 0;
    return kErrUnimplemented;
}

int32_t CRecorder::GetDiscStatus(bool& appendable, bool& blank, bool& erasable)
{
    appendable = blank = erasable = false;
    return kErrUnimplemented;
}

int32_t CRecorder::GetReadCapacity(int64_t* sectors)
{
    *sectors = 0;
    return kErrUnimplemented;
}

bool CRecorder::IsNewDisc()
{
    bool appendable = false, blank = false, erasable = false;
    // A status that cannot be had counts as not new.
    return GetDiscStatus(appendable, blank, erasable) == kNoErr && blank;
}

CRecorderMediaInfo CRecorder::GetMediaInfo()
{
    CRecorderMediaInfo info;
    info.fTestUnitReadyResult = TestUnitReady();
    // A unit that is not ready is asked nothing further, and the other fields keep their initial
    // values.
    if (info.fTestUnitReadyResult != kUnitReady)
        return info;
    info.fMediaType = GetMediaType();
    bool appendable = false;
    GetDiscStatus(appendable, info.fIsBlank, info.fIsErasable);
    info.fIsWritable = info.fIsBlank || appendable;
    int64_t sectors = 0;
    // The field takes 32 bits, so a larger count is held at INT32_MAX instead of wrapping.
    if (GetFreeSpace(&sectors) == kNoErr)
        info.fFreeSectors = int32_t(std::min<int64_t>(sectors, INT32_MAX));
    return info;
}

int32_t CRecorder::GetTOC(CTOC& /*toc*/)
{
    return kErrUnimplemented;
}

int32_t CRecorder::ReadCDText(CDTextGroup& /*group*/)
{
    return kErrUnimplemented;
}

int32_t CRecorder::SelectBlockSize(int16_t /*size*/)
{
    return kErrUnimplemented;
}

void CRecorder::Blank(uint8_t /*kind*/, CProgressIndicator* /*progress*/)
{
    LException::Throw(kErrUnimplemented);
}

void CRecorder::FormatBD(CProgressIndicator* /*progress*/)
{
    LException::Throw(kErrUnimplemented);
}

void CRecorder::CheckCancel()
{
    // The recorder's own flag comes first, so a stop also works for a job without a progress
    // display.
    if (fCancelled)
        LException::Throw(kErrUserCanceled);
    if (fProgress)
        fProgress->CheckCancelCondition();
}

void CRecorder::CheckCancelBeforeKeeping()
{
    if (fCancelled)
        LException::Throw(kErrUserCanceled);
    CThreadSafeProgressIndicator::CheckCancelBeforeKeeping(fProgress);
}

int64_t CRecorder::GetCapacity()
{
    int64_t sectors = 0;
    return GetFreeSpace(&sectors) == kNoErr ? sectors : -1;
}

void CRecorder::BeginDiscWrite(CRecordableDisc* /*disc*/, bool /*simulate*/) {}

void CRecorder::EndDiscWrite(CRecordableDisc* /*disc*/, bool /*succeeded*/, bool /*closeDisc*/) {}

void CRecorder::WriteSectors(const uint8_t* /*data*/, int32_t /*count*/, int32_t /*sectorSize*/)
{
    LException::Throw(kErrUnimplemented);
}

void CRecorder::ReadSectors(int64_t /*address*/, int32_t /*count*/, int32_t /*sectorSize*/, void* /*buffer*/)
{
    LException::Throw(kErrUnimplemented);
}

namespace {

// The stages of a write as the progress names them: by stage, with the disc's name and without one.
constexpr int16_t kStageTextsList = 8257;
struct tStageTexts {
    int16_t named;
    int16_t unnamed;
};
// Indexed by EWriteStage in the same order as kStageNames in ShowWriteStage, so the enum and both
// tables must change together. Formatting is row 2, {5, 7}: text 5 with a name, text 7 without.
constexpr tStageTexts kStageTexts[] = {{1, 3}, {2, 4}, {5, 7}, {6, 8}};

}  // namespace

void ShowWriteStage(CProgressIndicator* progress, CRecorder& recorder, CRecordableDisc& disc,
                    EWriteStage stage)
{
    static constexpr const char* kStageNames[] = {"writing", "verifying", "formatting", "closing"};
    // Logged before the progress is looked at, so a job without a display leaves its trace too.
    platform::Log(std::string("write: ") + kStageNames[size_t(stage)] + " on " + recorder.GetName().UTF8());
    if (!progress)
        return;
    // The target's name wins over the disc's; when both are empty the unnamed text is taken.
    TCFString name = recorder.GetTargetName();
    if (name.IsEmpty())
        name = disc.GetName();
    const tStageTexts& texts = kStageTexts[size_t(stage)];
    // Only the verification reads back. The writing and the verification count sectors of the medium,
    // which a display turns into a speed; the drive's own stages count in its units, which are no speed.
    const bool sectors = stage == EWriteStage::kWriting || stage == EWriteStage::kVerifying;
    progress->SetVerifyStatus(stage == EWriteStage::kVerifying);
    progress->SetString(
        TCFString(kStageTextsList, name.IsEmpty() ? texts.unnamed : texts.named).PlugParams(name), sectors);
    // However short the stage, its name is seen.
    progress->WaitUntilStringWasVisible();
}

int32_t CRecorder::WriteDisc(CRecordableDisc* disc, bool closeDisc, bool simulate,
                             CProgressIndicator* progress)
{
    // What an earlier write left is cleared first, its kept cache included. fCancelled is not
    // touched, so a stop asked for before the call ends this write at the first CheckCancel.
    fProgress = progress;
    fTOCType = disc->GetTOCType();
    fNextAddress = 0;
    fTrackStarts.clear();
    fDAOLeadInWritten = false;
    fFailureMessage = TCFString();
    fFailureWhere = platform::SourceLocation();
    DropHardDiskCache();
    int32_t result = kNoErr;
    bool begun = false;
    // Declared outside the try, so that it outlasts a failure and its fate is settled only after
    // the medium has been ended.
    std::unique_ptr<CHardDiskCache> cache;
    try {
        CheckCancel();
        const int64_t size = disc->CalcDiscSize(true, true);
        const int64_t capacity = GetCapacity();
        // A negative capacity means unknown and lets the write go on; a disc that fits exactly
        // passes.
        if (capacity >= 0 && size > capacity)
            LException::Throw(kErrMediumTooSmall);
        if (fProgress)
            fProgress->SetTotalToDo(size);
        fRate.Start();
        // Lives until the try block is left, so it is gone before a broken-off medium is ended
        // below.
        StWriteRing ring;
        // Sources that must be read first are copied to the disk cache before the medium is touched.
        if (CHardDiskCache::IsNeeded(*disc)) {
            cache = std::make_unique<CHardDiskCache>();
            // Only borrowed: through it SourceOf finds the copies.
            fCache = cache.get();
            FillHardDiskCache(*disc, *cache);
        }
        CheckCancel();
        // Cleared right before BeginDiscWrite and read right after it, so it speaks of this call
        // alone.
        fMediumPrepared = false;
        BeginDiscWrite(disc, simulate);
        // From here on a failure must also end the medium. One thrown by BeginDiscWrite itself
        // leaves begun false, and EndDiscWrite is not called.
        begun = true;
        // The drive's formatting answers no stop of ours; one that came meanwhile ends the write here.
        CheckCancel();
        if (fMediumPrepared) {
            // The formatting had its own count: the write's starts afresh, before its name comes back
            // and its speed is measured from there, as is its rate.
            if (fProgress) {
                fProgress->SetTotalToDo(size);
                fProgress->SetProgress(0);
            }
            ShowWriteStage(fProgress, *this, *disc, EWriteStage::kWriting);
            fRate.Start();
        }
        // Disc-at-once needs both the preference and a recorder that can do it for this disc;
        // otherwise the tracks are opened and closed one by one.
        const bool dao = cPreferDAO && CanWriteDiscAtOnce(disc);
        if (dao) {
            ThrowIfFailed(DAOPrepare());
            ThrowIfFailed(DAOWriteLeadIn());
        }
        for (int16_t n = 1; n <= disc->GetNumTracks(); ++n) {
            CRecordableTrack* track = disc->NthRecordableTrack(n);
            // WriteTrack passes this number on to the producer, so it must be set before the track
            // is recorded.
            fTrackNumber = n;
            const int64_t length = track->GetNumSectors();
            if (dao)
                DAORecordTrack(track, length);
            else
                RecordTrack(track, length);
        }
        if (dao)
            ThrowIfFailed(DAOWriteLeadOut());
        // A stop that came with the last sectors is still a stop: the medium is ended as stopped.
        CheckCancelBeforeKeeping();
        // Cleared before the call, so an EndDiscWrite that throws is not followed by a second one
        // below.
        begun = false;
        EndDiscWrite(disc, true, closeDisc);
    } catch (const LException& failure) {
        result = failure.GetErrorCode();
        fFailureMessage = failure.GetErrorString();
        fFailureWhere = failure.GetWhere();
    } catch (...) {
        LogCaught();
        result = CurrentExceptionCode();
    }
    // The medium is ended knowing whether the user stopped it or it failed.
    if (result == kErrUserCanceled || result == kErrQuietCancel)
        fCancelled = true;
    if (result != kNoErr && begun) {
        try {
            EndDiscWrite(disc, false, closeDisc);
        } catch (...) {
            // An error in this ending is only logged; the caller gets the one that broke the
            // write.
            LogCaught();
        }
    }
    if (result == kNoErr && fKeepCache && cache) {
        // Moving the owner leaves the cache itself in place, so fCache stays good and VerifyDisc
        // can compare with the copies. In the other branch the borrowed pointer is cleared before
        // the cache and its file go.
        fKeptCache = std::move(cache);
    } else {
        fCache = nullptr;
        cache.reset();
    }
    // A stop that came after the last sector leaves the disc whole, and the job stopped all the same.
    return result;
}

void CRecorder::RecordTrack(CRecordableTrack* track, int64_t length)
{
    // When opening or writing throws, CloseTrack is not reached; ending the medium is then left to
    // WriteDisc.
    OpenTrack(track, length);
    WriteTrack(track);
    CloseTrack(track);
}

void CRecorder::DAORecordTrack(CRecordableTrack* track, int64_t /*length*/)
{
    // Noted before the pause, so fDAOCounter2 grows by pause and data together: a pause of 150 and
    // a track of 1000 sectors add 1150, while WriteTrack notes the track's start behind the pause.
    const int64_t start = fNextAddress;
    const int32_t pause = track->GetPauseBeforeTrack();
    if (pause > 0 && !fSkipPauses)
        RecordEmptySectors(track, pause);
    WriteTrack(track);
    ++fDAOCounter1;
    fDAOCounter2 += int32_t(fNextAddress - start);
}

int32_t CRecorder::DAOWriteLeadIn()
{
    fDAOLeadInWritten = true;
    return kNoErr;
}

void CRecorder::RecordEmptySectors(CRecordableTrack* track, int64_t count)
{
    const int32_t size = track->GetSectorSize();
    std::vector<uint8_t> sectors(size_t(kSectorsPerChunk) * size);
    for (int64_t done = 0; done < count;) {
        CheckCancel();
        // A pause of 150 sectors goes out as 128 and 22. The source is told through done how far
        // into the pause it is, and address and progress move on after each piece.
        const int32_t n = int32_t(std::min<int64_t>(count - done, kSectorsPerChunk));
        track->GetRecordableData()->ReadPauseSectors(sectors.data(), done, n);
        WriteSectors(sectors.data(), n, size);
        fNextAddress += n;
        done += n;
        if (fProgress)
            fProgress->UpdateProgress(n);
    }
}

void CRecorder::SkipSectors(int64_t count)
{
    // Moves the address on without sending anything to the recorder.
    fNextAddress += count;
}

void CRecorder::FillHardDiskCache(CRecordableDisc& disc, CHardDiskCache& cache)
{
    int64_t bytes = 0;
    for (int16_t n = 1; n <= disc.GetNumTracks(); ++n)
        if (CRecordableTrack* track = disc.NthRecordableTrack(n);
            track->GetRecordableData()->RequiresHardDiskCache())
            bytes += track->GetNumSectors() * track->GetSectorSize();
    // The sizes of all tracks concerned are summed first, so a lack of room shows before anything
    // is copied.
    CHardDiskCache::CheckRoom(bytes);
    if (fProgress)
        fProgress->SetString(TCFString("Copying the source to the disk cache\u2026"), false);
    for (int16_t n = 1; n <= disc.GetNumTracks(); ++n) {
        CRecordableTrack* track = disc.NthRecordableTrack(n);
        if (!track->GetRecordableData()->RequiresHardDiskCache())
            continue;
        cache.BeginTrack(*track);
        // Reads the track itself, not through SourceOf, and leaves the progress count alone, as
        // its total is the disc's size and nothing reaches the disc yet. If this throws, EndTrack
        // is not reached and the cache's destructor ends the filling.
        ConsumeTrack(
            *track, n,
            [&](const CChunk& chunk) { cache.Append(chunk.fData, chunk.fSectorsFilled, chunk.fSectorSize); },
            false);
        cache.EndTrack();
    }
    if (fProgress)
        fProgress->SetString(TCFString(), true);
}

void CRecorder::DropHardDiskCache()
{
    // The kept cache may be the one fCache points to, so the pointer must not outlive it.
    fCache = nullptr;
    fKeptCache.reset();
}

CRecordableTrack& CRecorder::SourceOf(CRecordableTrack& track)
{
    // Writing and verifying both ask here, so both read the copy when there is one and the
    // original otherwise.
    CRecordableTrack* cached = fCache ? fCache->CachedTrack(&track) : nullptr;
    return cached ? *cached : track;
}

void CRecorder::WriteTrack(CRecordableTrack* track)
{
    // By now any pause has been written, so this is the first sector of the track's data, where
    // VerifyDisc starts reading.
    fTrackStarts.push_back(fNextAddress);
    ConsumeTrack(SourceOf(*track), fTrackNumber, [this](const CChunk& chunk) {
        WriteSectors(chunk.fData, chunk.fSectorsFilled, chunk.fSectorSize);
        // Moved on only when WriteSectors has returned, so a chunk that failed is not counted.
        fNextAddress += chunk.fSectorsFilled;
    });
}

// Runs use on the filled chunks in order, on the calling thread, while the producer reads the
// track into the ring. CDiscChunks::cChunks must be set. An exception from use, a cancel or a
// producer's error ends the loop, and FinishConsuming is called after success as well as after
// failure.
void CRecorder::ConsumeTrack(CRecordableTrack& track, int16_t trackNumber,
                             const std::function<void(const CChunk&)>& use, bool countProgress)
{
    CDiscChunks& ring = *CDiscChunks::cChunks;
    const std::shared_ptr<CProducerLatch> latch = StartTrackProducer(track, trackNumber);
    // A thread must not wait while an exception of its own is alive, so a failure is taken out of its
    // handler before the producer is stopped.
    int32_t failure = kNoErr;
    TCFString message;
    platform::SourceLocation where = platform::SourceLocation::current();
    try {
        // A ring of 16 chunks gives 1440 / 100 = 14; a single chunk gives 0 and is raised to 1. A
        // short track may never fill that many, so the wait also ends when the producer does.
        const int32_t prefill = std::max(1, ring.GetNumChunks() * kPrefillPercent / 100);
        while (ring.GetFullQueue().GetSize() < prefill && !latch->IsSignalled()) {
            CheckCancel();
            PauseBriefly();
        }
        for (;;) {
            CheckCancel();
            // May come back with nothing, and the loop then looks for a cancel again before the
            // next try.
            CChunk* chunk = ring.TakeFull(50);
            if (!chunk) {
                // A producer that has ended has queued its last chunk before it did.
                if (latch->IsSignalled() && ring.GetFullQueue().IsEmpty())
                    LException::Throw(kErrIO);
                continue;
            }
            // Copied out now, because after PopQueue the chunk belongs to the ring again and may
            // be filled anew.
            const int32_t error = chunk->fError;
            const std::optional<GivenUpFailure> raised = chunk->fFailure;
            const bool last = chunk->fEndOfData;
            try {
                // The last chunk may be empty and only carry the end mark; it is then not passed
                // to use.
                if (error == kNoErr && chunk->fSectorsFilled > 0) {
                    use(*chunk);
                    if (fProgress && countProgress) {
                        fProgress->UpdateProgress(chunk->fSectorsFilled);
                        if (const auto rate = fRate.Add(chunk->fSectorsFilled))
                            fProgress->SetTimer(*rate);
                    }
                }
            } catch (...) {
                // The chunk goes back also when use throws; otherwise the ring would be one short.
                chunk->PopQueue();
                throw;
            }
            chunk->PopQueue();
            // Raised only after the chunk has been given back. Its data was not passed to use.
            if (error != kNoErr)
                RaiseChunkError(error, raised);
            if (last)
                break;
        }
    } catch (const LException& error) {
        failure = error.GetErrorCode();
        message = error.GetErrorString();
        where = error.GetWhere();
    } catch (...) {
        LogCaught();
        failure = CurrentExceptionCode();
    }
    FinishConsuming(ring, *latch, failure, message, where);
}

int32_t CRecorder::VerifyDisc(CRecordableDisc* disc, CProgressIndicator* progress)
{
    fProgress = progress;
    // Stays -1 when no difference is found; otherwise it gets the address of the first differing
    // sector.
    fVerifyMismatch = -1;
    fFailureMessage = TCFString();
    fFailureWhere = platform::SourceLocation();
    try {
        StWriteRing ring;
        if (fProgress)
            fProgress->SetTotalToDo(disc->CalcDiscSize(false, true));
        fRate.Start();
        std::vector<uint8_t> medium;
        int64_t start = 0;
        for (int16_t n = 1; n <= disc->GetNumTracks(); ++n) {
            CRecordableTrack* track = disc->NthRecordableTrack(n);
            // The starts a write has noted include the pauses before the tracks. Without them the
            // tracks are taken to lie one behind the other from 0. With starts {150, 1300} and a
            // first track of 1000 sectors, the second is read at 1300, where adding up alone would
            // give 1150.
            if (size_t(n) <= fTrackStarts.size())
                start = fTrackStarts[size_t(n - 1)];
            ConsumeTrack(SourceOf(*track), n, [&](const CChunk& chunk) {
                const size_t bytes = size_t(chunk.fSectorsFilled) * chunk.fSectorSize;
                medium.resize(bytes);
                ReadSectors(start + chunk.fFirstSector, chunk.fSectorsFilled, chunk.fSectorSize,
                            medium.data());
                if (std::memcmp(medium.data(), chunk.fData, bytes) == 0)
                    return;
                size_t at = 0;
                // Needs no bound, as memcmp has found a difference. At byte 5000 with sectors of
                // 2048 it lies 5000 / 2048 = 2 sectors into the chunk; with start 150 and
                // fFirstSector 256 the address is 408.
                while (medium[at] == chunk.fData[at])
                    ++at;
                fVerifyMismatch = start + chunk.fFirstSector + int64_t(at / size_t(chunk.fSectorSize));
                // Leaves through ConsumeTrack, which gives the chunk back and hands the code to
                // FinishConsuming.
                LException::Throw(kErrVerifyMismatch);
            });
            start += track->GetNumSectors();
        }
    } catch (const LException& failure) {
        fFailureMessage = failure.GetErrorString();
        fFailureWhere = failure.GetWhere();
        // Remembered in the recorder as in WriteDisc, so that later CheckCancel calls see the stop
        // too.
        if (failure.GetErrorCode() == kErrUserCanceled)
            fCancelled = true;
        return failure.GetErrorCode();
    } catch (...) {
        LogCaught();
        const int32_t result = CurrentExceptionCode();
        if (result == kErrUserCanceled)
            fCancelled = true;
        return result;
    }
    return kNoErr;
}

// Makes a recorder the current one for a scope, without owning it. Nested scopes must end in
// reverse order, as each puts back the one it found.
StCurrentRecorder::StCurrentRecorder(CRecorder* recorder) : fPrevious(gRecorder)
{
    gRecorder = recorder;
}

StCurrentRecorder::~StCurrentRecorder()
{
    gRecorder = fPrevious;
}
