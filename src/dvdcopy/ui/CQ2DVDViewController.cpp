/*
 * Shows a DVD preview in an application-modal black window and turns keys and mouse input into
 * playback commands. The window keeps no playback state: its methods ask fPlayer for the
 * DvdPlayback afresh and accept that either may be null, since Detach clears the player while the
 * window may live on. New pictures arrive as PictureChanged signals that schedule a repaint, while
 * a one-second timer follows changes of aspect, chapter and tracks. IQ2DVDViewController has to
 * run after the player has its playback, or that signal is not connected, and before DoShow.
 * Closing goes through DoClose, which sets fClosed and leaves the teardown to the player.
 */
#include "dvdcopy/ui/CQ2DVDViewController.h"

#include "core/types/UFSSpec.h"
#include "dvdcopy/ui/CDVDPlayer.h"
#include "platform/AsideFile.h"
#include "platform/media/DvdPlayback.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

namespace fs = std::filesystem;
using platform::media::DvdMenuKey;
using platform::media::DvdPlayback;

namespace {

constexpr int16_t kViewerStrings = 8195;
// These values index the string list above, so a change to one has to be matched in the other.
enum : int16_t {
    kStrOnMenu = 1,
    kStrInTitle = 2,
    kStrSound = 3,
    kStrSubtitlesOff = 4,
    kStrSubtitles = 5,
    kStrSeparator = 6,
};

TCFString Number(int32_t n)
{
    return TCFString(QString::number(n));
}

}  // namespace

CQ2DVDViewController::CQ2DVDViewController(CDVDPlayer* player) : fPlayer(player)
{
    // Qt no longer clears the background with this set, so paintEvent must cover the whole window
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, Qt reports moves only while a button is held, and the cursor would not
    // change over menu buttons.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    fAspectTimer.setInterval(1000);
    // The size is polled as well as the title, because the aspect can change during play. The
    // timer runs only from DoShow until DoClose or Detach.
    connect(&fAspectTimer, &QTimer::timeout, this, [this] {
        SyncAspectRatio();
        SyncTitle();
    });
}

CQ2DVDViewController::~CQ2DVDViewController()
{
    fAspectTimer.stop();
}

void CQ2DVDViewController::IQ2DVDViewController(const TCFString& title)
{
    // Kept apart from the window title, which SyncTitle overwrites with a status text that starts
    // from this name.
    fName = title;
    setWindowTitle(title.Ref());
    // Modality has to be set before the window is shown; Qt does not apply it to a window already
    // visible.
    setWindowModality(Qt::ApplicationModal);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    resize(CalcViewerDimensions());
    if (DvdPlayback* playback = fPlayer ? fPlayer->Playback() : nullptr)
        connect(playback, &DvdPlayback::PictureChanged, this, [this] { update(); });
    SyncOverlay();
}

void CQ2DVDViewController::DoShow()
{
    if (fClosed)
        return;
    show();
    raise();
    activateWindow();
    SyncOverlay();
    fAspectTimer.start();
}

// The threshold 1.5 lies between 4:3 (about 1.33) and 16:9 (about 1.78). A height of 576 gives 576
// * 16 / 9 = 1024 wide or 576 * 4 / 3 = 768; multiplying first keeps the integer division from
// losing the ratio. Without a playback the result is 768 by 576.
QSize CQ2DVDViewController::CalcViewerDimensions() const
{
    const DvdPlayback* playback = fPlayer ? fPlayer->Playback() : nullptr;
    const int height = playback ? playback->VideoSize().height() : 576;
    const bool wide = playback && playback->DisplayAspect() > 1.5;
    return QSize(wide ? height * 16 / 9 : height * 4 / 3, height);
}

// Any size other than the calculated one is replaced, so a window resized by hand returns to the
// video's size at the next timer tick. Growing can push it past the screen's edge, hence the move
// afterwards.
void CQ2DVDViewController::SyncAspectRatio()
{
    if (fClosed || size() == CalcViewerDimensions())
        return;
    resize(CalcViewerDimensions());
    QRect bounds = frameGeometry();
    if (const QScreen* screen = this->screen();
        screen && AdjustDragBounds(bounds, screen->availableGeometry()))
        move(bounds.topLeft());
}

