/*
 * Translates tuning values between the codes of DVB descriptors and the program's enumerations,
 * names them for display, and lists which parameters a delivery system takes. The typed converters
 * do the work; a table indexed by parameter kind binds them together, so the generic entry points
 * look up a row and call through it. A second group of tables, one per system, answers
 * GetParamInfo. Everything here is constant data and functions without state, and a code that is
 * not recognized yields a default value instead of an error.
 */
#include "media/streams/ts/TSTunerParams.h"

#include <array>
#include <initializer_list>
#include <iterator>
#include <span>

namespace {

// The name tables are indexed by enumeration value, so their order must follow the enumerations in
// the header: kTSFEC3_4 is 3 and picks "3/4".
constexpr std::array<const char*, 7> kFECNames = {"Auto", "1/2", "2/3", "3/4", "5/6", "7/8", "None"};
constexpr std::array<const char*, 3> kFECOuterNames = {"Auto", "None", "RS"};
constexpr std::array<const char*, 2> kPolarizationNames = {"H", "V"};
constexpr std::array<const char*, 13> kModulationNames = {"Auto",   "QPSK",   "8PSK",   "VPSK",    "QAM",
                                                          "16-QAM", "32-QAM", "64-QAM", "128-QAM", "256-QAM",
                                                          "8-VSB",  "16-VSB", "None"};
constexpr std::array<const char*, 5> kHierarchyNames = {"Auto", "None", "alpha-1", "alpha-2", "alpha-4"};
constexpr std::array<const char*, 5> kGuardIntervalNames = {"Auto", "1/32", "1/16", "1/8", "1/4"};
constexpr std::array<const char*, 3> kTransmissionModeNames = {"Auto", "2k", "8k"};

// Tests the range before indexing, so an enumeration value cast from an arbitrary integer gives an
// empty string instead of a read outside the array.
template <size_t N>
TCFString NameAt(const std::array<const char*, N>& names, int32_t value)
{
    if (value < 0 || size_t(value) >= N)
        return TCFString();
    return TCFString(names[size_t(value)]);
}

// Decides the FEC numbering in both directions. GetFecFromDVBValue and GetDVBValueFromFec must
// agree on it, or a rate would not survive a round trip.
bool CodesFECFromOne(TSSystemType system)
{
    return system == kTSSystemDVBS || system == kTSSystemDVBC;
}

// Builds a mask with one bit per enumeration value: Bits({6, 7, 8}) is 0x40 | 0x80 | 0x100 =
// 0x1C0. Values must lie in 0 to 31, the width of the mask.
constexpr uint32_t Bits(std::initializer_list<int32_t> values)
{
    uint32_t mask = 0;
    for (int32_t value : values)
        mask |= 1u << value;
    return mask;
}

// The braces fill TSTunerParamInfo by position, so their order must match the struct. The range is
// given in stored units; the divisor matters for display alone, so 57000000 with divisor 1000
// stands for 57000 kHz.
constexpr TSTunerParamInfo Number(TSTunerParamType kind, int32_t minimum, int32_t maximum, int32_t step,
                                  const char* name, uint32_t divisor, const char* unit)
{
    return {kind, 0, 0, 0, minimum, maximum, step, name, divisor, unit};
}

// The 1 in second place marks a choice. The range stays 0 because the mask takes its role, and a
// divisor of 1 leaves the value as it is.
constexpr TSTunerParamInfo Choice(TSTunerParamType kind, uint32_t allowed, const char* name,
                                  const char* unit = nullptr)
{
    return {kind, 1, 0, allowed, 0, 0, 0, name, 1, unit};
}

// Auto and the five rates are the values 0 to 5, hence the mask 0x3F. kTSFECNone is not among
// them, although the converters know it.
constexpr uint32_t kInnerFECs = Bits({kTSFECAuto, kTSFEC1_2, kTSFEC2_3, kTSFEC3_4, kTSFEC5_6, kTSFEC7_8});

// GetParamInfo searches these tables by kind, so for it the order of entries is free. The
// static_assert below does index them by position and has to follow when an entry moves.
constexpr std::array kATSCParams = {
    Number(kTSParamFrequency, 57000000, 869000000, 1000000, "Frequency", 1000, "kHz"),
    Choice(kTSParamBandwidth, Bits({kTSBandwidth6MHz}), "Bandwidth", "MHz"),
};

constexpr std::array kDVBTParams = {
    Number(kTSParamFrequency, 51000000, 858000000, 500000, "Frequency", 1000, "kHz"),
    Choice(kTSParamBandwidth, Bits({kTSBandwidth6MHz, kTSBandwidth7MHz, kTSBandwidth8MHz}), "Bandwidth",
           "MHz"),
    Choice(kTSParamFECHP, kInnerFECs, "FEC HP"),
    Choice(kTSParamFECLP, kInnerFECs, "FEC LP"),
    Choice(kTSParamModulation, Bits({kTSModulationAuto, kTSModulation16QAM, kTSModulation64QAM}),
           "Modulation"),
    Choice(kTSParamHierarchy,
           Bits({kTSHierarchyAuto, kTSHierarchyNone, kTSHierarchyAlpha1, kTSHierarchyAlpha2,
                 kTSHierarchyAlpha4}),
           "Hierarchy"),
    Choice(kTSParamGuardInterval,
           Bits({kTSGuardIntervalAuto, kTSGuardInterval1_32, kTSGuardInterval1_16, kTSGuardInterval1_8,
                 kTSGuardInterval1_4}),
           "Guard Interval"),
    Choice(kTSParamTransmissionMode,
           Bits({kTSTransmissionModeAuto, kTSTransmissionMode2k, kTSTransmissionMode8k}),
           "Transmission Mode"),
};

constexpr std::array kDVBCParams = {
    Number(kTSParamFrequency, 51000000, 858000000, 1000000, "Frequency", 1000, "kHz"),
    Number(kTSParamSymbolRate, 870, 6900, 1, "Symbol Rate", 1, "KSyms"),
    Choice(kTSParamFECOuter, Bits({kTSFECOuterAuto, kTSFECOuterNone, kTSFECOuterRS}), "FEC outer"),
    Choice(kTSParamFEC, kInnerFECs, "FEC"),
    Choice(kTSParamModulation,
           Bits({kTSModulationAuto, kTSModulation16QAM, kTSModulation32QAM, kTSModulation64QAM,
                 kTSModulation128QAM, kTSModulation256QAM}),
           "Modulation"),
};

// Satellite frequencies are held in kHz, the others in Hz.
constexpr std::array kDVBSParams = {
    Number(kTSParamFrequency, 10000000, 900000000, 1000000, "Frequency", 1000, "MHz"),
    Number(kTSParamSymbolRate, 500, 40000, 1, "Symbol Rate", 1, "KSyms"),
    Choice(kTSParamPolarization, Bits({kTSPolarizationH, kTSPolarizationV}), "Polarization"),
    Choice(kTSParamFEC, kInnerFECs, "FEC"),
    Choice(kTSParamModulation,
           Bits({kTSModulationAuto, kTSModulationQPSK, kTSModulation8PSK, kTSModulationNone}), "Modulation"),
};

// Ties the masks to fixed numbers, so that renumbering an enumeration breaks the build. The
// terrestrial modulations Auto, 16-QAM and 64-QAM are 0, 5 and 7, which gives 0x01 + 0x20 + 0x80 =
// 0xA1.
static_assert(kATSCParams[1].allowed == 0x40 && kDVBTParams[1].allowed == 0x1C0 &&
              kDVBTParams[4].allowed == 0xA1 && kDVBCParams[4].allowed == 0x3E1 &&
              kDVBSParams[4].allowed == 0x1007 && kInnerFECs == 0x3F);

// A system outside the four gets an empty span, so the search in GetParamInfo finds nothing and
// reports false.
std::span<const TSTunerParamInfo> ParamsOf(TSSystemType system)
{
    switch (system) {
    case kTSSystemDVBS: return kDVBSParams;
    case kTSSystemDVBT: return kDVBTParams;
    case kTSSystemDVBC: return kDVBCParams;
    case kTSSystemATSC: return kATSCParams;
    }
    return {};
}

// The hierarchy and the guard interval are both coded as our value less one, with Auto as the last code.
int32_t DVBValueOfOneBased(int32_t value)
{
    // The values 2 to 4 go out as 1 to 3, so alpha-2, which is 3, becomes code 2. Everything else,
    // 1 and Auto included, becomes 0.
    return value >= 2 && value <= 4 ? value - 1 : 0;
}

}  // namespace

