#pragma once

// The tuning parameters of digital television delivery systems: the coded values that the DVB
// delivery-system descriptors carry (EN 300 468) turned into our own values and back, their display names,
// and per system the parameters that a tuner takes with their ranges and allowed values.

#include "core/types/TCFString.h"

#include <cstdint>

enum TSSystemType : int32_t {
    kTSSystemDVBS = 1,  // satellite
    kTSSystemDVBT = 2,  // terrestrial
    kTSSystemDVBC = 3,  // cable
    kTSSystemATSC = 4,
};

enum TSTunerParamType : int32_t {
    kTSParamEnd = -1,  // ends a parameter table
    kTSParamFrequency = 0,
    kTSParamBandwidth = 1,
    kTSParamSymbolRate = 2,
    kTSParamFEC = 3,
    kTSParamFECOuter = 4,
    kTSParamFECHP = 5,
    kTSParamFECLP = 6,
    kTSParamPolarization = 7,
    kTSParamModulation = 8,
    kTSParamHierarchy = 9,
    kTSParamGuardInterval = 10,
    kTSParamTransmissionMode = 11,
};

// The bandwidth in MHz itself.
enum TSDVBParamBandwidth : int32_t {
    kTSBandwidth6MHz = 6,
    kTSBandwidth7MHz = 7,
    kTSBandwidth8MHz = 8,
};

enum TSDVBParamFEC : int32_t {
    kTSFECAuto = 0,
    kTSFEC1_2 = 1,
    kTSFEC2_3 = 2,
    kTSFEC3_4 = 3,
    kTSFEC5_6 = 4,
    kTSFEC7_8 = 5,
    kTSFECNone = 6,
};

enum TSDVBParamFECouter : int32_t {
    kTSFECOuterAuto = 0,
    kTSFECOuterNone = 1,
    kTSFECOuterRS = 2,
};

enum TSDVBParamPolarization : int32_t {
    kTSPolarizationH = 0,
    kTSPolarizationV = 1,
};

enum TSDVBParamModulation : int32_t {
    kTSModulationAuto = 0,
    kTSModulationQPSK = 1,
    kTSModulation8PSK = 2,
    kTSModulationVPSK = 3,
    kTSModulationQAM = 4,
    kTSModulation16QAM = 5,
    kTSModulation32QAM = 6,
    kTSModulation64QAM = 7,
    kTSModulation128QAM = 8,
    kTSModulation256QAM = 9,
    kTSModulation8VSB = 10,
    kTSModulation16VSB = 11,
    kTSModulationNone = 12,
};

enum TSDVBParamHierarchy : int32_t {
    kTSHierarchyAuto = 0,
    kTSHierarchyNone = 1,
    kTSHierarchyAlpha1 = 2,
    kTSHierarchyAlpha2 = 3,
    kTSHierarchyAlpha4 = 4,
};

enum TSDVBParamGuardInterval : int32_t {
    kTSGuardIntervalAuto = 0,
    kTSGuardInterval1_32 = 1,
    kTSGuardInterval1_16 = 2,
    kTSGuardInterval1_8 = 3,
    kTSGuardInterval1_4 = 4,
};

enum TSDVBParamTransmissionMode : int32_t {
    kTSTransmissionModeAuto = 0,
    kTSTransmissionMode2k = 1,
    kTSTransmissionMode8k = 2,
};

// One parameter of one delivery system. A choice is one value of an enumeration, bit n of `allowed`
// allowing value n; any other parameter is a number from `minimum` to `maximum` by `step`, shown divided
// by `divisor` in `unit`.
struct TSTunerParamInfo {
    TSTunerParamType kind = kTSParamEnd;
    uint32_t choice = 0;
    uint32_t reserved = 0;
    uint32_t allowed = 0;
    int32_t minimum = 0;
    int32_t maximum = 0;
    int32_t step = 0;
    const char* name = "";
    uint32_t divisor = 1;
    const char* unit = nullptr;  // none for a plain count or a choice
};

struct TSTunerParams {
    // From the coded field of a delivery-system descriptor to our value. Only FEC and modulation are coded
    // differently by the systems.
    static TSDVBParamBandwidth GetBandwidthFromDVBValue(int32_t value, TSSystemType system);
    static TSDVBParamFEC GetFecFromDVBValue(int32_t value, TSSystemType system);
    static TSDVBParamFECouter GetFecOuterFromDVBValue(int32_t value, TSSystemType system);
    static TSDVBParamPolarization GetPolarizationFromDVBValue(int32_t value, TSSystemType system);
    static TSDVBParamModulation GetModulationFromDVBValue(int32_t value, TSSystemType system);
    static TSDVBParamHierarchy GetHierarchyFromDVBValue(int32_t value, TSSystemType system);
    static TSDVBParamGuardInterval GetGuardIntervalFromDVBValue(int32_t value, TSSystemType system);
    static TSDVBParamTransmissionMode GetTransmissionModeFromDVBValue(int32_t value, TSSystemType system);

    static int32_t GetDVBValueFromFec(TSDVBParamFEC fec, TSSystemType system);
    static int32_t GetDVBValueFromModulation(TSDVBParamModulation modulation, TSSystemType system);

    // Display names; a value outside its enumeration is named with the empty string.
    static TCFString GetNameOfBandwidth(TSDVBParamBandwidth bandwidth);
    static TCFString GetNameOfFec(TSDVBParamFEC fec);
    static TCFString GetNameOfFecOuter(TSDVBParamFECouter fec);
    static TCFString GetNameOfPolarization(TSDVBParamPolarization polarization);
    static TCFString GetNameOfModulation(TSDVBParamModulation modulation);
    static TCFString GetNameOfHierarchy(TSDVBParamHierarchy hierarchy);
    static TCFString GetNameOfGuardInterval(TSDVBParamGuardInterval interval);
    static TCFString GetNameOfTransmissionMode(TSDVBParamTransmissionMode mode);

    // The same by parameter kind; numbers (frequency, symbol rate) pass unchanged and are named by their
    // decimal digits, a kind above the last gives 0 and the empty string.
    static int32_t GetParamFromDVBValue(TSTunerParamType kind, int32_t value, TSSystemType system);
    static int32_t GetDVBValueFromParam(TSTunerParamType kind, int32_t value, TSSystemType system);
    static TCFString GetNameOfParamValue(TSTunerParamType kind, int32_t value);

    // The description of one parameter of one system. False, with `info` an end record, when the system
    // does not take that parameter.
    static bool GetParamInfo(TSTunerParamType kind, TSTunerParamInfo& info, TSSystemType system);
};
