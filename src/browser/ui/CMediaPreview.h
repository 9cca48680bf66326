#pragma once

#include "core/types/TFSSpec.h"

#include <QImage>
#include <QPointer>
#include <QRect>

#include <cstdint>
#include <memory>

class QWidget;
namespace platform::media {
class PlayableMovie;
}

// A quick look at one media file: a movie or a picture in a small borderless window that grows out of
// the item clicked and goes back into it when closed. A key, the wheel or a click on the picture closes
// it; only one preview plays at a time. Main thread only.
class CMediaPreview {
public:
    // Play flags of the start-playing notices.
    static constexpr uint32_t kPlayInWindow = 3;
    static constexpr uint32_t kPlaySoundOnly = 6;
    static constexpr uint32_t kPlayPicture = 8;

    // Hears what a preview does. An owner may delete the preview when told it closed.
    class CMediaPreviewOwner {
    public:
        virtual ~CMediaPreviewOwner() = default;
        virtual void MediaPreviewWillShow(CMediaPreview*) {}
        virtual void MediaPreviewDidShow(CMediaPreview*) {}
        virtual void MediaPreviewWillStartPlaying(uint32_t, CMediaPreview*) {}
        virtual void MediaPreviewDidStartPlaying(uint32_t, CMediaPreview*) {}
        virtual void MediaPreviewWillStop(CMediaPreview*) {}
        virtual void MediaPreviewDidStop(CMediaPreview*) {}
        virtual void MediaPreviewWillPause(CMediaPreview*) {}
        virtual void MediaPreviewDidPause(CMediaPreview*) {}
        virtual void MediaPreviewWillClose(CMediaPreview*) {}
        virtual void MediaPreviewDidClose(CMediaPreview*) {}
    };

    CMediaPreview(CMediaPreviewOwner* owner, const TFSSpec& file);
    virtual ~CMediaPreview();
    CMediaPreview(const CMediaPreview&) = delete;
    CMediaPreview& operator=(const CMediaPreview&) = delete;

    // Whether some preview can show the file.
    static bool CanPreviewFile(const TFSSpec& file);
    // A picture preview for pictures, the TV recorder's and the TiVo previews for recordings that the
    // desktop's players for them take, a movie preview for what the movie library opens; null for
    // anything else. The caller owns it.
    static std::unique_ptr<CMediaPreview> CreatePreviewWithOwnerForFile(CMediaPreviewOwner* owner,
                                                                        const TFSSpec& file);

    // Shows the preview growing from `from` to a window centred on `to` (screen coordinates) and
    // plays it. A preview with a window returns when it has closed; after that the owner may have
    // deleted it.
    virtual void DoShow(const QRect& from, const QRect& to);
    virtual void DoClose();
    virtual void DoPlay();
    virtual void DoPause();
    virtual void DoStop();
    virtual bool CanPlay() const { return false; }
    virtual bool CanPause() const { return false; }
    virtual bool IsPlaying() const { return false; }
    virtual bool IsPaused() const { return false; }
    bool IsPreviewForFile(const TFSSpec& file) const { return file == fFile; }
    // Asks a shown preview to close; its show loop closes it.
    void RequestClose();

    virtual void SetCloseWhenFinished(bool) {}
    virtual bool GetCloseWhenFinished() const { return true; }
    virtual void UseSoundOutDevice(uint32_t) {}

    const TFSSpec& GetFile() const { return fFile; }
    CMediaPreviewOwner* GetOwner() const { return fOwner; }
    // The preview window while shown, for tests.
    QWidget* GetWindow() const { return fWindow; }
    // The previews alive now, for tests.
    static int32_t CountPreviews();

    // Where a window of `size` goes: centred on `to`, then moved so that it is on the screen that shows
    // most of it.
    static QRect CenterRectInRect(const QRect& outer, const QSize& inner);
    static QRect ConstrainRectToBestScreen(const QRect& rect);

protected:
    void WillShow();
    void DidShow();
    void WillStartPlaying(uint32_t flags);
    void DidStartPlaying(uint32_t flags);
    void WillStop();
    void DidStop();
    void WillPause();
    void DidPause();
    void WillClose();
    void DidClose();

    // The picture the window shows and its natural size; null when there is nothing to show.
    virtual QImage CurrentImage() const { return QImage(); }
    virtual QSize NaturalSize() const { return QSize(32, 32); }
    // Whether the preview has something to show at all; false closes it at once.
    virtual bool HasContent() const { return false; }

    // The window's picture must be drawn again.
    void Repaint();
    // Every other preview stops and closes: one plays at a time.
    void StopOthers();

private:
    class Window;

    CMediaPreviewOwner* fOwner = nullptr;
    TFSSpec fFile;
    QPointer<QWidget> fWindow;
    QRect fStart;
    bool fRunning = false;
    bool fCloseRequested = true;
    bool fClosed = false;
};

// Plays a movie; with close-when-finished (the default) it closes at the movie's end.
class CMediaMoviePreview : public CMediaPreview {
public:
    // Null when the file opens as no movie.
    static std::unique_ptr<CMediaMoviePreview> Create(CMediaPreviewOwner* owner, const TFSSpec& file);
    ~CMediaMoviePreview() override;

    void DoPlay() override;
    void DoPause() override;
    void DoStop() override;
    bool CanPlay() const override { return true; }
    bool CanPause() const override { return true; }
    bool IsPlaying() const override;
    bool IsPaused() const override;
    void SetCloseWhenFinished(bool close) override { fCloseWhenFinished = close; }
    bool GetCloseWhenFinished() const override { return fCloseWhenFinished; }
    platform::media::PlayableMovie* GetMovie() const { return fMovie.get(); }

protected:
    QImage CurrentImage() const override;
    QSize NaturalSize() const override;
    bool HasContent() const override { return fMovie != nullptr; }

private:
    CMediaMoviePreview(CMediaPreviewOwner* owner, const TFSSpec& file,
                       std::unique_ptr<platform::media::PlayableMovie> movie);
    void PictureChanged();

    std::unique_ptr<platform::media::PlayableMovie> fMovie;
    bool fCloseWhenFinished = true;
    bool fEnded = false;
};

// Shows a picture until it is closed.
class CMediaPicturePreview : public CMediaPreview {
public:
    // Null when the file is no picture that can be read.
    static std::unique_ptr<CMediaPicturePreview> Create(CMediaPreviewOwner* owner, const TFSSpec& file);
    void DoPlay() override;

protected:
    QImage CurrentImage() const override { return fImage; }
    QSize NaturalSize() const override { return fImage.size(); }
    bool HasContent() const override { return !fImage.isNull(); }

private:
    CMediaPicturePreview(CMediaPreviewOwner* owner, const TFSSpec& file, QImage image);
    QImage fImage;
};
