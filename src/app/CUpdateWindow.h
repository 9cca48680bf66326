#pragma once

#include "app/CUpdateCheck.h"
#include "core/prefs/VeskoPrefsKeys.h"

#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;

// The settings of the update check: the address asked (empty by default, and then nothing is
// contacted) and whether a check runs once per launch.
namespace UUpdateSettings {
constexpr const char* kAddressKey = kUpdateAddressKey;
QString GetAddress();
void SetAddress(const QString& address);
bool GetAutoUpdate();
void SetAutoUpdate(bool on);
}  // namespace UUpdateSettings

// Offers a newer version: its texts, "More Info" that opens the web page in the browser (only an http
// or https page; without one the button is off) and "Ignore". One window serves every report.
class CUpdateWindow : public QDialog {
public:
    using Opener = std::function<bool(const QUrl& url)>;

    explicit CUpdateWindow(QWidget* parent = nullptr);
    void Show(const tUpdateOffer& offer);
    void SetOpener(Opener opener) { fOpen = std::move(opener); }

    // The application's one window, made on first use.
    static CUpdateWindow& Shared();

private:
    void MoreInfo();

    QLabel* fHeader = nullptr;
    QLabel* fDescription = nullptr;
    QCheckBox* fAuto = nullptr;
    QPushButton* fMore = nullptr;
    QUrl fURL;
    Opener fOpen;
};

// The Check for Updates command and the automatic check: a user-asked check says when there is nothing
// new or when it failed; an automatic one stays silent then. Both show a newer version in the shared
// window. Answers the running check, which the caller keeps until it reports.
std::unique_ptr<CUpdateCheck> DoCheckForUpdates(bool userAsked, const QString& ourVersion);
