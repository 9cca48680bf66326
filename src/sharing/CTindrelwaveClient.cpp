/*
 * Holds one session with a peer as a fixed sequence of command lines, each followed by a wait for
 * its reply. A reply that does not fit, a timeout or a lost connection leaves the sequence as an
 * LException, which ExceptionCaught turns into a failure code and, unless it is silent, an alert
 * on the main thread. Progress and outcome are kept in a shared Status that outlives the client.
 * Sector data comes from a queue that another thread fills and leaves as packs on channel 0 until
 * the total is reached; the media check may still set that total, so it comes before the request.
 */
#include "sharing/CTindrelwaveClient.h"

#include "core/LException.h"
#include "platform/Errors.h"
#include "sharing/MainThreadCall.h"
#include "sharing/SharingServices.h"
#include "sharing/UTindrelwavePasswords.h"

#include <algorithm>

using namespace tindrelwave;

namespace {

constexpr char kBanner[] = "TINDRELWAVE 1.0";
constexpr char kBannerReply[] = "TINDRELWAVE ";
constexpr char kChallenge[] = "CHALLENGE ";
constexpr char kAuthGuest[] = "AUTH GUEST ";
constexpr char kAuthUser[] = "AUTH USER ";
constexpr char kAuthReply[] = "ACK AUTH";
// The guest login's reply may be preceded by stray packs, which are answered and skipped.
constexpr int kLoginAttempts = 5;
constexpr int kResourceForkAttempts = 5;
constexpr int16_t kNoPasswordEntry = 12;

// The session's failures and the entries of kSharingTexts that tell them.
struct FailureText {
    int32_t code;
    int16_t entry;
};
// A code without a row here is shown with the exception's own error string.
constexpr FailureText kFailureTexts[] = {
    {kErrSharingUnexpectedReply, 13}, {kErrSharingPasswordRefused, 14},
    {kErrSocketConnect, 16},          {kErrSocketIO, 17},
    {kErrSharingTimeout, 30},
};

void ShowOnMainThread(int32_t code, const TCFString& message)
{
    // Code and message are captured by value, so the call does not depend on the session thread's
    // variables.
    RunOnMainThread([code, message] {
        SharingServices::Get().ShowError(code, message);
        return 0;
    });
}

}  // namespace

CTindrelwaveHints CTindrelwaveClient::HintsExchanger::GetLatestServerHints()
{
    const std::lock_guard lock(fHintsMutex);
    return fLatest;
}

// Accepting at once makes the media check ask the peer a single time; an override that returns
// false makes ExchangeMediaHints ask again.
bool CTindrelwaveClient::HintsExchanger::VetHints(const CTindrelwaveHints& hints)
{
    StoreLatestServerHints(hints);
    return true;
}

void CTindrelwaveClient::HintsExchanger::StoreLatestServerHints(const CTindrelwaveHints& hints)
{
    const std::lock_guard lock(fHintsMutex);
    fLatest = hints;
}

CTindrelwaveClient::CTindrelwaveClient(CTindrelwaveCommand::Command request, CTindrelwaveBufferQueue* queue,
                                       int64_t total, const CTindrelwaveAddress& address,
                                       const TCFString& password, PasswordPrompter* prompter,
                                       HintsExchanger* exchanger, const TCFString& userInfo,
                                       std::span<const uint8_t> resourceFork, const LXSocketAddress& local,
                                       const LXTimeStamp& connectDeadline)
    : CTindrelwaveIO(address.GetSocketAddress(), local, connectDeadline), fRequest(request), fQueue(queue),
      fPassword(password), fAddress(address), fPrompter(prompter), fExchanger(exchanger), fUserInfo(userInfo),
      fResourceFork(resourceFork)
{
    SetTotalBytes(total);
}

CTindrelwaveClient::~CTindrelwaveClient()
{
    // Set here rather than at the end of RunConnected, so that holders of the status see the end
    // after a failure or an abandoned login too.
    fStatus->ended.store(true);
}

void CTindrelwaveClient::RunConnected()
{
    CheckBanner();
    // The text after "CHALLENGE " is what the login digests are made from. A false result has
    // already recorded its failure, so the session just returns, without kAllSent and without a
    // CLOSE.
    if (!LogIn(ReadCommand(TCFString(kChallenge), 1)))
        return;
    SelectRecorder();
    SendUserInfo();
    // Must come before the request: ExchangeHints may set the total that SendRequest announces and
    // SendData counts against.
    if (fExchanger)
        ExchangeMediaHints();
    SendRequest();
    SendData();
    // Stored before the closing handshake, so a failure in Close leaves kAllSent standing beside
    // the failure code.
    fStatus->state.store(kAllSent);
    Close();
}

