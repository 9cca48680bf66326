#include "browser/ui/UTiVoSupport.h"

#include "core/LException.h"
#include "core/types/TCFString.h"
#include "platform/Errors.h"

#include <QFileInfo>

#include <atomic>

namespace {

constexpr char kTiVoType[] = "video/x-tivo";

std::atomic<bool> sInstalled{false};

}  // namespace

ExportLauncher::DesktopApplication CTiVoFileFilter::GetTiVoPlayer()
{
    return ExportLauncher::FindDefaultApplication(kTiVoType);
}

bool CTiVoFileFilter::FileAccepted(const TFSSpec& file, const FInfo&)
{
    const QString name = QString::fromStdString(file.GetName().UTF8());
    return name.endsWith(QStringLiteral(".tivo"), Qt::CaseInsensitive) && GetTiVoPlayer().IsValid();
}

void CPlayerHandOffPreview::DoShow(const QRect&, const QRect&)
{
    StopOthers();
    const TFSSpec file = FileToPlay();
    const ExportLauncher::DesktopApplication player = Player();
    if (!player.IsValid() || !file.IsValid())
        return;
    const QFileInfo info(QString::fromStdString(file.GetPOSIXPath()));
    if (ExportLauncher::OpenWithApplication(player, info.absoluteFilePath().toStdString()) != kNoErr)
        return;
    // The player has the file now: the preview's life is over at once.
    WillShow();
    DidShow();
    WillStartPlaying(kPlayWithPlayer);
    DidStartPlaying(kPlayWithPlayer);
    WillStop();
    DidStop();
    WillClose();
    DidClose();
}

bool UTiVoSupport::IsInstalled()
{
    return sInstalled.load();
}

void UTiVoSupport::ValidateInstallation()
{
    // This program carries no such player: it is never found, and never marked installed.
    sInstalled.store(false);
}

void UTiVoSupport::Install()
{
    // An installer run as administrator has no place here: the installation is not available, and a
    // failed one marks nothing installed.
    LException::Throw(kErrUnimplemented);
}

void UTiVoSupport::LaunchVideoPlayer()
{
    LException::Throw(kErrUnimplemented);
}

void UTiVoSupport::LaunchPellmar()
{
    LException::Throw(kErrUnimplemented);
}
