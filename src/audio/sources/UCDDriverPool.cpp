/*
 * Keeps the process's list of optical drives and answers questions about the discs in them. Each
 * drive is a CCDDriver that holds the device handle, the table of contents and the disc id taken
 * from that table. A search by disc id runs through DriverFromDiscID, which fills an empty pool,
 * refreshes the drives that are not at rest and then compares ids; a search by device handle takes
 * the pool as it stands. sDrivers owns the drives, and sPreferred is an index into it, so a change
 * in their order has to find the preferred drive again by its identity.
 */
#include "audio/sources/UCDDriverPool.h"

#include "audio/sources/CAudioExtractor.h"
#include "audio/sources/DriverIdentification.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int16_t kDriveTextsListID = 8101;
constexpr size_t kIdentBusOffset = 0;
constexpr size_t kIdentMechanismOffset = 4;
// 4 + 64 = 68: the description starts right behind the mechanism's 64 bytes and itself ends at
// byte 132.
constexpr size_t kIdentDescriptionOffset = 68;
constexpr size_t kIdentStringSize = 64;

// Held by pointer, so a CCDDriver* handed out survives growth and reordering of the vector; it
// dies when InitPool drops the drive or DisposePool runs.
std::vector<std::unique_ptr<CCDDriver>> sDrivers;
int16_t sPreferred = 0;

// A length-prefixed string of at most 63 characters at `offset`.
void PutPascal(std::span<uint8_t> bytes, size_t offset, const std::string& text)
{
    // One of the 64 bytes is the length, so a text of 70 characters is cut to 63 and never runs
    // into the next field.
    const size_t length = std::min(text.size(), kIdentStringSize - 1);
    bytes[offset] = uint8_t(length);
    std::memcpy(bytes.data() + offset + 1, text.data(), length);
}

std::span<const uint8_t> Pascal(std::span<const uint8_t> bytes, size_t offset)
{
    // The span includes the length byte. The length is clamped because a stored record may hold
    // any value there: 200 gives 1 + 63 = 64 bytes, still inside the field.
    return bytes.subspan(offset, size_t(1) + std::min<size_t>(bytes[offset], kIdentStringSize - 1));
}

bool SamePascal(std::span<const uint8_t> a, std::span<const uint8_t> b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// 0 means that there is no text for this bus; GetBusDescription turns it into an empty string.
int16_t BusTextItem(uint8_t bus)
{
    switch (bus) {
    case 1: return 57;
    case 2: return 24;
    case 3: return 58;
    case 4: return 59;
    case 5: return 60;
    case 6: return 40;
    default: return 0;
    }
}

CCDDriver* DriverOfDisc(uint32_t id)
{
    return UCDDriverPool::DriverFromRefNum(UCDDriverPool::DriverFromDiscID(id));
}

}  // namespace

CCDDriver::CCDDriver(const TDriver& driver) : fDriver(driver), fTOC(std::make_unique<CDriverTOC>(driver))
{
    fDiscID = fTOC->GetDiscID();
}

// Unlocks the disc and wakes a resting drive, so dropping a drive from the pool leaves neither
// state behind on the device.
CCDDriver::~CCDDriver()
{
    UnlockDisc();
    fTOC.reset();
    if (fAtRest)
        fDriver.Quiescence(false);
}

bool CCDDriver::CheckCD()
{
    // A drive at rest is not asked, and its last known id and table stay in use. The id is taken
    // again only after UpdateTOC answers true, which keeps it in step with the table.
    if (fAtRest || !fTOC->UpdateTOC())
        return false;
    fDiscID = fTOC->GetDiscID();
    return true;
}

bool CCDDriver::Quiescence(bool rest)
{
    const bool previous = fAtRest;
    // The device is called only when the state changes; a repeated request just answers the
    // current state, which a caller can pass back later to restore it.
    if (rest != fAtRest) {
        fDriver.Quiescence(rest);
        fAtRest = rest;
    }
    return previous;
}

bool CCDDriver::LockDisc()
{
    return fDriver.LockMedia(true) == kNoErr;
}

