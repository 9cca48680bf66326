// A preference file as another program or an older version left it. Whatever it holds, the domain reads
// what a property list reader reads (a damaged file reads as empty), a save keeps every setting of the
// file beside ours and a damaged file's bytes aside, and the typed restores take only values that fit.
#include "core/prefs/CPreferenceDomain.h"
#include "core/prefs/CPreferences.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "support/SamePlist.h"
#include "support/TestFiles.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>

namespace {

using platform::PlistKind;
using platform::PlistValue;

void Require(bool holds)
{
    if (!holds)
        std::abort();
}

// Equal, a real that is no number to itself too.
bool Same(const PlistValue& a, const PlistValue& b)
{
    return SamePlist(a, b, [](const PlistValue& x, const PlistValue& y) {
        return x == y || (x.Real() && std::isnan(*x.Real()) && std::isnan(*y.Real()));
    });
}

// Equal, but for what the XML form a save writes keeps of dates and reals.
bool SameAfterSave(const PlistValue& a, const PlistValue& b)
{
    return SamePlist(a, b, [](const PlistValue& x, const PlistValue& y) {
        return x.Kind() == PlistKind::kReal || x.Kind() == PlistKind::kDate || x == y;
    });
}

// The typed restores of one stored value: each takes the value only when it is of its kind and fits.
void Restores(const std::string& name, const PlistValue& value)
{
    const TCFString key(name.c_str());
    CPreferences::SetValue(key, value);
    const int64_t* integer = value.Integer();
    const double* real = value.Real();
    const auto holds = [&](int64_t number) {
        return (integer && *integer == number) || (real && *real == double(number));
    };
    int32_t small = 0;
    if (CPreferences::RestoreNamedSInt32(small, key))
        Require(holds(small));
    uint32_t unsignedNumber = 0;
    if (CPreferences::RestoreNamedUInt32(unsignedNumber, key))
        Require(holds(int64_t(unsignedNumber)));
    Int64 wide{0};
    if (CPreferences::RestoreNamedInt64(wide, key))
        Require(holds(int64_t(wide)));
    TCFString text;
    if (CPreferences::RestoreNamedString(text, key)) {
        Require(value.String() != nullptr);
        // A point read from text writes as text that reads as the same point.
        Point point{};
        if (CPreferences::CFStringToPoint(text, point)) {
            Point again{};
            Require(CPreferences::CFStringToPoint(CPreferences::PointToCFString(point), again) &&
                    again.h == point.h && again.v == point.v);
        }
    }
    CPreferences::SetValue(key, std::nullopt);
}

struct Folders {
    Folders()
    {
        ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        std::filesystem::create_directories(home / "config");
    }
    TempFolder home;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool inMemory = (TemporaryFilesInMemory(), true);
    (void)inMemory;
    static const Folders folders;
    const std::string path = (folders.home / "Other.plist").string();
    std::filesystem::remove(path + ".damaged");
    const std::vector<uint8_t> bytes(data, data + size);
    Require(platform::WriteFileAtomically(path, bytes, 0600) == kNoErr);

    PlistValue root;
    const bool readable = platform::ReadPlist(bytes, root) == kNoErr && root.Dictionary();
    {
        CPreferenceDomain domain(path);
        domain.Copy("fuzz.ours");
        Require(domain.WasDamaged() == !readable);
        if (readable)
            for (const auto& [key, value] : *root.Dictionary()) {
                const auto copied = domain.Copy(key);
                Require(copied && Same(*copied, value));
            }
        domain.Set("fuzz.ours", PlistValue(int64_t(7)));
        if (domain.Synchronize() != kNoErr) {
            // Nothing was lost: the file is as it was and the change waits for the next save.
            std::vector<uint8_t> after;
            Require(platform::ReadFile(path, after) == kNoErr && after == bytes &&
                    domain.HasPendingChanges());
            return 0;
        }
    }
    CPreferenceDomain again(path);
    const auto ours = again.Copy("fuzz.ours");
    Require(ours && ours->Integer() && *ours->Integer() == 7 && !again.WasDamaged());
    if (readable) {
        for (const auto& [key, value] : *root.Dictionary()) {
            if (key == "fuzz.ours")
                continue;
            const auto kept = again.Copy(key);
            Require(kept && SameAfterSave(*kept, value));
        }
    } else {
        std::vector<uint8_t> aside;
        Require(platform::ReadFile(path + ".damaged", aside) == kNoErr && aside == bytes);
    }
    if (readable) {
        size_t budget = 64;
        for (const auto& [key, value] : *root.Dictionary())
            if (budget-- > 0)
                Restores(key, value);
    }
    return 0;
}
