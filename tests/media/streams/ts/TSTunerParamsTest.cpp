/*
 * Checks the conversions between the codes of DVB descriptors and the tuner parameter values, the
 * names of those values, and the ranges and allowed sets that each system reports. Most checks
 * call the static functions of TSTunerParams directly. Tables of cases drive the codes that follow
 * a pattern, and single expectations cover the edges, where a code or value falls outside its
 * list. The generic calls, which take a parameter kind, are held to the same answers as the typed
 * ones.
 */
#include "media/streams/ts/TSTunerParams.h"

#include <gmock/gmock.h>

namespace {

// Turns the string into UTF-8 so that it compares with plain literals.
std::string Text(const TCFString& text)
{
    return text.UTF8();
}

TEST(TSTunerParamsTest, CodedRatesDependOnTheSystem)
{
    struct Case {
        int32_t code;
        TSSystemType system;
        TSDVBParamFEC fec;
    };
    // Satellite and cable count from 1, with 0 taken as the first rate; terrestrial counts from 0.
    const Case cases[] = {
        {0, kTSSystemDVBS, kTSFEC1_2},   {1, kTSSystemDVBS, kTSFEC1_2},   {5, kTSSystemDVBS, kTSFEC7_8},
        {6, kTSSystemDVBS, kTSFECAuto},  {15, kTSSystemDVBC, kTSFECNone}, {2, kTSSystemDVBC, kTSFEC2_3},
        {0, kTSSystemDVBT, kTSFEC1_2},   {4, kTSSystemDVBT, kTSFEC7_8},   {5, kTSSystemDVBT, kTSFECAuto},
        {-1, kTSSystemDVBS, kTSFECAuto},
    };
    // The system is part of each case because one code means different rates: 5 is 7/8 for
    // satellite but already beyond the list, and so Auto, for terrestrial.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " system " << c.system);
        EXPECT_EQ(TSTunerParams::GetFecFromDVBValue(c.code, c.system), c.fec);
        // The generic call must agree with the typed one.
        EXPECT_EQ(TSTunerParams::GetParamFromDVBValue(kTSParamFECHP, c.code, c.system), c.fec);
    }

    // None has a code of its own, 15, for satellite, while terrestrial writes it as 0, the code of
    // 1/2. Auto is written for cable as 1, the first rate. Such values do not come back as they
    // were, so the round trip below leaves both out.
    EXPECT_EQ(TSTunerParams::GetDVBValueFromFec(kTSFECNone, kTSSystemDVBS), 15);
    EXPECT_EQ(TSTunerParams::GetDVBValueFromFec(kTSFECNone, kTSSystemDVBT), 0);
    EXPECT_EQ(TSTunerParams::GetDVBValueFromFec(kTSFECAuto, kTSSystemDVBC), 1);
    // Every rate survives the round trip through its system's code.
    for (TSSystemType system : {kTSSystemDVBS, kTSSystemDVBC, kTSSystemDVBT})
        for (TSDVBParamFEC fec : {kTSFEC1_2, kTSFEC2_3, kTSFEC3_4, kTSFEC5_6, kTSFEC7_8})
            EXPECT_EQ(
                TSTunerParams::GetFecFromDVBValue(TSTunerParams::GetDVBValueFromFec(fec, system), system),
                fec)
                << system << " " << fec;
}

