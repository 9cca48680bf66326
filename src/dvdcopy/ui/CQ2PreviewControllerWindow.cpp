/*
 * Turns clicks on a small floating panel into calls on the DvdPlayback, which is asked of the
 * player anew for each action because there may be none. IQ2PreviewControllerWindow builds the
 * buttons and labels, so it has to run before anything that touches them. From then on control
 * comes from two sides: button signals reach the Do methods, and fTimer polls the playback through
 * SyncToMedia. Holding a chapter button is tracked by fScanned and fPending, which DoScan sets and
 * EndScan clears.
 */
#include "dvdcopy/ui/CQ2PreviewControllerWindow.h"

#include "dvdcopy/ui/CDVDPlayer.h"
#include "dvdcopy/ui/CQ2DVDViewController.h"
#include "platform/media/DvdPlayback.h"

#include <QBoxLayout>
#include <QPainter>
#include <QStyle>

#include <cstdio>

using platform::media::DvdPlayback;

namespace {

// How long a chapter button is held before it scans instead.
constexpr int kHoldMilliseconds = 400;
constexpr double kScanRate = 4;

}  // namespace

CQ2PreviewControllerWindow::CQ2PreviewControllerWindow(CDVDPlayer& player, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), fPlayer(player)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
}

CQ2PreviewControllerWindow::~CQ2PreviewControllerWindow()
{
    fTimer.stop();
}

QPushButton* CQ2PreviewControllerWindow::MakeButton(const QString& name, const QString& tip)
{
    auto* button = new QPushButton(this);
    button->setObjectName(name);
    button->setToolTip(tip);
    button->setFlat(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIconSize(QSize(20, 20));
    return button;
}

void CQ2PreviewControllerWindow::IQ2PreviewControllerWindow()
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(4);
    fPrevious =
        MakeButton(QStringLiteral("previous"), QStringLiteral("Previous chapter (hold to scan backwards)"));
    fPrevious->setIcon(style()->standardIcon(QStyle::SP_MediaSkipBackward));
    fPlay = MakeButton(QStringLiteral("play"), QStringLiteral("Play or pause"));
    fNext = MakeButton(QStringLiteral("next"), QStringLiteral("Next chapter (hold to scan forwards)"));
    fNext->setIcon(style()->standardIcon(QStyle::SP_MediaSkipForward));
    QPushButton* shot =
        MakeButton(QStringLiteral("screenshot"), QStringLiteral("Save a screenshot on the desktop"));
    shot->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    QPushButton* stop = MakeButton(QStringLiteral("stop"), QStringLiteral("Stop"));
    stop->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
    for (QPushButton* button : {fPrevious, fPlay, fNext, shot, stop})
        row->addWidget(button);

    auto* readouts = new QVBoxLayout;
    readouts->setSpacing(0);
    QPalette light = palette();
    // The text is black whatever the desktop theme, because paintEvent lays a pale panel under it.
    light.setColor(QPalette::WindowText, Qt::black);
    fTitle = new QLabel(this);
    fChapter = new QLabel(this);
    fTime = new QLabel(this);
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    const std::pair<QLabel*, QString> labels[] = {{fTitle, QStringLiteral("title")},
                                                  {fChapter, QStringLiteral("chapter")},
                                                  {fTime, QStringLiteral("time")}};
    for (const auto& [label, name] : labels) {
        label->setObjectName(name);
        label->setPalette(light);
        label->setFont(small);
        // Room for three digits keeps the layout steady as the numbers grow, say from chapter 9 to
        // chapter 10.
        label->setMinimumWidth(QFontMetrics(small).horizontalAdvance(QStringLiteral("Chapter 888")));
    }
    auto* numbers = new QHBoxLayout;
    numbers->addWidget(fTitle);
    numbers->addWidget(fChapter);
    readouts->addLayout(numbers);
    readouts->addWidget(fTime);
    row->addSpacing(6);
    row->addLayout(readouts);
    setLayout(row);

    connect(fPlay, &QPushButton::clicked, this, [this] { TogglePlayPause(); });
    connect(shot, &QPushButton::clicked, this, [this] { DoScreenshot(); });
    connect(stop, &QPushButton::clicked, this, [this] { DoStop(); });
    // A short click skips a chapter; a button held down scans until it is let go.
    for (QPushButton* button : {fPrevious, fNext}) {
        // Let go after 250 ms, the timer has not fired and fScanned is false, so a chapter is
        // skipped; let go after 900 ms, DoScan ran at 400 ms and EndScan follows. Qt also emits
        // released when the pointer is dragged off a pressed button, so a scan ends then too,
        // where clicked would not come.
        auto* hold = new QTimer(button);
        hold->setSingleShot(true);
        hold->setInterval(kHoldMilliseconds);
        const bool backwards = button == fPrevious;
        connect(hold, &QTimer::timeout, this, [this, backwards] { DoScan(backwards); });
        connect(button, &QPushButton::pressed, hold, qOverload<>(&QTimer::start));
        connect(button, &QPushButton::released, this, [this, hold, backwards] {
            hold->stop();
            if (fScanned)
                EndScan();
            else if (backwards)
                DoPreviousChapter();
            else
                DoNextChapter();
        });
    }

    SetPlayButtonShowsPause(true);
    adjustSize();
    fTimer.setInterval(500);
    connect(&fTimer, &QTimer::timeout, this, [this] { SyncToMedia(); });
    fTimer.start();
    SyncToMedia();
}

