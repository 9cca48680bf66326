#include "audio/files/CMP2Decoder.h"

#include "core/BitIO.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

namespace {

// ---- Frame headers

// Bit rates in kbit/s by version (0 the half rates, 1 MPEG-1), layer and index; 0 and 15 are not rates.
constexpr int32_t kBitRates[2][2][16] = {
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0}},
};
constexpr int32_t kSampleRates[2][3] = {{22050, 24000, 16000}, {44100, 48000, 32000}};
// The first subband of joint coding by mode extension.
constexpr int32_t kJointBounds[4] = {4, 8, 12, 16};
// The header bits that stay the same from frame to frame of a stream of one bit rate: sync, version,
// layer, protection, bit rate and sample rate.
constexpr uint32_t kFixedHeaderBits = ~uint32_t(0x3FF);

constexpr int kModeSingleChannel = 3;
constexpr int kModeJointStereo = 1;

uint32_t BigEndian32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

// Sync, the upper version bit (so not MPEG-2.5) and the upper layer bit (Layer I or II).
bool PassesHeaderTest(uint32_t header)
{
    return ((header >> 16) & 0xFFF4) == 0xFFF4;
}

struct Header {
    int version = 0;
    int layer = 0;
    int32_t bitRate = 0;  // bit/s
    int32_t sampleRate = 0;
    int32_t samplesPerFrame = 0;
    int32_t frameLength = 0;
    int channels = 0;
};

// The header's rates and lengths, each version from its own tables; false for a header that does not
// pass the test or names no rate.
bool ReadHeader(uint32_t word, Header& header)
{
    if (!PassesHeaderTest(word))
        return false;
    const int version = int(word >> 19) & 1;
    const int layer = 4 - (int(word >> 17) & 3);
    const int rateIndex = int(word >> 12) & 15;
    const int sampleIndex = int(word >> 10) & 3;
    if (rateIndex == 0 || rateIndex == 15 || sampleIndex == 3)
        return false;
    header.version = version;
    header.layer = layer;
    header.bitRate = kBitRates[version][layer - 1][rateIndex] * 1000;
    header.sampleRate = kSampleRates[version][sampleIndex];
    header.samplesPerFrame = layer == 1 ? 384 : 1152;
    const int32_t bitsPerSlot = layer == 1 ? 32 : 8;
    const int32_t padding = int32_t(word >> 9) & 1;
    header.frameLength =
        bitsPerSlot *
        ((header.samplesPerFrame / bitsPerSlot) * header.bitRate / header.sampleRate + padding) / 8;
    header.channels = (int(word >> 6) & 3) == kModeSingleChannel ? 1 : 2;
    return true;
}

// ---- Check words

// The check word of the standard: x^16 + x^15 + x^2 + 1, from all ones, most significant bit first, over
// `count` bits from bit `first` of the frame; bits past the bytes held count as zeros.
uint16_t CheckWord(std::span<const uint8_t> frame, int64_t first, int64_t count, uint16_t crc)
{
    for (int64_t bit = first; bit < first + count; ++bit) {
        const size_t byte = size_t(bit >> 3);
        const uint32_t value = byte < frame.size() ? (frame[byte] >> (7 - (bit & 7))) & 1 : 0;
        const bool feedback = ((crc >> 15) ^ value) != 0;
        crc = uint16_t(crc << 1);
        if (feedback)
            crc ^= 0x8005;
    }
    return crc;
}

// Whether the check word after the header covers the header's last 16 bits and the side information,
// which ends at bit `sideEnd`.
bool CheckWordMatches(std::span<const uint8_t> frame, int64_t sideEnd)
{
    uint16_t crc = CheckWord(frame, 16, 16, 0xFFFF);
    crc = CheckWord(frame, 48, sideEnd - 48, crc);
    const uint16_t stored = frame.size() >= 6 ? uint16_t(frame[4] << 8 | frame[5]) : 0;
    return crc == stored;
}

// ---- Tables