void CCDDriver::UnlockDisc()
{
    fDriver.LockMedia(false);
}

bool CCDDriver::Eject()
{
    // The lock comes off first, since a locked drive does not let its medium out.
    UnlockDisc();
    return fDriver.UnmountAndEjectAll();
}

// Without `force` this scans only while the pool is empty, so a machine with no drive is scanned
// again at each call. A forced scan drops drives that are gone, adds new ones and keeps the
// CCDDriver objects of the others, with their rest state and tables.
void UCDDriverPool::InitPool(bool force)
{
    if (!force && !sDrivers.empty())
        return;
    // Dropping and swapping drives shifts the indexes. The preferred drive is therefore noted by
    // handle and identification before the scan and looked up again after it.
    const bool hadDrivers = !sDrivers.empty();
    TDriver preferred;
    CStoredIdentification remembered;
    if (hadDrivers)
        GetPreferredDriverInfo(preferred, remembered.Get());

    std::vector<TDriver> found(kMaxDrivers);
    // A negative answer becomes 0 here; cast to size_t unclamped, it would ask resize for an
    // enormous vector.
    const int32_t count = std::clamp(TDriver::FindCDDrivers(found.data(), kMaxDrivers), 0, kMaxDrivers);
    found.resize(size_t(count));
    std::erase_if(sDrivers, [&](const std::unique_ptr<CCDDriver>& drive) {
        return std::find(found.begin(), found.end(), drive->GetDriver()) == found.end();
    });
    // The lookup also sees drives added earlier in this loop, so a handle found twice gets one
    // entry.
    for (const TDriver& driver : found)
        if (!DriverFromRefNum(driver))
            sDrivers.push_back(std::make_unique<CCDDriver>(driver));
    // An ATAPI drive goes first: it is the machine's own drive.
    const auto atapi =
        std::find_if(sDrivers.begin(), sDrivers.end(), [](const std::unique_ptr<CCDDriver>& drive) {
            return drive->GetDriver().GetDeviceBusType() == 2;
        });
    // A swap, not a rotation: with drives A, B, C and C on this bus, the order becomes C, B, A.
    if (atapi != sDrivers.end() && atapi != sDrivers.begin())
        std::iter_swap(sDrivers.begin(), atapi);
    if (hadDrivers)
        SetPreferredDriverInfo(remembered.Get(), preferred);
}

void UCDDriverPool::DisposePool()
{
    sDrivers.clear();
    sPreferred = 0;
}

int16_t UCDDriverPool::NumDrivers()
{
    return int16_t(sDrivers.size());
}

CCDDriver* UCDDriverPool::NthDriver(int16_t n)
{
    if (n < 0 || size_t(n) >= sDrivers.size())
        return nullptr;
    return sDrivers[size_t(n)].get();
}

CCDDriver* UCDDriverPool::DriverFromRefNum(const TDriver& driver)
{
    for (const auto& drive : sDrivers)
        if (drive->GetDriver() == driver)
            return drive.get();
    return nullptr;
}

bool UCDDriverPool::Quiescence(const TDriver& driver, bool rest)
{
    CCDDriver* drive = DriverFromRefNum(driver);
    return drive ? drive->Quiescence(rest) : false;
}

// The pointer leads into the pooled drive and lasts only as long as that drive. An unknown handle
// gives null, and the pool is not filled here.
const CTOC* UCDDriverPool::TOCFromDriver(const TDriver& driver)
{
    CCDDriver* drive = DriverFromRefNum(driver);
    if (!drive)
        return nullptr;
    drive->CheckCD();
    return &drive->GetTOC();
}

uint32_t UCDDriverPool::DiscIDFromDriver(const TDriver& driver)
{
    CCDDriver* drive = DriverFromRefNum(driver);
    if (!drive)
        return 0;
    drive->CheckCD();
    return drive->GetDiscID();
}

uint32_t UCDDriverPool::DiscIDFromVRefNum(int16_t volume)
{
    InitPool(false);
    return DiscIDFromDriver(TDriver::GetVolumeDriver(volume));
}