void CTindrelwaveClient::CheckBanner()
{
    WriteCommand(TCFString(kBanner));
    ReadCommand(TCFString(kBannerReply), 1);
}

// The empty prefix accepts whatever line comes, so a refusal returns false and the caller can try
// another key; a timeout or lost connection still throws.
bool CTindrelwaveClient::TryLogin(const char* command, const TCFString& key, const TCFString& challenge)
{
    WriteCommand(TCFString(command) + UTindrelwavePasswords::ScramblePassword(key, challenge));
    return ReadCommand(TCFString(), kLoginAttempts).HasPrefix(TCFString(kAuthReply));
}

// Tries the guest key, then the stored password, then a typed one, all against the same challenge.
bool CTindrelwaveClient::LogIn(const TCFString& challenge)
{
    if (TryLogin(kAuthGuest, UTindrelwavePasswords::GuestKey(), challenge))
        return true;
    // A digest of a stored password goes only where the user has let it go.
    if (!fPassword.IsEmpty() && fPrompter && fPrompter->MaySendDigest(fAddress, true) &&
        TryLogin(kAuthUser, fPassword, challenge))
        return true;
    // Having no prompter counts the same as a user who gives no password.
    const TCFString typed = fPrompter ? fPrompter->PromptForPassword(fAddress) : TCFString();
    if (typed.IsEmpty()) {
        SendError(kErrorNoPassword, kNoPasswordEntry);
        // No exception is raised on this path, so ExceptionCaught will not record the failure; it
        // has to be stored here.
        fStatus->failure.store(kErrSilent);
        return false;
    }
    fPassword = typed;
    WriteCommand(TCFString(kAuthUser) + UTindrelwavePasswords::ScramblePassword(fPassword, challenge));
    try {
        ReadCommand(TCFString(kAuthReply), 1);
    } catch (const LException&) {
        // Any LException from the wait, a timeout included, is reported as a refused password.
        LException::Throw(kErrSharingPasswordRefused);
    }
    return true;
}

// The peer must repeat the index: "SELECTRECORDER 2" is answered by a line that begins "ACK
// SELECTRECORDER 2".
void CTindrelwaveClient::SelectRecorder()
{
    const TCFString index = TCFString::Int(fAddress.GetRecorderIndex());
    WriteCommand(TCFString("SELECTRECORDER ") + index);
    ReadCommand(TCFString("ACK SELECTRECORDER ") + index, 1);
}

void CTindrelwaveClient::SendUserInfo()
{
    if (fUserInfo.IsEmpty())
        return;
    const TCFString encoded = UTindrelwavePasswords::EncodeBase64(fUserInfo);
    WriteCommand(TCFString("SETUSERINFO ") + encoded);
    ReadCommand(TCFString("ACK SETUSERINFO ") + encoded, 1);
}

// Cuts the reply at its first two blanks. "3 QUJD more" has its first blank at 1, giving kind 3;
// the second blank, at 4 in "QUJD more", ends the base64 text, which decodes to "ABC". Both blanks
// are required, so text that stops right after the base64 part is refused.
CTindrelwaveHints CTindrelwaveClient::ParseMediaReply(const TCFString& rest)
{
    const QString& text = rest.Ref();
    const qsizetype firstBlank = text.indexOf(QLatin1Char(' '));
    // Below 1 covers a missing blank (-1) as well as an empty field before it (0).
    if (firstBlank < 1)
        LException::Throw(kErrSharingUnexpectedReply);
    bool complete = false;
    const TCFString kindText(text.left(firstBlank));
    const int32_t kind = kindText.ToLong(10, &complete);
    if (!complete)
        LException::Throw(kErrSharingUnexpectedReply);
    const QString after = text.mid(firstBlank + 1);
    const qsizetype secondBlank = after.indexOf(QLatin1Char(' '));
    if (secondBlank < 1)
        LException::Throw(kErrSharingUnexpectedReply);
    TCFString hintsText;
    if (!UTindrelwavePasswords::DecodeBase64(hintsText, TCFString(after.left(secondBlank))))
        LException::Throw(kErrSharingUnexpectedReply);
    return CTindrelwaveHints(kind, hintsText);
}

