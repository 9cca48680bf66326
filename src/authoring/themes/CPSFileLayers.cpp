/*
 * Decodes the layers of a loaded document into ARGB pixels and blends chosen layers into one
 * picture. GetLayerData does the decoding: it unpacks one layer's channels, applies its mask,
 * converts the colours and works in the opacity. GetLayerListDataX lays such buffers over a
 * document-sized canvas in list order, and the drawing and image methods after it build on these
 * two. Buffer pixels keep alpha in the first byte and colours after it, with a fifth byte as long
 * as CMYK inks are unconverted. Layer numbers passed in count from 1, while fLayers is indexed
 * from 0.
 */
#include "authoring/themes/CPSExternalLayerList.h"
#include "authoring/themes/CPSFile.h"
#include "authoring/themes/PSFormat.h"
#include "core/LException.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace psformat;

namespace {

// The key is four characters packed into a number, so a trailing space, as in "mul ", is part of
// it and must match.
struct BlendName {
    int32_t key;
    const char* name;
};

constexpr BlendName kPSBlendNames[] = {
    {FourCharCode("norm"), "Normal"},       {FourCharCode("diss"), "Dissolve"},
    {FourCharCode("dark"), "Darken"},       {FourCharCode("mul "), "Multiply"},
    {FourCharCode("idiv"), "Color Ziva"},   {FourCharCode("lbrn"), "Linear Ziva"},
    {FourCharCode("lite"), "Lighten"},      {FourCharCode("scrn"), "Screen"},
    {FourCharCode("div "), "Color Dodge"},  {FourCharCode("lddg"), "Linear Dodge"},
    {FourCharCode("over"), "Overlay"},      {FourCharCode("sLit"), "Soft Light"},
    {FourCharCode("hLit"), "Hard Light"},   {FourCharCode("vLit"), "Vivid Light"},
    {FourCharCode("lLit"), "Linear Light"}, {FourCharCode("pLit"), "Pin Light"},
    {FourCharCode("hMix"), "Hard Mix"},     {FourCharCode("diff"), "Difference"},
    {FourCharCode("smud"), "Exclusion"},    {FourCharCode("hue "), "Hue"},
    {FourCharCode("sat "), "Saturation"},   {FourCharCode("colr"), "Color"},
    {FourCharCode("lum "), "Luminosity"},   {FourCharCode("pass"), "Pass"},
};

// Blend has no case for these two. Dissolve picks whole pixels by a noise table, and a layer with
// the pass key adds nothing to the canvas.
constexpr int32_t kDissolve = FourCharCode("diss");
constexpr int32_t kPassThrough = FourCharCode("pass");

// B(d, s) of a blend mode, all values 0 ... 255 and integer divisions in the order written.
int32_t Blend(int32_t mode, int32_t d, int32_t s)
{
    // Here d is the colour already on the canvas and s the layer's. Every product is divided by
    // 255 to come back to a byte's range, and the truncation is part of the result, so regrouping
    // a formula changes pixels.
    switch (mode) {
    case FourCharCode("dark"): return std::min(d, s);
    case FourCharCode("mul "): return s * d / 255;
    case FourCharCode("idiv"): {
        // Guards the division below. For d = 200 and s = 100, q is 55 * 255 / 100 = 140 and the
        // result 115; a q of 255 or more ends at 0.
        if (s == 0)
            return 0;
        const int32_t q = (255 - d) * 255 / s;
        return q <= 254 ? 255 - q : 0;
    }
    case FourCharCode("lbrn"): return s + d > 255 ? s + d - 255 : 0;
    case FourCharCode("lite"): return std::max(d, s);
    case FourCharCode("scrn"): return 255 - (255 - d) * (255 - s) / 255;
    // The test for 255 keeps the divisor from being zero. With d = 50 and s = 155 the result is
    // 12750 / 100 = 127.
    case FourCharCode("div "): return s == 255 ? 255 : std::min(255, d * 255 / (255 - s));
    case FourCharCode("lddg"): return std::min(255, s + d);
    // The same two formulas as "hLit", but chosen by the canvas colour d instead of the layer
    // colour s.
    case FourCharCode("over"): return d >= 128 ? 255 - (255 - d) * (255 - s) * 2 / 255 : s * d * 2 / 255;
    case FourCharCode("sLit"):
        // The root of 255 * d is again 0 to 255. For d = 64 and s = 192 the terms are 64 * 63 * 2
        // / 255 = 31 and 129 * 127 / 255 = 64, together 95.
        if (s >= 128)
            return d * (255 - s) * 2 / 255 + (2 * s - 255) * int32_t(std::sqrt(double(255 * d))) / 255;
        return s * d * 2 / 255 + d * d * (255 - 2 * s) / 255 / 255;
    case FourCharCode("hLit"): return s >= 128 ? 255 - (255 - d) * (255 - s) * 2 / 255 : s * d * 2 / 255;
    case FourCharCode("vLit"): {
        // The divisor runs from 255 at s = 128, which leaves d as it is, down to 1 at s = 255, so
        // it cannot be zero. The lower half needs its own test for s = 0.
        if (s >= 128)
            return std::min(255, d * 255 / (511 - 2 * s));
        if (s == 0)
            return 0;
        const int32_t q = (255 - d) * 255 / (2 * s);
        return q <= 254 ? 255 - q : 0;
    }
    case FourCharCode("lLit"):
        if (s >= 128)
            return std::min(255, d + 2 * s - 256);
        return d + 2 * s - 255 > 0 ? d + 2 * s - 255 : 0;
    // The upper half can only lighten and the lower half only darken: s = 128 gives max(d, 0),
    // which is d, and s = 100 gives min(d, 200).
    case FourCharCode("pLit"): return s >= 128 ? std::max(d, 2 * s - 256) : std::min(d, 2 * s);
    case FourCharCode("hMix"): return s + d > 255 ? 255 : 0;
    case FourCharCode("diff"): return std::abs(s - d);
    case FourCharCode("smud"): return s + d - s * d * 2 / 255;
    default: return s;  // "norm", the colour modes drawn as it, and unknown keys
    }
}

}  // namespace

