#include "authoring/menus/CSubpicture.h"

#include "core/LException.h"
#include "platform/Errors.h"

#include <algorithm>
#include <vector>

namespace {

constexpr uint8_t kCmdForcedStart = 0x00;
constexpr uint8_t kCmdStart = 0x01;
constexpr uint8_t kCmdStop = 0x02;
constexpr uint8_t kCmdColors = 0x03;
constexpr uint8_t kCmdContrasts = 0x04;
constexpr uint8_t kCmdArea = 0x05;
constexpr uint8_t kCmdFieldOffsets = 0x06;
constexpr uint8_t kCmdEnd = 0xFF;
constexpr int32_t kLongestRun = 255;
constexpr int32_t kWorkRowPadding = 32;
constexpr uint16_t kNTSCLines = 478;
constexpr uint16_t kPALLines = 574;

// Nibbles and bytes into a growing unit.
class NibbleWriter {
public:
    void Nibble(uint32_t value)
    {
        if (fHalf)
            fBytes.back() = uint8_t(fBytes.back() | (value & 0xF));
        else
            fBytes.push_back(uint8_t((value & 0xF) << 4));
        fHalf = !fHalf;
    }
    void Bits(int count, uint32_t value)  // a multiple of 4
    {
        for (int shift = count - 4; shift >= 0; shift -= 4)
            Nibble(value >> shift);
    }
    void AlignByte()
    {
        if (fHalf)
            Nibble(0);
    }
    void Byte(uint8_t value) { fBytes.push_back(value); }
    void U16(uint32_t value)
    {
        fBytes.push_back(uint8_t(value >> 8));
        fBytes.push_back(uint8_t(value));
    }
    size_t Size() const { return fBytes.size(); }
    std::vector<uint8_t>& Bytes() { return fBytes; }
    void Truncate(size_t size)
    {
        fBytes.resize(size);
        fHalf = false;
    }

private:
    std::vector<uint8_t> fBytes;
    bool fHalf = false;
};

// One run and its class; fill marks a run to the end of the line.
void WriteRun(NibbleWriter& out, int32_t run, uint8_t pixelClass, bool fill)
{
    if (fill)
        out.Bits(16, pixelClass);
    else if (run < 4)
        out.Bits(4, uint32_t(run) << 2 | pixelClass);
    else if (run < 16)
        out.Bits(8, uint32_t(run) << 2 | pixelClass);
    else if (run < 64)
        out.Bits(12, uint32_t(run) << 2 | pixelClass);
    else
        out.Bits(16, uint32_t(run) << 2 | pixelClass);
}

// Codes one line of classes; returns the bits it took, padding included.
int32_t CodeLine(NibbleWriter& out, const std::vector<uint8_t>& line)
{
    const size_t start = out.Size();
    const int32_t w = int32_t(line.size());
    for (int32_t x = 0; x < w;) {
        int32_t run = 1;
        while (x + run < w && line[size_t(x + run)] == line[size_t(x)])
            ++run;
        const uint8_t pixelClass = line[size_t(x)];
        if (x + run == w && run > kLongestRun) {
            WriteRun(out, run, pixelClass, true);
        } else {
            for (int32_t left = run; left > 0; left -= kLongestRun)
                WriteRun(out, std::min(left, kLongestRun), pixelClass, false);
        }
        x += run;
    }
    out.AlignByte();
    return int32_t(out.Size() - start) * 8;
}

// The groups of `grain` positions from the line's start take the class of their first position.
void Coarsen(std::vector<uint8_t>& line, int32_t grain)
{
    const int32_t w = int32_t(line.size());
    for (int32_t x = 0; x + grain <= w; x += grain)
        std::fill(line.begin() + x + 1, line.begin() + x + grain, line[size_t(x)]);
}

// Pixel classes (0 to 3) of the whole picture, one row of width + padding bytes each.
std::vector<uint8_t> ClassifyPixels(const QImage& picture)
{
    const int32_t w = picture.width();
    const int32_t h = picture.height();
    const size_t rowBytes = size_t(w) + kWorkRowPadding;
    std::vector<uint8_t> classes;
    try {
        classes.assign(rowBytes * size_t(h), 0);
    } catch (const std::bad_alloc&) {
        LException::Throw(kErrNilPointer);
    }
    auto row = [&](int32_t y) { return classes.data() + rowBytes * size_t(y); };
    switch (picture.depth()) {
    case 32: {
        const QImage argb = picture.format() == QImage::Format_ARGB32 ||
                                    picture.format() == QImage::Format_ARGB32_Premultiplied ||
                                    picture.format() == QImage::Format_RGB32
                                ? picture
                                : picture.convertToFormat(QImage::Format_ARGB32);
        for (int32_t y = 0; y < h; ++y) {
            const auto* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
            for (int32_t x = 0; x < w; ++x)
                row(y)[x] = uint8_t(qAlpha(in[x]) >> 6);
        }
        break;
    }
    case 16: {
        const QImage rgb = picture.format() == QImage::Format_RGB555
                               ? picture
                               : picture.convertToFormat(QImage::Format_RGB555);
        for (int32_t y = 0; y < h; ++y) {
            const auto* in = reinterpret_cast<const uint16_t*>(rgb.constScanLine(y));
            for (int32_t x = 0; x < w; ++x) {
                const int32_t r = ((in[x] >> 10) & 0x1F) << 3;
                const int32_t g = ((in[x] >> 5) & 0x1F) << 3;
                const int32_t b = (in[x] & 0x1F) << 3;
                row(y)[x] = uint8_t((255 - (r + g + b) / 3) >> 6);
            }
        }
        break;
    }
    case 8: {
        uint8_t map[256];
        for (int i = 0; i < 256; ++i)
            map[i] = uint8_t(i);
        const QList<QRgb> table = picture.colorTable();
        for (qsizetype i = 0; i < std::min<qsizetype>(table.size(), 256); ++i)
            map[i] = uint8_t(255 - (qRed(table[i]) + qGreen(table[i]) + qBlue(table[i])) / 3);
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* in = picture.constScanLine(y);
            for (int32_t x = 0; x < w; ++x)
                row(y)[x] = uint8_t(map[in[x]] >> 6);
        }
        break;
    }
    default: LException::Throw(kErrParam);
    }
    return classes;
}

