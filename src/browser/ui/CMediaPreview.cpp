/*
 * Shows a media file in a temporary window, or plays it without one when it has no picture.
 * CreatePreviewWithOwnerForFile picks the kind of preview; DoShow then opens the window, starts
 * play and runs a nested event loop until RequestClose clears fRunning, after which it stops and
 * closes. Subclasses supply the image, its size and the playing, while the base class sends the
 * owner paired notices before and after each step. A shared list of live previews lets a starting
 * preview stop the others.
 */
#include "browser/ui/CMediaPreview.h"

#include "browser/ui/UTiVoSupport.h"
#include "browser/ui/kavri/CKavriFileFilter.h"
#include "core/Failure.h"
#include "platform/media/PlayableMovie.h"
#include "platform/media/SoundSink.h"
#include "platform/windowing/ModalLoops.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace {

constexpr int kMargin = 8;
constexpr int kGrowMilliseconds = 220;
constexpr int kShrinkMilliseconds = 160;
// A preview never covers more of the screen than this.
constexpr double kMostOfScreen = 0.8;

// Holds plain pointers that own nothing: the constructor adds each preview and the destructor
// removes it. There is no lock, so previews must be made and destroyed on the main thread.
std::vector<CMediaPreview*>& LivePreviews()
{
    static std::vector<CMediaPreview*> previews;
    return previews;
}

// Returns only when the window has reached its final place. The nested loop still delivers timers
// and paint events, but holds back keys and clicks until a later loop takes them, so user input
// cannot close the window halfway through.
void Animate(QWidget* window, const QRect& from, const QRect& to, int milliseconds)
{
    if (from == to || from.isEmpty())
        return;
    QPropertyAnimation animation(window, "geometry");
    animation.setDuration(milliseconds);
    animation.setStartValue(from);
    animation.setEndValue(to);
    QEventLoop wait;
    QObject::connect(&animation, &QPropertyAnimation::finished, &wait, &QEventLoop::quit);
    animation.start();
    wait.exec(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace

// The borderless window: the picture on white with a margin. A key, the wheel or a click on the
// picture asks the preview to close.
class CMediaPreview::Window : public QWidget {
public:
    Window(CMediaPreview& preview, QSize picture)
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), fPreview(preview),
          fPicture(picture)
    {
        // The preview deletes the window itself, in DoClose or its destructor, so Qt must not do
        // so on close.
        setAttribute(Qt::WA_DeleteOnClose, false);
        setWindowModality(Qt::ApplicationModal);
        setAutoFillBackground(true);
        QPalette colours = palette();
        colours.setColor(QPalette::Window, Qt::white);
        setPalette(colours);
        setFocusPolicy(Qt::StrongFocus);
        setObjectName(QStringLiteral("MediaPreview"));
    }

    // The window less its margin. Clicks are tested against it too, so one on the white border
    // does not close the preview.
    QRect PictureRect() const { return rect().adjusted(kMargin, kMargin, -kMargin, -kMargin); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Fetched anew at each paint, so a movie needs only Repaint to show its next picture.
        const QImage image = fPreview.CurrentImage();
        const QRect area = PictureRect();
        if (image.isNull()) {
            painter.fillRect(area, Qt::black);
            return;
        }
        // The window's shape changes while it grows or shrinks, so the image is fitted each time.
        // A 640 by 480 image in a 400 by 400 area is drawn at 400 by 300, with black bars of 50
        // above and below.
        QSize shown = image.size().scaled(area.size(), Qt::KeepAspectRatio);
        QRect target(QPoint(0, 0), shown);
        target.moveCenter(area.center());
        painter.fillRect(area, Qt::black);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, image);
    }
    void keyPressEvent(QKeyEvent*) override { fPreview.RequestClose(); }
    void wheelEvent(QWheelEvent*) override { fPreview.RequestClose(); }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (PictureRect().contains(event->position().toPoint()))
            fPreview.RequestClose();
    }
    // A close from the window system takes the same path as a key, so DoShow's loop ends and the
    // owner gets its notices.
    void closeEvent(QCloseEvent*) override { fPreview.RequestClose(); }