void CPSFile::FillPixels(uint8_t* pixels, int64_t count, uint32_t argb)
{
    // Writes the bytes one at a time as alpha, red, green, blue, so the order does not depend on
    // the machine. The count is in pixels, and the buffer must hold four bytes for each.
    for (int64_t i = 0; i < count; ++i, pixels += 4) {
        pixels[0] = uint8_t(argb >> 24);
        pixels[1] = uint8_t(argb >> 16);
        pixels[2] = uint8_t(argb >> 8);
        pixels[3] = uint8_t(argb);
    }
}

void CPSFile::FillGWorldPixels(QImage& world, uint32_t argb)
{
    // An image of another format is left as it was, without any report to the caller.
    if (world.isNull() || world.format() != QImage::Format_ARGB32)
        return;
    world.fill(QColor::fromRgba(argb));
}

void CPSFile::PSBlendModeToName(uint32_t key, char* name)
{
    for (const BlendName& blend : kPSBlendNames)
        if (uint32_t(blend.key) == key) {
            std::snprintf(name, 32, "%s", blend.name);
            return;
        }
    const char code[5] = {char(key >> 24), char(key >> 16), char(key >> 8), char(key), 0};
    std::snprintf(name, 32, "????  %4.4s", code);
}

// The table is built on the first call and shared by all later ones; the pointer stays valid until
// the program ends.
const uint8_t* CPSFile::GetDissolveTable()
{
    // A fixed-seed minimal-standard generator fills it, so the dissolve pattern is the same on every run.
    static const std::array<uint8_t, kDissolveTableSize> table = [] {
        std::array<uint8_t, kDissolveTableSize> made{};
        uint64_t seed = 4;
        auto next = [&seed] {
            // The product is taken in 64 bits, as it can exceed 32 before the remainder brings it
            // back.
            seed = seed * 16807 % 0x7FFFFFFF;
            return uint16_t(seed & 0xFFFF);
        };
        // Two values are thrown away before the table is filled. Dropping these calls would shift
        // every byte of the table and so change how dissolve layers look.
        next();
        next();
        for (uint8_t& byte : made)
            byte = uint8_t(next() >> 8);
        return made;
    }();
    return table.data();
}

