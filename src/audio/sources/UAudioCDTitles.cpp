/*
 * Decides whether a disc needs a title and gets one: CheckDiscTitle leaves discs with custom
 * titles alone, tries CD-Text, and turns to the installed windows last. Names go into the title
 * pool, which is saved at once after an answer from the user. The last disc and its expiry time
 * stop repeated questions.
 */
#include "audio/sources/UAudioCDTitles.h"

#include "audio/sources/CDTextGroup.h"
#include "audio/sources/CTitles.h"
#include "audio/sources/UCDDriverPool.h"
#include "audio/sources/UTitlePool.h"
#include "core/threads/EventRecord.h"
#include "platform/Errors.h"

#include <atomic>
#include <cstdio>
#include <vector>

namespace {

// The reason given when a failed save tells no other.
constexpr int16_t kNotWritten = 11;

std::atomic<IDiscTitleWindows*> sWindows{nullptr};
uint32_t cLastDiscID = 0;
uint32_t cExpirationTicks = 0;

}  // namespace

IDiscTitleWindows* UAudioCDTitles::SetWindows(IDiscTitleWindows* windows)
{
    return sWindows.exchange(windows);
}

void UAudioCDTitles::ForgetLastDisc()
{
    cLastDiscID = 0;
    cExpirationTicks = 0;
}

void UAudioCDTitles::CheckDiscTitle(uint32_t id)
{
    if (id == 0 || UTitlePool::HasCustomTitles(id) || GetCDText(id))
        return;
    // For example, an expiry of 0x10 and a count of 0xFFFFFFF0 differ by 32, so the last disc
    // still counts as recent.
    const uint32_t now = TickCount();
    // Compared as a difference, so that the tick count's wrap does not make a disc recent for ever.
    const uint32_t recent = int32_t(cExpirationTicks - now) > 0 ? cLastDiscID : 0;
    if (id != recent)
        AskForDiscTitle(id);
    // Noted even when nothing was asked, so a check that gets this far extends the time; the ticks
    // are read anew because the question may have stayed open for long.
    cLastDiscID = id;
    cExpirationTicks = TickCount() + kAskAgainTicks;
}

bool UAudioCDTitles::GetCDText(uint32_t id)
{
    const TDriver driver = UCDDriverPool::DriverFromDiscID(id);
    CDTextGroup group;
    if (driver == TDriver::Null || !group.ReadFrom(driver))
        return false;
    // Index 0 is the disc itself, hence the inclusive bound: 12 tracks make 13 passes.
    for (int16_t k = 0; k <= group.fNumTracks; ++k) {
        UTitlePool::SetTrackArtist(id, k, group.GetArtist(k));
        UTitlePool::SetTrackTitle(id, k, group.GetTitle(k));
    }
    return true;
}

void UAudioCDTitles::AskForDiscTitle(uint32_t id)
{
    // Loaded once, so the null test and the call use the same pointer even if SetWindows runs in
    // between.
    IDiscTitleWindows* windows = sWindows.load();
    if (!windows)
        return;
    const std::optional<TCFString> title = windows->AskForDiscTitle(id, UTitlePool::GetDiscTitle(id));
    if (!title)
        return;
    UTitlePool::SetDiscTitle(id, *title);
    UTitlePool::Save();
}

void UAudioCDTitles::ReportSaveFailure(const CTitles& titles, int32_t code, const TCFString& why)
{
    IDiscTitleWindows* windows = sWindows.load();
    const TCFString number = TCFString::CFPrintf("%ld", long(code));
    if (!windows) {
        std::fprintf(stderr, "quilvar: the titles of \"%s\" were not saved (error %d) %s\n",
                     titles.GetDiscTitle().UTF8().c_str(), int(code), why.UTF8().c_str());
        return;
    }
    // What was wrong is a sentence of its own before the rest.
    const TCFString reason =
        (why.IsEmpty() ? TCFString::Res(CTitles::kStringsID, kNotWritten) : why) + TCFString(" ");
    windows->PostMessage(CTitles::kStringsID, CTitles::kSaveFailed,
                         {TCFString(), titles.GetDiscTitle(), number, reason});
}