void CQ2DVDViewController::SyncOverlay()
{
    // geometry() leaves out the window frame, so the controller is placed relative to the content
    // and not to the title bar.
    if (fPlayer)
        fPlayer->SyncOverlay(geometry());
}

// With an available area 1920 wide starting at 0, a window 1024 wide at left 1500 has its right
// edge at 2523; dx is 1919 - 2523 = -604 and the left edge becomes 896. A second call on the
// result returns false, which is what lets moveEvent settle.
bool CQ2DVDViewController::AdjustDragBounds(QRect& bounds, const QRect& available)
{
    // A window larger than the area cannot keep both edges in: its left (top) edge goes on the area's and
    // stays there. Moving it by the other edge would only bring the first rule back at the next move,
    // each move answering the last one for ever.
    int dx = 0, dy = 0;
    if (bounds.left() < available.left() || bounds.width() > available.width())
        dx = available.left() - bounds.left();
    else if (bounds.right() > available.right())
        dx = available.right() - bounds.right();
    if (bounds.top() < available.top() || bounds.height() > available.height())
        dy = available.top() - bounds.top();
    else if (bounds.bottom() > available.bottom())
        dy = available.bottom() - bounds.bottom();
    if (dx == 0 && dy == 0)
        return false;
    bounds.translate(dx, dy);
    return true;
}

// The order of the tests decides which keys work when: closing and screenshots need no media,
// track keys work on menus too, and playback keys are reached only off a menu. A false result lets
// keyPressEvent pass the key on to QWidget.
bool CQ2DVDViewController::ProcessKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    // On macOS, Qt reports the Command key as ControlModifier.
    const bool command = modifiers & Qt::ControlModifier;
    if (key == Qt::Key_Escape || (command && (key == Qt::Key_W || key == Qt::Key_Period))) {
        DoClose();
        return true;
    }
    if (command && key == Qt::Key_C) {
        if (modifiers & Qt::ShiftModifier)
            SaveScreenshotToDisk();
        else
            CopyScreenshotToClipboard();
        return true;
    }
    DvdPlayback* playback = fPlayer ? fPlayer->Playback() : nullptr;
    if (!playback || !playback->HasMedia())
        return false;
    if (!command && (key == Qt::Key_A || key == Qt::Key_S)) {
        if (key == Qt::Key_A ? NextAudioStream() : NextSubtitleStream())
            SyncTitle();
        return true;
    }
    if (playback->IsOnMenu())
        return ProcessNavigationKey(key);
    switch (key) {
    case Qt::Key_Right: command ? playback->Scan(4, false) : playback->NextChapter(); return true;
    case Qt::Key_Left: command ? playback->Scan(4, true) : playback->PreviousChapter(); return true;
    case Qt::Key_Space:
        // Space plays when stopped or paused, ends a scan, and pauses normal play.
        if (!playback->IsPlaying() || playback->IsPaused() || playback->ScanRate() != 1)
            playback->Play();
        else
            playback->Pause();
        return true;
    default: return false;
    }
}

bool CQ2DVDViewController::NextAudioStream()
{
    DvdPlayback* playback = fPlayer ? fPlayer->Playback() : nullptr;
    const int32_t count = playback ? playback->AudioStreamCount() : 0;
    if (count < 2)
        return false;
    // The remainder wraps the last track to the first: with three tracks, stream 2 leads to (2 +
    // 1) % 3 = 0.
    return playback->SetAudioStream((playback->AudioStream() + 1) % count) == kNoErr;
}

bool CQ2DVDViewController::NextSubtitleStream()
{
    DvdPlayback* playback = fPlayer ? fPlayer->Playback() : nullptr;
    const int32_t count = playback ? playback->SubtitleStreamCount() : 0;
    // One track is enough here, unlike for sound, because "off" is a second state. With two tracks
    // the stream runs -1, 0, 1 and then back to -1.
    if (count < 1)
        return false;
    // Off, the first track, … the last track, off again.
    const int32_t next = playback->SubtitleStream() + 1;
    return playback->SetSubtitleStream(next >= count ? -1 : next) == kNoErr;
}