// 2^(1 - i/3) for scale factor index i; the last index is not a scale factor and mutes its subband.
constexpr std::array<float, 64> kScaleFactors = [] {
    std::array<float, 64> table{};
    constexpr double kThirds[3] = {2.0, 1.5874010519681994, 1.2599210498948732};  // 2, 2^(2/3), 2^(1/3)
    for (int i = 0; i < 63; ++i) {
        double value = kThirds[i % 3];
        for (int k = 0; k < i / 3; ++k)
            value *= 0.5;
        table[size_t(i)] = float(value);
    }
    table[63] = 1e-20f;
    return table;
}();

// Layer II: the quantisation of a subband by the steps its allocation gives it.
struct Quantiser {
    int32_t steps = 0;
    int8_t bits = 0;  // of a sample, or of the code of a group of three
    bool grouped = false;
    float scale = 0;  // sample value = code * scale + offset
    float offset = 0;
};

constexpr Quantiser MakeQuantiser(int32_t steps)
{
    Quantiser q;
    q.steps = steps;
    q.grouped = steps == 3 || steps == 5 || steps == 9;
    q.bits = steps == 3 ? 5 : steps == 5 ? 7 : steps == 9 ? 10 : 0;
    if (!q.grouped)
        while ((1 << q.bits) - 1 < steps)
            ++q.bits;
    // The codes stand for the steps spread evenly over -1 ... 1, none at either end.
    q.scale = float(2.0 / steps);
    q.offset = float(double(1 - steps) / steps);
    return q;
}

// The three codes a group code of 3, 5 or 9 steps holds, the first in the lowest digit; a damaged code
// that names more steps than there are keeps the last digit at the highest step.
struct GroupCodes {
    std::array<std::array<uint8_t, 3>, 32> three{};
    std::array<std::array<uint8_t, 3>, 128> five{};
    std::array<std::array<uint8_t, 3>, 1024> nine{};
};

template <size_t N>
constexpr void SplitGroups(std::array<std::array<uint8_t, 3>, N>& codes, uint32_t steps)
{
    for (uint32_t code = 0; code < N; ++code) {
        codes[code][0] = uint8_t(code % steps);
        codes[code][1] = uint8_t(code / steps % steps);
        codes[code][2] = uint8_t(std::min(code / steps / steps, steps - 1));
    }
}

constexpr GroupCodes kGroupCodes = [] {
    GroupCodes codes;
    SplitGroups(codes.three, 3);
    SplitGroups(codes.five, 5);
    SplitGroups(codes.nine, 9);
    return codes;
}();

const std::array<uint8_t, 3>& SplitGroup(uint32_t code, int32_t steps)
{
    return steps == 3   ? kGroupCodes.three[code & 31]
           : steps == 5 ? kGroupCodes.five[code & 127]
                        : kGroupCodes.nine[code & 1023];
}

// Samples of two channels by set of 32 and subband.
using Fractions = std::array<std::array<std::array<float, 32>, 3>, 2>;

// The samples of one granule of Layer II, three sets of each subband sent, dequantised and scaled by the
// scale factors of the frame's `part` into `fraction`; a joint subband's go to both channels.
void DequantiseGranule(BitIO& bits, const Quantiser* const (&quantiser)[2][32],
                       const float (&scale)[2][3][32], int part, int channels, int bound, int limit,
                       Fractions& fraction)
{
    for (int sb = 0; sb < limit; ++sb) {
        for (int ch = 0; ch < channels; ++ch) {
            const Quantiser* q = quantiser[ch][sb];
            if (!q)
                continue;
            uint32_t codes[3];
            if (q->grouped) {
                const std::array<uint8_t, 3>& split = SplitGroup(bits.GetBits(q->bits), q->steps);
                for (int n = 0; n < 3; ++n)
                    codes[n] = split[size_t(n)];
            } else {
                for (uint32_t& code : codes)
                    code = bits.GetBits(q->bits);
            }
            const bool shared = sb >= bound && channels == 2;
            for (int set = 0; set < 3; ++set) {
                const float value = float(codes[set]) * q->scale + q->offset;
                fraction[size_t(ch)][size_t(set)][size_t(sb)] = value * scale[ch][part][sb];
                if (shared)
                    fraction[1][size_t(set)][size_t(sb)] = value * scale[1][part][sb];
            }
            if (shared)
                break;
        }
    }
}