TEST(TSTunerParamsTest, ModulationCodesDependOnTheSystem)
{
    // The same modulation has a different code in each system: 64QAM is 3 for cable and 2 for
    // terrestrial.
    EXPECT_EQ(TSTunerParams::GetModulationFromDVBValue(3, kTSSystemDVBC), kTSModulation64QAM);
    EXPECT_EQ(TSTunerParams::GetDVBValueFromModulation(kTSModulation64QAM, kTSSystemDVBC), 3);
    EXPECT_EQ(TSTunerParams::GetModulationFromDVBValue(0, kTSSystemDVBT), kTSModulationQPSK);
    // Code 0 means None for satellite, though it is QPSK for terrestrial.
    EXPECT_EQ(TSTunerParams::GetModulationFromDVBValue(0, kTSSystemDVBS), kTSModulationNone);
    EXPECT_EQ(TSTunerParams::GetModulationFromDVBValue(2, kTSSystemDVBS), kTSModulation8PSK);
    EXPECT_EQ(TSTunerParams::GetModulationFromDVBValue(3, kTSSystemDVBS), kTSModulationAuto);
    EXPECT_EQ(TSTunerParams::GetModulationFromDVBValue(6, kTSSystemDVBC), kTSModulationAuto);
    EXPECT_EQ(TSTunerParams::GetModulationFromDVBValue(1, kTSSystemATSC), kTSModulationAuto);
    // Satellite does not convert symmetrically: code 2 reads as 8PSK, but 8PSK is written as 0.
    EXPECT_EQ(TSTunerParams::GetDVBValueFromModulation(kTSModulation8PSK, kTSSystemDVBS), 0);
    EXPECT_EQ(TSTunerParams::GetDVBValueFromModulation(kTSModulation64QAM, kTSSystemDVBT), 2);
    // ATSC has no codes here: reading one gives Auto and writing gives 0.
    EXPECT_EQ(TSTunerParams::GetDVBValueFromModulation(kTSModulation64QAM, kTSSystemATSC), 0);
    // Cable codes 1 to 5 each have a modulation of their own, so they come back unchanged; 6 is
    // the first that reads as Auto.
    for (int32_t code = 1; code <= 5; ++code)
        EXPECT_EQ(TSTunerParams::GetDVBValueFromModulation(
                      TSTunerParams::GetModulationFromDVBValue(code, kTSSystemDVBC), kTSSystemDVBC),
                  code);
}

