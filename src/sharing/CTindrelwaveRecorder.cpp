/*
 * Burns a disc on a remote recorder by running the ordinary write path here and queueing its
 * sectors for a network session. Connect works out the byte count and the resource data, opens a
 * link whose client thread sends the queue, waits for the exchanger's dialog and then runs the
 * write, which fills the queue through WriteSectors. The link's Finish judges the session by a
 * shared status, whose byte counter also drives the timeouts. The size is announced before the
 * write starts, so SentTracks and the track overrides must change together. Eject and CloseTray
 * use a short link without a queue.
 */
#include "sharing/CTindrelwaveRecorder.h"

#include "core/CProgressIndicator.h"
#include "core/LException.h"
#include "core/threads/LXMainThreadSwitcher.h"
#include "core/threads/LXThread.h"
#include "core/types/CBigFile.h"
#include "core/types/CResFile.h"
#include "core/types/UFSSpec.h"
#include "disc/CDisc.h"
#include "disc/CVeskoSaver.h"
#include "images/cd/CImageFileInfo.h"
#include "platform/Errors.h"
#include "platform/MainLoop.h"
#include "recording/CDiscWriteThread.h"
#include "recording/RecordableDisc.h"
#include "recording/WriteOptions.h"
#include "sharing/CTindrelwaveExchanger.h"
#include "sharing/MainThreadCall.h"
#include "sharing/SharingServices.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string_view>
#include <thread>

using namespace tindrelwave;