int16_t UCDDriverPool::CheckAllDrives()
{
    InitPool(false);
    for (const auto& drive : sDrivers)
        drive->CheckCD();
    return NumDrivers();
}

// When two drives hold discs with the same id, the first in pool order is taken.
TDriver UCDDriverPool::DriverFromDiscID(uint32_t id)
{
    CheckAllDrives();
    for (const auto& drive : sDrivers)
        if (drive->GetDiscID() == id)
            return drive->GetDriver();
    return TDriver::Null;
}

CCDDriver* UCDDriverPool::CDDriverFromDiscID(uint32_t id)
{
    return id == 0 ? nullptr : DriverOfDisc(id);
}

const CTOC* UCDDriverPool::TOCFromDiscID(uint32_t id)
{
    // The search has just brought every drive's table up to date: the found drive's stands.
    const CCDDriver* drive = DriverOfDisc(id);
    return drive ? &drive->GetTOC() : nullptr;
}

bool UCDDriverPool::DiscIsOnline(uint32_t id)
{
    // Id 0 names no disc: an empty drive's table has it too.
    return id != 0 && DriverFromDiscID(id) != TDriver::Null;
}

bool UCDDriverPool::GetTrackStartStop(uint32_t id, int16_t n, int32_t& start, int32_t& stop)
{
    // The search for the disc fills the pool first.
    const CCDDriver* drive = DriverOfDisc(id);
    if (!drive)
        return false;
    const CTOC& toc = drive->GetTOC();
    // Track numbers start at 1. On false, `start` and `stop` keep the caller's values.
    if (n <= 0 || n > toc.GetNumTracks() || !toc.IsAudioTrack(n))
        return false;
    start = toc.TrackStart(n);
    // `stop` is the first position after the track: a start of 150 and a size of 1000 give 1150.
    stop = start + toc.TrackSize(n);
    return true;
}

int16_t UCDDriverPool::LastTrackNumInFirstSession(uint32_t id)
{
    const CCDDriver* drive = DriverOfDisc(id);
    return drive ? drive->GetTOC().LastTrackNumInSession(1) : 0;
}

int16_t UCDDriverPool::FirstAudioTrackNum(uint32_t id)
{
    const CCDDriver* drive = DriverOfDisc(id);
    // A missing disc gives 1 here and 0 from LastTrackNumInFirstSession, so a loop from first to
    // last runs over no track.
    return drive ? drive->GetTOC().FirstAudioTrackNumInSession(1) : 1;
}

bool UCDDriverPool::LockDisc(uint32_t id)
{
    CCDDriver* drive = DriverOfDisc(id);
    return drive ? drive->LockDisc() : false;
}

void UCDDriverPool::UnlockDisc(uint32_t id)
{
    if (CCDDriver* drive = DriverOfDisc(id))
        drive->UnlockDisc();
}

bool UCDDriverPool::Eject(CCDDriver* driver)
{
    // A null pointer stands for the preferred drive. The overload for a device handle has no such
    // fallback and refuses the null handle.
    if (!driver)
        driver = NthDriver(sPreferred);
    return driver ? driver->Eject() : false;
}

bool UCDDriverPool::Eject(const TDriver& driver)
{
    if (driver == TDriver::Null)
        return false;
    CCDDriver* drive = DriverFromRefNum(driver);
    return drive ? drive->Eject() : false;
}

int16_t UCDDriverPool::GetPreferredDriver()
{
    return sPreferred;
}

void UCDDriverPool::SetPreferredDriver(int16_t n)
{
    // An index outside the pool is ignored and the earlier choice stays.
    if (n >= 0 && n < NumDrivers())
        sPreferred = n;
}

void UCDDriverPool::GetDriverInfo(const TDriver& driver, tCDDriverIdentification& ident)
{
    const std::span<uint8_t> bytes = IdentificationBytes(ident);
    // Clearing first leaves no bytes of an earlier, longer text behind the new strings.
    std::fill(bytes.begin(), bytes.end(), uint8_t(0));
    bytes[kIdentBusOffset] = driver.GetDeviceBusType();
    PutPascal(bytes, kIdentMechanismOffset, driver.GetDeviceType());
    PutPascal(bytes, kIdentDescriptionOffset, driver.GetDeviceDescription());
}