TEST(TSTunerParamsTest, TerrestrialFieldsConvertBothWays)
{
    struct Case {
        TSTunerParamType kind;
        int32_t code;
        int32_t value;
        const char* name;
    };
    // Only codes with a value of their own belong in this table, as each is checked in both
    // directions. Polarization is converted under the terrestrial system although GetParamInfo
    // refuses it there: the conversion does not ask whether the system takes the parameter.
    const Case cases[] = {
        {kTSParamBandwidth, 0, kTSBandwidth8MHz, "8"},
        {kTSParamBandwidth, 1, kTSBandwidth7MHz, "7"},
        {kTSParamBandwidth, 2, kTSBandwidth6MHz, "6"},
        {kTSParamHierarchy, 0, kTSHierarchyNone, "None"},
        {kTSParamHierarchy, 3, kTSHierarchyAlpha4, "alpha-4"},
        {kTSParamGuardInterval, 0, kTSGuardInterval1_32, "1/32"},
        {kTSParamGuardInterval, 3, kTSGuardInterval1_4, "1/4"},
        {kTSParamTransmissionMode, 0, kTSTransmissionMode2k, "2k"},
        {kTSParamTransmissionMode, 1, kTSTransmissionMode8k, "8k"},
        {kTSParamPolarization, 0, kTSPolarizationH, "H"},
        {kTSParamPolarization, 1, kTSPolarizationV, "V"},
        {kTSParamFECOuter, 2, kTSFECOuterRS, "RS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " code " << c.code);
        EXPECT_EQ(TSTunerParams::GetParamFromDVBValue(c.kind, c.code, kTSSystemDVBT), c.value);
        EXPECT_EQ(TSTunerParams::GetDVBValueFromParam(c.kind, c.value, kTSSystemDVBT), c.code);
        EXPECT_EQ(Text(TSTunerParams::GetNameOfParamValue(c.kind, c.value)), c.name);
    }

    // Codes beyond the coded ones.
    EXPECT_EQ(TSTunerParams::GetBandwidthFromDVBValue(3, kTSSystemDVBT), kTSBandwidth8MHz);
    // Bandwidth falls back to a real value, 8 MHz, and is named as such, where the kinds below
    // fall back to Auto.
    EXPECT_EQ(
        Text(TSTunerParams::GetNameOfBandwidth(TSTunerParams::GetBandwidthFromDVBValue(3, kTSSystemDVBT))),
        "8");
    EXPECT_EQ(TSTunerParams::GetHierarchyFromDVBValue(4, kTSSystemDVBT), kTSHierarchyAuto);
    EXPECT_EQ(TSTunerParams::GetGuardIntervalFromDVBValue(4, kTSSystemDVBT), kTSGuardIntervalAuto);
    EXPECT_EQ(TSTunerParams::GetTransmissionModeFromDVBValue(2, kTSSystemDVBT), kTSTransmissionModeAuto);
    // Circular right counts as vertical, circular left as horizontal.
    EXPECT_EQ(TSTunerParams::GetPolarizationFromDVBValue(3, kTSSystemDVBS), kTSPolarizationV);
    EXPECT_EQ(TSTunerParams::GetPolarizationFromDVBValue(2, kTSSystemDVBS), kTSPolarizationH);
    // Auto and None are both coded as "not RS".
    EXPECT_EQ(TSTunerParams::GetDVBValueFromParam(kTSParamFECOuter, kTSFECOuterNone, kTSSystemDVBC), 1);
    EXPECT_EQ(TSTunerParams::GetDVBValueFromParam(kTSParamFECOuter, kTSFECOuterAuto, kTSSystemDVBC), 1);
    // Auto hierarchy shares code 0 with None, so it would read back as None.
    EXPECT_EQ(TSTunerParams::GetDVBValueFromParam(kTSParamHierarchy, kTSHierarchyAuto, kTSSystemDVBT), 0);
}

TEST(TSTunerParamsTest, NamesEndAtTheEdgesOfTheirLists)
{
    EXPECT_EQ(Text(TSTunerParams::GetNameOfModulation(kTSModulationVPSK)), "VPSK");
    EXPECT_EQ(Text(TSTunerParams::GetNameOfModulation(kTSModulationNone)), "None");
    // The casts make values just outside the enumerators, 13 above and -1 below; both must give an
    // empty name.
    EXPECT_EQ(Text(TSTunerParams::GetNameOfModulation(TSDVBParamModulation(13))), "");
    EXPECT_EQ(Text(TSTunerParams::GetNameOfModulation(TSDVBParamModulation(-1))), "");
    EXPECT_EQ(Text(TSTunerParams::GetNameOfFec(kTSFECNone)), "None");
    EXPECT_EQ(Text(TSTunerParams::GetNameOfFec(TSDVBParamFEC(7))), "");
    EXPECT_EQ(Text(TSTunerParams::GetNameOfTransmissionMode(TSDVBParamTransmissionMode(3))), "");
    EXPECT_EQ(Text(TSTunerParams::GetNameOfBandwidth(TSDVBParamBandwidth(5))), "");

    // Numbers are named by their digits, without divisor or unit.
    EXPECT_EQ(Text(TSTunerParams::GetNameOfParamValue(kTSParamFrequency, 474000000)), "474000000");
    EXPECT_EQ(Text(TSTunerParams::GetNameOfParamValue(kTSParamSymbolRate, 6900)), "6900");
    // Frequency and symbol rate are plain numbers and pass through the conversions unchanged.
    EXPECT_EQ(TSTunerParams::GetParamFromDVBValue(kTSParamFrequency, 11954000, kTSSystemDVBS), 11954000);
    EXPECT_EQ(TSTunerParams::GetDVBValueFromParam(kTSParamSymbolRate, 27500, kTSSystemDVBS), 27500);
    // An unknown kind gives an empty name and converts to 0 in either direction, and so does the
    // end marker when written.
    EXPECT_EQ(Text(TSTunerParams::GetNameOfParamValue(TSTunerParamType(12), 0)), "");
    EXPECT_EQ(TSTunerParams::GetParamFromDVBValue(TSTunerParamType(12), 3, kTSSystemDVBT), 0);
    EXPECT_EQ(TSTunerParams::GetDVBValueFromParam(TSTunerParamType(12), 3, kTSSystemDVBT), 0);
    EXPECT_EQ(TSTunerParams::GetDVBValueFromParam(kTSParamEnd, 3, kTSSystemDVBT), 0);
}

TEST(TSTunerParamsTest, EachSystemDescribesTheParametersItTakes)
{
    // One record serves all the calls below, so each successful call has to replace what the last
    // one left.
    TSTunerParamInfo info;
    ASSERT_TRUE(TSTunerParams::GetParamInfo(kTSParamFrequency, info, kTSSystemDVBS));
    // Satellite limits are in kHz and the divisor brings them to the unit shown: 10000000 / 1000
    // is 10000 MHz.
    EXPECT_EQ(info.minimum, 10000000);
    EXPECT_EQ(info.maximum, 900000000);
    EXPECT_EQ(info.divisor, 1000u);
    EXPECT_STREQ(info.unit, "MHz");  // held in kHz
    ASSERT_TRUE(TSTunerParams::GetParamInfo(kTSParamFrequency, info, kTSSystemDVBT));
    EXPECT_EQ(info.step, 500000);
    EXPECT_STREQ(info.unit, "kHz");
    ASSERT_TRUE(TSTunerParams::GetParamInfo(kTSParamSymbolRate, info, kTSSystemDVBC));
    EXPECT_EQ(info.choice, 0u);
    EXPECT_EQ(info.minimum, 870);
    EXPECT_EQ(info.maximum, 6900);
    EXPECT_STREQ(info.name, "Symbol Rate");
    EXPECT_STREQ(info.unit, "KSyms");

    // The allowed sets: terrestrial leaves QPSK out, satellite allows None, no FEC set holds None.
    ASSERT_TRUE(TSTunerParams::GetParamInfo(kTSParamModulation, info, kTSSystemDVBT));
    // One bit for each enumerator value: 0xA1 has bits 0, 5 and 7 set, so three modulations are
    // allowed.
    EXPECT_EQ(info.allowed, 0xA1u);
    // A parameter without a unit has a null pointer here, not an empty string, so callers must
    // test it before printing.
    EXPECT_EQ(info.unit, nullptr);
    ASSERT_TRUE(TSTunerParams::GetParamInfo(kTSParamModulation, info, kTSSystemDVBS));
    EXPECT_EQ(info.allowed, 0x1007u);
    ASSERT_TRUE(TSTunerParams::GetParamInfo(kTSParamModulation, info, kTSSystemDVBC));
    // Bits 0 and 5 to 9, which takes in the three terrestrial ones.
    EXPECT_EQ(info.allowed, 0x3E1u);
    ASSERT_TRUE(TSTunerParams::GetParamInfo(kTSParamFECLP, info, kTSSystemDVBT));
    EXPECT_EQ(info.allowed & (1u << kTSFECNone), 0u);
    EXPECT_STREQ(info.name, "FEC LP");
    ASSERT_TRUE(TSTunerParams::GetParamInfo(kTSParamBandwidth, info, kTSSystemATSC));
    // ATSC allows a single bandwidth, so exactly one bit is set.
    EXPECT_EQ(info.allowed, 1u << kTSBandwidth6MHz);
    EXPECT_STREQ(info.unit, "MHz");

    // A parameter the system does not take.
    EXPECT_FALSE(TSTunerParams::GetParamInfo(kTSParamPolarization, info, kTSSystemDVBT));
    // A refused request also resets the kind, so the bandwidth entry from the call before cannot
    // pass for an answer.
    EXPECT_EQ(info.kind, kTSParamEnd);
    EXPECT_FALSE(TSTunerParams::GetParamInfo(kTSParamBandwidth, info, TSSystemType(0)));
}

}  // namespace