// A run of subbands that take the same number of allocation bits, and the steps each allocation gives.
struct AllocationRun {
    int subbands = 0;
    int bits = 0;
    std::array<int32_t, 16> steps{};
};

constexpr std::array<int32_t, 16> kHighFirst = {0,   3,    7,    15,   31,   63,    127,   255,
                                                511, 1023, 2047, 4095, 8191, 16383, 32767, 65535};
constexpr std::array<int32_t, 16> kHighSecond = {0,   3,   5,   7,    9,    15,   31,   63,
                                                 127, 255, 511, 1023, 2047, 4095, 8191, 65535};
constexpr std::array<int32_t, 16> kHighThird = {0, 3, 5, 7, 9, 15, 31, 65535};
constexpr std::array<int32_t, 16> kHighLast = {0, 3, 5, 65535};
constexpr std::array<int32_t, 16> kLowFirst = {0,   3,   5,    9,    15,   31,   63,    127,
                                               255, 511, 1023, 2047, 4095, 8191, 16383, 32767};
constexpr std::array<int32_t, 16> kLowRest = {0, 3, 5, 9, 15, 31, 63, 127};
constexpr std::array<int32_t, 16> kHalfFirst = {0,   3,   5,   7,    9,    15,   31,   63,
                                                127, 255, 511, 1023, 2047, 4095, 8191, 16383};
constexpr std::array<int32_t, 16> kHalfLast = {0, 3, 5, 9};

// A Layer II allocation table unpacked: bits and quantiser of each subband and allocation.
struct AllocationTable {
    int limit = 0;
    std::array<int8_t, 32> bits{};
    std::array<std::array<Quantiser, 16>, 32> quantisers{};
};

template <size_t N>
constexpr AllocationTable Unpack(const AllocationRun (&runs)[N])
{
    AllocationTable table;
    for (const AllocationRun& run : runs)
        for (int n = 0; n < run.subbands; ++n, ++table.limit) {
            table.bits[size_t(table.limit)] = int8_t(run.bits);
            for (int a = 1; a < (1 << run.bits); ++a)
                table.quantisers[size_t(table.limit)][size_t(a)] = MakeQuantiser(run.steps[size_t(a)]);
        }
    return table;
}

// 0 and 1: the higher bit rates of MPEG-1 at 27 and 30 subbands; 2 and 3: its lower bit rates at 48 and
// 44.1 kHz, and at 32 kHz; 4: the half sample rates.
constexpr AllocationRun kTable0[] = {
    {3, 4, kHighFirst}, {8, 4, kHighSecond}, {12, 3, kHighThird}, {4, 2, kHighLast}};
constexpr AllocationRun kTable1[] = {
    {3, 4, kHighFirst}, {8, 4, kHighSecond}, {12, 3, kHighThird}, {7, 2, kHighLast}};
constexpr AllocationRun kTable2[] = {{2, 4, kLowFirst}, {6, 3, kLowRest}};
constexpr AllocationRun kTable3[] = {{2, 4, kLowFirst}, {10, 3, kLowRest}};
constexpr AllocationRun kTable4[] = {{4, 4, kHalfFirst}, {7, 3, kLowRest}, {19, 2, kHalfLast}};
constexpr AllocationTable kAllocationTables[5] = {Unpack(kTable0), Unpack(kTable1), Unpack(kTable2),
                                                  Unpack(kTable3), Unpack(kTable4)};
static_assert(kAllocationTables[0].limit == 27 && kAllocationTables[1].limit == 30 &&
              kAllocationTables[2].limit == 8 && kAllocationTables[3].limit == 12 &&
              kAllocationTables[4].limit == 30);