ARGBBuffer CPSFile::GetLayerData(const PSLayer& layer) const
{
    // Absolute values give a rectangle with swapped edges a usable size here; GetLayerListDataX
    // compares against the signed size and skips such a layer.
    const int32_t w = std::abs(layer.right - layer.left), h = std::abs(layer.bottom - layer.top);
    const bool cmyk = fColorMode == kModeCMYK;
    const int32_t pixelSize = cmyk ? 5 : 4;
    ARGBBuffer pixels(w, h, pixelSize);
    const int64_t count = pixels.PixelCount();
    uint8_t* data = pixels.Data();
    // UnpackChannels wants pixels * stride bytes counted from where it starts writing. Starting at
    // byte k of the first pixel loses k of them, and the spare bytes at the end make up for that.
    const std::span<uint8_t> all(data, pixels.Size() + ARGBBuffer::kSpareBytes);

    // Channels are placed by their ids, in whatever order the file lists them: transparency (-1) in
    // the first byte, colour channel k in byte k + 1. Without a transparency channel the layer is opaque.
    const PSLayer::Channel* maskChannel = nullptr;
    // All the ids are looked at before anything is unpacked, because the transparency channel may
    // stand anywhere in the list.
    bool transparency = false;
    for (uint16_t c = 0; c < layer.channelCount; ++c)
        transparency |= layer.channels[c].id == kTransparencyChannel;
    if (!transparency)
        for (int64_t i = 0; i < count; ++i)
            data[i * pixelSize] = 255;
    for (uint16_t c = 0; c < layer.channelCount; ++c) {
        const PSLayer::Channel& channel = layer.channels[c];
        // The mask has a rectangle of its own and acts on finished alpha, so it waits until every
        // other channel is in place.
        if (channel.id == kUserMaskChannel) {
            maskChannel = &channel;
            continue;
        }
        // Ids without a byte in the pixel are passed over. Id 3 would need byte 4, which exists
        // only in the five-byte CMYK pixel, where it is the fourth ink.
        if (channel.id < kTransparencyChannel || channel.id + 1 >= pixelSize)
            continue;
        const int32_t byte = channel.id + 1;
        // Two bytes hold only the compression code, so there are no samples to unpack. The plane
        // gets a constant instead: opaque for transparency, 0 for a colour.
        if (channel.length < 3) {
            for (int64_t i = 0; i < count; ++i)
                data[i * pixelSize + byte] = byte == 0 ? 255 : 0;
            continue;
        }
        // subspan does not check its range, so the channel's offset and length must already lie
        // inside fBytes.
        const auto src = std::span<const uint8_t>(fBytes).subspan(channel.offset, channel.length);
        // Unpacks a single channel with a stride of one pixel, so its samples land in the same
        // byte of successive pixels and leave the other channels alone.
        if (!UnpackChannels(src, all.subspan(size_t(byte)), w, h, 1, 1, pixelSize, false, fDepth, fVersion))
            Damaged("the pixels of a layer do not fill its size");
    }

    if (layer.hasMask && !(layer.maskFlags & kMaskDisabled) && maskChannel && maskChannel->length > 2) {
        // The size is signed here: an empty or reversed mask rectangle leaves the layer's alpha
        // untouched.
        const int32_t mw = layer.maskRight - layer.maskLeft, mh = layer.maskBottom - layer.maskTop;
        if (mw > 0 && mh > 0) {
            ARGBBuffer mask(mw, mh, 1);
            const auto src =
                std::span<const uint8_t>(fBytes).subspan(maskChannel->offset, maskChannel->length);
            if (!UnpackChannels(src, std::span<uint8_t>(mask.Data(), mask.Size() + ARGBBuffer::kSpareBytes),
                                mw, mh, 1, 1, 1, false, fDepth, fVersion))
                Damaged("the mask of a layer does not fill its size");
            // One value does two jobs. XOR with 255 inverts a mask byte, 200 becoming 55, while
            // XOR with 0 keeps it; the same value is the alpha given to pixels outside the mask's
            // rectangle.
            const uint8_t f = (layer.maskFlags & kMaskInvert) ? 255 : 0;
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) {
                    // Layer and mask can start at different places, so both are compared in
                    // document coordinates.
                    const int32_t ix = layer.left + x, iy = layer.top + y;
                    uint8_t& alpha = data[(int64_t(y) * w + x) * pixelSize];
                    if (ix >= layer.maskLeft && ix < layer.maskRight && iy >= layer.maskTop &&
                        iy < layer.maskBottom)
                        alpha = std::min<uint8_t>(
                            alpha, uint8_t(*mask.Pixel(ix - layer.maskLeft, iy - layer.maskTop) ^ f));
                    else
                        alpha = f;
                }
        }
    }

    // Has to follow the mask, whose loop steps by pixelSize, since the conversion may narrow CMYK
    // pixels from five bytes to four.
    ConvertPixels(pixels);

    // Both opacities are 0 to 255 and multiply: 128 and 128 give 64.
    const int32_t e = layer.opacity * layer.fillOpacity / 255;
    // Dissolve keeps its full alpha here because GetLayerListDataX uses the opacity as a
    // threshold. Pixels still five bytes wide are left out, as the loop steps by four.
    if (e != 255 && int32_t(layer.blendMode) != kDissolve && pixels.PixelSize() == 4) {
        for (int64_t i = 0; i < count; ++i) {
            uint8_t* p = data + i * 4;
            p[0] = uint8_t(p[0] * e / 255);
            // Colours fade towards white along with the alpha: 100 at an opacity of 128 becomes
            // 255 - 155 * 128 / 255 = 178.
            for (int k = 1; k < 4; ++k)
                p[k] = uint8_t(255 - (255 - p[k]) * e / 255);
        }
    }
    return pixels;
}