private:
    CMediaPreview& fPreview;
    QSize fPicture;
};

CMediaPreview::CMediaPreview(CMediaPreviewOwner* owner, const TFSSpec& file) : fOwner(owner), fFile(file)
{
    LivePreviews().push_back(this);
}

CMediaPreview::~CMediaPreview()
{
    std::vector<CMediaPreview*>& live = LivePreviews();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    // fWindow is a QPointer and turns null once DoClose has deleted the window, so nothing is
    // deleted twice. Destroying a preview that is still open sends no closing notices.
    delete fWindow.data();
}

int32_t CMediaPreview::CountPreviews()
{
    return int32_t(LivePreviews().size());
}

bool CMediaPreview::CanPreviewFile(const TFSSpec& file)
{
    // Builds a whole preview and drops it again, so for a picture this decodes the full image. No
    // owner is given, so nobody is notified.
    return CreatePreviewWithOwnerForFile(nullptr, file) != nullptr;
}

std::unique_ptr<CMediaPreview> CMediaPreview::CreatePreviewWithOwnerForFile(CMediaPreviewOwner* owner,
                                                                            const TFSSpec& file)
{
    // The order of the tests decides which preview a file gets when several would take it: the two
    // recording filters come before the movie library, so an accepted recording goes to its
    // player.
    if (!file.IsValid() || !file.Exists() || file.IsFolder())
        return nullptr;
    if (std::unique_ptr<CMediaPicturePreview> picture = CMediaPicturePreview::Create(owner, file))
        return picture;
    if (CKavriFileFilter().FileAcceptedNoInfo(file))
        return std::make_unique<CKavriMediaPreview>(owner, file);
    if (CTiVoFileFilter().FileAcceptedNoInfo(file))
        return std::make_unique<CTiVoMediaPreview>(owner, file);
    if (std::unique_ptr<CMediaMoviePreview> movie = CMediaMoviePreview::Create(owner, file))
        return movie;
    return nullptr;
}

QRect CMediaPreview::CenterRectInRect(const QRect& outer, const QSize& inner)
{
    QRect result(QPoint(0, 0), inner);
    // Halves are whole numbers: an outer x of 100 and width of 51 with an inner width of 20 give
    // 100 + 25 - 10 = 115. An inner size larger than the outer one sticks out on both sides,
    // possibly off the screen, which ConstrainRectToBestScreen then corrects.
    result.moveTopLeft(QPoint(outer.x() + outer.width() / 2 - inner.width() / 2,
                              outer.y() + outer.height() / 2 - inner.height() / 2));
    return result;
}

// Adds up the area visible on each screen and moves the rectangle only when part of it is hidden.
// A 200 by 100 window at x = -80, on a single screen starting at 0, shows 120 * 100 = 12000 of its
// 20000, so it moves to x = 0.
QRect CMediaPreview::ConstrainRectToBestScreen(const QRect& rect)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return rect;
    QScreen* best = nullptr;
    int64_t bestArea = 0;
    int64_t sum = 0;
    for (QScreen* screen : screens) {
        const QRect visible = rect.intersected(screen->availableGeometry());
        const int64_t area = int64_t(visible.width()) * visible.height();
        if (area < 1)
            continue;
        sum += area;
        if (area > bestArea) {
            bestArea = area;
            best = screen;
        }
    }
    // The rectangle touches no screen at all, so the first one takes it.
    if (best == nullptr)
        best = screens.front();
    // Fully visible, perhaps across two screens: it stays where it is.
    if (int64_t(rect.width()) * rect.height() <= sum)
        return rect;
    const QRect frame = best->availableGeometry();
    QRect moved = rect;
    // The size is never changed. Left is tested after right, and top after bottom, so a rectangle
    // larger than the screen keeps its top left corner in view and overflows at the other side.
    if (moved.right() > frame.right())
        moved.moveRight(frame.right());
    if (moved.left() < frame.left())
        moved.moveLeft(frame.left());
    if (moved.bottom() > frame.bottom())
        moved.moveBottom(frame.bottom());
    if (moved.top() < frame.top())
        moved.moveTop(frame.top());
    return moved;
}

