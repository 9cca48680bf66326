#pragma once

#include "core/types/TCFString.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <filesystem>

class CDVDPlayer;

// The window a previewed title plays in. It keeps the video's display aspect, passes keys and the mouse
// to the disc's menus or to the play controls, takes screenshots, and ends the preview when it closes.
class CQ2DVDViewController : public QWidget {
public:
    explicit CQ2DVDViewController(CDVDPlayer* player);
    ~CQ2DVDViewController() override;

    void IQ2DVDViewController(const TCFString& title);
    void DoShow();
    // The size the window's content should have for the video: the video's height, and its width at the
    // display aspect (16:9 or 4:3).
    QSize CalcViewerDimensions() const;
    void SyncAspectRatio();
    void SyncOverlay();
    // The window's title: the preview's name, where playback is (a menu, or the title and chapter) and
    // the sound and subtitle tracks, in the words of string list 8195.
    void SyncTitle();
    QString StatusTitle() const;
    // The next sound track, and the next subtitle track, with "off" after the last; false when the
    // media has no other track to go to.
    bool NextAudioStream();
    bool NextSubtitleStream();

    // Both answer whether the key or click was used.
    bool ProcessKeyDown(int key, Qt::KeyboardModifiers modifiers);
    bool ProcessNavigationKey(int key);
    void ProcessMouseMoved(QPoint local);
    bool ProcessMouseClick(QPoint local);
    // Where a point of the window's content falls on the picture; off the picture it lies outside.
    QPoint ToPicture(QPoint local) const;

    // The picture now shown, at its display size; null when nothing plays.
    QImage Screenshot() const;
    bool CopyScreenshotToClipboard();
    // Saves "DVD screenshot.jpg" (numbered when taken) in `folder`, the desktop folder when empty; the
    // file written, or empty on failure.
    std::filesystem::path SaveScreenshotToDisk(const std::filesystem::path& folder = {});
    // Ends the preview; later calls do nothing.
    void DoClose();
    // The preview has ended: the window no longer speaks to the player, which may go before it does.
    void Detach();

    // Moves `bounds` back inside `available` where it has left it, the left and top edges first; true
    // when it moved.
    static bool AdjustDragBounds(QRect& bounds, const QRect& available);

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QRect PictureArea() const;

    CDVDPlayer* fPlayer;
    TCFString fName;
    bool fClosed = false;
    QTimer fAspectTimer;
};