QString CQ2DVDViewController::StatusTitle() const
{
    const DvdPlayback* playback = fPlayer ? fPlayer->Playback() : nullptr;
    if (!playback || !playback->HasMedia())
        return fName.Ref();
    const TCFString separator = TCFString(" ") + TCFString(kViewerStrings, kStrSeparator) + TCFString(" ");
    TCFString text = fName + separator;
    // A menu has no tracks of its own to choose; before anything plays there is nothing to tell.
    if (playback->IsOnMenu())
        return (text + TCFString(kViewerStrings, kStrOnMenu)).Ref();
    if (playback->Title() == 0)
        return fName.Ref();
    text = text + TCFString(kViewerStrings, kStrInTitle)
                      .PlugParams(Number(playback->Title()), Number(playback->Chapter()));
    // Streams count from 0 and are shown from 1, so stream 0 of two is given as 1 and 2. The part
    // is left out when the media has no such tracks.
    if (const int32_t sounds = playback->AudioStreamCount(); sounds > 0)
        text = text + separator +
               TCFString(kViewerStrings, kStrSound)
                   .PlugParams(Number(playback->AudioStream() + 1), Number(sounds));
    if (const int32_t subtitles = playback->SubtitleStreamCount(); subtitles > 0)
        text = text + separator +
               (playback->SubtitleStream() < 0
                    ? TCFString(kViewerStrings, kStrSubtitlesOff)
                    : TCFString(kViewerStrings, kStrSubtitles)
                          .PlugParams(Number(playback->SubtitleStream() + 1), Number(subtitles)));
    return text.Ref();
}

void CQ2DVDViewController::SyncTitle()
{
    if (!fClosed)
        setWindowTitle(StatusTitle());
}

bool CQ2DVDViewController::ProcessNavigationKey(int key)
{
    DvdPlayback* playback = fPlayer ? fPlayer->Playback() : nullptr;
    if (!playback)
        return false;
    switch (key) {
    case Qt::Key_Enter:
    case Qt::Key_Return: playback->MenuKey(DvdMenuKey::kSelect); return true;
    case Qt::Key_Left: playback->MenuKey(DvdMenuKey::kLeft); return true;
    case Qt::Key_Right: playback->MenuKey(DvdMenuKey::kRight); return true;
    case Qt::Key_Up: playback->MenuKey(DvdMenuKey::kUp); return true;
    case Qt::Key_Down: playback->MenuKey(DvdMenuKey::kDown); return true;
    default: return false;
    }
}

