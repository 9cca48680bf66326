// The 24 sample formats: their names and sizes, the byte layout of each as Python's struct module packs
// it, the arithmetic of the normalised scale with its truncation, and what happens beyond full scale.
#include "audio/pipeline/SampleTraits.h"

#include "support/Shell.h"

#include <gmock/gmock.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <type_traits>
#include <vector>

namespace {

template <class Traits>
typename Traits::StorageType FromBytes(const std::vector<uint8_t>& bytes)
{
    typename Traits::StorageType sample;
    EXPECT_EQ(bytes.size(), sizeof sample);
    std::memcpy(&sample, bytes.data(), sizeof sample);
    return sample;
}

template <class Traits>
std::vector<uint8_t> ToBytes(const typename Traits::StorageType& sample)
{
    std::vector<uint8_t> bytes(sizeof sample);
    std::memcpy(bytes.data(), &sample, sizeof sample);
    return bytes;
}

// How many of the format's values do not come back after a trip through the double.
template <class Traits>
int ChangedByARoundTrip()
{
    int changed = 0;
    for (int64_t v = Traits::kMin; v <= Traits::kMax; ++v) {
        const auto sample = sampletraits::Store<typename Traits::StorageType>(v);
        if (sampletraits::Load(Traits::FromDouble(Traits::ToDouble(sample))) != v)
            ++changed;
    }
    return changed;
}

}  // namespace

TEST(SampleType, NamesAndSizes)
{
    EXPECT_STREQ(CSampleType(CSampleType::Type(0)).GetName(), "unknown");
    EXPECT_STREQ(CSampleType(CSampleType::Type(25)).GetName(), "unknown");
    EXPECT_STREQ(CSampleType(CSampleType::Type(1000)).GetName(), "unknown");
    EXPECT_STREQ(CSampleType(CSampleType::Type(-1)).GetName(), "unknown");
    EXPECT_STREQ(CSampleType(CSampleType::kSwapped24BitWide).GetName(), "24 bit (wide) swapped");
    EXPECT_STREQ(CSampleType(CSampleType::kSwappedUnsigned24BitWide).GetName(),
                 "24 bit unsigned (wide) swapped");
    EXPECT_STREQ(CSampleType(CSampleType::k16Bit).GetName(), "16 bit");
    EXPECT_EQ(CSampleType::sSizes[0], 0);
    EXPECT_EQ(CSampleType::sSizes[6], 4);
    EXPECT_EQ(CSampleType::sSizes[18], 4);
    EXPECT_EQ(CSampleType::sSizes[7], 8);
    EXPECT_EQ(CSampleType::sSizes[19], 8);
    // Every format's storage is as long as its size says.
    for (int id = 1; id <= CSampleType::kLastType; ++id) {
        EXPECT_TRUE(VisitSampleTraits(CSampleType(CSampleType::Type(id)), [&](auto* traits) {
            using Traits = std::remove_pointer_t<decltype(traits)>;
            EXPECT_EQ(int(sizeof(typename Traits::StorageType)), CSampleType::sSizes[id]) << id;
            EXPECT_EQ(Traits::kType, id);
        }));
    }
    EXPECT_FALSE(VisitSampleTraits(CSampleType(), [](auto*) {}));
}