// The system plays no part here. Codes other than 1 and 2 count as 8 MHz, code 0 among them.
TSDVBParamBandwidth TSTunerParams::GetBandwidthFromDVBValue(int32_t value, TSSystemType)
{
    switch (value) {
    case 1: return kTSBandwidth7MHz;
    case 2: return kTSBandwidth6MHz;
    default: return kTSBandwidth8MHz;
    }
}

// Moves satellite and cable codes down by one onto the terrestrial numbering, so that one switch
// serves all: satellite 3 becomes 2 and means 3/4, as terrestrial 2 does. Satellite 15 becomes 14,
// the case for no coding.
TSDVBParamFEC TSTunerParams::GetFecFromDVBValue(int32_t value, TSSystemType system)
{
    // Satellite and cable count the rates from 1 (0 is "not defined"); terrestrial from 0.
    if (CodesFECFromOne(system) && value >= 1)
        --value;
    switch (value) {
    case 0: return kTSFEC1_2;
    case 1: return kTSFEC2_3;
    case 2: return kTSFEC3_4;
    case 3: return kTSFEC5_6;
    case 4: return kTSFEC7_8;
    case 14: return kTSFECNone;
    default: return kTSFECAuto;
    }
}

TSDVBParamFECouter TSTunerParams::GetFecOuterFromDVBValue(int32_t value, TSSystemType)
{
    switch (value) {
    case 1: return kTSFECOuterNone;
    case 2: return kTSFECOuterRS;
    default: return kTSFECOuterAuto;
    }
}