// The largest centred rectangle of the display aspect that fits the window. A 768 by 576 picture
// in a 1024 by 576 window keeps its size and starts at x = (1024 - 768) / 2 = 128. paintEvent and
// ToPicture both use it, so clicks land where the picture is drawn.
QRect CQ2DVDViewController::PictureArea() const
{
    QSize shown = CalcViewerDimensions();
    shown.scale(size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
}

QPoint CQ2DVDViewController::ToPicture(QPoint local) const
{
    const QRect area = PictureArea();
    const DvdPlayback* playback = fPlayer ? fPlayer->Playback() : nullptr;
    // An empty area would make the divisions below divide by zero.
    if (!playback || area.isEmpty())
        return QPoint(-1, -1);
    // Each axis has its own scale, since the display aspect can differ from the stored one: 720 by
    // 576 video shown 1024 wide maps x = 512 to 512 * 720 / 1024 = 360.
    const QSize video = playback->VideoSize();
    return QPoint((local.x() - area.left()) * video.width() / area.width(),
                  (local.y() - area.top()) * video.height() / area.height());
}

void CQ2DVDViewController::ProcessMouseMoved(QPoint local)
{
    DvdPlayback* playback = fPlayer ? fPlayer->Playback() : nullptr;
    if (!playback || !playback->IsOnMenu()) {
        // Drops a hand cursor left over from a menu that has since gone.
        unsetCursor();
        return;
    }
    const bool over = playback->MenuMouseOver(ToPicture(local)) > 0;
    setCursor(over ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

bool CQ2DVDViewController::ProcessMouseClick(QPoint local)
{
    DvdPlayback* playback = fPlayer ? fPlayer->Playback() : nullptr;
    if (!playback || !playback->IsOnMenu())
        return false;
    playback->MenuClick(ToPicture(local));
    // The click may leave the menu, and the hand would otherwise stay until the mouse next moves.
    setCursor(Qt::ArrowCursor);
    return true;
}

QImage CQ2DVDViewController::Screenshot() const
{
    const DvdPlayback* playback = fPlayer ? fPlayer->Playback() : nullptr;
    if (fClosed || !playback || !playback->IsPlaying())
        return {};
    const QImage picture = playback->CurrentPicture();
    if (picture.isNull())
        return {};
    // The aspect is ignored on purpose: a stored 720 by 576 picture of a 16:9 title has to be
    // stretched to 1024 by 576 to look as it does on screen.
    return picture.scaled(CalcViewerDimensions(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

bool CQ2DVDViewController::CopyScreenshotToClipboard()
{
    const QImage shot = Screenshot();
    if (shot.isNull())
        return false;
    QGuiApplication::clipboard()->setImage(shot);
    return true;
}

fs::path CQ2DVDViewController::SaveScreenshotToDisk(const fs::path& folder)
{
    const QImage shot = Screenshot();
    if (shot.isNull())
        return {};
    try {
        const fs::path into =
            folder.empty() ? fs::path(UFSSpec::GetDesktopFolder(true).GetFullPath().UTF8()) : folder;
        const TFSSpec unique =
            UFSSpec::MakeUniqueName(TFSSpec::FromPOSIXPath((into / "DVD screenshot.jpg").string()));
        const fs::path target = unique.GetFullPath().UTF8();
        // Written aside, so that a failed save leaves no half-written picture; the unique name is never
        // taken from a file that appeared meanwhile.
        platform::AsideFile partial;
        // The steps depend on each other and stop at the first failure. The format is named
        // outright so that it does not hang on the aside file's suffix. If another file takes the
        // chosen name in the meantime, the commit fails and the caller gets an empty path.
        if (partial.Create(target.string(), 0644) != kNoErr ||
            !shot.save(QString::fromStdString(partial.OpenablePath()), "JPEG", 90) ||
            partial.CommitWithoutReplacing() != kNoErr)
            return {};
        return target;
    } catch (const std::exception&) {
        return {};
    }
}

void CQ2DVDViewController::DoClose()
{
    if (fClosed)
        return;
    // Set before anything else, so that a close arriving while the calls below run returns at
    // once.
    fClosed = true;
    fAspectTimer.stop();
    hide();
    // The player destroys this window once the event that closed it has been handled.
    if (fPlayer)
        fPlayer->StopPlayback();
}

void CQ2DVDViewController::Detach()
{
    fClosed = true;
    fAspectTimer.stop();
    // The playback is reached through the player, so the disconnect has to come before fPlayer is
    // cleared. With fClosed set, a later DoClose does not call the player.
    if (fPlayer && fPlayer->Playback())
        disconnect(fPlayer->Playback(), nullptr, this, nullptr);
    fPlayer = nullptr;
}

void CQ2DVDViewController::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Also paints the bars beside the picture, and the whole window while there is no picture.
    painter.fillRect(rect(), Qt::black);
    const DvdPlayback* playback = fPlayer ? fPlayer->Playback() : nullptr;
    if (!playback)
        return;
    const QImage picture = playback->CurrentPicture();
    if (!picture.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(PictureArea(), picture);
    }
}

void CQ2DVDViewController::keyPressEvent(QKeyEvent* event)
{
    if (!ProcessKeyDown(event->key(), event->modifiers()))
        QWidget::keyPressEvent(event);
}

void CQ2DVDViewController::mouseMoveEvent(QMouseEvent* event)
{
    ProcessMouseMoved(event->position().toPoint());
}

void CQ2DVDViewController::mousePressEvent(QMouseEvent* event)
{
    if (!ProcessMouseClick(event->position().toPoint()))
        QWidget::mousePressEvent(event);
}

void CQ2DVDViewController::moveEvent(QMoveEvent*)
{
    QRect bounds = frameGeometry();
    // The move sends another moveEvent, which finds the bounds already corrected and goes no
    // further. The whole frame is tested, so the title bar stays within reach.
    if (const QScreen* screen = this->screen();
        screen && AdjustDragBounds(bounds, screen->availableGeometry()))
        move(bounds.topLeft());
    SyncOverlay();
}

void CQ2DVDViewController::resizeEvent(QResizeEvent*)
{
    SyncOverlay();
}

void CQ2DVDViewController::closeEvent(QCloseEvent* event)
{
    event->accept();
    // Does nothing when a key has already closed the preview.
    DoClose();
}
