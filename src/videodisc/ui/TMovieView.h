#pragma once

#include "core/types/LListener.h"
#include "core/types/TFSSpec.h"
#include "platform/media/PlayableMovie.h"
#include "views/hiview/TViewRegistrar.h"

#include <QMetaObject>

#include <cstdint>
#include <memory>

// Where a movie stands: start, current and end time in units of the time scale, and the length of a
// frame in those units.
struct MovieTimeInfo {
    int64_t startTime = 0;
    int64_t currentTime = 0;
    int64_t endTime = 0;
    int64_t timeScale = 0;
    int32_t frameDuration = 0;
    friend bool operator==(const MovieTimeInfo&, const MovieTimeInfo&) = default;
};

// Shows and plays one movie in a 4:3 frame of the disc's television standard (720 x 576 for movies of
// 25 frames a second, 720 x 480 for the rest). Times at the interface are 90 kHz ticks. When one movie
// view, or any other player, starts, every other one pauses; the sound follows the chosen output device.
class TMovieView : public TViewPlus, public LListener {
public:
    static constexpr const char* kClassID = "com.marvok.hif.TMovieView";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("MaRv")),
                                              uint32_t(platform::FourCharCode("MovV"))};
    static constexpr bool kDragFlag = false;
    // What an empty view reports.
    static constexpr int64_t kEmptyTimeScale = 2997;
    static constexpr int32_t kEmptyFrameDuration = 100;
    // The list-box frame drawn around the picture.
    static constexpr float kFrameOutset = 3;

    TMovieView(QWidget* view, bool dragAndDrop);
    ~TMovieView() override;

    static OSStatus RegisterClass();

    // The view takes the movie; null empties it.
    virtual void SetMovie(std::unique_ptr<platform::media::PlayableMovie> movie);
    virtual platform::media::PlayableMovie* GetMovie() const { return fMovie.get(); }
    // A file that cannot be opened leaves the view as it was; answers whether it opened.
    virtual bool SetMovieFile(const TFSSpec& file);
    virtual void StartPlaying();
    // Also notices a movie that has played to its end, and pauses it.
    virtual bool IsPlaying();
    virtual void PausePlaying();
    virtual double GetPlaybackRate() const;
    virtual void SetPlaybackRate(double rate);
    // Clamped to the movie.
    virtual void GotoTime(int64_t time);
    virtual void GetTimeInfo(MovieTimeInfo* info) const;
    // The frame at the current position; `outTime` gets that position. Playback pauses for the grab.
    virtual TCGImage GetThumbnail(int64_t* outTime);
    virtual void UseSoundOutDevice(uint32_t deviceId);
    void ListenToMessage(int32_t message, void* param) override;
    // The movie's picture size, at the origin.
    virtual Rect GetOriginalMovieRect() const { return fNaturalRect; }
    virtual void DisposeMovie();
    virtual void AdjustMovieBox(const CGRect& bounds);

    void BoundsChanged(uint32_t attributes, const TRect& before, const TRect& after) override;
    void VisibilityChanged() override;
    void Draw(const QRegion& region, CGContext* context) override;
    OSStatus GetRegion(int16_t part, QRegion& region) override;

    bool IsPAL() const { return fPAL; }
    const Rect& GetDisplayRect() const { return fDisplayRect; }
    const Rect& GetFrameRect() const { return fFrameRect; }

private:
    std::unique_ptr<platform::media::PlayableMovie> fMovie;
    QMetaObject::Connection fPictureConnection;
    bool fPAL = false;
    Rect fNaturalRect;
    Rect fDisplayRect;
    Rect fFrameRect;
};