int PickTable(const Header& header)
{
    if (header.version == 0)
        return 4;
    const int32_t perChannel = header.bitRate / 1000 / header.channels;
    if ((header.sampleRate == 48000 && perChannel >= 56) || (perChannel >= 56 && perChannel <= 80))
        return 0;
    if (header.sampleRate != 48000 && perChannel >= 96)
        return 1;
    if (header.sampleRate == 32000 || perChannel > 48)
        return 3;
    return 2;
}

// The synthesis window of the standard in steps of 2^-16, its first 257 values; the rest mirror them.
constexpr int32_t kWindowSteps[257] = {
    0,      -1,     -1,     -1,     -1,     -1,     -1,     -2,     -2,     -2,     -2,     -3,     -3,
    -4,     -4,     -5,     -5,     -6,     -7,     -7,     -8,     -9,     -10,    -11,    -13,    -14,
    -16,    -17,    -19,    -21,    -24,    -26,    -29,    -31,    -35,    -38,    -41,    -45,    -49,
    -53,    -58,    -63,    -68,    -73,    -79,    -85,    -91,    -97,    -104,   -111,   -117,   -125,
    -132,   -139,   -147,   -154,   -161,   -169,   -176,   -183,   -190,   -196,   -202,   -208,   213,
    218,    222,    225,    227,    228,    228,    227,    224,    221,    215,    208,    200,    189,
    177,    163,    146,    127,    106,    83,     57,     29,     -2,     -36,    -72,    -111,   -153,
    -197,   -244,   -294,   -347,   -401,   -459,   -519,   -581,   -645,   -711,   -779,   -848,   -919,
    -991,   -1064,  -1137,  -1210,  -1283,  -1356,  -1428,  -1498,  -1567,  -1634,  -1698,  -1759,  -1817,
    -1870,  -1919,  -1962,  -2001,  -2032,  -2057,  -2075,  -2085,  -2087,  -2080,  -2063,  2037,   2000,
    1952,   1893,   1822,   1739,   1644,   1535,   1414,   1280,   1131,   970,    794,    605,    402,
    185,    -45,    -288,   -545,   -814,   -1095,  -1388,  -1692,  -2006,  -2330,  -2663,  -3004,  -3351,
    -3705,  -4063,  -4425,  -4788,  -5153,  -5517,  -5879,  -6237,  -6589,  -6935,  -7271,  -7597,  -7910,
    -8209,  -8491,  -8755,  -8998,  -9219,  -9416,  -9585,  -9727,  -9838,  -9916,  -9959,  -9966,  -9935,
    -9863,  -9750,  -9592,  -9389,  -9139,  -8840,  -8492,  -8092,  -7640,  -7134,  6574,   5959,   5288,
    4561,   3776,   2935,   2037,   1082,   70,     -998,   -2122,  -3300,  -4533,  -5818,  -7154,  -8540,
    -9975,  -11455, -12980, -14548, -16155, -17799, -19478, -21189, -22929, -24694, -26482, -28289, -30112,
    -31947, -33791, -35640, -37489, -39336, -41176, -43006, -44821, -46617, -48390, -50137, -51853, -53534,
    -55178, -56778, -58333, -59838, -61289, -62684, -64019, -65290, -66494, -67629, -68692, -69679, -70590,
    -71420, -72169, -72835, -73415, -73908, -74313, -74630, -74856, -74992, 75038,
};

// The window in the order the synthesis reads it, as floats.
constexpr std::array<float, 512> kWindow = [] {
    std::array<float, 512> window{};
    for (int i = 0; i < 512; ++i) {
        // The filter is symmetric about its middle; its sign flips every 64 values but at their edges.
        const int32_t steps = i <= 256      ? kWindowSteps[i]
                              : i % 64 == 0 ? kWindowSteps[512 - i]
                                            : -kWindowSteps[512 - i];
        window[size_t(i)] = float(steps / 65536.0);
    }
    return window;
}();

// ---- The fast transform of the synthesis

constexpr double kPi = 3.14159265358979323846;