// Python packs each format's smallest, largest and a middle value in the layout the format names; the
// stored sample must read as that value and map to -1.0, +1.0 and the line between.
TEST(SampleType, EachLayoutIsTheOnePythonPacks)
{
    struct Layout {
        CSampleType::Type type;
        const char* pack;  // a Python expression of n giving the bytes
    };
    const Layout layouts[] = {
        {CSampleType::k8Bit, "struct.pack('<b', n)"},
        {CSampleType::k16Bit, "struct.pack('<h', n)"},
        {CSampleType::k24Bit, "struct.pack('<i', n)[:3]"},
        {CSampleType::k24BitWide, "struct.pack('<i', n)"},
        {CSampleType::k32Bit, "struct.pack('<i', n)"},
        {CSampleType::kUnsigned8Bit, "struct.pack('<B', n)"},
        {CSampleType::kUnsigned16Bit, "struct.pack('<H', n)"},
        {CSampleType::kUnsigned24Bit, "struct.pack('<I', n)[:3]"},
        {CSampleType::kUnsigned24BitWide, "struct.pack('<I', n)"},
        {CSampleType::kUnsigned32Bit, "struct.pack('<I', n)"},
        {CSampleType::kSwapped8Bit, "struct.pack('>b', n)"},
        {CSampleType::kSwapped16Bit, "struct.pack('>h', n)"},
        {CSampleType::kSwapped24Bit, "struct.pack('>i', n)[1:]"},
        {CSampleType::kSwapped24BitWide, "b'\\0' + struct.pack('>i', n)[1:]"},
        {CSampleType::kSwapped32Bit, "struct.pack('>i', n)"},
        {CSampleType::kSwappedUnsigned8Bit, "struct.pack('>B', n)"},
        {CSampleType::kSwappedUnsigned16Bit, "struct.pack('>H', n)"},
        {CSampleType::kSwappedUnsigned24Bit, "struct.pack('>I', n)[1:]"},
        {CSampleType::kSwappedUnsigned24BitWide, "struct.pack('>I', n)"},
        {CSampleType::kSwappedUnsigned32Bit, "struct.pack('>I', n)"},
    };
    // One run of Python packs every value; its lines come in the order asked.
    std::ostringstream script;
    script << "import struct\n";
    const auto values = [](auto* traits) {
        using Traits = std::remove_pointer_t<decltype(traits)>;
        return std::vector<int64_t>{Traits::kMin, Traits::kMax, (Traits::kMin + Traits::kMax) / 3};
    };
    for (const Layout& layout : layouts)
        VisitSampleTraits(layout.type, [&](auto* traits) {
            for (const int64_t n : values(traits))
                script << "n = " << n << "\nprint((" << layout.pack << ").hex())\n";
        });
    const std::string folder = ShellOutput("mktemp -d");
    const std::string path = folder.substr(0, folder.find('\n')) + "/pack.py";
    std::ofstream(path) << script.str();
    std::istringstream packed(ShellOutput("python3 " + path + " && rm -r \"$(dirname " + path + ")\""));
    for (const Layout& layout : layouts) {
        VisitSampleTraits(layout.type, [&](auto* traits) {
            using Traits = std::remove_pointer_t<decltype(traits)>;
            if constexpr (Traits::kKind != sampletraits::Kind::kFloat) {
                for (const int64_t n : values(traits)) {
                    std::string hex;
                    std::getline(packed, hex);
                    std::vector<uint8_t> bytes;
                    for (size_t i = 0; i + 1 < hex.size(); i += 2)
                        bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
                    const auto sample = FromBytes<Traits>(bytes);
                    EXPECT_EQ(sampletraits::Load(sample), n) << CSampleType(layout.type).GetName();
                    EXPECT_EQ(ToBytes<Traits>(sampletraits::Store<typename Traits::StorageType>(n)), bytes)
                        << CSampleType(layout.type).GetName() << " " << n;
                    if (n == Traits::kMin) {
                        EXPECT_EQ(Traits::ToDouble(sample), -1.0) << CSampleType(layout.type).GetName();
                    }
                }
            }
        });
    }
    // The floating-point formats, both orders.
    const float f = -0.3125f;
    EXPECT_EQ(TSwappedFloat32Traits::ToDouble(FromBytes<TSwappedFloat32Traits>({0xBE, 0xA0, 0x00, 0x00})), f);
    EXPECT_EQ(ToBytes<TSwappedFloat64Traits>(TSwappedFloat64Traits::FromDouble(-0.3125)),
              (std::vector<uint8_t>{0xBF, 0xD4, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(TFloat32Traits::ToDouble(TFloat32Traits::FromDouble(0.1)), double(0.1f));
}

TEST(SampleType, TheNormalisedScaleTruncatesTowardZero)
{
    EXPECT_EQ(T16BitTraits::ToDouble(-32768), -1.0);
    EXPECT_EQ(T16BitTraits::ToDouble(32767), 1.0);
    EXPECT_DOUBLE_EQ(T16BitTraits::ToDouble(0), 32768 * (2.0 / 65535) - 1);
    EXPECT_EQ(T16BitTraits::FromDouble(0.0), 0);
    EXPECT_EQ(T16BitTraits::FromDouble(0.5), 16383);
    EXPECT_EQ(T16BitTraits::FromDouble(-1.0), -32768);
    EXPECT_EQ(TUnsigned8BitTraits::ToDouble(0), -1.0);
    EXPECT_EQ(TUnsigned8BitTraits::ToDouble(255), 1.0);
    EXPECT_EQ(TUnsigned8BitTraits::FromDouble(0.0), 127);
    EXPECT_EQ(TUnsigned8BitTraits::FromDouble(0.5), 191);
    EXPECT_EQ(ChangedByARoundTrip<T16BitTraits>(), 160);
    EXPECT_EQ(sampletraits::Load(T16BitTraits::FromDouble(T16BitTraits::ToDouble(-31232))), -31231);
    EXPECT_EQ(ChangedByARoundTrip<T8BitTraits>(), 32);
    EXPECT_EQ(ChangedByARoundTrip<TUnsigned8BitTraits>(), 40);
    EXPECT_EQ(ChangedByARoundTrip<TUnsigned16BitTraits>(), 5479);

    // The signed 24-bit formats scale by powers of two, and every non-zero value comes back one step
    // nearer zero.
    const auto packed = [](int64_t n) { return sampletraits::Store<Packed24>(n); };
    EXPECT_EQ(T24BitTraits::ToDouble(packed(-8388608)), -1.0);
    EXPECT_EQ(sampletraits::Load(T24BitTraits::FromDouble(1.0)), 8388607);
    EXPECT_EQ(sampletraits::Load(T24BitTraits::FromDouble(-1.0)), -8388607);
    for (const auto& [in, out] :
         {std::pair<int64_t, int64_t>{8388607, 8388606}, {1, 0}, {-1, 0}, {-8388608, -8388607}, {0, 0}})
        EXPECT_EQ(sampletraits::Load(T24BitTraits::FromDouble(T24BitTraits::ToDouble(packed(in)))), out)
            << in;

    // A pad byte is ignored by the signed wide format and read by the unsigned one.
    EXPECT_EQ(TSwapped24BitWideTraits::ToDouble(FromBytes<TSwapped24BitWideTraits>({0x7F, 0x80, 0, 0})),
              -1.0);
    EXPECT_GT(
        TSwappedUnsigned24BitWideTraits::ToDouble(FromBytes<TSwappedUnsigned24BitWideTraits>({1, 0, 0, 0})),
        1.0);
}

// Beyond full scale a sample saturates; it does not wrap into the format's low bits (1.5 in 8 bits once
// came out as -66), and a value that is no number is the format's silence.
TEST(SampleType, BeyondFullScaleSaturatesAndNoNumberIsSilence)
{
    const double nan = std::nan("");
    EXPECT_EQ(T8BitTraits::FromDouble(1.5), 127);
    EXPECT_EQ(T8BitTraits::FromDouble(-7.0), -128);
    EXPECT_EQ(T16BitTraits::FromDouble(1.0001), 32767);
    EXPECT_EQ(T32BitTraits::FromDouble(2.0), 2147483647);
    EXPECT_EQ(T32BitTraits::FromDouble(-2.0), -2147483647 - 1);
    EXPECT_EQ(sampletraits::Load(T24BitTraits::FromDouble(1.5)), 8388607);
    EXPECT_EQ(sampletraits::Load(T24BitTraits::FromDouble(-1.5)), -8388608);
    EXPECT_EQ(sampletraits::Load(TSwappedUnsigned24BitTraits::FromDouble(3.0)), 16777215);
    EXPECT_EQ(TUnsigned32BitTraits::FromDouble(2.0), 4294967295u);
    EXPECT_EQ(TUnsigned32BitTraits::FromDouble(-3.0), 0u);
    EXPECT_EQ(T16BitTraits::FromDouble(nan), 0);
    EXPECT_EQ(TUnsigned8BitTraits::FromDouble(nan), 127);
    EXPECT_EQ(TFloat32Traits::FromDouble(1.5), 1.5f);  // floats carry an overshoot as it is

    // Silence is each format's zero, not zero bytes.
    for (int id = 1; id <= CSampleType::kLastType; ++id) {
        const CSampleType type{CSampleType::Type(id)};
        std::vector<uint8_t> silence(size_t(4 * type.GetSize()), 0xAA);
        type.FillWithSilence(silence.data(), 4);
        VisitSampleTraits(type, [&](auto* traits) {
            using Traits = std::remove_pointer_t<decltype(traits)>;
            for (int i = 0; i < 4; ++i) {
                typename Traits::StorageType sample;
                std::memcpy(&sample, silence.data() + i * type.GetSize(), sizeof sample);
                EXPECT_NEAR(Traits::ToDouble(sample), 0.0, 1.0 / 64) << type.GetName();
            }
        });
    }
}
