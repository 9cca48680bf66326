/*
 * Turns typed settings into property-list values and back, on top of the domain that holds them.
 * Saves pass through SetValue into the application's domain and stay in memory; Flush then has
 * that domain write them out. Restores begin with CopyValue, which can also read another domain,
 * and check the kind and range of what they find before they touch the caller's variable. Points
 * are stored as text through the string calls, and window positions and sizes are stored as
 * points, so a change to the text form reaches all of them.
 */
#include "core/prefs/CPreferences.h"

#include "core/prefs/CPreferenceDomain.h"
#include "platform/Errors.h"

#include <QStringList>

#include <cmath>
#include <cstring>
#include <limits>

// Also the name of the file: this domain lives in "<config>/Quilvar/Quilvar.plist".
const TCFString CPreferences::sApplicationID("Quilvar");

namespace {

// Null selects the application's own domain. The reference may be used freely, as a named domain
// is kept until the program ends.
CPreferenceDomain& Domain(const TCFString* domain = nullptr)
{
    return CPreferenceDomain::Named(domain ? *domain : CPreferences::sApplicationID);
}

// Writes `out` only when it answers true, which is what lets the Restore calls leave the caller's
// variable alone.
template <class Integer>
bool ToInteger(const platform::PlistValue& value, Integer& out)
{
    constexpr auto kMin = std::numeric_limits<Integer>::min();
    constexpr auto kMax = std::numeric_limits<Integer>::max();
    if (const int64_t* integer = value.Integer()) {
        // The types used here all fit in 64 signed bits, so the comparison is made on the full
        // number: for uint32_t both -1 and 4294967296 are refused instead of wrapping to
        // 4294967295 and 0.
        if (*integer < kMin || *integer > kMax)
            return false;
        out = static_cast<Integer>(*integer);
        return true;
    }
    // A real counts only when it is a whole number that fits. The bounds are powers of two (or 0), which a
    // double holds exactly.
    if (const double* real = value.Real()) {
        // `digits` leaves out the sign bit, so this is the first value too large: 2147483648 for
        // int32_t. It is an excluded bound because the largest int64_t has no exact double.
        const double above = std::ldexp(1.0, std::numeric_limits<Integer>::digits);
        // 3.0 is taken as 3 and 3.5 is refused. The range has to be settled before the cast, since
        // converting a double that does not fit is undefined.
        if (!std::isfinite(*real) || std::trunc(*real) != *real || *real < double(kMin) || *real >= above)
            return false;
        out = static_cast<Integer>(*real);
        return true;
    }
    return false;
}

// The text read as a decimal number the way a point's parts are read: an optional sign and digits; 0 for
// a text that is no number; held to 16 bits.
int16_t PointCoordinate(const QString& text)
{
    int32_t sign = 1, at = 0;
    if (at < text.size() && (text[at] == u'-' || text[at] == u'+'))
        sign = text[at++] == u'-' ? -1 : 1;
    // Held at 1048576 after each digit, so a long run of digits cannot overflow. That limit lies
    // beyond 16 bits, so the final clamp gives the same result: "99999" becomes 32767. Reading
    // stops at the first other character, so "12x" is 12.
    int64_t value = 0;
    for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at)
        value = std::min<int64_t>(value * 10 + (text[at].unicode() - u'0'), 1 << 20);
    return static_cast<int16_t>(std::clamp<int64_t>(sign * value, INT16_MIN, INT16_MAX));
}

}  // namespace

std::optional<platform::PlistValue> CPreferences::CopyValue(const TCFString& key, const TCFString* domain)
{
    return Domain(domain).Copy(key.UTF8());
}

void CPreferences::SetValue(const TCFString& key, std::optional<platform::PlistValue> value)
{
    Domain().Set(key.UTF8(), std::move(value));
}

void CPreferences::SaveNamedString(const TCFString& value, const TCFString& key)
{
    SetValue(key, platform::PlistValue(value.UTF8()));
}

bool CPreferences::RestoreNamedString(TCFString& value, const TCFString& key)
{
    const auto stored = CopyValue(key);
    if (!stored || !stored->String())
        return false;
    value = TCFString(*stored->String(), kCFStringEncodingUTF8);
    return true;
}

void CPreferences::SaveNamedSInt32(int32_t value, const TCFString& key)
{
    SetValue(key, platform::PlistValue(value));
}

// A stored number beyond 32 bits counts as no value: the answer is false and `value` stays.
bool CPreferences::RestoreNamedSInt32(int32_t& value, const TCFString& key)
{
    const auto stored = CopyValue(key);
    return stored && ToInteger(*stored, value);
}

void CPreferences::SaveNamedInt64(const Int64& value, const TCFString& key)
{
    SetValue(key, platform::PlistValue(int64_t(value)));
}

bool CPreferences::RestoreNamedInt64(Int64& value, const TCFString& key)
{
    const auto stored = CopyValue(key);
    // Only an absent key is filled in. A value of another kind also answers false, but stays
    // stored as it is.
    if (!stored) {
        SaveNamedInt64(value, key);
        return false;
    }
    int64_t number = 0;
    if (!ToInteger(*stored, number))
        return false;
    value = number;
    return true;
}

void CPreferences::SaveNamedUInt32(uint32_t value, const TCFString& key)
{
    // Widened first so that large values stay positive: 4294967295 is stored as that number and
    // not as -1.
    SaveNamedInt64(Int64(int64_t(value)), key);
}