constexpr double Cosine(double x)
{
    while (x > kPi)
        x -= 2 * kPi;
    while (x < -kPi)
        x += 2 * kPi;
    double term = 1, sum = 1;
    for (int n = 1; n < 40; ++n) {
        term *= -x * x / ((2 * n - 1) * (2 * n));
        sum += term;
    }
    return sum;
}

// 1 / (2 cos((2n + 1) pi / 2N)) for each n below N/2, for the transforms of size N = 32, 16, 8, 4, 2 one
// after the other.
constexpr std::array<float, 31> kTwiddles = [] {
    std::array<float, 31> twiddles{};
    size_t at = 0;
    for (int size = 32; size >= 2; size /= 2)
        for (int n = 0; n < size / 2; ++n)
            twiddles[at++] = float(1.0 / (2.0 * Cosine((2 * n + 1) * kPi / (2.0 * size))));
    return twiddles;
}();

template <int N>
constexpr size_t TwiddleStart()
{
    if constexpr (N == 32)
        return 0;
    else
        return TwiddleStart<N * 2>() + size_t(N);
}

// out[k] = sum over n of in[n] cos(pi (2n + 1) k / 2N), split into halves of even and odd k.
template <int N>
inline void SynthesisTransform(const float* in, float* out)
{
    if constexpr (N == 1) {
        out[0] = in[0];
    } else {
        constexpr int kHalf = N / 2;
        const float* twiddle = kTwiddles.data() + TwiddleStart<N>();
        float sums[kHalf], differences[kHalf], even[kHalf], odd[kHalf];
        for (int n = 0; n < kHalf; ++n) {
            sums[n] = in[n] + in[N - 1 - n];
            differences[n] = (in[n] - in[N - 1 - n]) * twiddle[n];
        }
        SynthesisTransform<kHalf>(sums, even);
        SynthesisTransform<kHalf>(differences, odd);
        for (int r = 0; r < kHalf - 1; ++r) {
            out[2 * r] = even[r];
            out[2 * r + 1] = odd[r] + odd[r + 1];
        }
        out[N - 2] = even[kHalf - 1];
        out[N - 1] = odd[kHalf - 1];
    }
}

// Four floats that the compiler keeps in one vector register where the machine has them.
using Float4 = float __attribute__((vector_size(16)));

Float4 Load4(const float* at)
{
    Float4 value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// ---- Output

// x 32,768, clipped, and rounded half away from zero; without branches, so that the loop over a frame
// runs in vector steps.
int16_t ToInt16(float value)
{
    const float scaled = std::min(std::max(value * 32768.0f, -32768.0f), 32767.0f);
    return int16_t(int32_t(scaled + std::copysign(0.5f, scaled)));
}

int32_t WriteSilence(int32_t frames, bool floatOutput, void* destination)
{
    const int32_t bytes = frames * 2 * (floatOutput ? 4 : 2);
    std::memset(destination, 0, size_t(bytes));
    return bytes;
}

}  // namespace

// ---- Class-wide header functions

bool CMP2Decoder::IsValidMP2Sync(uint32_t header, int32_t& frameLength)
{
    Header fields;
    if (!ReadHeader(header, fields))
        return false;
    frameLength = fields.frameLength;
    return true;
}

int32_t CMP2Decoder::ParseMP2(const uint8_t* buffer, uint32_t length, MP2Info& info)
{
    if (!buffer || length <= 3)
        return kErrParam;
    info = {};
    for (uint64_t offset = 0; offset <= length - 4;) {
        Header header;
        if (!ReadHeader(BigEndian32(buffer + offset), header))
            return kErrParam;
        info.lowSampleRate = uint8_t(header.version == 0);
        info.layer = uint8_t(header.layer);
        info.bitRate = uint32_t(header.bitRate);
        info.sampleRate = uint32_t(header.sampleRate);
        info.channels = int16_t(header.channels);
        info.frameLength = header.frameLength;
        info.averageFrameLength = header.samplesPerFrame / 8.0 * header.bitRate / header.sampleRate;
        info.samplesPerFrame = header.samplesPerFrame;
        offset += uint64_t(header.frameLength);
    }
    return 0;
}