void CQ2PreviewControllerWindow::SetPlayButtonShowsPause(bool pause)
{
    fPlay->setIcon(style()->standardIcon(pause ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    // The property records which symbol is up, since ShowsPause reads it back; the two have to
    // change together.
    fPlay->setProperty("showsPause", pause);
}

bool CQ2PreviewControllerWindow::ShowsPause() const
{
    return fPlay && fPlay->property("showsPause").toBool();
}

void CQ2PreviewControllerWindow::DoPlay()
{
    if (DvdPlayback* playback = fPlayer.Playback())
        playback->Play();
    // DoStop stops the timer, so playing again has to restart the readouts.
    if (!fTimer.isActive())
        fTimer.start();
    SetPlayButtonShowsPause(true);
}

void CQ2PreviewControllerWindow::DoPause()
{
    if (DvdPlayback* playback = fPlayer.Playback())
        playback->Pause();
    SetPlayButtonShowsPause(false);
}

void CQ2PreviewControllerWindow::TogglePlayPause()
{
    const DvdPlayback* playback = fPlayer.Playback();
    // Clicks do nothing without running media. IsPlaying has to stay true during a pause, or the
    // branch that resumes would never be reached.
    if (!playback || !playback->HasMedia() || !playback->IsPlaying())
        return;
    playback->IsPaused() ? DoPlay() : DoPause();
}

void CQ2PreviewControllerWindow::DoNextChapter()
{
    if (DvdPlayback* playback = fPlayer.Playback())
        playback->NextChapter();
    if (!fTimer.isActive())
        fTimer.start();
    SetPlayButtonShowsPause(true);
}

void CQ2PreviewControllerWindow::DoPreviousChapter()
{
    if (DvdPlayback* playback = fPlayer.Playback()) {
        playback->Play();
        playback->PreviousChapter();
    }
    SetPlayButtonShowsPause(true);
}

void CQ2PreviewControllerWindow::DoScan(bool backwards)
{
    if (fDetached)
        return;
    DvdPlayback* playback = fPlayer.Playback();
    // Set before the checks below, so that the release ends in EndScan and does not skip a chapter
    // even if no scan could start.
    fScanned = true;
    // A state already remembered is kept: read again during a scan, it might no longer be the one
    // from before it.
    if (fPending != Pending::kNone || !playback)
        return;
    // Taken before Scan is called; paused and stopped both count as kPause.
    fPending = playback->IsPlaying() && !playback->IsPaused() ? Pending::kPlay : Pending::kPause;
    playback->Scan(kScanRate, backwards);
    if (!fTimer.isActive())
        fTimer.start();
}

void CQ2PreviewControllerWindow::EndScan()
{
    if (fPending == Pending::kPause)
        DoPause();
    else if (fPending == Pending::kPlay)
        DoPlay();
    // Without this reset the next short click would be taken for the end of a scan, and the next
    // hold would not start one.
    fPending = Pending::kNone;
    fScanned = false;
}

void CQ2PreviewControllerWindow::DoScreenshot()
{
    if (CQ2DVDViewController* viewer = fPlayer.Viewer())
        viewer->SaveScreenshotToDisk();
}

void CQ2PreviewControllerWindow::DoStop()
{
    if (DvdPlayback* playback = fPlayer.Playback(); playback && playback->HasMedia())
        playback->Stop();
    fTimer.stop();
    // No tick will come after the timer has stopped, so one last pass blanks the readouts if the
    // media is gone.
    SyncToMedia();
    // The player destroys this window once the click that stopped it has been handled.
    if (CQ2DVDViewController* viewer = fPlayer.Viewer())
        viewer->DoClose();
    else
        fPlayer.StopPlayback();
}

void CQ2PreviewControllerWindow::Detach()
{
    // Disabling the window disables its buttons, but a hold timer already started can still fire,
    // and the flag makes DoScan return before it uses fPlayer.
    fDetached = true;
    fTimer.stop();
    setEnabled(false);
}

void CQ2PreviewControllerWindow::SyncToMedia()
{
    if (fDetached)
        return;
    const DvdPlayback* playback = fPlayer.Playback();
    // Missing media blanks the readouts, whereas a pause or stop, tested further down, leaves the
    // last values standing.
    if (!playback || !playback->HasMedia()) {
        fTitle->clear();
        fChapter->clear();
        fTime->clear();
        return;
    }
    if (!playback->IsPlaying() || playback->IsPaused())
        return;
    const int32_t title = playback->Title(), chapter = playback->Chapter();
    fTitle->setText(title ? QStringLiteral("Title %1").arg(title) : QString());
    fChapter->setText(chapter ? QStringLiteral("Chapter %1").arg(chapter) : QString());
    fTime->setText(QString::fromStdString(ConvertTimeToString(uint32_t(playback->ElapsedSeconds()))));
}

std::string CQ2PreviewControllerWindow::ConvertTimeToString(uint32_t seconds)
{
    char text[32];
    // 7384 seconds give 7384 / 3600 = 2, 123 % 60 = 3 and 7384 % 60 = 4, so "02:03:04". The hours
    // are not wrapped: two digits is a minimum, and the largest uint32_t gives seven, which still
    // fits the buffer.
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

void CQ2PreviewControllerWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(0.6);
    painter.setPen(Qt::NoPen);
    // Light, so that the play controls' dark symbols stand out over any picture.
    painter.setBrush(QColor(236, 236, 236));
    const qreal radius = 0.1 * std::min(width(), height());
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
}