void CMediaPreview::DoShow(const QRect& from, const QRect& to)
{
    // A window already exists, so this preview is being shown; a second call must not start
    // another loop.
    if (fWindow)
        return;
    if (!HasContent()) {
        DoClose();
        return;
    }
    // Lets a preview that was closed before be shown and closed again.
    fClosed = false;
    QSize picture = NaturalSize();
    // An empty size means sound alone, which gets no window and no loop.
    const bool windowed = !picture.isEmpty();
    if (windowed) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            // On a screen with 1920 by 1080 available the limit is 1536 by 864, so a 3000 by 2000
            // picture shrinks to 1296 by 864. Smaller pictures are not enlarged.
            const QSize room = screen->availableGeometry().size() * kMostOfScreen;
            if (picture.width() > room.width() || picture.height() > room.height())
                picture = picture.scaled(room, Qt::KeepAspectRatio);
        }
        fWindow = new Window(*this, picture);
    }
    WillShow();
    // Kept for DoClose, which shrinks the window back to this place.
    fStart = from;
    if (windowed) {
        // The margin is added after the scaling: a 1296 by 864 picture gets a window of 1312 by
        // 880.
        const QSize frame = picture + QSize(2 * kMargin, 2 * kMargin);
        const QRect target = ConstrainRectToBestScreen(CenterRectInRect(to, frame));
        if (from == to || from.isEmpty()) {
            fWindow->setGeometry(target);
            fWindow->show();
        } else {
            fWindow->setGeometry(from);
            fWindow->show();
            Animate(fWindow, from, target, kGrowMilliseconds);
        }
        fWindow->raise();
        fWindow->activateWindow();
        fWindow->setFocus();
    }
    DidShow();
    DoPlay();
    if (!windowed) {
        // Sound plays on after this returns. With the flag cleared and fRunning false, a later
        // RequestClose goes straight to DoClose.
        fCloseRequested = false;
        return;
    }
    // The flag starts out true, so during a first show requests are ignored until this point.
    fCloseRequested = false;
    fRunning = true;
    QEventLoop loop;
    // The window plays until it is closed, or the program is told to end.
    while (fRunning && fWindow && !platform::ModalLoopsEnd())
        loop.processEvents(QEventLoop::WaitForMoreEvents, 500);
    // Play is stopped while the window still exists, so the owner hears of the stop before the
    // close.
    DoStop();
    // The owner may delete the preview once told it closed: nothing of it is touched after this.
    DoClose();
}

// Only the first request counts. While DoShow's loop runs this merely clears fRunning, because the
// request often comes from one of the window's own event handlers, and deleting the window there
// would destroy it in the middle of its event. Without a loop the preview closes at once.
void CMediaPreview::RequestClose()
{
    if (fCloseRequested)
        return;
    fCloseRequested = true;
    if (fRunning) {
        fRunning = false;
        return;
    }
    DoClose();
}

void CMediaPreview::DoClose()
{
    // Notices and the shrinking animation can lead back here, so the flag is set before either and
    // a nested call does nothing.
    if (fClosed)
        return;
    fClosed = true;
    // Ends DoShow's loop too when DoClose is called directly while it runs.
    fRunning = false;
    WillClose();
    if (QWidget* window = fWindow.data()) {
        // A window that StopOthers has hidden goes without the animation.
        if (window->isVisible())
            Animate(window, window->geometry(), fStart, kShrinkMilliseconds);
        window->hide();
        delete window;
    }
    // Must stay last, as the owner may delete the preview during this notice.
    DidClose();
}

// The base class has nothing to run, so its play, pause and stop only send notices. Starting still
// goes through WillStartPlaying, which stops the other previews.
void CMediaPreview::DoPlay()
{
    WillStartPlaying(0);
    DidStartPlaying(0);
}

void CMediaPreview::DoPause()
{
    WillPause();
    DidPause();
}

