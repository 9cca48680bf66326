// The video bit-rate slider's table: one per process, shared by every settings window and job.

#include "media/convert/settings/TMediaSettings.h"

#include "core/types/CCFDictionary.h"
#include "core/types/CFTypes.h"
#include "platform/Resources.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace {

// Keep these ascending: they are copied into the table without sorting, and the slider lookup is a
// binary search.
constexpr int32_t kBuiltInBitrates[] = {1500000, 3000000, 6000000};
// What a slider position outside the table stands for.
constexpr int32_t kOutsideTableBitrate = 5000000;

// Entries of the bit-rate string list.
constexpr int32_t kMegabitsWithDecimal = 1;
constexpr int32_t kWholeMegabits = 2;
constexpr int32_t kKilobits = 3;

// The lock guards both the rates and the flag. The flag says that a load was tried or rates were
// supplied, not that the resource was found.
struct BitrateTable {
    std::mutex lock;
    std::vector<int32_t> rates;
    bool initialized = false;
};

BitrateTable& Table()
{
    static BitrateTable table;
    return table;
}

// The numbers of a property list's "bitrates" array, or nothing when the bytes hold no such list.
std::optional<std::vector<int32_t>> ParseBitrates(const std::vector<uint8_t>& bytes)
{
    CCFDictionary root;
    if (CCFDictionary::CreateFromData(bytes, root) != 0)
        return std::nullopt;
    CFArrayRef array = nullptr;
    if (!root.GetArray(TCFString(kVideoBitratesKey), array) || !array)
        return std::nullopt;
    // Entries that are no numbers, or do not convert to 32 bits, are skipped. A list without
    // usable numbers therefore comes back empty, not as nothing, and the caller decides what
    // replaces it.
    std::vector<int32_t> rates;
    const int32_t count = CFArrayGetCount(array);
    for (int32_t i = 0; i < count; ++i) {
        const CFNumberRef number = AsCFNumber(CFArrayGetValueAtIndex(array, i));
        int32_t value = 0;
        if (number && CFNumberGetValue(number, kCFNumberSInt32Type, &value))
            rates.push_back(value);
    }
    std::sort(rates.begin(), rates.end());
    return rates;
}

// The caller must hold the table's lock, which is not taken here.
void EnsureInitialized(BitrateTable& table)
{
    if (table.initialized)
        return;
    // Set before the attempt, so a missing or unreadable resource is tried once and the built-in
    // rates then stay.
    table.initialized = true;
    if (const auto bytes = platform::GetCompiledFile(kVideoBitratesResource))
        if (auto rates = ParseBitrates(*bytes))
            table.rates = std::move(*rates);
    if (table.rates.empty())
        table.rates.assign(std::begin(kBuiltInBitrates), std::end(kBuiltInBitrates));
}

// The number put into the one conversion of a resource format ("%ld", "%d", "%f", "%.1f", "%g"...). The
// format is never handed to printf itself, so a text with other conversions cannot read stray
// arguments: anything after the first conversion is kept as it stands.
QString FormatNumber(const QString& format, double value)
{
    QString out;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] != u'%') {
            out += format[i];
            continue;
        }
        // A doubled percent sign is text, not the conversion: it gives one sign and the search
        // goes on.
        if (i + 1 < format.size() && format[i + 1] == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        int precision = -1;
        if (j < format.size() && format[j] == u'.') {
            precision = 0;
            // Reading stops once the value reaches 10, so the precision stays below 100 however
            // many digits follow: "%.12f" gives 12.
            for (++j; j < format.size() && format[j].isDigit() && precision < 10; ++j)
                precision = precision * 10 + format[j].digitValue();
        }
        // Length letters mean nothing here, since the value is always a double; "%ld" and "%d"
        // both round it to the nearest integer.
        while (j < format.size() && format[j] == u'l')
            ++j;
        // The text ended inside a conversion, so the unfinished piece is copied as it stands.
        if (j >= format.size()) {
            out += format.mid(i);
            break;
        }
        const QChar conversion = format[j];
        if (conversion == u'd' || conversion == u'i')
            out += QString::number(int64_t(std::llround(value)));
        else if (conversion == u'f')
            out += QString::number(value, 'f', precision < 0 ? 6 : precision);
        else if (conversion == u'g')
            out += QString::number(value, 'g', precision < 0 ? 6 : std::max(precision, 1));
        else
            out += format.mid(i, j - i + 1);
        out += format.mid(j + 1);
        return out;
    }
    return out;
}

}  // namespace

