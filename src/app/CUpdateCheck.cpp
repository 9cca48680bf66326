/*
 * Fetches a property list that names the latest version, compares it with ours and, if it is
 * newer, fetches a second list with the texts to show. Start leads to Fetch, OnReadyRead gathers
 * the answer, and OnFinished passes it to HandleVersion or HandleDetails according to the stage.
 * Both stages share one set of members for reply, body and flags, so one request runs at a time.
 * Results gather in the offer, which Finish hands to the listener. Failing to get the first list
 * fails the check; failing to get the second does not.
 */
#include "app/CUpdateCheck.h"

#include "core/types/Formatting.h"
#include "platform/Errors.h"
#include "platform/Plist.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

constexpr int32_t kErrAnswerTooLarge = kErrFileTooLarge;
constexpr int32_t kErrAnswerTimedOut = kErrSocketIO;
constexpr int32_t kErrAnswerDamaged = kErrPropertyListDamaged;

// Gives null both for a missing key and for a value of another kind, so callers treat a wrongly
// typed entry as absent.
const platform::PlistValue* Entry(const platform::PlistValue& dictionary, const char* key,
                                  platform::PlistKind kind)
{
    const platform::PlistValue* value = dictionary.Find(key);
    return value && value->Is(kind) ? value : nullptr;
}

QString StringEntry(const platform::PlistValue& dictionary, const char* key)
{
    const platform::PlistValue* value = Entry(dictionary, key, platform::PlistKind::kString);
    return value ? QString::fromStdString(*value->String()) : QString();
}

// False also for a list that parses but whose root is not a dictionary.
bool ParseDictionary(const QByteArray& body, platform::PlistValue& value)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(body.constData());
    return platform::ReadPlist(std::span<const uint8_t>(bytes, size_t(body.size())), value) == kNoErr &&
           value.Is(platform::PlistKind::kDictionary);
}

}  // namespace

TCFString UpdateText(int16_t index)
{
    return TCFString(kUpdateStrings, index);
}

CUpdateCheck::CUpdateCheck(QObject* parent)
    : QObject(parent), fNetwork(std::make_unique<QNetworkAccessManager>())
{
}

CUpdateCheck::~CUpdateCheck()
{
    // Disconnecting comes first because abort emits finished at once, which would run OnFinished
    // and the listener on an object being destroyed. The timer is the reply's child and goes with
    // it.
    if (fReply) {
        fReply->disconnect(this);
        fReply->abort();
        fReply->deleteLater();
    }
}

uint32_t CUpdateCheck::VersionNumber(const QString& version)
{
    const QByteArray text = version.toUtf8().left(255);
    return VersionStrToNum(text.constData());
}

// Applied to the addresses to fetch and to the page offered to the user. An address with another
// scheme, such as file or mailto, or without a host is refused.
bool CUpdateCheck::IsOpenableURL(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == "http" || scheme == "https");
}

void CUpdateCheck::Start(const QString& baseURL, const QString& ourVersion, const QString& localization)
{
    if (IsRunning())
        return;
    fOffer = tUpdateOffer{};
    fOurVersion = ourVersion;
    fLocalization = localization;
    // No address configured: nothing is contacted at all.
    if (baseURL.trimmed().isEmpty()) {
        // Reported from the event loop, so the listener is called after Start has returned, just
        // as with a real answer. With this object as context, the call is dropped if the object
        // goes first.
        QTimer::singleShot(0, this, [this] { Finish(); });
        return;
    }
    // Only the base is cut to length, so the list's name is always appended whole.
    const QUrl url(baseURL.left(1023) + QString::fromLatin1(kListName));
    if (!IsOpenableURL(url)) {
        QTimer::singleShot(0, this, [this] { Fail(kErrParam); });
        return;
    }
    Fetch(url, Stage::kVersion);
}

void CUpdateCheck::Fetch(const QUrl& url, Stage stage)
{
    // The second stage reuses these members; without the reset its body would be appended to the
    // version list.
    fStage = stage;
    fBody.clear();
    fTooLarge = false;
    fTimedOut = false;
    QNetworkRequest request(url);
    // Redirects may not lead from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(3);
    request.setTransferTimeout(fTimeoutMs);
    fReply = fNetwork->get(request);
    // The transfer timeout restarts with every byte; the whole answer must come within the bound too.
    fTimer = new QTimer(fReply);
    fTimer->setSingleShot(true);
    connect(fTimer, &QTimer::timeout, this, [this] {
        // Set before the abort, which emits finished at once: OnFinished reads the flag to tell a
        // timeout from other errors.
        fTimedOut = true;
        if (fReply)
            fReply->abort();
    });
    fTimer->start(fTimeoutMs);
    connect(fReply, &QNetworkReply::readyRead, this, &CUpdateCheck::OnReadyRead);
    connect(fReply, &QNetworkReply::finished, this, &CUpdateCheck::OnFinished);
}

void CUpdateCheck::OnReadyRead()
{
    if (!fReply || fTooLarge)
        return;
    // Asks for one byte more than is still allowed, so an oversized answer shows itself without
    // being read in full. With a limit of 1000 and 900 bytes held it reads up to 101: a total of
    // 1000 passes, 1001 does not.
    const QByteArray chunk = fReply->read(fMaxBytes + 1 - fBody.size());
    fBody += chunk;
    // The announced length counts too, so a large answer can be stopped before its bytes arrive.
    if (fBody.size() > fMaxBytes ||
        fReply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > fMaxBytes) {
        fTooLarge = true;
        fReply->abort();
    }
}

