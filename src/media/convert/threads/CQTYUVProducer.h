#pragma once

#include "core/types/LongRect.h"
#include "media/convert/mpeg/MediaChapterSpec.h"
#include "media/convert/settings/TMediaSettings.h"
#include "media/convert/threads/CMediaEncoderBuffer.h"
#include "media/convert/threads/CQTProducer.h"
#include "platform/media/VideoCodec.h"

#include <cstdint>
#include <memory>

class CVeskoExporter;
namespace platform::media {
class MovieFrames;
struct YuvPlanes;
}  // namespace platform::media

// Renders a movie frame by frame, fitted to the frame size, and writes each frame as one packed 4:2:2 or
// planar 4:2:0 buffer. Frame i shows the movie at start + i x step time units.
class CQTYUVProducer : public CQTProducer {
public:
    static constexpr int64_t kUnitsPerFrame = 100;
    // Up to this many frames the movie is a still picture.
    static constexpr int64_t kStillFrames = 3;

    CQTYUVProducer(MediaEncoderBufferType type, const TMediaSettingsSystem& settings,
                   CVeskoExporter* exporter);
    ~CQTYUVProducer() override;

    void SetMovie(const std::string& movie, int32_t width, int32_t height, int64_t start, int64_t duration,
                  int64_t step) override;
    // Opens the movie: 0, -50 for a buffer type other than 2 or 3, or the reader's error.
    int32_t Initialize() override;
    void Finalize() override;
    int32_t Produce() override;

    // The box of the frame the movie's picture fills, black around it (letter- or pillarbox); the whole
    // frame unless set.
    virtual void SetSourceRect(const Rect& rect);
    virtual void SetDimension(int32_t width, int32_t height);
    virtual void GetDimension(int32_t& width, int32_t& height) const;
    virtual void SetInterlacedFormat(bool interlaced);
    virtual void SetSingleField(bool single);
    // Planar 4:2:0 frames laid out as the MPEG encoder codes them where they lie
    // (platform::media::EncoderLayout), for a queue that only that encoder reads; set before the queue is
    // made, since the frames take more bytes.
    void SetEncoderLayout(bool encoderLayout);
    virtual int32_t GetBytesPerFrame() const;
    virtual void SetChapterSpec(const MediaChapterSpec& spec);
    virtual MediaChapterSpec GetChapterSpec() const;
    // The picture at movie time `time` into `dst` (one frame of the buffer type): 0 or the reader's error.
    virtual int32_t ProduceOneFrame(int64_t time, uint8_t* dst);
    // What ProduceOneFrame answers at the end of a file cut short, once the cut is noted.
    static constexpr int32_t kCutHere = 1;
    virtual bool HasVideoAtTime(int64_t time) const;

    const Rect& GetSourceRect() const { return fSourceRect; }
    bool IsInterlacedFormat() const { return fInterlacedFormat; }
    CVeskoExporter* GetExporter() const { return fExporter; }
    // Whether an interlaced picture's fields are blended into one: for a target coded as frames.
    bool BlendsFields() const { return fFieldBlend; }

private:
    // Where the movie's picture lies in `frame`: the source rect, kept to whole chroma lines; the whole
    // frame when the rect does not fit in it.
    platform::media::YuvPlanes MovieBox(const platform::media::YuvPlanes& frame) const;
    static void ClearToBlack(const platform::media::YuvPlanes& frame);
    // The planes of a frame at `dst` as this producer lays them out.
    platform::media::YuvPlanes FramePlanes(uint8_t* dst) const;
    void UpdateBytesPerFrame();

    MediaEncoderBufferType fBufferType = kMediaBufferYUV422;
    TMediaSettingsSystem fSettings;
    CVeskoExporter* fExporter = nullptr;
    std::unique_ptr<platform::media::MovieFrames> fFrames;
    Rect fSourceRect{};
    int32_t fBytesPerFrame = 0;
    bool fInterlacedFormat = true;
    bool fSingleField = false;
    bool fFieldBlend = false;
    bool fEncoderLayout = false;
    platform::media::EncoderPictureLayout fLayout;  // with fEncoderLayout
    MediaChapterSpec fChapters;
};