// Folds four codes onto two values, so linear and circular can no longer be told apart afterwards:
// 0 and 2 give H, 1 and 3 give V.
TSDVBParamPolarization TSTunerParams::GetPolarizationFromDVBValue(int32_t value, TSSystemType)
{
    // Linear vertical and circular right.
    return value == 1 || value == 3 ? kTSPolarizationV : kTSPolarizationH;
}

// Each table is indexed by the code, so its order is the coding itself. Code 2 is 8PSK for
// satellite, 64-QAM for terrestrial and 32-QAM for cable.
TSDVBParamModulation TSTunerParams::GetModulationFromDVBValue(int32_t value, TSSystemType system)
{
    static constexpr TSDVBParamModulation kSatellite[] = {kTSModulationNone, kTSModulationQPSK,
                                                          kTSModulation8PSK};
    static constexpr TSDVBParamModulation kTerrestrial[] = {kTSModulationQPSK, kTSModulation16QAM,
                                                            kTSModulation64QAM};
    static constexpr TSDVBParamModulation kCable[] = {kTSModulationNone,   kTSModulation16QAM,
                                                      kTSModulation32QAM,  kTSModulation64QAM,
                                                      kTSModulation128QAM, kTSModulation256QAM};
    // Stays empty for ATSC and unknown systems, so that the range test below turns any code into
    // Auto.
    std::span<const TSDVBParamModulation> codes;
    switch (system) {
    case kTSSystemDVBS: codes = kSatellite; break;
    case kTSSystemDVBT: codes = kTerrestrial; break;
    case kTSSystemDVBC: codes = kCable; break;
    default: break;
    }
    if (value < 0 || size_t(value) >= codes.size())
        return kTSModulationAuto;
    return codes[size_t(value)];
}

TSDVBParamHierarchy TSTunerParams::GetHierarchyFromDVBValue(int32_t value, TSSystemType)
{
    switch (value) {
    case 0: return kTSHierarchyNone;
    case 1: return kTSHierarchyAlpha1;
    case 2: return kTSHierarchyAlpha2;
    case 3: return kTSHierarchyAlpha4;
    default: return kTSHierarchyAuto;
    }
}

TSDVBParamGuardInterval TSTunerParams::GetGuardIntervalFromDVBValue(int32_t value, TSSystemType)
{
    // The enumeration lists the intervals in code order, one higher because Auto takes 0; the cast
    // relies on that. Code 2 becomes 3, which is 1/8.
    return value >= 0 && value <= 3 ? TSDVBParamGuardInterval(value + 1) : kTSGuardIntervalAuto;
}

TSDVBParamTransmissionMode TSTunerParams::GetTransmissionModeFromDVBValue(int32_t value, TSSystemType)
{
    switch (value) {
    case 0: return kTSTransmissionMode2k;
    case 1: return kTSTransmissionMode8k;
    default: return kTSTransmissionModeAuto;
    }
}