bool TMediaSettings::LoadVideoBitratesFromData(const std::vector<uint8_t>& bytes)
{
    // Parsed before the lock is taken and the table touched, so bytes that hold no list leave the
    // present rates in place.
    auto rates = ParseBitrates(bytes);
    if (!rates)
        return false;
    BitrateTable& table = Table();
    const std::lock_guard guard(table.lock);
    table.initialized = true;
    table.rates = std::move(*rates);
    if (table.rates.empty())
        table.rates.assign(std::begin(kBuiltInBitrates), std::end(kBuiltInBitrates));
    return true;
}

void TMediaSettings::InitVideoBitrateVectorFromFile()
{
    BitrateTable& table = Table();
    const std::lock_guard guard(table.lock);
    // No built-in rates are put in here and the flag is left alone. If the table was already
    // initialized and the resource gives nothing, it stays empty, which is why the slider methods
    // below allow for a size of zero.
    table.rates.clear();
    if (const auto bytes = platform::GetCompiledFile(kVideoBitratesResource))
        if (auto rates = ParseBitrates(*bytes))
            table.rates = std::move(*rates);
}

void TMediaSettings::InitVideoBitrateSlider()
{
    BitrateTable& table = Table();
    const std::lock_guard guard(table.lock);
    EnsureInitialized(table);
}

std::vector<int32_t> TMediaSettings::GetVideoBitrates()
{
    BitrateTable& table = Table();
    const std::lock_guard guard(table.lock);
    EnsureInitialized(table);
    // Returns a copy made under the lock, so callers can search it without holding the lock. They
    // must not hold it when calling, as the mutex is not recursive.
    return table.rates;
}

int32_t TMediaSettings::GetVideoSliderMaximum()
{
    const auto rates = GetVideoBitrates();
    return rates.empty() ? 0 : int32_t(rates.size()) - 1;
}

int32_t TMediaSettings::VideoBitrateToSliderValue(int32_t bitRate)
{
    const auto rates = GetVideoBitrates();
    // Finds the first rate not below the one asked for, so a rate between two entries goes to the
    // higher. With the built-in rates 2000000 gives position 1 and 7000000, above them all, gives
    // the last, 2.
    const auto found = std::lower_bound(rates.begin(), rates.end(), bitRate);
    if (found == rates.end())
        return rates.empty() ? 0 : int32_t(rates.size()) - 1;
    return int32_t(found - rates.begin());
}

int32_t TMediaSettings::SliderValueToVideoBitrate(int32_t position)
{
    const auto rates = GetVideoBitrates();
    // The sign is tested first, because a negative position would turn into a huge one in the
    // cast.
    if (position < 0 || size_t(position) >= rates.size())
        return kOutsideTableBitrate;
    return rates[size_t(position)];
}

TCFString TMediaSettings::GetVideoBitrateString(int32_t bitRate)
{
    int32_t entry = kKilobits;
    // Whole kilobits, the remainder dropped: 128500 gives 128. From 1000000 up, megabits replace
    // this, so 2500000 becomes 2.5 with the decimal entry.
    double value = double(bitRate / 1000);
    if (bitRate >= 1000000) {
        entry = bitRate >= 3000000 ? kWholeMegabits : kMegabitsWithDecimal;
        value = double(float(bitRate)) / 1000000.0;
    }
    const auto format = platform::GetIndexedString(kVideoBitrateStringsList, entry);
    return TCFString(FormatNumber(format.value_or(QStringLiteral("%g")), value));
}
