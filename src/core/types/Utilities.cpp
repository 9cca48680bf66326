/*
 * Shared helpers for message texts, identifiers, language names, string list resources, the video
 * noise filter's settings, system queries and pointer lists. Language names are read into one
 * shared map at the first lookup and only searched afterwards. The 'Uni#' functions keep no cache:
 * each call reads the whole list again. Reader, builder and flipper must agree on one layout, a
 * 16-bit count and then for each string a 16-bit length and its UTF-16 units, and registering the
 * flipper decides which byte order the reader expects.
 */
#include "core/types/Utilities.h"

#include "core/Log.h"
#include "core/types/CResFile.h"
#include "core/types/CVoidPtrArray.h"
#include "core/types/FilesInternal.h"
#include "platform/ByteStream.h"
#include "platform/Resources.h"

#include <bit>
#include <cstring>
#include <map>
#include <mutex>

using namespace files_internal;

namespace {

constexpr int16_t kLanguageNamesListID = 8125;
// Item 1 of the list is the text for an unknown code; the items from here on pair a code with a
// name.
constexpr int32_t kFirstLanguageIndex = 2;
constexpr int32_t kLastLanguageIndex = 137;

// Packs two letters into one map key, upper case first: 'e', 'n' gives 0x454E. Only ASCII letters
// are folded, whatever the locale, and the uint8_t cast keeps a negative char from spreading its
// sign over the other letter. Key 0 comes only from two NULs, which leaves it free for the unknown
// text.
uint16_t LanguageKey(char c1, char c2)
{
    const auto upper = [](char c) { return uint16_t(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : uint8_t(c)); };
    return uint16_t(upper(c1) << 8 | upper(c2));
}

// The map is filled only under `loaded` and just read afterwards, so lookups need no lock once
// LoadMap has returned.
struct LanguageMap {
    std::once_flag loaded;
    std::map<uint16_t, TCFString> names;
};

LanguageMap& Languages()
{
    static LanguageMap map;
    return map;
}

// The strings of a 'Uni#' resource, which arrives in host order when its converter is registered.
std::vector<TCFString> UnicodeStrings(int16_t id)
{
    const auto data = UResFiles::Get1Resource(kUnicodeStringListType, id);
    std::vector<TCFString> strings;
    if (!data)
        return strings;
    const bool hostOrder = platform::HasFlipper(kUnicodeStringListType);
    // Generic so that one body serves the readers of both byte orders.
    const auto read = [&](auto reader) {
        try {
            const uint16_t count = reader.U16();
            for (uint16_t i = 0; i < count; ++i) {
                // The same limit as in FlipUnicodeStringList, so that both walk the list in the
                // same steps.
                const uint16_t length = std::min<uint16_t>(reader.U16(), 255);
                std::vector<UniChar> units(length);
                for (auto& unit : units)
                    unit = reader.U16();
                strings.emplace_back(units.data(), units.size());
            }
        } catch (...) {
            LogCaught();
            // A damaged list gives the strings before the damage.
        }
    };
    // On a big-endian machine host order and file order are the same, so the big-endian reader
    // serves there in either case.
    if (hostOrder && std::endian::native == std::endian::little)
        read(platform::LittleEndianReader(*data));
    else
        read(platform::BigEndianReader(*data));
    return strings;
}

}  // namespace

TCFString SubstituteParams(const TCFString& text, const std::array<TCFString, 4>& params)
{
    const QString& source = text.Ref();
    QString result;
    result.reserve(source.size());
    for (qsizetype i = 0; i < source.size(); ++i) {
        const QChar c = source.at(i);
        // A caret at the end or before anything but 0 to 3 is ordinary text: "^4" stays "^4". With
        // "2" and "^0" as the first two parameters, "^0 of ^1" gives "2 of ^0".
        if (c == u'^' && i + 1 < source.size() && source.at(i + 1) >= u'0' && source.at(i + 1) <= u'3') {
            result += params[size_t(source.at(i + 1).unicode() - u'0')].Ref();
            ++i;
        } else {
            result += c;
        }
    }
    return TCFString(std::move(result));
}

