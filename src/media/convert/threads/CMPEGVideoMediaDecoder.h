#pragma once

#include "media/convert/codecs/MKDL.h"
#include "media/convert/probe/CFileInfo.h"
#include "media/convert/settings/TMediaSettings.h"
#include "media/convert/threads/CMediaEncoder.h"

#include <cstdint>

class CVeskoExporter;

// Decodes an MPEG-1/2 video elementary stream from its source queue and writes the pictures, fitted to
// the target size and display aspect, as YUV frames. It converts the frame rate on the way: each picture
// is written as often as keeps the output clock level with the source clock. Pictures that come before
// the first real one (the leading pictures of an open GOP, which cannot be decoded without the GOP
// before, and blank ones) are stood in for by that first real picture, whether the codec delivers them
// as blanks or drops them, so that sound and picture stay in step. Without a destination it only decodes.
class CMPEGVideoMediaDecoder : public CMediaEncoder {
public:
    // 16:9 and 4:3, and how near an aspect must be to count as one of them.
    static constexpr double kWideAspect = 16.0 / 9.0;
    static constexpr double kNormalAspect = 4.0 / 3.0;
    static constexpr double kAspectTolerance = 0.02;
    // Size differences up to this are cropped or padded rather than scaled.
    static constexpr int32_t kCropTolerance = 16;

    CMPEGVideoMediaDecoder(const FileMediaInfo& source, const TMediaSettingsSystem& settings,
                           CVeskoExporter* exporter, int32_t sourceFrameDuration, int32_t outputFrameDuration,
                           MediaEncoderBufferType type, bool keyPicturesOnly);
    ~CMPEGVideoMediaDecoder() override;

    int32_t EncodeSelf() override;

    virtual void SetIsWideScreen(bool wide);
    virtual void SetDestIsWideScreen(bool wide);
    virtual void SetDryRun(bool dry);
    virtual int32_t GetWidth() const { return fWidth; }
    virtual int32_t GetHeight() const { return fHeight; }
    virtual int32_t DecoderRead(void* buffer, int32_t n);
    virtual int32_t DecoderPreWrite(const MKDLWriteFrameCallbackData* record);
    virtual int32_t DecoderWrite(const MKDLWriteFrameCallbackData* record);
    // Nearest-neighbour scaling of a planar picture into the middle rows of a taller frame.
    virtual int32_t SimpleScaler(const uint8_t* srcY, const uint8_t* srcCb, const uint8_t* srcCr,
                                 uint8_t* dst, int32_t srcWidth, int32_t srcHeight, int32_t dstWidth,
                                 int32_t dstHeight, int32_t dstFullHeight);
    static int32_t ScaleArea8(const uint8_t* src, uint8_t* dst, int32_t srcWidth, int32_t srcHeight,
                              int32_t dstWidth, int32_t dstHeight);

    static int32_t StaticDecoderRead(MKDL::Params* params, void* buffer, int32_t count);
    static int32_t StaticDecoderWrite(MKDL::Params* params, const MKDLWriteFrameCallbackData* record);

    // The exporter whose pictures these are, when one drives the conversion.
    CVeskoExporter* GetExporter() const { return fExporter; }
    int32_t GetSourceFrameDuration() const { return fSourceFrameDuration; }
    int32_t GetOutputFrameDuration() const { return fOutputFrameDuration; }
    int32_t GetPicturesReceived() const { return fReceived; }
    int32_t GetPicturesDecoded() const { return fDecoded; }
    int64_t GetFramesWritten() const { return fFramesWritten; }
    // Leading pictures the stream's first GOP announced (the temporal reference of its first I picture
    // when the GOP is open).
    int32_t GetLeadingPictures() const { return fLeading; }

private:
    double DestinationAspect() const;
    bool AspectsMatch(double source) const;
    bool NeedsRescaling(double sourceAspect, int32_t sourceWidth, int32_t sourceHeight) const;
    void ScanForFirstGOP(const uint8_t* bytes, int32_t n);
    bool IsBlank(const MKDLWriteFrameCallbackData& record) const;
    void AdvanceSourceClock(const MKDLWriteFrameCallbackData& record);
    void WriteFrame(const MKDLWriteFrameCallbackData& record);
    // Places the picture in the frame: copied, cropped or padded, scaled, letterboxed or pillarboxed.
    void Fit(const MKDLWriteFrameCallbackData& record, int32_t sourceHeight, double sourceAspect,
             uint8_t* frame);

    MediaEncoderBufferType fBufferType = kMediaBufferYUV422;
    int32_t fSourceFrameDuration = 0;
    int32_t fOutputFrameDuration = 0;
    int32_t fWidth = 0;
    int32_t fHeight = 0;
    int64_t fSourceClock = 0;
    int64_t fOutputClock = 0;
    MKDL::Params fParams;
    bool fGOPScan = true;
    int32_t fReceived = 0;
    int32_t fDecoded = 0;
    int32_t fHeld = 0;
    int32_t fLeading = 0;
    bool fRealPicture = false;
    bool fSourceWide = false;
    bool fDestWide = false;
    bool fDryRun = false;
    FileMediaInfo fSource;
    TMediaSettingsSystem fSettings;
    CVeskoExporter* fExporter = nullptr;
    bool fKeyPicturesOnly = false;
    int64_t fFramesWritten = 0;
};