int32_t CMP2Decoder::GetMP2ChunkLength(const uint8_t* buffer, int32_t length)
{
    int32_t firstLength = 0;
    if (!buffer || length < 4 || !IsValidMP2Sync(BigEndian32(buffer), firstLength))
        return 0;
    const uint32_t fixed = BigEndian32(buffer) & kFixedHeaderBits;
    for (int32_t i = 1; i <= length - 8; ++i) {
        const uint32_t word = BigEndian32(buffer + i);
        int32_t ignored = 0;
        if (IsValidMP2Sync(word, ignored) && (i >= firstLength || (word & kFixedHeaderBits) == fixed))
            return i;
    }
    return 0;
}

int32_t CMP2Decoder::FindMP2Sync(const uint8_t* buffer, int32_t length, int32_t& frameLength)
{
    if (!buffer)
        return -1;
    for (int32_t p = 0; p <= length - 8; ++p) {
        int32_t found = 0;
        if (!IsValidMP2Sync(BigEndian32(buffer + p), found))
            continue;
        int32_t next = 0;
        if (int64_t(p) + found + 4 <= length && !IsValidMP2Sync(BigEndian32(buffer + p + found), next))
            if (const int32_t chunk = GetMP2ChunkLength(buffer + p, length - p); chunk > 0)
                found = chunk;
        frameLength = found;
        return p;
    }
    return -1;
}

// ---- Decoding

CMP2Decoder::CMP2Decoder() = default;

CMP2Decoder::~CMP2Decoder() = default;

void CMP2Decoder::Reset()
{
    for (int channel = 0; channel < kChannels; ++channel)
        ClearRing(channel);
}

void CMP2Decoder::ClearRing(int channel)
{
    fRing[size_t(channel)].fill(0);
    fRingOffset[size_t(channel)] = 64;
}

void CMP2Decoder::SubBandSynthesis(int channel, const float* subbands, float* out)
{
    float* ring = fRing[size_t(channel)].data();
    const int32_t offset = (fRingOffset[size_t(channel)] - 64) & (kRing - 1);
    fRingOffset[size_t(channel)] = offset;

    // The 64 matrixed values N[i][k] S[k], N[i][k] = cos((16 + i)(2k + 1) pi / 64), from one transform
    // of 32: the rows of N are its outputs, some turned round and negated.
    float transformed[kSubbands];
    SynthesisTransform<kSubbands>(subbands, transformed);
    float* v = ring + offset;
    for (int i = 0; i < 16; ++i)
        v[i] = transformed[16 + i];
    v[16] = 0;
    for (int i = 17; i < 48; ++i)
        v[i] = -transformed[48 - i];
    for (int i = 48; i < 64; ++i)
        v[i] = -transformed[i - 48];

    // Each output is 16 window products, the t-th from the t-th block of 64 values since the newest,
    // its first half for even t and its second for odd t.
    // The 32 sums stay in registers, four to a vector, while the 16 blocks go by.
    constexpr int kVectors = kSubbands / 4;
    Float4 sums[kVectors] = {};
    for (int t = 0; t < 16; ++t) {
        const float* values = ring + ((offset + 64 * t + 32 * (t & 1)) & (kRing - 1));
        const float* window = kWindow.data() + 32 * t;
#pragma GCC unroll 8
        for (int g = 0; g < kVectors; ++g)
            sums[g] += Load4(window + 4 * g) * Load4(values + 4 * g);
    }
    for (int g = 0; g < kVectors; ++g)
        for (int k = 0; k < 4; ++k)
            out[2 * (4 * g + k)] = sums[g][k];
}