void SmartCreateGuid(unsigned char out[16])
{
    // Random, not made of clocks: two made in the same instant still differ.
    const uint64_t first = RandomNumber();
    const uint64_t second = RandomNumber();
    std::memcpy(out, &first, 8);
    std::memcpy(out + 8, &second, 8);
}

void UISO639Languages::LoadMap()
{
    LanguageMap& map = Languages();
    // Later calls return at once, and a call from another thread waits until the map is full. If
    // loading throws, the next call tries again.
    std::call_once(map.loaded, [&map] {
        if (const auto unknown = platform::GetIndexedString(kLanguageNamesListID, 1))
            map.names[0] = TCFString(*unknown);
        for (int32_t index = kFirstLanguageIndex; index <= kLastLanguageIndex; ++index) {
            const auto entry = platform::GetIndexedString(kLanguageNamesListID, index);
            // An entry is the code, a hyphen and at least one character of name: "en-English" is
            // stored as "English" under 0x454E. Others are skipped without ending the load.
            if (!entry || entry->size() < 4 || (*entry)[2] != '-')
                continue;
            const std::string code = entry->left(2).toStdString();
            // The code is UTF-8 by now, so a letter outside ASCII makes it longer than two bytes
            // and drops the entry. Of two entries with the same code the first stays.
            if (code.size() == 2)
                map.names.emplace(LanguageKey(code[0], code[1]), TCFString(entry->mid(3)));
        }
    });
}

TCFString UISO639Languages::GetLanguage1(char c1, char c2)
{
    LoadMap();
    const LanguageMap& map = Languages();
    const auto found = map.names.find(LanguageKey(c1, c2));
    if (found != map.names.end())
        return found->second;
    // Without the unknown text in the resource the answer is empty.
    const auto unknown = map.names.find(0);
    return unknown != map.names.end() ? unknown->second : TCFString();
}

int32_t UUnicodeResources::GetUniCodeStringCount(int16_t id)
{
    // Counts the strings that could be read, which for a damaged list is fewer than its header
    // says; a missing resource gives 0.
    return int32_t(UnicodeStrings(id).size());
}

void UUnicodeResources::GetUnicodeIndString(HFSUniStr255& out, int16_t id, int16_t index)
{
    // Cleared first, so that a missing list or an index outside 1 to the count leaves an empty
    // name.
    out = HFSUniStr255();
    const std::vector<TCFString> strings = UnicodeStrings(id);
    if (index >= 1 && size_t(index) <= strings.size())
        strings[size_t(index - 1)].HFSUniStr(out);
}

TCFString UUnicodeResources::GetUnicodeIndString(int16_t id, int16_t index)
{
    const std::vector<TCFString> strings = UnicodeStrings(id);
    return index >= 1 && size_t(index) <= strings.size() ? strings[size_t(index - 1)] : TCFString();
}

std::vector<uint8_t> UUnicodeResources::BuildUnicodeStringList(const std::vector<TCFString>& strings)
{
    std::vector<uint8_t> bytes;
    const auto write = [&](auto writer) {
        writer.U16(uint16_t(std::min<size_t>(strings.size(), 0xFFFF)));
        for (const TCFString& text : strings) {
            // Going through HFSUniStr255 keeps a string within the 255 units that the reader
            // accepts.
            HFSUniStr255 name;
            text.HFSUniStr(name);
            writer.U16(name.length);
            for (uint16_t i = 0; i < name.length; ++i)
                writer.U16(name.unicode[i]);
        }
    };
    // The list with the one string "AB" takes 8 bytes: count 1, length 2 and two units.
    // FlipUnicodeStringList with `toHost` false brings them into file order.
    if (std::endian::native == std::endian::little)
        write(platform::LittleEndianWriter(bytes));
    else
        write(platform::BigEndianWriter(bytes));
    return bytes;
}