bool CPreferences::RestoreNamedUInt32(uint32_t& value, const TCFString& key)
{
    const auto stored = CopyValue(key);
    if (!stored) {
        SaveNamedUInt32(value, key);
        return false;
    }
    return ToInteger(*stored, value);
}

void CPreferences::SaveNamedBoolean(bool value, const TCFString& key)
{
    SetValue(key, platform::PlistValue(value));
}

bool CPreferences::RestoreNamedBoolean(bool& value, const TCFString& key)
{
    const auto stored = CopyValue(key);
    if (!stored)
        return false;
    if (const bool* boolean = stored->Boolean()) {
        value = *boolean;
        return true;
    }
    if (const std::string* text = stored->String()) {
        const QString word = QString::fromStdString(*text);
        // The whole text has to match, apart from case: "YES" is true, while "yes " with a blank
        // is no Boolean.
        for (const auto& [name, meaning] : {std::pair{"True", true}, std::pair{"Yes", true},
                                            std::pair{"False", false}, std::pair{"No", false}}) {
            if (word.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
                value = meaning;
                return true;
            }
        }
    }
    return false;
}

void CPreferences::SaveNamedData(const void* bytes, int32_t length, const TCFString& key)
{
    // A negative length removes the key as well. A length of 0 with a real pointer stores an empty
    // block, which is not the same as no key.
    if (!bytes || length < 0) {
        SetValue(key, std::nullopt);
        return;
    }
    const auto* first = static_cast<const uint8_t*>(bytes);
    SetValue(key, platform::PlistValue(platform::PlistData(first, first + length)));
}

bool CPreferences::RestoreNamedData(void* buffer, int32_t bufferLength, int32_t* storedLength,
                                    const TCFString& key, const TCFString* domain)
{
    // Set before anything can fail, so the caller can rely on it whatever the answer.
    if (storedLength)
        *storedLength = 0;
    const auto stored = CopyValue(key, domain);
    const platform::PlistData* data = stored ? stored->Data() : nullptr;
    if (!data)
        return false;
    const auto length = static_cast<int32_t>(std::min<size_t>(data->size(), INT32_MAX));
    if (storedLength)
        *storedLength = length;
    // A block shorter than the buffer is still copied to its start: 3 bytes into a buffer of 4
    // gives a stored length of 3, an unchanged last byte and the answer false. A longer block is
    // not copied at all, but its length is reported.
    if (length <= bufferLength && buffer && !data->empty())
        std::memcpy(buffer, data->data(), data->size());
    return length == bufferLength;
}

TCFString CPreferences::PointToCFString(Point point)
{
    return TCFString::CFPrintf("%d %d", int(point.v), int(point.h));
}

bool CPreferences::CFStringToPoint(const TCFString& text, Point& point)
{
    // Empty parts count, so two blanks in a row make three parts and are refused, with `point`
    // unchanged.
    const QStringList parts = text.Ref().split(u' ');
    if (parts.size() != 2)
        return false;
    point.v = PointCoordinate(parts[0]);
    point.h = PointCoordinate(parts[1]);
    return true;
}

void CPreferences::SaveNamedPoint(Point point, const TCFString& key)
{
    SaveNamedString(PointToCFString(point), key);
}

bool CPreferences::RestoreNamedPoint(Point& point, const TCFString& key)
{
    TCFString text;
    return RestoreNamedString(text, key) && CFStringToPoint(text, point);
}

void CPreferences::SaveWindowPosition(const Window& window, const TCFString& key)
{
    const Rect global = window.InteriorToGlobal(window.GetInterior());
    SaveNamedPoint(Point{global.top, global.left}, key);
}

void CPreferences::RestoreWindowPosition(Window& window, const TCFString& key)
{
    Point point;
    // The text holds the vertical part first, while Move takes the horizontal one first.
    if (RestoreNamedPoint(point, key))
        window.Move(point.h, point.v);
}

void CPreferences::SaveWindowSize(const Window& window, const TCFString& key)
{
    const Rect interior = window.GetInterior();
    // Height goes into `v` and width into `h`: a content area 600 wide and 400 high is stored as
    // "400 600", and RestoreWindowSize hands it back as ChangeSize(600, 400).
    SaveNamedPoint(Point{static_cast<int16_t>(interior.bottom - interior.top),
                         static_cast<int16_t>(interior.right - interior.left)},
                   key);
}

void CPreferences::RestoreWindowSize(Window& window, const TCFString& key)
{
    Point point;
    if (RestoreNamedPoint(point, key))
        window.ChangeSize(point.h, point.v);
}

void CPreferences::SaveWindowVisible(const Window& window, const TCFString& key)
{
    SaveNamedBoolean(window.IsVisible(), key);
}

void CPreferences::RestoreWindowVisible(Window& window, const TCFString& key, bool visibleByDefault,
                                        bool fade)
{
    bool visible = visibleByDefault;
    // The answer can be ignored: without a usable flag `visible` keeps the default.
    RestoreNamedBoolean(visible, key);
    if (!visible)
        return;
    if (fade)
        window.FadeIn();
    else
        window.Show();
}

bool CPreferences::Flush()
{
    // Covers every Save made here, because SetValue writes to no domain but the application's.
    return Domain().Synchronize() == kNoErr;
}