void UCDDriverPool::GetPreferredDriverInfo(TDriver& driver, tCDDriverIdentification& ident)
{
    // Without a preferred drive the caller gets the null handle and a zeroed record, which
    // FindDriver matches to no drive.
    driver = TDriver::Null;
    const std::span<uint8_t> bytes = IdentificationBytes(ident);
    std::fill(bytes.begin(), bytes.end(), uint8_t(0));
    if (const CCDDriver* drive = NthDriver(sPreferred)) {
        driver = drive->GetDriver();
        GetDriverInfo(driver, ident);
    }
}

// An equal handle decides at once. Otherwise the stored identification is scored against each
// drive, which finds a drive again after its handle has changed; -1 means that nothing matched.
int16_t UCDDriverPool::FindDriver(const TDriver& driver, const tCDDriverIdentification& ident)
{
    if (driver != TDriver::Null)
        for (int16_t n = 0; n < NumDrivers(); ++n)
            if (sDrivers[size_t(n)]->GetDriver() == driver)
                return n;
    const std::span<const uint8_t> wanted = IdentificationBytes(ident);
    int16_t best = -1;
    int32_t bestScore = 0;
    for (int16_t n = 0; n < NumDrivers(); ++n) {
        CStoredIdentification own;
        GetDriverInfo(sDrivers[size_t(n)]->GetDriver(), own.Get());
        const std::span<const uint8_t> have = IdentificationBytes(std::as_const(own.Get()));
        // The weights 1, 2 and 4 make the description outweigh mechanism and bus together (4
        // against 3). A field that is zero in the wanted record is unknown and scores nothing.
        int32_t score = 0;
        if (wanted[kIdentMechanismOffset] != 0 &&
            SamePascal(Pascal(wanted, kIdentMechanismOffset), Pascal(have, kIdentMechanismOffset)))
            score += 1;
        if (wanted[kIdentBusOffset] != 0 && wanted[kIdentBusOffset] == have[kIdentBusOffset])
            score += 2;
        if (wanted[kIdentDescriptionOffset] != 0 &&
            SamePascal(Pascal(wanted, kIdentDescriptionOffset), Pascal(have, kIdentDescriptionOffset)))
            score += 4;
        // Strictly greater: among equal scores the first drive stays, and a score of 0 never wins.
        if (score > bestScore) {
            bestScore = score;
            best = n;
        }
    }
    return best;
}

void UCDDriverPool::SetPreferredDriverInfo(const tCDDriverIdentification& ident, const TDriver& driver)
{
    const int16_t n = FindDriver(driver, ident);
    if (n >= 0 && n < NumDrivers())
        sPreferred = n;
}

TCFString UCDDriverPool::GetMechanismDescription(int16_t n)
{
    const CCDDriver* drive = NthDriver(n);
    return drive ? TCFString(drive->GetDriver().GetDeviceType().c_str()) : TCFString();
}

TCFString UCDDriverPool::GetBusDescription(int16_t n)
{
    const CCDDriver* drive = NthDriver(n);
    const int16_t item = drive ? BusTextItem(drive->GetDriver().GetDeviceBusType()) : 0;
    return item ? TCFString(kDriveTextsListID, item) : TCFString();
}

TCFString UCDDriverPool::GetDriveDescription(int16_t n)
{
    const std::string bus = GetBusDescription(n).UTF8();
    const std::string mechanism = GetMechanismDescription(n).UTF8();
    // With no bus text the mechanism stands alone, without a leading space; for an index outside
    // the pool both are empty.
    return TCFString((bus.empty() ? mechanism : bus + " " + mechanism).c_str());
}

CAudioExtractor& UCDDriverPool::GetExtractor()
{
    // Items are read on workers: the first of them may be any thread.
    static CAudioExtractor extractor;
    return extractor;
}