int32_t FlipUnicodeStringList(int16_t, std::span<uint8_t> bytes, bool toHost)
{
    // File order is big-endian, so there is nothing to swap.
    if (std::endian::native == std::endian::big)
        return kNoErr;
    try {
        size_t at = 0;
        // Swaps one 16-bit field in place and returns its value in host order, which the walk
        // needs to find the next string.
        const auto field = [&](size_t offset) {
            // The count read before swapping when going to host order, after when going to the file.
            platform::SwapField<uint16_t>(bytes, offset);
            uint16_t value = 0;
            std::memcpy(&value, bytes.data() + offset, 2);
            // The bytes are already swapped here. Towards the host they now read correctly;
            // towards the file they are in file order, so a count of 3 reads as 0x0300 and is
            // turned back to 3.
            return toHost ? value : uint16_t(value >> 8 | value << 8);
        };
        const uint16_t count = field(at);
        at += 2;
        for (uint16_t i = 0; i < count; ++i) {
            const uint16_t length = std::min<uint16_t>(field(at), 255);
            at += 2;
            for (uint16_t unit = 0; unit < length; ++unit, at += 2)
                platform::SwapField<uint16_t>(bytes, at);
        }
        return kNoErr;
    } catch (...) {
        // The fields swapped before the failure stay swapped, so the bytes are of no use after
        // this error.
        LogCaught();
        return kErrResourceMapDamaged;
    }
}

void RegisterUnicodeStringListFlipper()
{
    // Has to run before 'Uni#' resources are read, since UnicodeStrings takes a registered flipper
    // as the sign that the data is already in host order.
    platform::RegisterFlipper(
        kUnicodeStringListType, [](int16_t id, std::span<uint8_t> bytes, platform::FlipDirection direction) {
            return FlipUnicodeStringList(id, bytes, direction == platform::FlipDirection::kToHost);
        });
}

int32_t UYUVConversion::kYNoiseBits = 3;
int32_t UYUVConversion::kUVNoiseBits = 4;
bool UYUVConversion::sDoYUVFilter = false;

void UYUVConversion::InitYUVFilter(int32_t yBits, int32_t uvBits)
{
    // Both counts are checked before either is stored, so a bad pair leaves the earlier settings
    // whole. 0 and 0 switch the filter off; 0 and 2 leave it on.
    if (yBits < 0 || yBits > 5 || uvBits < 0 || uvBits > 5)
        return;
    kYNoiseBits = yBits;
    kUVNoiseBits = uvBits;
    sDoYUVFilter = yBits > 0 || uvBits > 0;
}

void ClearMem(void* memory, int32_t length)
{
    // A negative length would become a huge size_t, so it is turned away along with null.
    if (memory && length > 0)
        std::memset(memory, 0, size_t(length));
}

int32_t GetGestaltResult(uint32_t selector)
{
    // The few system facts that the program asks about and that hold on every system it runs on.
    switch (selector) {
    case 0x66732020:  // 'fs  ': the 64-bit file interfaces
        // Only bit 12 is set, so the answer is 4096 and a test of another bit fails.
        return 1 << 12;
    case 0x616C6973:  // 'alis': aliases
    case 0x65766E74:  // 'evnt': events between programs
        return 1;
    default: return 0;
    }
}

bool AppIsJapanese()
{
    // Asked once: a default encoding changed after the first call isn't noticed.
    static const bool japanese = TCFString::DefaultEncoding() == 1;  // Mac Japanese
    return japanese;
}

int16_t GetBoldFaceValue()
{
    // Bit 0 is the bold bit, as SetBoldFace and CFDraw::FontFor read it.
    return AppIsJapanese() ? 0 : 1;
}

void ConcatLists(CVoidPtrArray* destination, CVoidPtrArray* source)
{
    // By index and count fixed first, so that concatenating a list to itself doubles it once.
    const int32_t count = source->GetNumItems();
    for (int32_t index = 1; index <= count; ++index)
        destination->Add(source->NthItem(index));
}

std::unique_ptr<CVoidPtrArray> CopyList(CVoidPtrArray* source)
{
    // Only the list is new, and the caller owns it; its entries are those of `source`.
    auto copy = std::make_unique<CVoidPtrArray>(3);
    ConcatLists(copy.get(), source);
    return copy;
}