struct FieldOffsets {
    uint16_t top = 0;
    uint16_t bottom = 0;
};

// Both fields of the area, each line at the least grain that keeps it within its bits.
FieldOffsets CodeFields(NibbleWriter& out, const std::vector<uint8_t>& classes, size_t rowBytes,
                        const SubpictureInfo& info, int32_t minimumGrain)
{
    const int32_t w = info.right - info.left + 1;
    FieldOffsets offsets;
    std::vector<uint8_t> line(static_cast<size_t>(w));
    for (int field = 0; field < 2; ++field) {
        (field == 0 ? offsets.top : offsets.bottom) = uint16_t(out.Size());
        for (int32_t y = info.top + field; y <= info.bottom; y += 2) {
            const uint8_t* source = classes.data() + rowBytes * size_t(y) + info.left;
            // Position 0 repeats the class of position 1; position p carries column left + p.
            for (int32_t p = 0; p < w; ++p)
                line[size_t(p)] = source[p == 0 && w > 1 ? 1 : p];
            const size_t lineStart = out.Size();
            std::vector<uint8_t> coded = line;
            Coarsen(coded, minimumGrain);
            for (int32_t grain = minimumGrain + 1;; ++grain) {
                if (CodeLine(out, coded) <= CSubpicture::kMaxLineBits || grain > w)
                    break;
                out.Truncate(lineStart);
                coded = line;
                Coarsen(coded, grain);
            }
        }
    }
    return offsets;
}

void WriteControl(NibbleWriter& out, const SubpictureInfo& info, FieldOffsets fields)
{
    const size_t t = out.Size();
    const bool stop = info.startTime < info.endTime;
    out.U16(0);
    out.U16(uint32_t(t));  // patched below when a stop sequence follows
    if (info.forced)
        out.Byte(kCmdForcedStart);
    out.Byte(kCmdColors);
    out.Byte(uint8_t((info.colors[0] & 0xF) << 4 | (info.colors[1] & 0xF)));
    out.Byte(uint8_t((info.colors[2] & 0xF) << 4 | (info.colors[3] & 0xF)));
    out.Byte(kCmdContrasts);
    out.Byte(uint8_t((info.contrasts[0] & 0xF) << 4 | (info.contrasts[1] & 0xF)));
    out.Byte(uint8_t((info.contrasts[2] & 0xF) << 4 | (info.contrasts[3] & 0xF)));
    out.Byte(kCmdArea);
    out.Bits(12, info.left);
    out.Bits(12, info.right);
    out.Bits(12, info.top);
    out.Bits(12, info.bottom);
    out.Byte(kCmdFieldOffsets);
    out.U16(fields.top);
    out.U16(fields.bottom);
    if (!info.forced)
        out.Byte(kCmdStart);
    out.Byte(kCmdEnd);
    if (stop) {
        const size_t u = out.Size();
        out.Bytes()[t + 2] = uint8_t(u >> 8);
        out.Bytes()[t + 3] = uint8_t(u);
        const uint32_t delay = ((info.endTime - info.startTime) >> 10) - 1;
        out.U16(delay);
        out.U16(uint32_t(u));
        out.Byte(kCmdStop);
        out.Byte(kCmdEnd);
    }
}