void CMediaPreview::DoStop()
{
    WillStop();
    DidStop();
}

void CMediaPreview::Repaint()
{
    // Only schedules a paint, which then asks for the current image. Sound alone has no window and
    // skips this.
    if (fWindow)
        fWindow->update();
}

void CMediaPreview::StopOthers()
{
    // A copy: a preview told to close may end its life in the middle of the walk.
    const std::vector<CMediaPreview*> live = LivePreviews();
    for (CMediaPreview* other : live) {
        // The pointer is looked up in the live list before it is used, since an earlier round may
        // have deleted that preview.
        if (other == this ||
            std::find(LivePreviews().begin(), LivePreviews().end(), other) == LivePreviews().end())
            continue;
        // Previews that neither have a window nor play are left alone, such as one made but not
        // yet shown.
        if (other->fWindow || other->IsPlaying()) {
            other->DoStop();
            // That preview's DoShow is still waiting further down the call stack, and can finish
            // only after the current call has returned to it. Closing it here would let its owner
            // delete it under its own loop.
            if (other->fRunning) {
                // Its own loop closes it; until then it is out of sight.
                other->fWindow->hide();
                other->RequestClose();
            } else {
                other->DoClose();
            }
        }
    }
}

void CMediaPreview::WillShow()
{
    if (fOwner)
        fOwner->MediaPreviewWillShow(this);
}

void CMediaPreview::DidShow()
{
    if (fOwner)
        fOwner->MediaPreviewDidShow(this);
}

void CMediaPreview::WillStartPlaying(uint32_t flags)
{
    // Done before the owner is told, so the stop and close notices of other previews come ahead of
    // this one's start. A subclass that starts play without this call would let two play at once.
    StopOthers();
    if (fOwner)
        fOwner->MediaPreviewWillStartPlaying(flags, this);
}

void CMediaPreview::DidStartPlaying(uint32_t flags)
{
    if (fOwner)
        fOwner->MediaPreviewDidStartPlaying(flags, this);
}

void CMediaPreview::WillStop()
{
    if (fOwner)
        fOwner->MediaPreviewWillStop(this);
}

void CMediaPreview::DidStop()
{
    if (fOwner)
        fOwner->MediaPreviewDidStop(this);
}

void CMediaPreview::WillPause()
{
    if (fOwner)
        fOwner->MediaPreviewWillPause(this);
}

void CMediaPreview::DidPause()
{
    if (fOwner)
        fOwner->MediaPreviewDidPause(this);
}

void CMediaPreview::WillClose()
{
    if (fOwner)
        fOwner->MediaPreviewWillClose(this);
}

void CMediaPreview::DidClose()
{
    // The owner may delete the preview in this call, so no member may be used after it.
    if (fOwner)
        fOwner->MediaPreviewDidClose(this);
}

// ---- Movies

std::unique_ptr<CMediaMoviePreview> CMediaMoviePreview::Create(CMediaPreviewOwner* owner, const TFSSpec& file)
{
    using platform::media::PlayableMovie;
    std::unique_ptr<PlayableMovie> movie;
    // Both a zero result and a movie are needed to count as opened; the same test guards the
    // second attempt.
    if (PlayableMovie::OpenMovieFile(file.GetPOSIXPath(), movie) != 0 || !movie) {
        // A file of sound alone is a movie without a picture, which plays as sound only.
        movie.reset();
        if (PlayableMovie::OpenSoundWithPicture(file.GetPOSIXPath(), QImage(), 0, 0, movie) != 0 || !movie)
            return nullptr;
    }
    // The constructor is private, which std::make_unique could not reach.
    return std::unique_ptr<CMediaMoviePreview>(new CMediaMoviePreview(owner, file, std::move(movie)));
}

CMediaMoviePreview::CMediaMoviePreview(CMediaPreviewOwner* owner, const TFSSpec& file,
                                       std::unique_ptr<platform::media::PlayableMovie> movie)
    : CMediaPreview(owner, file), fMovie(std::move(movie))
{
    // The movie is also the connection's context object, so the connection ends with it. The
    // preview owns the movie, which keeps the captured pointer from being used after the preview
    // is gone.
    QObject::connect(fMovie.get(), &platform::media::PlayableMovie::PictureChanged, fMovie.get(),
                     [this] { PictureChanged(); });
}

