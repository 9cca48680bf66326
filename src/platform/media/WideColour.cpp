#include "platform/media/WideColour.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/mastering_display_metadata.h>
}

#include <algorithm>
#include <cmath>

namespace platform::media {

namespace {

constexpr double kStandardWhite = 100;        // cd/m2 that SDR white stands for
constexpr double kUnknownPeak = 1000;         // the usual HDR10 master, when the stream says nothing
constexpr double kHybridLogGammaPeak = 1000;  // the reference display of the HLG system
constexpr int kValues = 65536;

// SMPTE ST 2084: a coded value 0..1 to cd/m2.
double PerceptualQuantiser(double coded)
{
    constexpr double m1 = 2610.0 / 16384;
    constexpr double m2 = 2523.0 / 4096 * 128;
    constexpr double c1 = 3424.0 / 4096;
    constexpr double c2 = 2413.0 / 4096 * 32;
    constexpr double c3 = 2392.0 / 4096 * 32;
    const double p = std::pow(coded, 1 / m2);
    return 10000 * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1 / m1);
}

// ARIB STD-B67: a coded value 0..1 to scene light 0..1.
double HybridLogGamma(double coded)
{
    constexpr double a = 0.17883277;
    constexpr double b = 1 - 4 * a;
    const double c = 0.5 - a * std::log(4 * a);
    return coded <= 0.5 ? coded * coded / 3 : (std::exp((coded - c) / a) + b) / 12;
}

// BT.1886: how a display shows standard-range BT.709 and BT.2020 pictures, and its inverse. The
// conversion keeps the light the viewer saw, not the light the camera took.
constexpr double kDisplayGamma = 2.4;
double DisplayLinear(double coded)
{
    return std::pow(coded, kDisplayGamma);
}
double DisplayCoded(double linear)
{
    return std::pow(linear, 1 / kDisplayGamma);
}

// A filmic curve with a toe and a long shoulder (Hable's): light above the target's white is
// compressed rather than clipped, and mid-tones keep their contrast.
float Filmic(float x)
{
    constexpr float A = 0.15f, B = 0.50f, C = 0.10f, D = 0.20f, E = 0.02f, F = 0.30f;
    return (x * (A * x + C * B) + D * E) / (x * (A * x + B) + D * F) - E / F;
}

// The brightest light of the master in cd/m2: the content's own light level, else the mastering
// display's, from the stream's metadata or the picture's.
double MasterPeak(const AVFrame& frame, const AVStream* stream)
{
    const auto light = [](const uint8_t* data) {
        return data ? double(reinterpret_cast<const AVContentLightMetadata*>(data)->MaxCLL) : 0.0;
    };
    const auto display = [](const uint8_t* data) {
        const auto* m = reinterpret_cast<const AVMasteringDisplayMetadata*>(data);
        return m && m->has_luminance ? av_q2d(m->max_luminance) : 0.0;
    };
    const uint8_t* streamLight =
        stream ? av_stream_get_side_data(stream, AV_PKT_DATA_CONTENT_LIGHT_LEVEL, nullptr) : nullptr;
    const uint8_t* streamDisplay =
        stream ? av_stream_get_side_data(stream, AV_PKT_DATA_MASTERING_DISPLAY_METADATA, nullptr) : nullptr;
    const AVFrameSideData* frameLight = av_frame_get_side_data(&frame, AV_FRAME_DATA_CONTENT_LIGHT_LEVEL);
    const AVFrameSideData* frameDisplay =
        av_frame_get_side_data(&frame, AV_FRAME_DATA_MASTERING_DISPLAY_METADATA);
    for (const double nits : {light(streamLight), light(frameLight ? frameLight->data : nullptr),
                              display(streamDisplay), display(frameDisplay ? frameDisplay->data : nullptr)})
        if (nits > kStandardWhite && nits <= 10000)
            return nits;
    return kUnknownPeak;
}

}  // namespace