namespace {

constexpr int16_t kRecorderTexts = 8101;
constexpr int16_t kPasswordPromptEntry = 70;
constexpr int16_t kRemoteRecorderNameEntry = 75;
constexpr int16_t kFinishingEntry = 33;
constexpr int16_t kNotAllSentEntry = 31;
constexpr int kPollMs = 100;
// A session that cannot connect fails instead of waiting for the system's own limit.
constexpr int kConnectSeconds = 10;

// Waits a little; the main thread serves its events meanwhile, since a session may need it.
void Pause(int ms)
{
    // The session's questions run on the main thread through RunOnMainThread. Were this thread
    // only to sleep here, a password prompt could not appear and the session would look stuck.
    if (platform::IsMainThread()) {
        LXMainThreadSwitcher::ProcessRequestsToMain();
        platform::ProcessPendingEvents(0);
        LXThreadSleep(ms);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

// The sound the peer is told an audio disc holds: 16-bit samples, 44.1 kHz, two channels.
struct SoundString {
    int16_t id;
    const char* name;
    const char* value;
};
// The values are texts, and the sample size counts bytes: "2" stands for 16 bits.
constexpr SoundString kSoundStrings[] = {
    {1000, "sample-size", "2"}, {1001, "sample-rate", "44100"}, {1002, "channels", "2"}};
constexpr platform::ResType kStringType = platform::MakeResType("STR ");

// Builds a length byte followed by the characters, with no closing zero: "44100" gives six bytes,
// the first of them 5. One byte holds the length, so a text may have at most 255 characters.
std::vector<uint8_t> CountedText(const char* text)
{
    const std::string_view view(text);
    std::vector<uint8_t> bytes(view.size() + 1);
    bytes[0] = uint8_t(view.size());
    std::copy(view.begin(), view.end(), bytes.begin() + 1);
    return bytes;
}

void CopyText(const TCFString& text, std::array<char, CImageFileInfo::kTextSize>& out)
{
    const std::string bytes = text.UTF8();
    // One byte of the field is held back for the closing zero, so a text that is too long is cut
    // and still terminated.
    const size_t n = std::min(bytes.size(), out.size() - 1);
    std::memcpy(out.data(), bytes.data(), n);
    out[n] = 0;
}

// Removes the scratch file whatever happens.
class StScratchFile {
public:
    explicit StScratchFile(TFSSpec spec) : fSpec(std::move(spec)) {}
    ~StScratchFile() { UFSSpec::Delete(fSpec, false, false); }
    // A copy would delete the same file a second time.
    StScratchFile(const StScratchFile&) = delete;
    StScratchFile& operator=(const StScratchFile&) = delete;
    const TFSSpec& Spec() const { return fSpec; }

private:
    TFSSpec fSpec;
};

// Writes the most significant byte first and adds the port. The password store keeps this text and
// MaySendDigest compares it as a whole, so another format would make the addresses remembered so
// far look new.
TCFString AddressText(const LXSocketAddress& address)
{
    const uint32_t a = address.GetAddress();
    return TCFString::CFPrintf("%u.%u.%u.%u:%u", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF,
                               unsigned(address.GetPort()));
}

}  // namespace

CTindrelwaveRecorderLink::CTindrelwaveRecorderLink(const CTindrelwaveAddress& address,
                                                   CTindrelwaveCommand::Command request,
                                                   CTindrelwaveBufferQueue* queue, int64_t total,
                                                   const TCFString& password, const LXSocketAddress& local,
                                                   CTindrelwaveClient::HintsExchanger* exchanger,
                                                   const TCFString& userInfo,
                                                   std::span<const uint8_t> resourceFork, double waitSeconds)
    : fAccount(CTindrelwavePasswordStore::AccountFor(address.GetPeerName())), fPassword(password),
      fPeerAddress(AddressText(address.GetSocketAddress())), fWaitSeconds(waitSeconds)
{
    // A password from the caller goes first; the keyring is asked only when there is none.
    if (fPassword.IsEmpty())
        fPassword = CTindrelwavePasswordStore::FindPassword(fAccount);
    fStoredPassword = !fPassword.IsEmpty();
    auto* client =
        new CTindrelwaveClient(request, queue, total, address, fPassword, this, exchanger, userInfo,
                               resourceFork, local, LXTimeStamp::SecondsFromNow(kConnectSeconds));
    // The status is held by a shared pointer, so Finish and the recorder can still read it once
    // the client's thread is gone.
    fStatus = client->GetStatus();
    LXThread* thread = client->GetThread();
    fThreadID = thread->GetID();
    // The controller gets the thread before it runs, so KillThread can reach the session from its
    // first moment. Resume comes last because the session may call back into this link at once,
    // and the fields set above must be ready by then.
    fController->Add(thread);
    thread->Resume();
}

CTindrelwaveRecorderLink::~CTindrelwaveRecorderLink()
{
    Finish();
}

bool CTindrelwaveRecorderLink::Finish()
{
    if (fFinished)
        return fSuccess;
    // Set before the wait, so a second call, such as the destructor's after an explicit Finish,
    // returns the first verdict and neither waits nor stores anything again.
    fFinished = true;
    // The seconds may be a fraction: 0.5 becomes 500 milliseconds.
    const auto wait = std::chrono::milliseconds(int64_t(fWaitSeconds * 1000));
    auto deadline = std::chrono::steady_clock::now() + wait;
    int64_t sent = fStatus->bytesSent.load();
    int32_t answered = fQuestionsAnswered.load();
    while (!fStatus->ended.load()) {
        // Everything has left: the session closes on its own, and nothing here needs it any more.
        if (fStatus->state.load() == CTindrelwaveClient::kAllSent) {
            fController->RemoveAndNotify(fThreadID, false);
            break;
        }
        // A session that is still sending is never cut off: only one that makes no progress.
        if (const int64_t now = fStatus->bytesSent.load(); now != sent) {
            sent = now;
            deadline = std::chrono::steady_clock::now() + wait;
        }
        // A question is answered within the pause, on this thread: the time the user took over it is
        // no want of progress, however long a password took to type.
        if (const int32_t now = fQuestionsAnswered.load(); now != answered) {
            answered = now;
            deadline = std::chrono::steady_clock::now() + wait;
        }
        // Looked at after both signs of progress, so a byte sent or a question answered during the
        // last pause still moves the deadline before it can end the session.
        if (std::chrono::steady_clock::now() >= deadline) {
            fTimedOut = true;
            KillThread();
            break;
        }
        Pause(kPollMs);
    }
    // The request succeeded only when everything left and nothing failed before.
    fSuccess =
        fSuccess && fStatus->state.load() == CTindrelwaveClient::kAllSent && fStatus->failure.load() == 0;
    // Only a password that went with a successful session reaches the keyring. One the user asked
    // to keep is stored together with the address; one that was there before only gains an
    // address, and only if none is on record.
    if (fSuccess && !fPassword.IsEmpty()) {
        if (fRemember)
            CTindrelwavePasswordStore::Remember(fAccount, fPassword, fPeerAddress);
        else if (fStoredPassword && CTindrelwavePasswordStore::FindFirstAddress(fAccount).IsEmpty())
            CTindrelwavePasswordStore::RememberAddress(fAccount, fPeerAddress);
    }
    return fSuccess;
}

TCFString CTindrelwaveRecorderLink::PromptForPassword(const CTindrelwaveAddress& address)
{
    TCFString typed;
    bool remember = false;
    // The lambda writes to locals by reference and they are read right after the call, so this
    // relies on RunOnMainThread returning only when the lambda is done.
    RunOnMainThread([&] {
        const TCFString prompt =
            TCFString(kRecorderTexts, kPasswordPromptEntry).PlugParams(address.GetPeerName());
        if (auto answer = SharingServices::Get().PromptForPassword(address, prompt, remember))
            typed = *answer;
        // Counted whether or not the user gave a password, because Finish needs to know only that
        // the prompt is over. It is atomic since the thread in Finish may not be the one that
        // counts.
        ++fQuestionsAnswered;
        return 0;
    });
    // A password typed without the wish to keep it goes back to the caller alone. fPassword stays
    // untouched then, so Finish cannot store the typed one.
    if (remember && !typed.IsEmpty()) {
        fRemember = true;
        fPassword = typed;
        fStoredPassword = false;
    }
    return typed;
}

// Asks the user only when a remembered password is about to be used with an address other than the
// one on record. The port is part of the comparison, so the same computer on another port raises
// the question too. A password that was not stored, or one without a known address, passes without
// asking.
bool CTindrelwaveRecorderLink::MaySendDigest(const CTindrelwaveAddress& /*address*/, bool storedPassword)
{
    if (!storedPassword)
        return true;
    const TCFString first = CTindrelwavePasswordStore::FindFirstAddress(fAccount);
    if (first.IsEmpty() || first == fPeerAddress)
        return true;
    bool approved = false;
    RunOnMainThread([&] {
        approved = SharingServices::Get().ApproveNewPeerAddress(TCFString(fAccount), first, fPeerAddress);
        ++fQuestionsAnswered;
        return 0;
    });
    // The approved address is recorded under the same account right away, without waiting for the
    // session to succeed. A refusal leaves the record alone and is returned to the session.
    if (approved)
        CTindrelwavePasswordStore::RememberAddress(fAccount, fPeerAddress);
    return approved;
}

bool CTindrelwaveRecorderLink::ThreadDisappeared() const
{
    return fStatus->ended.load();
}

void CTindrelwaveRecorderLink::KillThread()
{
    // Finish includes this flag in its verdict, so a killed session counts as failed even if its
    // state says that all was sent.
    fSuccess = false;
    fController->KillAllThreads();
}

CTindrelwaveRecorder::CTindrelwaveRecorder(const CTindrelwaveAddress* address)
{
    if (address)
        fAddress = *address;
    // During construction a virtual call stops at this class, so the version below runs even when
    // the object is of a derived class.
    CheckRecorderCapabilities();
    fName = TCFString(kRecorderTexts, kRemoteRecorderNameEntry);
}

CTindrelwaveRecorder::~CTindrelwaveRecorder()
{
    // The session reads the queue: it ends before the queue goes.
    fLink.reset();
}

void CTindrelwaveRecorder::CheckRecorderCapabilities()
{
    CDemoRecorder::CheckRecorderCapabilities();
    fCapabilities.fCanRead = false;
}

void CTindrelwaveRecorder::GetDescription(TCFString& name, TCFString& detail)
{
    name = fName;
    detail = fAddress.GetDisplayName();
}

// SentTracks and WriteTrack both ask this, so the track announced with no sectors of its own is
// the one whose write is skipped. An audio track on an audio disc is kept; the same track beside
// data tracks is not.
bool CTindrelwaveRecorder::LeavesOut(CRecordableTrack* track, int16_t tocType) const
{
    return track->GetTrackType() == CRecordableTrack::kAudioTrack && tocType != CRecordableDisc::kAudioTOC;
}

std::vector<CTindrelwaveRecorder::SentTrack> CTindrelwaveRecorder::SentTracks(CRecordableDisc* disc)
{
    // The peer is told the burn's size before the first byte leaves, so this mirrors what the track
    // steps below send: a disc-at-once burn has each track's pause in front of it, a track-at-once burn
    // the gap in front of every track after the first.
    std::vector<SentTrack> tracks;
    if (!disc)
        return tracks;
    const bool dao = cPreferDAO && CanWriteDiscAtOnce(disc);
    for (int16_t n = 1; n <= disc->GetNumTracks(); ++n) {
        CRecordableTrack* track = disc->NthRecordableTrack(n);
        SentTrack sent;
        sent.sectorSize = track->GetSectorSize();
        // A negative pause counts as none. With fSkipPauses the lead is 0 because DAORecordTrack
        // then passes over the pause and does not write it.
        if (dao)
            sent.lead = fSkipPauses ? 0 : std::max(0, track->GetPauseBeforeTrack());
        else
            sent.lead = n > 1 ? kTrackGap : 0;
        // A track that is left out keeps its entry, with 0 sectors. WriteImageFileResources finds
        // track n at position n - 1, which a missing entry would shift.
        sent.sectors = LeavesOut(track, disc->GetTOCType()) ? 0 : track->GetNumSectors();
        tracks.push_back(sent);
    }
    return tracks;
}

// Besides the sum, this sets fBlockSize from the first track, or to 0 without one.
int64_t CTindrelwaveRecorder::GetDataSize(CRecordableDisc* disc)
{
    CRecordableTrack* first = disc ? disc->NthRecordableTrack(1) : nullptr;
    fBlockSize = first ? first->GetSectorSize() : 0;
    int64_t bytes = 0;
    // Two audio tracks of 1000 sectors of 2352 bytes, burnt track at once, give 1000 * 2352 for
    // the first and (150 + 1000) * 2352 for the second, 5,056,800 bytes together.
    for (const SentTrack& track : SentTracks(disc))
        bytes += (track.lead + track.sectors) * track.sectorSize;
    return bytes;
}

std::vector<uint8_t> CTindrelwaveRecorder::MakeResourceFork(CRecordableDisc* disc)
{
    // The cast of a null disc is null as well, so no disc and a disc of another class both end in
    // the empty result.
    auto* audio = dynamic_cast<CDisc*>(disc);
    if (!audio || audio->GetTOCType() != CRecordableDisc::kAudioTOC)
        return {};
    // Declared ahead of the file objects and so destroyed after them: the file is deleted only
    // once they are gone, also when an exception leaves the method.
    const StScratchFile scratch(UFSSpec::TempFileSpec(0, TCFString("burn-resources-")));
    {
        // UResFiles::Store names no file and works on the current resource file. The caller's is
        // noted here, before the scratch file is opened, and comes back at the end of the block.
        const StCurResFile keep(UResFiles::CurResFile());
        CResFile file;
        file.Specify(scratch.Spec());
        file.CreateNew(0, 0);
        file.Open(kFileReadWritePermission);
        for (const SoundString& entry : kSoundStrings)
            UResFiles::Store(kStringType, entry.id, CountedText(entry.value), std::string(entry.name));
        WriteImageFileResources(*audio);
        {
            CVeskoSaver saver(&file, false);
            audio->SaveCDTextData(saver);
        }
        // Closed before the file is read back below as plain bytes, so that everything stored is
        // in it.
        file.Close();
    }
    CBigFile in(scratch.Spec(), false);
    in.Open(kFileReadPermission);
    std::vector<uint8_t> bytes(size_t(in.GetLength()));
    if (!bytes.empty())
        in.Read(bytes.data(), int32_t(bytes.size()), 0);
    in.Close();
    return bytes;
}

void CTindrelwaveRecorder::WriteImageFileResources(CDisc& disc)
{
    // The disc as the peer receives it: one stream of sound, each track at the place the burn puts it.
    CImageFileInfo info;
    // CopyText fills the fields with UTF-8 bytes, so the encoding declared here has to agree with
    // it.
    info.SetTextEncoding(kCFStringEncodingUTF8);
    // In GetCDTextInfo the first argument 0 means the disc and 1 upward its tracks; the second
    // picks the title (0) or the performer (1).
    CopyText(disc.GetCDTextInfo(0, 0), info.fDiscTitle);
    CopyText(disc.GetCDTextInfo(0, 1), info.fDiscPerformer);
    const std::vector<SentTrack> sent = SentTracks(&disc);
    int64_t offset = 0, sectors = 0;
    for (int16_t n = 1; n <= int16_t(sent.size()); ++n) {
        const SentTrack& track = sent[size_t(n - 1)];
        ImageFileTrackInfo entry;
        entry.mode = ImageFileTrackInfo::kModeAudio;
        entry.sectorSize = uint32_t(track.sectorSize);
        entry.hasPregapData = track.lead > 0;
        entry.pregapSize = int32_t(track.lead);
        // The lead is added before the offset is noted and the track's own sectors after it, so
        // entry.offset points at the sound itself. With two tracks of 1000 sectors of 2352 bytes
        // and a lead of 150 before the second, the offsets are 0 and 1150 * 2352 = 2,704,800.
        offset += track.lead * track.sectorSize;
        entry.offset = offset;
        entry.numSectors = uint32_t(track.sectors);
        CopyText(disc.GetCDTextInfo(n, 0), entry.title);
        CopyText(disc.GetCDTextInfo(n, 1), entry.performer);
        info.AppendTrack(entry);
        offset += track.sectors * track.sectorSize;
        sectors += track.lead + track.sectors;
    }
    // Leads count here as well, 2150 sectors in that example, so the total matches the stream
    // GetDataSize announces.
    info.SetNumSectors(uint32_t(sectors));
    for (const auto& [type, id] : info.GetResourceIDs())
        if (const std::vector<uint8_t> bytes = info.GetResource(type, id); !bytes.empty())
            UResFiles::Store(type, id, bytes);
}

// Parses the newest hints afresh on every call, so two calls in a row may differ when the peer
// reports in between. Without an exchanger there is nothing to parse and the result is a default
// one.
CRecorderMediaInfo CTindrelwaveRecorder::GetMediaInfo() const
{
    if (!fExchanger)
        return CRecorderMediaInfo();
    return CRecorderMediaInfo(fExchanger->GetLatestServerHints().GetText());
}

int16_t CTindrelwaveRecorder::TestUnitReady()
{
    return int16_t(GetMediaInfo().fTestUnitReadyResult);
}

int32_t CTindrelwaveRecorder::GetDiscStatus(bool& appendable, bool& blank, bool& erasable)
{
    // One copy serves all three answers, so they describe the same moment.
    const CRecorderMediaInfo info = GetMediaInfo();
    appendable = info.fIsWritable;
    blank = info.fIsBlank;
    erasable = info.fIsErasable;
    return kNoErr;
}

int32_t CTindrelwaveRecorder::GetFreeSpace(int64_t* sectors)
{
    if (sectors)
        *sectors = fExchanger ? GetMediaInfo().fFreeSectors : 0x3FFFFFFF;
    return kNoErr;
}

uint8_t CTindrelwaveRecorder::GetMediaType()
{
    return fExchanger ? GetMediaInfo().fMediaType : uint8_t(0);
}

int32_t CTindrelwaveRecorder::ShortRequest(CTindrelwaveCommand::Command request)
{
    // The link has no queue and a total of 0, and the call blocks until Finish has its verdict. No
    // password is passed, so the link looks in the keyring and may prompt.
    CTindrelwaveRecorderLink link(fAddress, request, nullptr, 0, TCFString(), LXSocketAddress::sInvalid,
                                  nullptr, TCFString(), {}, fWaitSeconds);
    if (link.Finish())
        return kNoErr;
    // A peer that stopped answering has not been reported yet; any other failure has been.
    const int32_t failure = link.GetSessionStatus()->failure.load();
    // A timeout goes before any failure code. A failure of 0 becomes a timeout too, since
    // returning it would read as success.
    return link.TimedOut() || failure == 0 ? kErrSharingTimeout : failure;
}

int32_t CTindrelwaveRecorder::Eject()
{
    return ShortRequest(CTindrelwaveCommand::kEject);
}

int32_t CTindrelwaveRecorder::CloseTray()
{
    return ShortRequest(CTindrelwaveCommand::kCloseTray);
}

void CTindrelwaveRecorder::Connect(CRecordableDisc* disc, CProgressIndicator* pane,
                                   const CTindrelwaveAddress* address, CTindrelwaveExchanger* exchanger,
                                   const TCFString& userInfo, const LXSocketAddress& local,
                                   const TCFString& password)
{
    // With nothing to burn the method leaves before it touches any state, so LastBurnFailed still
    // tells of the burn before.
    if (!disc || disc->GetNumTracks() == 0)
        return;
    // The burn is one job from the first word to the peer to its end: a Stop from here on is kept.
    BeginJob();
    fTrackCounter = 1;
    fQueue.Empty();
    fLastBurnFailed = false;
    fRawHeader = tHeader();
    if (address)
        fAddress = *address;
    fDisc = disc;
    // The size and the resource data come first because the link's constructor starts the session
    // and needs both. The link takes only a view of the resource bytes, which is why they live in
    // a member and not in a temporary.
    const int64_t total = GetDataSize(disc);
    fResourceFork = MakeResourceFork(disc);
    // After a burn that threw, the old link is still here with its session killed. It is finished
    // off now, so that two sessions do not share the queue.
    fLink.reset();
    fExchanger = exchanger;
    fLink = std::make_unique<CTindrelwaveRecorderLink>(fAddress, CTindrelwaveCommand::kBurn, &fQueue, total,
                                                       password, local, exchanger, userInfo, fResourceFork,
                                                       fWaitSeconds);
    tWriteOptions options;
    options.fProgress = pane;
    options.fAfterWriting = 0;  // the peer settles its own medium
    try {
        if (exchanger) {
            exchanger->WatchSession(fLink->GetSessionStatus());
            // The dialog is polled until it reports that it is done. A session that ends meanwhile
            // leaves through the silent error, and so does a Stop, which is looked at only while
            // the exchanger is still in its created state.
            while (!exchanger->RunDialog()) {
                Pause(kPollMs);
                if (fLink->ThreadDisappeared())
                    LException::Throw(kErrSilent);
                if (exchanger->GetState() == CTindrelwaveExchanger::kCreated && IsCancelled()) {
                    fLink->KillThread();
                    LException::Throw(kErrSilent);
                }
            }
            exchanger->SetProgressPane(pane);
        }
        int32_t result = kNoErr;
        {
            // WriteDisc is not told which recorder to use, so this one is made the current one for
            // just this block.
            StCurrentRecorder current(this);
            result = CDiscWriteThread::WriteDisc(disc, options);
        }
        if (exchanger)
            exchanger->SetProgressPane(nullptr);
        // From here GetMediaInfo and KnowsMedium no longer draw on this session, although the link
        // may still be sending the last buffers.
        fExchanger = nullptr;
        fDisc = nullptr;
        if (result != kNoErr || IsCancelled())
            fLastBurnFailed = true;
        // A stopped write leaves the session waiting for data that never comes: it is ended now, which
        // tells the peer, rather than after the link's wait for a session that makes no progress.
        if (result != kNoErr && IsCancelled())
            fLink->KillThread();
        // Taken before Finish, which may end the session itself. Afterwards a session that had
        // already failed could not be told from one that was given up, and the user might see a
        // second message for the same failure.
        const bool sessionFailedBefore =
            fLink->ThreadDisappeared() && fLink->GetSessionStatus()->failure.load() != 0;
        if (!fLink->Finish()) {
            fLastBurnFailed = true;
            // A session cut off with data unsent has said nothing yet; one that failed has shown why.
            if (!sessionFailedBefore && !IsCancelled() && result == kNoErr)
                SharingServices::Get().ShowError(kErrSharingTimeout,
                                                 TCFString(kSharingTexts, kNotAllSentEntry));
        }
        fLink.reset();
    } catch (...) {
        // The pane, the disc and the exchanger are the caller's, so no pointer to them is kept
        // past the exception. The link stays, marked as failed, until the next Connect or the
        // destructor removes it.
        if (exchanger)
            exchanger->SetProgressPane(nullptr);
        fDisc = nullptr;
        fExchanger = nullptr;
        fLastBurnFailed = true;
        if (fLink)
            fLink->KillThread();
        throw;
    }
}

int32_t CTindrelwaveRecorder::WriteDisc(CRecordableDisc* disc, bool closeDisc, bool simulate,
                                        CProgressIndicator* progress)
{
    // Track count and sector address start over for each write, also when the write does not come
    // through Connect.
    fTrackCounter = 1;
    fRawHeader = tHeader();
    const int64_t total = GetDataSize(disc);
    if (fExchanger) {
        fExchanger->SetProgressPane(nullptr);
        fExchanger->SetBurnTotal(total);
    }
    const int32_t result = CDemoRecorder::WriteDisc(disc, closeDisc, simulate, progress);
    // A cancelled write counts as failed even when the base class returns no error.
    if (result != kNoErr || IsCancelled())
        fLastBurnFailed = true;
    return result;
}

void CTindrelwaveRecorder::RecordTrack(CRecordableTrack* track, int64_t length)
{
    // The counter is 1 at the first track and goes up after this test, so the first track gets no
    // gap and each later one gets 150 empty sectors, as SentTracks announced. The gap is given the
    // coming track, whose sector size the announced lead also uses.
    if (fTrackCounter > 1)
        RecordEmptySectors(track, kTrackGap);
    ++fTrackCounter;
    CDemoRecorder::RecordTrack(track, length);
}

void CTindrelwaveRecorder::WriteTrack(CRecordableTrack* track)
{
    if (LeavesOut(track, fTOCType))
        return;
    CDemoRecorder::WriteTrack(track);
}

void CTindrelwaveRecorder::DAORecordTrack(CRecordableTrack* track, int64_t length)
{
    // The length includes the pause. With a length of 1150 and a pause of 150, the 150 sectors are
    // skipped and the base class gets 1000; left in, they would exceed the announced size.
    if (fSkipPauses) {
        const int32_t pause = track->GetPauseBeforeTrack();
        SkipSectors(pause);
        length -= pause;
    }
    CDemoRecorder::DAORecordTrack(track, length);
}

int32_t CTindrelwaveRecorder::DAOPrepare()
{
    fDAOCounter1 = 0;
    fDAOCounter2 = 0;
    return kNoErr;
}

void CTindrelwaveRecorder::BeginDiscWrite(CRecordableDisc* disc, bool simulate)
{
    CDemoRecorder::BeginDiscWrite(disc, simulate);
    // A session that ended before the write began is caught here, before any sector is prepared.
    if (!fLink || fLink->ThreadDisappeared())
        LException::Throw(kErrSocketIO);
}

void CTindrelwaveRecorder::EndDiscWrite(CRecordableDisc* disc, bool succeeded, bool closeDisc)
{
    CDemoRecorder::EndDiscWrite(disc, succeeded, closeDisc);
    // Shown when the last sectors are queued, which is not the end: Finish still waits for the
    // session to send them.
    if (succeeded && fProgress)
        fProgress->SetIndString(kSharingTexts, kFinishingEntry);
}

void CTindrelwaveRecorder::WriteSectors(const uint8_t* data, int32_t count, int32_t sectorSize)
{
    // Widened before the multiplication, so that a large count cannot overflow 32 bits.
    const int64_t bytes = int64_t(count) * sectorSize;
    if (bytes <= 0)
        return;
    // The network may be slower than the disc's sources: hold the write back while the queue is full,
    // for as long as the session keeps sending.
    const auto wait = std::chrono::milliseconds(int64_t(fWaitSeconds * 1000));
    auto deadline = std::chrono::steady_clock::now() + wait;
    int64_t sent = fLink ? fLink->GetSessionStatus()->bytesSent.load() : 0;
    // With 32 buffers queued the write goes on and adds the 33rd; from 33 on it waits. Each change
    // of the byte counter renews the deadline, so a slow peer is tolerated and a silent one ends
    // the write with a timeout. A Stop is noticed once per round.
    while (fQueue.GetSize() > kMaxQueuedBuffers) {
        if (!fLink || fLink->ThreadDisappeared())
            LException::Throw(kErrSocketIO);
        CheckCancel();
        if (const int64_t now = fLink->GetSessionStatus()->bytesSent.load(); now != sent) {
            sent = now;
            deadline = std::chrono::steady_clock::now() + wait;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            LException::Throw(kErrSharingTimeout);
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
    // Asked again because the loop above does not run at all when the queue has room, and because
    // the session may have ended during the last sleep.
    if (!fLink || fLink->ThreadDisappeared())
        LException::Throw(kErrSocketIO);
    // The headers are patched in the buffer, as the caller's data is const. This must happen
    // before Put, since the session may send a buffer as soon as it is queued.
    auto buffer = std::make_shared<CTindrelwaveBufferQueue::Buffer>(int32_t(bytes), data);
    // Raw sectors of a data disc carry their address: the sectors' sources do not know where they land.
    if (sectorSize == USector::kRawSectorSize && fTOCType != CRecordableDisc::kAudioTOC)
        USector::PatchHeader(buffer->fBytes, count, fRawHeader);
    fQueue.Put(std::move(buffer));
    CheckCancel();
}
