#include "media/convert/UVeskoMediaAsset.h"

#include "media/convert/settings/TMediaSettings.h"

#include <QString>

#include <cstdio>
#include <string>

namespace {

// FNV-1a over the fields that change the stream: the same inputs give the same name on every run.
class NameHash {
public:
    template <class T>
    void Add(const T& value)
    {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
        for (size_t i = 0; i < sizeof(T); ++i)
            Byte(bytes[i]);
    }
    void Add(const std::string& text)
    {
        for (char c : text)
            Byte(uint8_t(c));
        Byte(0);
    }
    uint64_t Value() const { return fHash; }

private:
    void Byte(uint8_t b)
    {
        fHash ^= b;
        fHash *= 0x100000001B3ULL;
    }
    uint64_t fHash = 0xCBF29CE484222325ULL;
};

TCFString Compose(const TFSSpec& source, const char* kind, uint64_t hash)
{
    std::string base = source.GetName().UTF8();
    if (const auto dot = base.find_last_of('.'); dot != std::string::npos && dot > 0)
        base.resize(dot);
    if (base.size() > 120)
        base.resize(120);
    char tail[48];
    std::snprintf(tail, sizeof tail, " %s %016llx.%s", kind, static_cast<unsigned long long>(hash),
                  kind[0] == 'v' ? "m2v" : "aud");
    return TCFString(QString::fromStdString(base + tail));
}

}  // namespace

TCFString UVeskoMediaAsset::GetEncodedVideoName(const TFSSpec& source, const TMediaSettingsVideo& s,
                                                int32_t encoding, int64_t start, int64_t end)
{
    NameHash hash;
    hash.Add(source.GetPOSIXPath());
    for (int32_t v : {s.mFormat, s.mWidth, s.mHeight, s.mFrameRate, s.mBitRateMax, s.mStandard, s.mGOPSize,
                      s.mAnchorDistance, s.mSTDBufferSize, s.mVBVBufferSize, s.mEncoderQuality, s.mBitRateMin,
                      s.mBitRateAverage, s.mMotionSearch, encoding})
        hash.Add(v);
    for (bool b : {s.mStillPicture, s.mTopFieldFirst, s.mVariableBitRate, s.mProgressive, s.mSingleField,
                   s.mVCDCompliant, s.mAspect16x9, s.mNoSDKOption})
        hash.Add(b);
    hash.Add(start);
    hash.Add(end);
    return Compose(source, "video", hash.Value());
}

TCFString UVeskoMediaAsset::GetEncodedAudioName(const TFSSpec& source, const TMediaSettingsAudio& s,
                                                int32_t streamIndex, int64_t start, int64_t end)
{
    NameHash hash;
    hash.Add(source.GetPOSIXPath());
    for (int32_t v :
         {s.mFormat, s.mSampleRate, s.mChannels, s.mBitRate, s.mLayer, s.mPacketPadding, s.mSTDBufferSize,
          s.mErrorProtection, s.mBitsPerSample, int32_t(s.mSampleFormatFlags), int32_t(s.mAC3DynamicRange),
          int32_t(s.mAC3DualMono), int32_t(s.mLargeLPCM), streamIndex})
        hash.Add(v);
    hash.Add(start);
    hash.Add(end);
    return Compose(source, "audio", hash.Value());
}