bool IsWideColour(const AVFrame& frame)
{
    return frame.color_primaries == AVCOL_PRI_BT2020 || frame.color_trc == AVCOL_TRC_SMPTE2084 ||
           frame.color_trc == AVCOL_TRC_ARIB_STD_B67 || frame.colorspace == AVCOL_SPC_BT2020_NCL ||
           frame.colorspace == AVCOL_SPC_BT2020_CL;
}

void WideColourMap::Prepare(const AVFrame& frame, const AVStream* stream)
{
    if (fTransfer == int(frame.color_trc) && !fLinear.empty())
        return;
    fTransfer = int(frame.color_trc);
    fHybridLogGamma = frame.color_trc == AVCOL_TRC_ARIB_STD_B67;
    fHDR = frame.color_trc == AVCOL_TRC_SMPTE2084 || fHybridLogGamma;
    fPeak = frame.color_trc == AVCOL_TRC_SMPTE2084 ? MasterPeak(frame, stream) / kStandardWhite
            : fHybridLogGamma                      ? kHybridLogGammaPeak / kStandardWhite
                                                   : 1;
    fLinear.resize(kValues);
    for (int v = 0; v < kValues; ++v) {
        const double coded = double(v) / (kValues - 1);
        const double linear = frame.color_trc == AVCOL_TRC_SMPTE2084
                                  ? PerceptualQuantiser(coded) / kStandardWhite
                              : fHybridLogGamma ? HybridLogGamma(coded)
                                                : DisplayLinear(coded);
        fLinear[size_t(v)] = float(linear);
    }
    fCoded.resize(kValues);
    for (int v = 0; v < kValues; ++v)
        fCoded[size_t(v)] = uint16_t(
            std::lround(std::clamp(DisplayCoded(double(v) / (kValues - 1)), 0.0, 1.0) * (kValues - 1)));
}

void WideColourMap::Map(uint16_t* pixels, int width, int height, std::ptrdiff_t rowBytes) const
{
    if (fLinear.empty())
        return;
    // ITU-R BT.2087: linear BT.2020 light in BT.709 primaries.
    constexpr float M[3][3] = {
        {1.6605f, -0.5876f, -0.0728f}, {-0.1246f, 1.1329f, -0.0083f}, {-0.0182f, -0.1006f, 1.1187f}};
    const float peak = float(fPeak);
    const float whiteOfPeak = fHDR && fPeak > 1 ? 1 / Filmic(peak) : 1;
    // HLG's scene light is shown with a system gamma of 1.2 on its 1000 cd/m2 display.
    constexpr float kSystemGamma = 1.2f;
    auto* row = reinterpret_cast<uint8_t*>(pixels);
    for (int y = 0; y < height; ++y, row += rowBytes) {
        auto* p = reinterpret_cast<uint16_t*>(row);
        for (int x = 0; x < width; ++x, p += 3) {
            float r = fLinear[p[0]];
            float g = fLinear[p[1]];
            float b = fLinear[p[2]];
            if (fHybridLogGamma) {
                const float ys = 0.2627f * r + 0.6780f * g + 0.0593f * b;
                const float gain = ys > 0 ? peak * std::pow(ys, kSystemGamma - 1) : 0;
                r *= gain;
                g *= gain;
                b *= gain;
            }
            float out[3];
            for (int c = 0; c < 3; ++c)
                out[c] = M[c][0] * r + M[c][1] * g + M[c][2] * b;
            if (fHDR && fPeak > 1) {
                const float signal = std::max({out[0], out[1], out[2]});
                if (signal > 1e-6f) {
                    const float ratio = Filmic(signal) * whiteOfPeak / signal;
                    for (float& v : out)
                        v *= ratio;
                }
            }
            for (int c = 0; c < 3; ++c)
                p[c] = fCoded[size_t(std::lround(std::clamp(out[c], 0.0f, 1.0f) * (kValues - 1)))];
        }
    }
}

}  // namespace platform::media