// Takes the rates back to the numbering of the system: 3/4 is 3 for satellite and cable but 2
// otherwise. Auto has no code of its own and shares that of 1/2, which is 1 or 0.
int32_t TSTunerParams::GetDVBValueFromFec(TSDVBParamFEC fec, TSSystemType system)
{
    if (CodesFECFromOne(system)) {
        switch (fec) {
        case kTSFEC2_3: return 2;
        case kTSFEC3_4: return 3;
        case kTSFEC5_6: return 4;
        case kTSFEC7_8: return 5;
        case kTSFECNone: return 15;
        default: return 1;
        }
    }
    switch (fec) {
    case kTSFEC2_3: return 1;
    case kTSFEC3_4: return 2;
    case kTSFEC5_6: return 3;
    case kTSFEC7_8: return 4;
    default: return 0;
    }
}

// Takes the QAM orders back to their index in the tables of GetModulationFromDVBValue: 64-QAM is 2
// for terrestrial and 3 for cable. A modulation without a case, Auto included, becomes 0.
int32_t TSTunerParams::GetDVBValueFromModulation(TSDVBParamModulation modulation, TSSystemType system)
{
    switch (system) {
    case kTSSystemDVBS: return modulation == kTSModulationQPSK ? 1 : 0;
    case kTSSystemDVBT:
        switch (modulation) {
        case kTSModulation16QAM: return 1;
        case kTSModulation64QAM: return 2;
        default: return 0;
        }
    case kTSSystemDVBC:
        switch (modulation) {
        case kTSModulation16QAM: return 1;
        case kTSModulation32QAM: return 2;
        case kTSModulation64QAM: return 3;
        case kTSModulation128QAM: return 4;
        case kTSModulation256QAM: return 5;
        default: return 0;
        }
    default: return 0;
    }
}

// The enumeration value is the number of MHz, so it prints itself, and the range test does what
// NameAt does for the other names.
TCFString TSTunerParams::GetNameOfBandwidth(TSDVBParamBandwidth bandwidth)
{
    if (bandwidth < kTSBandwidth6MHz || bandwidth > kTSBandwidth8MHz)
        return TCFString();
    return TCFString::CFPrintf("%d", int(bandwidth));
}

TCFString TSTunerParams::GetNameOfFec(TSDVBParamFEC fec)
{
    return NameAt(kFECNames, fec);
}

TCFString TSTunerParams::GetNameOfFecOuter(TSDVBParamFECouter fec)
{
    return NameAt(kFECOuterNames, fec);
}

TCFString TSTunerParams::GetNameOfPolarization(TSDVBParamPolarization polarization)
{
    return NameAt(kPolarizationNames, polarization);
}

TCFString TSTunerParams::GetNameOfModulation(TSDVBParamModulation modulation)
{
    return NameAt(kModulationNames, modulation);
}

TCFString TSTunerParams::GetNameOfHierarchy(TSDVBParamHierarchy hierarchy)
{
    return NameAt(kHierarchyNames, hierarchy);
}

TCFString TSTunerParams::GetNameOfGuardInterval(TSDVBParamGuardInterval interval)
{
    return NameAt(kGuardIntervalNames, interval);
}

TCFString TSTunerParams::GetNameOfTransmissionMode(TSDVBParamTransmissionMode mode)
{
    return NameAt(kTransmissionModeNames, mode);
}