// Size, control offset, padding, and the container header in front.
uint32_t Finish(NibbleWriter& unit, size_t controlOffset, uint32_t time, uint8_t flag, std::span<uint8_t> out)
{
    if (unit.Size() % 2)
        unit.Byte(0xFF);
    std::vector<uint8_t>& bytes = unit.Bytes();
    const size_t size = bytes.size();
    bytes[0] = uint8_t(size >> 8);
    bytes[1] = uint8_t(size);
    bytes[2] = uint8_t(controlOffset >> 8);
    bytes[3] = uint8_t(controlOffset);
    if (size + CSubpicture::kHeaderSize > out.size())
        LException::Throw(kErrParam);
    const uint8_t header[CSubpicture::kHeaderSize] = {'S',
                                                      'P',
                                                      'U',
                                                      ' ',
                                                      flag,
                                                      uint8_t(size >> 16),
                                                      uint8_t(size >> 8),
                                                      uint8_t(size),
                                                      uint8_t(time >> 24),
                                                      uint8_t(time >> 16),
                                                      uint8_t(time >> 8),
                                                      uint8_t(time)};
    std::copy(std::begin(header), std::end(header), out.begin());
    std::copy(bytes.begin(), bytes.end(), out.begin() + CSubpicture::kHeaderSize);
    return uint32_t(size + CSubpicture::kHeaderSize);
}

}  // namespace

void CSubpicture::InitSubpictureInfo(SubpictureInfo& info, bool pal)
{
    info = SubpictureInfo();
    info.bottom = pal ? 575 : 479;
    info.lines = pal ? kPALLines : kNTSCLines;
}

uint32_t CSubpicture::GWorldToSubpicture(const QImage& picture, const SubpictureInfo& info,
                                         std::span<uint8_t> out)
{
    if (picture.isNull() || info.left > info.right || info.top > info.bottom ||
        info.right >= picture.width() || info.bottom >= picture.height() || info.right > 0xFFF ||
        info.bottom > 0xFFF)
        LException::Throw(kErrParam);
    const std::vector<uint8_t> classes = ClassifyPixels(picture);
    const size_t rowBytes = size_t(picture.width()) + kWorkRowPadding;
    const int32_t w = info.right - info.left + 1;
    // A busy overlay can outgrow what a player holds: the whole unit then gets a coarser grain.
    for (int32_t grain = 1;; ++grain) {
        NibbleWriter unit;
        unit.U16(0);
        unit.U16(0);
        const FieldOffsets fields = CodeFields(unit, classes, rowBytes, info, grain);
        const size_t controlOffset = unit.Size();
        WriteControl(unit, info, fields);
        if (unit.Size() + 1 <= kMaxUnitSize || grain >= w)
            return Finish(unit, controlOffset, info.alternateTimeFlag ? info.alternateTime : info.startTime,
                          info.alternateTimeFlag ? 1 : 0, out);
    }
}

uint32_t CSubpicture::CreateBlankSubpicture(std::span<uint8_t> out, bool pal)
{
    SubpictureInfo info;
    InitSubpictureInfo(info, pal);
    const uint16_t lines = info.lines;
    NibbleWriter unit;
    unit.U16(0);
    unit.U16(0);
    // Every line of both fields is one run of the transparent class to its end.
    for (uint16_t y = 0; y < lines; ++y)
        unit.U16(0);
    const size_t controlOffset = unit.Size();
    info.bottom = uint16_t(lines + 1);
    WriteControl(unit, info, {4, uint16_t(4 + lines)});
    return Finish(unit, controlOffset, 0, 0, out);
}
