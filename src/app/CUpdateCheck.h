#pragma once

#include "core/types/TCFString.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

#include <cstdint>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// The texts of the update check, by entry.
constexpr int16_t kUpdateStrings = 8138;
enum : int16_t {
    kUpdateHeader = 1,
    kUpdateDescription = 2,
    kUpdateCurrentTitle = 3,
    kUpdateCurrentText = 4,
    kUpdateFailedTitle = 5,
    kUpdateFailedText = 6,
    kUpdateNoAddress = 7,
    kUpdatePage = 8,
};
TCFString UpdateText(int16_t index);

// The answer of one update check.
struct tUpdateOffer {
    enum class Result { kNoCheck, kUpToDate, kNewer, kFailed };
    Result result = Result::kNoCheck;
    QString version;  // the remote version
    QString header;   // texts to show, from the details list or our defaults
    QString description;
    QUrl browserURL;    // only ever http or https; empty otherwise
    int32_t error = 0;  // for kFailed
};

// Asks the update address (a setting, empty by default: then nothing is contacted) for a property list
// with "version" and "details", and when the version is newer than ours, the details list for the texts
// and the web page to show. Each answer is bounded in size and in time; a page address that is not http
// or https is dropped. Runs on the main thread's event loop; the listener hears once per Start.
class CUpdateCheck : public QObject {
public:
    using Listener = std::function<void(const tUpdateOffer& offer)>;

    static constexpr int64_t kMaxAnswerBytes = 64 * 1024;
    static constexpr int kDefaultTimeoutMs = 15000;
    static constexpr const char* kListName = "Q3.plist";
    static constexpr const char* kProductName = "Quilvar";

    explicit CUpdateCheck(QObject* parent = nullptr);
    ~CUpdateCheck() override;

    void SetListener(Listener listener) { fListener = std::move(listener); }
    void SetTimeout(int milliseconds) { fTimeoutMs = milliseconds; }
    void SetMaxAnswerBytes(int64_t bytes) { fMaxBytes = bytes; }
    // `baseURL` ends with "/"; the list name is appended. `ourVersion` like "1.2.3".
    void Start(const QString& baseURL, const QString& ourVersion, const QString& localization = "English");
    bool IsRunning() const { return fReply != nullptr; }

    // Version strings "1.2.3" with an optional stage letter and number ("1.2b4") as one comparable number.
    static uint32_t VersionNumber(const QString& version);
    // Only http and https addresses may be opened.
    static bool IsOpenableURL(const QUrl& url);
    // Reads the version list's answer into `offer`: kFailed (kErrPropertyListDamaged) for an answer that
    // is no dictionary with a "version" text, else kUpToDate, or kNewer with the details list's address
    // in `details` (empty unless it is an openable address).
    static void ReadVersionAnswer(const QByteArray& body, const QString& ourVersion, tUpdateOffer& offer,
                                  QUrl& details);
    // Reads the details list's answer (empty or damaged: our default texts stand in) into the texts and
    // page of a kNewer offer.
    static void ReadDetailsAnswer(const QByteArray& body, const QString& localization,
                                  const QString& ourVersion, tUpdateOffer& offer);

private:
    enum class Stage { kVersion, kDetails };
    void Fetch(const QUrl& url, Stage stage);
    void OnReadyRead();
    void OnFinished();
    void Fail(int32_t error);
    void Finish();
    void HandleVersion(const QByteArray& body);
    void HandleDetails(const QByteArray& body);

    std::unique_ptr<QNetworkAccessManager> fNetwork;
    QNetworkReply* fReply = nullptr;
    QTimer* fTimer = nullptr;
    QByteArray fBody;
    Stage fStage = Stage::kVersion;
    bool fTooLarge = false;
    bool fTimedOut = false;
    int fTimeoutMs = kDefaultTimeoutMs;
    int64_t fMaxBytes = kMaxAnswerBytes;
    QString fOurVersion;
    QString fLocalization;
    tUpdateOffer fOffer;
    Listener fListener;
};