CMediaMoviePreview::~CMediaMoviePreview()
{
    // Pauses the movie directly rather than through DoPause, so the owner gets no notice from a
    // preview being destroyed.
    if (fMovie)
        fMovie->Pause();
}

void CMediaMoviePreview::PictureChanged()
{
    Repaint();
    // fEnded lets the end be reported once even if more picture changes follow; DoPlay clears it
    // for the next run. RequestClose comes last because, without a window, it closes directly and
    // the owner may then delete the preview.
    if (!fEnded && fMovie->IsDone()) {
        fEnded = true;
        WillStop();
        DidStop();
        if (fCloseWhenFinished)
            RequestClose();
    }
}

QImage CMediaMoviePreview::CurrentImage() const
{
    return fMovie ? fMovie->CurrentPicture() : QImage();
}

QSize CMediaMoviePreview::NaturalSize() const
{
    return fMovie ? fMovie->NaturalSize() : QSize();
}

void CMediaMoviePreview::DoPlay()
{
    // The same test as in DoShow: an empty size means there is no window, so the owner is told
    // that only sound plays.
    const uint32_t flags = NaturalSize().isEmpty() ? kPlaySoundOnly : kPlayInWindow;
    // Sound alone with nowhere to go would show a playing state that nobody hears: the user is told.
    if (flags == kPlaySoundOnly && !platform::media::HasSoundOutput()) {
        PostFailureMessage(TCFString("No sound output is available, so the sound cannot be played. Connect "
                                     "speakers or headphones, or start the system's sound service, and "
                                     "try again."));
        // Leaves before any notice is sent, so the owner never hears of a start and other previews
        // keep playing.
        return;
    }
    WillStartPlaying(flags);
    fEnded = false;
    fMovie->Play();
    DidStartPlaying(flags);
}

void CMediaMoviePreview::DoPause()
{
    WillPause();
    fMovie->Pause();
    DidPause();
}

void CMediaMoviePreview::DoStop()
{
    WillStop();
    fMovie->Pause();
    // Going back to the start also sets stopped apart from paused, since IsPaused needs a time
    // other than 0.
    fMovie->Seek(0);
    DidStop();
}

bool CMediaMoviePreview::IsPlaying() const
{
    return fMovie && fMovie->IsPlaying();
}

bool CMediaMoviePreview::IsPaused() const
{
    // A movie halted at time 0 is neither playing nor paused.
    return fMovie && !fMovie->IsPlaying() && fMovie->CurrentTime() != 0;
}

// ---- Pictures

std::unique_ptr<CMediaPicturePreview> CMediaPicturePreview::Create(CMediaPreviewOwner* owner,
                                                                   const TFSSpec& file)
{
    QImageReader reader(QString::fromStdString(file.GetPOSIXPath()));
    // Applies the orientation stored in the file, so the size matches the picture as seen: a 4000
    // by 3000 photo marked as turned by a quarter reads as 3000 by 4000.
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return nullptr;
    QImage image = reader.read();
    // canRead judges by the start of the data, so decoding can still fail on a damaged file. Null
    // then lets the factory try the other kinds.
    if (image.isNull())
        return nullptr;
    return std::unique_ptr<CMediaPicturePreview>(new CMediaPicturePreview(owner, file, std::move(image)));
}

CMediaPicturePreview::CMediaPicturePreview(CMediaPreviewOwner* owner, const TFSSpec& file, QImage image)
    : CMediaPreview(owner, file), fImage(std::move(image))
{
}

void CMediaPicturePreview::DoPlay()
{
    // A still picture has nothing to run, yet both notices are sent, so that other previews stop
    // and the owner sees the same sequence as for a movie.
    WillStartPlaying(kPlayPicture);
    DidStartPlaying(kPlayPicture);
}
