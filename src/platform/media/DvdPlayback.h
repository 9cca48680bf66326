#pragma once

// Plays DVD-Video: navigation (first play, menus, buttons, chapters) follows the disc's own commands, and
// the video, sound and sub-pictures are decoded on a worker thread of the playback's own. The caller's
// thread is never blocked by decoding: commands are queued to the worker, queries read what the worker
// last published, and the signals arrive on the thread that owns the playback. Nothing here decrypts:
// scrambled sectors stop playback with kErrDvdEncrypted.

#include "platform/Errors.h"

#include <QImage>
#include <QObject>
#include <QRect>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace platform::media {

class SoundSink;

// The folder is no DVD-Video VIDEO_TS folder that can be played.
constexpr int32_t kErrNotDvdVideo = platform::FourCharCode("DNoV");
// The disc's video is scrambled; it cannot be played without decrypting it.
constexpr int32_t kErrDvdEncrypted = platform::FourCharCode("DEnc");
// There is no open media for the request.
constexpr int32_t kErrNoDvdMedia = platform::FourCharCode("DNoM");
// The disc's navigation failed while playing.
constexpr int32_t kErrDvdNavigation = platform::FourCharCode("DNav");

enum class DvdMenuKey { kUp, kDown, kLeft, kRight, kSelect };

struct DvdButton {
    int32_t number = 0;  // 1-based, as the disc's commands name it
    QRect area;          // in picture pixels
};

// Decoded sound as it is sent to the sound device: 16-bit samples, channels interleaved.
struct DvdSound {
    std::span<const int16_t> samples;
    int32_t sampleRate = 0;
    int32_t channels = 0;
    int32_t stream = 0;  // the disc's audio stream number it came from
};

class DvdPlayback : public QObject {
    Q_OBJECT

public:
    explicit DvdPlayback(QObject* parent = nullptr);
    ~DvdPlayback() override;

    // True when the folder holds a VIDEO_TS.IFO.
    static bool IsVideoTSFolder(const std::string& folder);

    // Opens the VIDEO_TS folder (or the disc whose root holds it), closing any media open before, and
    // leaves it stopped. kErrNotDvdVideo when it cannot be navigated.
    int32_t OpenMedia(const std::string& videoTS, bool isDisc);
    void CloseMedia();
    bool HasMedia() const;
    bool IsDiscMedia() const;

    // Starts or resumes at normal speed. From stopped, playback begins at the selected title or, when
    // none was selected, at the disc's first play (its menu, when it has one).
    int32_t Play();
    int32_t Pause();
    // Stops and forgets the position; the last picture stays.
    int32_t Stop();
    bool IsPlaying() const;  // started and not stopped; also while paused
    bool IsPaused() const;

    int32_t TitleCount() const;
    // Selects the title (1-based) to play from its start; it starts at once when playing.
    int32_t SetTitle(int32_t title);
    int32_t Title() const;    // 0 outside titles (on a menu)
    int32_t Chapter() const;  // 0 outside titles
    int32_t ElapsedSeconds() const;

    int32_t NextChapter();
    int32_t PreviousChapter();
    // Plays faster than normal (rate above 1), forwards or backwards, until Play or Pause.
    int32_t Scan(double rate, bool backwards);
    double ScanRate() const;  // 1 at normal speed

    int32_t AudioStreamCount() const;
    int32_t AudioStream() const;
    int32_t SetAudioStream(int32_t stream);
    int32_t SubtitleStreamCount() const;
    int32_t SubtitleStream() const;  // -1 when subtitles are off
    // -1 turns subtitles off.
    int32_t SetSubtitleStream(int32_t stream);

    bool IsOnMenu() const;
    std::vector<DvdButton> Buttons() const;
    int32_t HighlightedButton() const;  // 0 when none
    int32_t MenuKey(DvdMenuKey key);
    // `point` is in picture pixels. The button under it (0 for none) is highlighted and returned.
    int32_t MenuMouseOver(QPoint point);
    int32_t MenuClick(QPoint point);

    // The picture shown now, sub-pictures and highlights included, in the coded size; null before the
    // first one.
    QImage CurrentPicture() const;
    // How many pictures have been shown since the media was opened.
    int64_t PictureCount() const;
    QSize VideoSize() const;
    // Width over height as the picture is meant to be shown.
    double DisplayAspect() const;

    // Where the sound is heard from now on; at first the default sink (MakeDefaultSoundSink). Called on
    // the thread that owns the playback, which is the one the sink is used on.
    void SetSoundSink(std::unique_ptr<SoundSink> sink);
    // Called on the worker thread with each stretch of decoded sound, besides the sound sink.
    void SetSoundTap(std::function<void(const DvdSound&)> tap);
    // Called on the worker thread with each picture as it is shown, so that none is missed between two
    // looks at the current one.
    void SetPictureTap(std::function<void(const QImage&)> tap);

Q_SIGNALS:
    void PictureChanged();
    void StateChanged();
    void PlaybackError(int32_t error);

private:
    struct Engine;
    std::unique_ptr<Engine> fEngine;
};

}  // namespace platform::media