namespace {

// What each parameter kind does with its values.
struct KindOperations {
    // Values travel as int32_t because the enumeration differs from row to row. These are plain
    // function pointers, so a lambda stored here cannot capture anything.
    int32_t (*fromDVB)(int32_t value, TSSystemType system);
    int32_t (*toDVB)(int32_t value, TSSystemType system);
    TCFString (*name)(int32_t value);
};

using P = TSTunerParams;

int32_t Unchanged(int32_t value, TSSystemType)
{
    return value;
}

TCFString Digits(int32_t value)
{
    return TCFString::CFPrintf("%d", int(value));
}

// Serves both frequency and symbol rate. The name is the bare digits of the stored value; the
// divisor and unit of TSTunerParamInfo are not applied.
constexpr KindOperations kNumber = {Unchanged, Unchanged, Digits};
// The plain, HP and LP kinds share this row, since all three use one FEC enumeration.
constexpr KindOperations kFECRate = {
    [](int32_t v, TSSystemType s) -> int32_t { return P::GetFecFromDVBValue(v, s); },
    [](int32_t v, TSSystemType s) { return P::GetDVBValueFromFec(TSDVBParamFEC(v), s); },
    [](int32_t v) { return P::GetNameOfFec(TSDVBParamFEC(v)); }};

// By kind, from frequency to transmission mode.
constexpr KindOperations kOperations[] = {
    kNumber,
    {[](int32_t v, TSSystemType s) -> int32_t { return P::GetBandwidthFromDVBValue(v, s); },
     [](int32_t v, TSSystemType) { return v == kTSBandwidth6MHz   ? 2
                                          : v == kTSBandwidth7MHz ? 1
                                                                  : 0; },
     [](int32_t v) { return P::GetNameOfBandwidth(TSDVBParamBandwidth(v)); }},
    kNumber,
    kFECRate,
    {[](int32_t v, TSSystemType s) -> int32_t { return P::GetFecOuterFromDVBValue(v, s); },
     [](int32_t v, TSSystemType) { return v == kTSFECOuterRS ? 2 : 1; },
     [](int32_t v) { return P::GetNameOfFecOuter(TSDVBParamFECouter(v)); }},
    kFECRate,
    kFECRate,
    {[](int32_t v, TSSystemType s) -> int32_t { return P::GetPolarizationFromDVBValue(v, s); },
     [](int32_t v, TSSystemType) { return v == kTSPolarizationV ? 1 : 0; },
     [](int32_t v) { return P::GetNameOfPolarization(TSDVBParamPolarization(v)); }},
    {[](int32_t v, TSSystemType s) -> int32_t { return P::GetModulationFromDVBValue(v, s); },
     [](int32_t v, TSSystemType s) { return P::GetDVBValueFromModulation(TSDVBParamModulation(v), s); },
     [](int32_t v) { return P::GetNameOfModulation(TSDVBParamModulation(v)); }},
    {[](int32_t v, TSSystemType s) -> int32_t { return P::GetHierarchyFromDVBValue(v, s); },
     [](int32_t v, TSSystemType) { return DVBValueOfOneBased(v); },
     [](int32_t v) { return P::GetNameOfHierarchy(TSDVBParamHierarchy(v)); }},
    {[](int32_t v, TSSystemType s) -> int32_t { return P::GetGuardIntervalFromDVBValue(v, s); },
     [](int32_t v, TSSystemType) { return DVBValueOfOneBased(v); },
     [](int32_t v) { return P::GetNameOfGuardInterval(TSDVBParamGuardInterval(v)); }},
    {[](int32_t v, TSSystemType s) -> int32_t { return P::GetTransmissionModeFromDVBValue(v, s); },
     [](int32_t v, TSSystemType) { return v == kTSTransmissionMode8k ? 1 : 0; },
     [](int32_t v) { return P::GetNameOfTransmissionMode(TSDVBParamTransmissionMode(v)); }},
};
// The table is indexed by kind, so a new kind needs its row at the same position. This check
// catches a missing row but not two rows that changed places.
static_assert(std::size(kOperations) == kTSParamTransmissionMode + 1);

// kTSParamEnd is -1, hence the test of the sign. It and the kinds past the last give null, which
// the three callers turn into 0 or an empty string.
const KindOperations* OperationsOf(TSTunerParamType kind)
{
    return kind >= 0 && size_t(kind) < std::size(kOperations) ? &kOperations[kind] : nullptr;
}

}  // namespace

// For kTSParamFEC, code 3 and satellite, the row leads to GetFecFromDVBValue and the result is 3,
// the value of 3/4.
int32_t TSTunerParams::GetParamFromDVBValue(TSTunerParamType kind, int32_t value, TSSystemType system)
{
    const KindOperations* operations = OperationsOf(kind);
    return operations ? operations->fromDVB(value, system) : 0;
}

// Not an exact inverse of GetParamFromDVBValue: a value without a code, such as Auto, leaves with
// an ordinary code chosen by its row.
int32_t TSTunerParams::GetDVBValueFromParam(TSTunerParamType kind, int32_t value, TSSystemType system)
{
    const KindOperations* operations = OperationsOf(kind);
    return operations ? operations->toDVB(value, system) : 0;
}

TCFString TSTunerParams::GetNameOfParamValue(TSTunerParamType kind, int32_t value)
{
    const KindOperations* operations = OperationsOf(kind);
    return operations ? operations->name(value) : TCFString();
}

// Overwrites `info` on failure too, so a caller who ignores the result cannot go on with the
// description from an earlier query.
bool TSTunerParams::GetParamInfo(TSTunerParamType kind, TSTunerParamInfo& info, TSSystemType system)
{
    for (const TSTunerParamInfo& param : ParamsOf(system)) {
        if (param.kind == kind) {
            info = param;
            return true;
        }
    }
    info = TSTunerParamInfo();
    return false;
}