void CUpdateCheck::OnFinished()
{
    QNetworkReply* reply = fReply;
    if (!reply)
        return;
    // Collects bytes that have arrived but are still unread. This may yet raise the size flag, so
    // success is judged only afterwards.
    if (!fTooLarge && reply->error() == QNetworkReply::NoError)
        OnReadyRead();
    // Cleared before the answer is handled, because HandleVersion may start the next fetch, which
    // stores a new reply and timer here. The old reply is deleted later since its own signal is
    // still being delivered.
    fReply = nullptr;
    fTimer = nullptr;
    reply->deleteLater();
    const bool ok = !fTooLarge && !fTimedOut && reply->error() == QNetworkReply::NoError;
    // Copied for the same reason: the next fetch overwrites the stage and empties the body.
    const Stage stage = fStage;
    const QByteArray body = fBody;
    if (stage == Stage::kVersion) {
        // Size is checked first, then the overall timeout; other failures, including a stalled
        // transfer that Qt ends itself, become kErrIO.
        if (!ok)
            Fail(fTooLarge ? kErrAnswerTooLarge : fTimedOut ? kErrAnswerTimedOut : kErrIO);
        else
            HandleVersion(body);
    } else {
        // A missing or damaged details list only costs the texts: our defaults stand in.
        HandleDetails(ok ? body : QByteArray());
    }
}

void CUpdateCheck::Fail(int32_t error)
{
    fOffer.result = tUpdateOffer::Result::kFailed;
    fOffer.error = error;
    Finish();
}

void CUpdateCheck::Finish()
{
    // A copy, so that a listener may call Start again, which resets the member, without changing
    // the offer it was given.
    const tUpdateOffer offer = fOffer;
    if (fListener)
        fListener(offer);
}

void CUpdateCheck::ReadVersionAnswer(const QByteArray& body, const QString& ourVersion, tUpdateOffer& offer,
                                     QUrl& details)
{
    details = QUrl();
    platform::PlistValue list;
    const QString version = ParseDictionary(body, list) ? StringEntry(list, "version") : QString();
    // A list that cannot be read and one without a version text count alike as damaged.
    if (version.isEmpty()) {
        offer.result = tUpdateOffer::Result::kFailed;
        offer.error = kErrAnswerDamaged;
        return;
    }
    offer.version = version;
    // Equal versions count as up to date; only a higher number makes an offer.
    if (VersionNumber(version) <= VersionNumber(ourVersion)) {
        offer.result = tUpdateOffer::Result::kUpToDate;
        return;
    }
    offer.result = tUpdateOffer::Result::kNewer;
    const QUrl address(StringEntry(list, "details").left(1023));
    // An unusable details address is left empty rather than failing the check, and HandleVersion
    // then goes on without a second request.
    if (IsOpenableURL(address))
        details = address;
}

void CUpdateCheck::ReadDetailsAnswer(const QByteArray& body, const QString& localization,
                                     const QString& ourVersion, tUpdateOffer& offer)
{
    platform::PlistValue list;
    if (!body.isEmpty() && ParseDictionary(body, list)) {
        const platform::PlistValue* texts =
            Entry(list, localization.toUtf8().constData(), platform::PlistKind::kDictionary);
        // English replaces a missing language as a whole, not text by text. If the user's language
        // is there but lacks a header, the built-in header below is used, not the English one.
        if (!texts)
            texts = Entry(list, "English", platform::PlistKind::kDictionary);
        if (texts) {
            offer.header = StringEntry(*texts, "header");
            offer.description = StringEntry(*texts, "description");
            const QUrl page(StringEntry(*texts, "browserURL"));
            if (IsOpenableURL(page))
                offer.browserURL = page;
        }
    }
    const TCFString product(QString::fromLatin1(kProductName));
    // Each text is filled in separately, so a list may supply some and leave the rest. The header
    // names the new version, the description the one in use.
    if (offer.header.isEmpty())
        offer.header = UpdateText(kUpdateHeader).PlugParams(product, TCFString(offer.version)).Ref();
    if (offer.description.isEmpty())
        offer.description = UpdateText(kUpdateDescription).PlugParams(product, TCFString(ourVersion)).Ref();
    if (offer.browserURL.isEmpty()) {
        const QUrl page(UpdateText(kUpdatePage).Ref().trimmed());
        // The built-in page must pass the same test, so the offer's page can still be empty and
        // whoever uses it has to allow for that.
        if (IsOpenableURL(page))
            offer.browserURL = page;
    }
}

void CUpdateCheck::HandleVersion(const QByteArray& body)
{
    QUrl details;
    ReadVersionAnswer(body, fOurVersion, fOffer, details);
    if (fOffer.result != tUpdateOffer::Result::kNewer)
        return Finish();
    if (!details.isEmpty())
        Fetch(details, Stage::kDetails);
    else
        HandleDetails(QByteArray());
}

void CUpdateCheck::HandleDetails(const QByteArray& body)
{
    ReadDetailsAnswer(body, fLocalization, fOurVersion, fOffer);
    Finish();
}