// The first entry lies at the bottom. A positive entry is decoded from the document; a negative
// one names the layer whose pixels `external` supplies. A null list gives the empty canvas.
ARGBBuffer CPSFile::GetLayerListDataX(int16_t count, const int16_t* layers,
                                      const CPSExternalLayerList* external) const
{
    ARGBBuffer canvas(fWidth, fHeight);
    // Transparent, but white, and the white matters: the blending below reads the canvas colours
    // without looking at the canvas alpha, so the first layer mixes with white.
    canvas.Fill(0x00FFFFFF);
    const uint8_t* dissolve = GetDissolveTable();
    for (int16_t n = 0; n < count && layers; ++n) {
        const int32_t entry = layers[n];
        const int32_t index = std::abs(entry);
        // A number that names no layer is passed over, whereas a missing supplied buffer ends the
        // loop and keeps what has been drawn so far.
        if (index == 0 || index > GetLayerCount())
            continue;
        const PSLayer& layer = fLayers[size_t(index) - 1];
        // Declared outside the branch so that the decoded pixels live as long as `source` points
        // at them.
        ARGBBuffer own;
        const ARGBBuffer* source = nullptr;
        if (entry < 0) {
            source = external ? external->GetLayerData(int16_t(index)) : nullptr;
            if (!source)
                break;
        } else {
            own = GetLayerData(layer);
            source = &own;
        }
        const int32_t mode = int32_t(layer.blendMode);
        if (mode == kPassThrough || source->PixelSize() != 4)
            continue;
        const int32_t lw = layer.right - layer.left, lh = layer.bottom - layer.top;
        // A supplied buffer shorter than its layer's rectangle is not trusted with it.
        if (source->Width() != lw || source->Height() != lh)
            continue;
        // Clips the layer to the canvas. A layer starting at column -10 is drawn from canvas
        // column 0 and read from its own column 10.
        const int32_t top = std::max(layer.top, 0), bottom = std::min(layer.bottom, fHeight);
        const int32_t left = std::max(layer.left, 0), right = std::min(layer.right, fWidth);
        // Only the dissolve branch reads this. In the other modes the opacity must already be in
        // the source pixels, as GetLayerData leaves it, and that goes for supplied buffers too.
        const int32_t e = layer.opacity * layer.fillOpacity / 255;
        for (int32_t y = top; y < bottom; ++y) {
            const uint8_t* s = source->Pixel(left - layer.left, y - layer.top);
            uint8_t* d = canvas.Pixel(left, y);
            if (mode == kDissolve) {
                // The noise is computed from the position alone, so a redraw repeats it. The
                // unsigned arithmetic is meant to wrap, and the final mask keeps the index within
                // 0 to 16383, which the table must cover.
                const uint32_t seed = uint32_t(y + 43) * 1103515245u + 12345u;
                uint32_t k = uint32_t(bottom - 1) + 181;
                for (int32_t x = left; x < right; ++x, s += 4, d += 4, ++k) {
                    const uint32_t at = (((k ^ (seed >> 3)) * 1103515245u + 12345u) >> 3) & 0x3FFF;
                    // A threshold of 255 lets every pixel through and 127 admits half of the byte
                    // values. A pixel that passes is copied fully opaque, whatever its own alpha,
                    // as long as that is not zero.
                    if (dissolve[at] <= e && s[0] != 0) {
                        d[0] = 255;
                        d[1] = s[1];
                        d[2] = s[2];
                        d[3] = s[3];
                    }
                }
                continue;
            }
            for (int32_t x = left; x < right; ++x, s += 4, d += 4) {
                const int32_t a = s[0];
                if (a == 0)
                    continue;
                // Mixes the blended colour with the old one by the layer's alpha. In normal mode
                // 255 under 55 at alpha 128 gives (255 * 127 + 128 * 55) / 255 = 154.
                for (int k = 1; k < 4; ++k)
                    d[k] = uint8_t((d[k] * (255 - a) + a * Blend(mode, d[k], s[k])) / 255);
                // Alpha takes the larger value and does not add up: two layers at 128 leave 128.
                d[0] = uint8_t(std::max<int32_t>(d[0], a));
            }
        }
    }
    return canvas;
}