int32_t CMP2Decoder::DecodeFrame(const uint8_t* frame, int32_t length, bool floatOutput, void* destination)
{
    for (auto& channel : fFraction)
        for (auto& set : channel)
            set.fill(0);
    Header header;
    if (!frame || length < 4 || !ReadHeader(BigEndian32(frame), header)) {
        Reset();
        return WriteSilence(kMaxFrames, floatOutput, destination);
    }
    const uint32_t word = BigEndian32(frame);
    fParams = {};
    fParams.version = header.version;
    fParams.layer = header.layer;
    fParams.hasCRC = ((word >> 16) & 1) == 0;
    fParams.bitRateIndex = int32_t(word >> 12) & 15;
    fParams.sampleRateIndex = int32_t(word >> 10) & 3;
    fParams.padding = int32_t(word >> 9) & 1;
    fParams.privateBit = int32_t(word >> 8) & 1;
    fParams.mode = int32_t(word >> 6) & 3;
    fParams.modeExtension = int32_t(word >> 4) & 3;
    fParams.copyright = int32_t(word >> 3) & 1;
    fParams.original = int32_t(word >> 2) & 1;
    fParams.emphasis = int32_t(word) & 3;
    fParams.channels = header.channels;
    if (header.layer == 1) {
        fParams.subbandLimit = kSubbands;
    } else {
        fParams.tableNumber = PickTable(header);
        fParams.subbandLimit = kAllocationTables[fParams.tableNumber].limit;
    }
    fParams.jsBound = fParams.mode == kModeJointStereo
                          ? std::min(kJointBounds[fParams.modeExtension], fParams.subbandLimit)
                          : fParams.subbandLimit;

    // Nothing is read past the frame, nor past what the caller holds of it.
    const std::span<const uint8_t> bytes(frame, size_t(std::min(length, header.frameLength)));
    const bool decoded = header.layer == 1 ? DecodeLayerI(bytes) : DecodeLayerII(bytes);
    if (!decoded) {
        // The filter starts again from silence, so what follows does not depend on what came before.
        Reset();
        return WriteSilence(header.samplesPerFrame, floatOutput, destination);
    }
    if (fParams.channels == 1)
        ClearRing(1);
    return WriteOutput(header.samplesPerFrame, floatOutput, destination);
}

int32_t CMP2Decoder::WriteOutput(int32_t frames, bool floatOutput, void* destination)
{
    const int32_t samples = frames * 2;
    if (fParams.channels == 1)
        for (int32_t i = 0; i < samples; i += 2)
            fOutput[size_t(i + 1)] = fOutput[size_t(i)];
    if (floatOutput) {
        auto* out = static_cast<float*>(destination);
        for (int32_t i = 0; i < samples; ++i)
            out[i] = std::clamp(fOutput[size_t(i)], -1.0f, 1.0f);
        return samples * 4;
    }
    auto* out = static_cast<int16_t*>(destination);
    for (int32_t i = 0; i < samples; ++i)
        out[i] = ToInt16(fOutput[size_t(i)]);
    return samples * 2;
}

bool CMP2Decoder::DecodeLayerI(std::span<const uint8_t> frame)
{
    BitIO bits = BitIO::ForReading(frame);
    bits.SkipBits(fParams.hasCRC ? 48 : 32);
    const int channels = fParams.channels;
    const int bound = fParams.jsBound;
    int allocation[kChannels][kSubbands] = {};
    for (int sb = 0; sb < kSubbands; ++sb)
        for (int ch = 0; ch < channels; ++ch) {
            if (sb >= bound && ch > 0) {
                allocation[ch][sb] = allocation[0][sb];
                continue;
            }
            allocation[ch][sb] = int(bits.GetBits(4));
            if (allocation[ch][sb] == 15)  // not an allocation: the frame is damaged
                return false;
        }
    // The check word covers the allocations as sent; with joint stereo some encoders cover as many bits
    // as two channels of allocations would take, and such frames are not damaged either.
    const int64_t sideEnd = bits.GetBytePosition() * 8 + bits.GetBitPosition();
    if (fParams.hasCRC && !CheckWordMatches(frame, sideEnd) &&
        !(fParams.mode == kModeJointStereo && CheckWordMatches(frame, 48 + 4 * kSubbands * kChannels)))
        return false;
    float scale[kChannels][kSubbands] = {};
    for (int sb = 0; sb < kSubbands; ++sb)
        for (int ch = 0; ch < channels; ++ch)
            if (allocation[ch][sb])
                scale[ch][sb] = kScaleFactors[bits.GetBits(6)];
    for (int s = 0; s < 12; ++s) {
        for (int sb = 0; sb < kSubbands; ++sb) {
            for (int ch = 0; ch < channels; ++ch) {
                const int nb = allocation[ch][sb] + 1;
                if (nb == 1)
                    continue;
                // A code of nb bits for one of 2^nb - 1 steps evenly over -1 ... 1.
                const float steps = float((1 << nb) - 1);
                const auto code = float(bits.GetBits(nb));
                const float value = (2 * code - (steps - 1)) / steps;
                fFraction[size_t(ch)][0][size_t(sb)] = value * scale[ch][sb];
                if (sb >= bound && channels == 2) {
                    fFraction[1][0][size_t(sb)] = value * scale[1][sb];
                    break;
                }
            }
        }
        for (int ch = 0; ch < channels; ++ch)
            SubBandSynthesis(ch, fFraction[size_t(ch)][0].data(), fOutput.data() + 64 * s + ch);
    }
    return true;
}

