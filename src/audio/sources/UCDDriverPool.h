#pragma once

#include "audio/sources/CDriverTOC.h"
#include "core/types/TCFString.h"

#include <cstdint>
#include <memory>
#include <vector>

// The stored identification of a drive (core/prefs/PrefRecord.h). Only named here: that header and the
// drive layer each declare a DeviceRef of their own.
struct tCDDriverIdentification;

class CAudioExtractor;

// One drive of the pool with its table of contents and disc id.
class CCDDriver {
public:
    explicit CCDDriver(const TDriver& driver);
    ~CCDDriver();
    CCDDriver(const CCDDriver&) = delete;
    CCDDriver& operator=(const CCDDriver&) = delete;

    const TDriver& GetDriver() const { return fDriver; }
    bool CheckCD();
    const CDriverTOC& GetTOC() const { return *fTOC; }
    CDriverTOC& GetTOC() { return *fTOC; }
    uint32_t GetDiscID() const { return fDiscID; }
    bool IsDVDRAM() const { return fDriver.IsDVDRAM(); }
    // Answers the previous state.
    bool Quiescence(bool rest);
    bool IsAtRest() const { return fAtRest; }
    bool LockDisc();
    void UnlockDisc();
    bool Eject();

private:
    TDriver fDriver;
    std::unique_ptr<CDriverTOC> fTOC;
    uint32_t fDiscID = 0;
    bool fAtRest = false;
};

// The process-wide pool of CD, DVD and BD drives. Used under the program's global lock; it has no lock
// of its own.
namespace UCDDriverPool {

constexpr int32_t kMaxDrivers = 20;

void InitPool(bool force);
int16_t NumDrivers();
CCDDriver* NthDriver(int16_t n);
CCDDriver* DriverFromRefNum(const TDriver& driver);
bool Quiescence(const TDriver& driver, bool rest);
const CTOC* TOCFromDriver(const TDriver& driver);
uint32_t DiscIDFromDriver(const TDriver& driver);
uint32_t DiscIDFromVRefNum(int16_t volume);
int16_t CheckAllDrives();
TDriver DriverFromDiscID(uint32_t id);
CCDDriver* CDDriverFromDiscID(uint32_t id);
const CTOC* TOCFromDiscID(uint32_t id);
bool DiscIsOnline(uint32_t id);
bool GetTrackStartStop(uint32_t id, int16_t n, int32_t& start, int32_t& stop);
int16_t LastTrackNumInFirstSession(uint32_t id);
int16_t FirstAudioTrackNum(uint32_t id);
bool LockDisc(uint32_t id);
void UnlockDisc(uint32_t id);
bool Eject(CCDDriver* driver);
bool Eject(const TDriver& driver);
int16_t GetPreferredDriver();
void SetPreferredDriver(int16_t n);
void GetDriverInfo(const TDriver& driver, tCDDriverIdentification& ident);
void GetPreferredDriverInfo(TDriver& driver, tCDDriverIdentification& ident);
int16_t FindDriver(const TDriver& driver, const tCDDriverIdentification& ident);
void SetPreferredDriverInfo(const tCDDriverIdentification& ident, const TDriver& driver);
TCFString GetMechanismDescription(int16_t n);
TCFString GetBusDescription(int16_t n);
TCFString GetDriveDescription(int16_t n);
// The one extractor through which every track of an audio CD is read.
CAudioExtractor& GetExtractor();

// Empties the pool (for tests and the end of the program).
void DisposePool();

}  // namespace UCDDriverPool
