/*
 * Owns one movie at a time, plays it and paints its current picture inside a frame. SetMovie
 * replaces the old movie and prepares the new one; from then on each picture change invalidates
 * the view, and Draw fetches the picture. The display rectangle comes from the movie's size, its
 * television standard and the view's bounds, so it is worked out again when the movie or the
 * bounds change. Views pause one another through the USound broadcaster, which also reports
 * changes of the sound device.
 */
#include "videodisc/ui/TMovieView.h"

#include "audio/player/CASoundPlayer.h"
#include "audio/player/USound.h"
#include "core/types/LBroadcaster.h"
#include "media/convert/UMediaConverter.h"
#include "platform/media/SoundSink.h"

#include <QPainter>
#include <QStyleOptionFrame>
#include <QWidget>

#include <algorithm>

using platform::media::PlayableMovie;

namespace {

// Seeking waits this long at most for the picture a thumbnail is grabbed from.
constexpr int32_t kThumbnailWaitMs = 2000;
constexpr int16_t kStructureMetaPart = -1;

// Rect holds 16-bit coordinates, so values outside -32768 ... 32767 do not survive the casts.
Rect MakeQDRect(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    Rect rect;
    rect.left = int16_t(left);
    rect.top = int16_t(top);
    rect.right = int16_t(right);
    rect.bottom = int16_t(bottom);
    return rect;
}

QRectF ToQRectF(const Rect& rect)
{
    return QRectF(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

}  // namespace

TMovieView::TMovieView(QWidget* view, bool dragAndDrop) : TViewPlus(view, dragAndDrop)
{
    USound::GetBroadcaster().AddListener(this);
}

// Listening stops before the movie goes, so no broadcast reaches a view that is being torn down.
TMovieView::~TMovieView()
{
    USound::GetBroadcaster().RemoveListener(this);
    DisposeMovie();
}

OSStatus TMovieView::RegisterClass()
{
    return TViewRegistrar<TMovieView>::RegisterClass();
}

void TMovieView::SetMovie(std::unique_ptr<PlayableMovie> movie)
{
    // The old movie goes first: this cuts its picture connection before fPictureConnection is
    // overwritten.
    DisposeMovie();
    fMovie = std::move(movie);
    if (fMovie) {
        // The sink belongs to the movie, not to the view, so each new movie has to be given the
        // current device.
        UseSoundOutDevice(USound::sDeviceID);
        const QSize natural = fMovie->NaturalSize();
        fNaturalRect = MakeQDRect(0, 0, natural.width(), natural.height());
        fPAL = fMovie->IsPal();
        // GetView() is the context object: Qt drops the connection if the widget dies first, and
        // the lambda is then not called.
        fPictureConnection = QObject::connect(fMovie.get(), &PlayableMovie::PictureChanged, GetView(),
                                              [this] { Invalidate(); });
        // Needs fNaturalRect and fPAL, so it comes after both are set.
        AdjustMovieBox(Bounds());
        // The first picture is decoded at once, so that a still movie shows it.
        fMovie->Seek(0);
    }
    Invalidate();
}

bool TMovieView::SetMovieFile(const TFSSpec& file)
{
    // The file is opened into a local, and the shown movie is replaced only once that has
    // succeeded.
    std::unique_ptr<PlayableMovie> movie;
    if (!file.IsValid() || PlayableMovie::OpenMovieFile(file.GetPOSIXPath(), movie) != kNoErr)
        return false;
    SetMovie(std::move(movie));
    return true;
}

void TMovieView::DisposeMovie()
{
    if (!fMovie)
        return;
    // Disconnected before the pause, so that nothing the movie still signals can invalidate the
    // view. The frame rectangle is kept, as it depends on the view and not on the movie.
    QObject::disconnect(fPictureConnection);
    fMovie->Pause();
    fMovie.reset();
    fPAL = false;
    fNaturalRect = Rect();
    fDisplayRect = Rect();
}

void TMovieView::StartPlaying()
{
    if (!fMovie)
        return;
    // The others are told before this movie starts. `this` goes along so that ListenToMessage can
    // leave the sender playing.
    USound::GetBroadcaster().BroadcastMessage(kMsgPlayerStarts, this);
    fMovie->Play(1.0);
}

void TMovieView::PausePlaying()
{
    if (fMovie)
        fMovie->Pause();
}

bool TMovieView::IsPlaying()
{
    if (!fMovie)
        return false;
    // A movie at its end is paused before the rate is read, which is why this query is not const.
    if (fMovie->IsDone())
        PausePlaying();
    return GetPlaybackRate() != 0;
}

double TMovieView::GetPlaybackRate() const
{
    return fMovie ? fMovie->Rate() : 0.0;
}

void TMovieView::SetPlaybackRate(double rate)
{
    if (!fMovie)
        return;
    if (rate > 0)
        fMovie->Play(rate);
    else
        fMovie->Pause();
}

void TMovieView::GotoTime(int64_t time)
{
    if (!fMovie)
        return;
    // With a duration of 900000 ticks (10 seconds), 1000000 becomes 900000 and -5 becomes 0.
    fMovie->Seek(std::clamp<int64_t>(time, 0, fMovie->Duration()));
    Invalidate();
}

void TMovieView::GetTimeInfo(MovieTimeInfo* info) const
{
    if (!info)
        return;
    *info = MovieTimeInfo();
    // Without a movie the times stay 0, while scale and frame length describe 2997 / 100 = 29.97
    // frames a second, so callers can divide by either.
    if (!fMovie) {
        info->timeScale = kEmptyTimeScale;
        info->frameDuration = kEmptyFrameDuration;
        return;
    }
    info->timeScale = platform::media::kMovieTicksPerSecond;
    info->currentTime = fMovie->CurrentTime();
    info->endTime = fMovie->Duration();
    info->frameDuration = fMovie->FrameDuration();
}

TCGImage TMovieView::GetThumbnail(int64_t* outTime)
{
    if (!fMovie)
        return TCGImage();
    // The state is noted before the pause, and the time is read after it, so that time and picture
    // belong to the same standstill. Playing again goes through StartPlaying, which also
    // broadcasts again.
    const bool playing = IsPlaying();
    PausePlaying();
    MovieTimeInfo info;
    GetTimeInfo(&info);
    if (outTime)
        *outTime = info.currentTime;
    const QImage picture = fMovie->CurrentPicture(kThumbnailWaitMs);
    if (playing)
        StartPlaying();
    return picture.isNull() ? TCGImage() : TCGImage(picture);
}

void TMovieView::UseSoundOutDevice(uint32_t deviceId)
{
    if (!fMovie)
        return;
    std::string uid;
    try {
        uid = deviceId != 0 ? USound::GetUIDForDeviceID(deviceId) : std::string();
    } catch (const std::exception&) {
        // The lookup of the device's UID can throw; the old sink is then left in place.
        return;  // the sound stays where it was
    }
    fMovie->SetSoundSink(platform::media::MakeDefaultSoundSink(uid));
}

void TMovieView::ListenToMessage(int32_t message, void* param)
{
    // For a start message `param` is the sender, used only as an address. Sender and receiver both
    // convert from TMovieView*, so a view recognises itself. For a device message it points to the
    // new device's id.
    if (message == kMsgPlayerStarts && param != this)
        PausePlaying();
    else if (message == kMsgSoundDeviceChanged && param != nullptr)
        UseSoundOutDevice(*static_cast<const uint32_t*>(param));
}

void TMovieView::AdjustMovieBox(const CGRect& bounds)
{
    // The frame is stored even without a movie; the display rectangle needs the movie's size and
    // standard.
    fFrameRect = TRect(bounds);
    if (!fMovie)
        return;
    fDisplayRect = UMediaConverter::GetMediaDisplayRect43(fNaturalRect, fFrameRect, 720, fPAL ? 576 : 480);
    Invalidate();
}

void TMovieView::BoundsChanged(uint32_t attributes, const TRect& before, const TRect& after)
{
    TViewPlus::BoundsChanged(attributes, before, after);
    AdjustMovieBox(Bounds());
    // AdjustMovieBox returns before its own Invalidate when there is no movie, so an empty view
    // relies on this one.
    Invalidate();
}

// Hiding the view pauses the movie; showing it again does not restart it.
void TMovieView::VisibilityChanged()
{
    if (fMovie && !IsVisible())
        PausePlaying();
}

void TMovieView::Draw(const QRegion&, CGContext* context)
{
    if (!context)
        return;
    QPainter& painter = context->Painter();
    const QRectF frame = fMovie ? ToQRectF(fFrameRect) : Bounds().ToQRectF();
    QStyleOptionFrame option;
    option.initFrom(GetView());
    // The style's frame is drawn one unit outside the area, so the fill below does not cover it.
    option.rect = frame.toAlignedRect().adjusted(-1, -1, 1, 1);
    option.lineWidth = 1;
    option.frameShape = QFrame::StyledPanel;
    GetView()->style()->drawPrimitive(QStyle::PE_Frame, &option, &painter, GetView());
    painter.fillRect(frame, QColor::fromRgbF(0, 0, 0, 0.95f));
    if (!fMovie)
        return;
    const QImage picture = fMovie->CurrentPicture();
    // The picture can be null; the dark fill then stands alone. Otherwise the fill remains visible
    // wherever the display rectangle does not reach.
    if (!picture.isNull()) {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(ToQRectF(fDisplayRect), picture);
        painter.restore();
    }
}

OSStatus TMovieView::GetRegion(int16_t part, QRegion& region)
{
    if (part != kStructureMetaPart)
        return TViewPlus::GetRegion(part, region);
    TRect bounds = Bounds();
    // The structure region takes in the border that Draw paints outside the bounds; without the
    // outset that border would lie beyond the reported region.
    bounds.Outset(kFrameOutset, kFrameOutset);
    region = QRegion(bounds.ToQRectF().toAlignedRect());
    return noErr;
}