bool CMP2Decoder::DecodeLayerII(std::span<const uint8_t> frame)
{
    BitIO bits = BitIO::ForReading(frame);
    bits.SkipBits(fParams.hasCRC ? 48 : 32);
    const AllocationTable& table = kAllocationTables[fParams.tableNumber];
    const int channels = fParams.channels;
    const int bound = fParams.jsBound;
    const int limit = fParams.subbandLimit;
    const Quantiser* quantiser[kChannels][kSubbands] = {};
    for (int sb = 0; sb < limit; ++sb)
        for (int ch = 0; ch < channels; ++ch) {
            if (sb >= bound && ch > 0) {
                quantiser[ch][sb] = quantiser[0][sb];
                continue;
            }
            const uint32_t a = bits.GetBits(table.bits[size_t(sb)]);
            quantiser[ch][sb] = a ? &table.quantisers[size_t(sb)][a] : nullptr;
        }
    int selection[kChannels][kSubbands] = {};
    for (int sb = 0; sb < limit; ++sb)
        for (int ch = 0; ch < channels; ++ch)
            if (quantiser[ch][sb])
                selection[ch][sb] = int(bits.GetBits(2));
    if (fParams.hasCRC && !CheckWordMatches(frame, bits.GetBytePosition() * 8 + bits.GetBitPosition()))
        return false;
    // The scale factors of the three parts of the frame, as many sent as the selection says.
    float scale[kChannels][3][kSubbands] = {};
    for (int sb = 0; sb < limit; ++sb)
        for (int ch = 0; ch < channels; ++ch) {
            if (!quantiser[ch][sb])
                continue;
            float* s[3] = {&scale[ch][0][sb], &scale[ch][1][sb], &scale[ch][2][sb]};
            switch (selection[ch][sb]) {
            case 0:
                for (float* part : s)
                    *part = kScaleFactors[bits.GetBits(6)];
                break;
            case 1:
                *s[0] = *s[1] = kScaleFactors[bits.GetBits(6)];
                *s[2] = kScaleFactors[bits.GetBits(6)];
                break;
            case 2: *s[0] = *s[1] = *s[2] = kScaleFactors[bits.GetBits(6)]; break;
            default:
                *s[0] = kScaleFactors[bits.GetBits(6)];
                *s[1] = *s[2] = kScaleFactors[bits.GetBits(6)];
                break;
            }
        }
    for (int granule = 0; granule < 12; ++granule) {
        DequantiseGranule(bits, quantiser, scale, granule / 4, channels, bound, limit, fFraction);
        for (int set = 0; set < 3; ++set)
            for (int ch = 0; ch < channels; ++ch)
                SubBandSynthesis(ch, fFraction[size_t(ch)][size_t(set)].data(),
                                 fOutput.data() + 64 * (3 * granule + set) + ch);
    }
    return true;
}