void CTindrelwaveClient::ExchangeMediaHints()
{
    CTindrelwaveHints received;
    // Nothing here limits or paces the repeated requests; VetHints does both, by sleeping before
    // it returns false, by returning true, or by throwing to cancel.
    do {
        WriteCommand(TCFString("REQUESTMEDIA 1"));
        received = ParseMediaReply(ReadCommand(TCFString("ACK REQUESTMEDIA 1 "), 1));
    } while (!fExchanger->VetHints(received));
    // The client is passed along so that a long wait can send NOPs and set the total bytes before
    // returning.
    const CTindrelwaveHints ours = fExchanger->ExchangeHints(received, *this);
    const TCFString hints =
        TCFString::Int(ours.GetKind()) + TCFString(" ") + UTindrelwavePasswords::EncodeBase64(ours.GetText());
    WriteCommand(TCFString("SETHINTS ") + hints);
    ReadCommand(TCFString("ACK SETHINTS ") + hints, 1);
}

void CTindrelwaveClient::SendRequest()
{
    switch (fRequest) {
    case CTindrelwaveCommand::kEject:
        WriteCommand(TCFString("EJECT"));
        ReadCommand(TCFString("ACK EJECT "), 1);
        break;
    case CTindrelwaveCommand::kCloseTray:
        WriteCommand(TCFString("CLOSETRAY"));
        ReadCommand(TCFString("ACK CLOSETRAY "), 1);
        break;
    case CTindrelwaveCommand::kBurn: {
        // The fork travels ahead of EASYBURN because data packs follow directly on that command's
        // reply.
        if (!fResourceFork.empty()) {
            WriteCommand(TCFString("SETRESFORK ") + UTindrelwavePasswords::EncodeBase64(
                                                        fResourceFork.data(), int32_t(fResourceFork.size())));
            ReadCommand(TCFString("ACK SETRESFORK "), kResourceForkAttempts);
        }
        const TCFString total = TCFString::Int(GetTotalBytes());
        WriteCommand(TCFString("EASYBURN ") + total);
        // The closing blank ends the number: for a total of 2048, a reply naming 20480 does not
        // match.
        ReadCommand(TCFString("ACK EASYBURN ") + total + TCFString(" "), 1);
        break;
    }
    // A session without a request fails here, after login but before any data is sent.
    case CTindrelwaveCommand::kNone: LException::Throw(kErrParam);
    }
}

void CTindrelwaveClient::SendData()
{
    const int64_t total = GetTotalBytes();
    // With a total of 0 the loop never runs, so a request without data needs no queue.
    while (GetBytesSent() < total) {
        if (!fQueue)
            LException::Throw(kErrParam);
        // The write thread fills the queue; waiting for it is the link's to bound, which ends this thread.
        const CTindrelwaveBufferQueue::BufferPtr buffer = fQueue->Get(LXTimeStamp::sForever);
        // A null or empty buffer adds nothing to the count, so the loop simply asks for the next
        // one.
        if (!buffer)
            continue;
        // A last buffer that is longer than what remains of the total is cut, so the peer never
        // gets more than was announced.
        const int64_t take = std::min<int64_t>(total - GetBytesSent(), int64_t(buffer->fBytes.size()));
        for (int64_t at = 0; at < take;) {
            // A buffer of 150000 bytes leaves as packs of 65536, 65536 and 18928 bytes.
            const int64_t pack = std::min<int64_t>(kMaxPackPayload, take - at);
            WritePack(0, std::span<const uint8_t>(buffer->fBytes.data() + at, size_t(pack)));
            at += pack;
            AddBytesSent(pack);
            fStatus->bytesSent.store(GetBytesSent());
        }
    }
}

void CTindrelwaveClient::Close()
{
    WriteCommand(TCFString("CLOSE"));
    // The peer answers with the bare word, not with an ACK line as for the other commands.
    ReadCommand(TCFString("CLOSE"), 1);
}

// Reads its own reply from the connection, so it belongs on the session thread at a moment when no
// other reply is awaited, as in ExchangeHints.
void CTindrelwaveClient::WriteNOP()
{
    WriteCommand(TCFString("NOP"));
    ReadCommand(TCFString("ACK NOP"), 1);
}

void CTindrelwaveClient::ShowPeerError(int32_t code, const TCFString& message)
{
    ShowOnMainThread(code, message);
}

void CTindrelwaveClient::ExceptionCaught(const LException& failure)
{
    const int32_t code = failure.GetErrorCode();
    // In the status 0 means running or ended well, so an exception with code 0 is recorded as
    // kErrSilent. The store comes before the alert, so watchers learn of the failure while the
    // alert is still waiting.
    fStatus->failure.store(code != 0 ? code : kErrSilent);
    if (code != kErrSilent && code != 0) {
        TCFString message = failure.GetErrorString();
        for (const FailureText& text : kFailureTexts)
            if (text.code == code)
                message = TCFString(kSharingTexts, text.entry);
        // The alert waits for the main thread, which a thread with a live exception would not do.
        LXThreadResetLException();
        ShowOnMainThread(code, message);
    }
    SetError(1);
}