int32_t CPSFile::DrawLayerListInGWorldX(QImage& world, int16_t count, const int16_t* layers,
                                        const CPSExternalLayerList* external) const
{
    if (world.isNull() || world.format() != QImage::Format_ARGB32 || world.width() != fWidth ||
        world.height() != fHeight)
        return kErrParam;
    // The layers are first blended with one another on their own canvas and only then laid over
    // the image, so their blend modes never see what the image held before.
    const ARGBBuffer canvas = GetLayerListDataX(count, layers, external);
    if (canvas.IsEmpty())
        return kErrParam;
    for (int32_t y = 0; y < fHeight; ++y) {
        // The format check above is what allows a row to be read as QRgb values. scanLine also
        // detaches the image from any copies that share its pixels.
        auto* row = reinterpret_cast<QRgb*>(world.scanLine(y));
        const uint8_t* c = canvas.Pixel(0, y);
        for (int32_t x = 0; x < fWidth; ++x, c += 4) {
            const int32_t a = c[0];
            const QRgb w = row[x];
            auto mix = [a](int32_t under, int32_t over) { return (under * (255 - a) + over * a) / 255; };
            row[x] =
                qRgba(mix(qRed(w), c[1]), mix(qGreen(w), c[2]), mix(qBlue(w), c[3]), std::max(qAlpha(w), a));
        }
    }
    return 0;
}

// Cuts the layer's shape out of a finished picture: size and alpha come from the layer, colours
// from the image. An index, format or size that does not fit gives an empty buffer.
ARGBBuffer CPSFile::ExtractLayerDataFromGWorld(const QImage& world, int16_t layerIndex) const
{
    if (layerIndex < 1 || layerIndex > GetLayerCount() || world.isNull() ||
        world.format() != QImage::Format_ARGB32 || world.width() != fWidth || world.height() != fHeight)
        return ARGBBuffer();
    const PSLayer& layer = fLayers[size_t(layerIndex) - 1];
    ARGBBuffer pixels = GetLayerData(layer);
    if (pixels.PixelSize() != 4)
        return ARGBBuffer();
    for (int32_t y = 0; y < pixels.Height(); ++y) {
        const int32_t iy = layer.top + y;
        // Parts of the layer beyond the document have no picture pixel to take and keep the
        // layer's own values.
        if (iy < 0 || iy >= fHeight)
            continue;
        const auto* row = reinterpret_cast<const QRgb*>(world.constScanLine(iy));
        for (int32_t x = 0; x < pixels.Width(); ++x) {
            const int32_t ix = layer.left + x;
            if (ix < 0 || ix >= fWidth)
                continue;
            uint8_t* p = pixels.Pixel(x, y);
            const int32_t A = p[0];
            const QRgb w = row[ix];
            // The layer's alpha, with mask and opacity already in it, scales the image's alpha and
            // fades its colours towards white. Red 55 at A = 128 becomes 255 - 200 * 128 / 255 =
            // 155.
            p[0] = uint8_t(qAlpha(w) * A / 255);
            p[1] = uint8_t(255 - (255 - qRed(w)) * A / 255);
            p[2] = uint8_t(255 - (255 - qGreen(w)) * A / 255);
            p[3] = uint8_t(255 - (255 - qBlue(w)) * A / 255);
        }
    }
    return pixels;
}

QImage CPSFile::GetLayerListAsCGImage(int16_t count, const int16_t* layers) const
{
    // No external list is passed, so a negative entry ends the drawing at that point.
    QImage image = GetLayerListDataX(count, layers, nullptr).ToImage();
    if (image.isNull())
        LException::Throw(kErrNilPointer);
    return image;
}

QImage CPSFile::GetLayerAsCGImage(int16_t layerIndex, bool composed) const
{
    if (layerIndex < 1 || layerIndex > GetLayerCount())
        return QImage();
    const PSLayer& layer = fLayers[size_t(layerIndex) - 1];
    // Tested before either branch, as the composed one would otherwise return a blank canvas for a
    // layer without area.
    if (int64_t(layer.Width()) * layer.Height() <= 0)
        return QImage();
    // Composed gives a picture of the document's size with the layer blended in its place;
    // otherwise the result covers just the layer's rectangle with its own alpha.
    if (composed)
        return GetLayerListAsCGImage(1, &layerIndex);
    return GetLayerData(layer).ToImage();
}
