/*
 * Converts between PlistValue trees and the bytes of XML or binary lists, with the plist library's
 * node tree as the step between. Reading passes the raw bytes through PlistInput, lets the library
 * parse them and copies the nodes into values by recursion; writing builds nodes from the values
 * and lets the library serialize them. What the library allocates is held by Node or Memory, so
 * early returns free it. One member that cannot be converted fails the whole list, and the caller
 * then gets an empty result.
 */
#include "platform/Plist.h"

#include "platform/ByteStream.h"
#include "platform/Errors.h"
#include "platform/PlistInput.h"

#include <plist/plist.h>

#include <bit>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

namespace platform {
namespace {

constexpr int kMaxDepth = PlistInput::kMaxDepth;

// Freeing a node frees its children too, so a Node may hold only a root or a node not yet attached
// to a parent.
struct NodeFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using Node = std::unique_ptr<void, NodeFree>;

struct MemoryFree {
    void operator()(void* memory) const { std::free(memory); }
};
using Memory = std::unique_ptr<char, MemoryFree>;

// A date node's seconds exactly as the binary form stores them: "bplist00", then the one object, a
// date's marker and a big-endian double.
std::optional<double> BinaryDateOf(plist_t node)
{
    // The copy is a tree of its own with the date as root, which puts the date's object right
    // behind the 8-byte header.
    const Node copy(plist_copy(node));
    char* out = nullptr;
    uint32_t length = 0;
    plist_to_bin(copy.get(), &out, &length);
    const Memory own(out);
    constexpr uint32_t kObject = 8;
    // 17 bytes at least: the header, the marker at offset 8 and the double in bytes 9 to 16.
    if (!out || length < kObject + 9 || uint8_t(out[kObject]) != 0x33)
        return std::nullopt;
    uint64_t bits = 0;
    // Shifting from the first byte on gives the same number on any host: BF E0 and six zero bytes
    // become 0xBFE0000000000000, which is -0.5.
    for (uint32_t i = 1; i <= 8; ++i)
        bits = bits << 8 | uint8_t(out[kObject + i]);
    return std::bit_cast<double>(bits);
}

// Texts of a property list are Unicode; bytes that are no UTF-8 come only from a damaged list, and the
// library would write them into a list that nothing can read.
bool IsUtf8(std::string_view text)
{
    for (size_t i = 0; i < text.size();) {
        const uint8_t lead = uint8_t(text[i]);
        size_t length = 0;
        uint32_t code = 0;
        if (lead < 0x80)
            length = 1, code = lead;
        else if ((lead & 0xE0) == 0xC0)
            length = 2, code = lead & 0x1F;
        else if ((lead & 0xF0) == 0xE0)
            length = 3, code = lead & 0x0F;
        else if ((lead & 0xF8) == 0xF0)
            length = 4, code = lead & 0x07;
        else
            return false;
        // A sequence cut off by the end of the text is refused before its missing bytes would be
        // read.
        if (text.size() - i < length)
            return false;
        for (size_t k = 1; k < length; ++k) {
            const uint8_t next = uint8_t(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Indexed by sequence length, the smallest code that needs that many bytes. C0 80 decodes
        // to 0, below 0x80, and is refused as overlong; ED A0 80 decodes to 0xD800, a surrogate,
        // and is refused too.
        constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// A text the formats can keep as it is.
bool IsStorableText(std::string_view text)
{
    return text.find('\0') == std::string_view::npos && IsUtf8(text);
}

bool FromNode(plist_t node, PlistValue& value, int depth);

bool DictionaryFromNode(plist_t node, PlistValue& value, int depth)
{
    PlistDictionary dictionary;
    plist_dict_iter iterator = nullptr;
    plist_dict_new_iter(node, &iterator);
    // The iterator is the caller's to free, and this covers the failing return inside the loop as
    // well.
    const std::unique_ptr<void, MemoryFree> ownIterator(iterator);
    for (;;) {
        char* key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(node, iterator, &key, &item);
        const Memory ownKey(key);
        // A null item marks the end of the dictionary; the key is tested only after this, so a
        // missing key beside an item counts as damage.
        if (!item)
            break;
        PlistValue member;
        if (!key || !IsUtf8(key) || !FromNode(item, member, depth + 1))
            return false;
        // When a key occurs twice, the later member replaces the earlier one.
        dictionary.insert_or_assign(key, std::move(member));
    }
    value = std::move(dictionary);
    return true;
}

bool ArrayFromNode(plist_t node, PlistValue& value, int depth)
{
    PlistArray array;
    const uint32_t count = plist_array_get_size(node);
    array.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        PlistValue item;
        if (!FromNode(plist_array_get_item(node, i), item, depth + 1))
            return false;
        array.push_back(std::move(item));
    }
    value = std::move(array);
    return true;
}

// Copies one node and everything below it. The root has depth 0 and each container adds 1, so a
// node at kMaxDepth is still taken and one level deeper fails the read, which bounds the
// recursion. The nodes stay the property of the tree.
bool FromNode(plist_t node, PlistValue& value, int depth)
{
    if (!node || depth > kMaxDepth)
        return false;
    switch (plist_get_node_type(node)) {
    case PLIST_DICT: return DictionaryFromNode(node, value, depth);
    case PLIST_ARRAY: return ArrayFromNode(node, value, depth);
    case PLIST_STRING: {
        // Asked for a copy, the library asserts on a string with a zero inside: take it by pointer.
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        // A length that differs from strlen shows a zero inside: "a", zero, "b" has length 3 but
        // strlen 1.
        if (!text || std::strlen(text) != length || !IsUtf8({text, size_t(length)}))
            return false;
        value = std::string(text, size_t(length));
        return true;
    }
    case PLIST_UINT: {
        // The library keeps every integer as 64 bits without sign; the lists we read hold signed ones.
        uint64_t number = 0;
        plist_get_uint_val(node, &number);
        // The cast keeps the bits, so 0xFFFFFFFFFFFFFFFF comes out as -1.
        value = static_cast<int64_t>(number);
        return true;
    }
    case PLIST_REAL: {
        double number = 0;
        plist_get_real_val(node, &number);
        value = number;
        return true;
    }
    case PLIST_BOOLEAN: {
        uint8_t flag = 0;
        plist_get_bool_val(node, &flag);
        value = flag != 0;
        return true;
    }
    case PLIST_DATE: {
        int32_t seconds = 0, microseconds = 0;
        // For -1.25 the library gives -1 and 250000, and subtracting restores -1.25. Both 0.25 and
        // -0.25 give 0 and 250000, which is why that case needs the stored double.
        plist_get_date_val(node, &seconds, &microseconds);
        // The library cuts the seconds toward zero and gives the fraction without its sign: a date
        // before the epoch takes the fraction away, and one less than a second before it shows no sign
        // at all, so that one is read from the binary form.
        if (seconds == 0 && microseconds != 0)
            value = PlistDate{BinaryDateOf(node).value_or(microseconds / 1e6)};
        else
            value = PlistDate{seconds < 0 ? seconds - microseconds / 1e6 : seconds + microseconds / 1e6};
        return true;
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const auto* bytes = reinterpret_cast<const uint8_t*>(plist_get_data_ptr(node, &length));
        value = bytes ? PlistData(bytes, bytes + length) : PlistData();
        return true;
    }
    default: return false;  // keyed-archive references and the like are no values of ours
    }
}

Node ToNode(const PlistValue& value);

Node DictionaryToNode(const PlistDictionary& dictionary)
{
    Node node(plist_new_dict());
    for (const auto& [key, member] : dictionary) {
        Node item = ToNode(member);
        if (!item || !IsStorableText(key))
            return nullptr;
        // The dictionary takes ownership of the item, so it is released here; freeing it through
        // Node as well would free it twice.
        plist_dict_set_item(node.get(), key.c_str(), item.release());
    }
    return node;
}

Node ArrayToNode(const PlistArray& array)
{
    Node node(plist_new_array());
    for (const PlistValue& member : array) {
        Node item = ToNode(member);
        if (!item)
            return nullptr;
        plist_array_append_item(node.get(), item.release());
    }
    return node;
}

Node DateToNode(const PlistDate& date)
{
    // The library keeps whole seconds and microseconds, each in 32 bits.
    const double whole = std::floor(date.seconds);
    // Taking the fraction from the floor keeps it from being negative: -1.25 becomes -2 and
    // 750000. Rounding can reach a full second, as 2.9999997 gives 2 and 1000000, which is carried
    // to 3 and 0.
    double microseconds = std::round((date.seconds - whole) * 1e6);
    double seconds = whole;
    if (microseconds >= 1e6) {
        seconds += 1;
        microseconds -= 1e6;
    }
    // Tested after the carry, which can move the seconds past the limit, and before the cast,
    // since converting a double outside the range of int32_t is undefined.
    if (!PlistInput::DateFits(seconds))
        return nullptr;
    return Node(plist_new_date(int32_t(seconds), int32_t(microseconds)));
}

// Builds a node the caller owns, or null when the value or anything inside it cannot be stored;
// the half-built containers are freed on the way out.
Node ToNode(const PlistValue& value)
{
    switch (value.Kind()) {
    case PlistKind::kDictionary: return DictionaryToNode(*value.Dictionary());
    case PlistKind::kArray: return ArrayToNode(*value.Array());
    case PlistKind::kString: {
        // The library keeps strings zero-terminated; a zero inside would cut the text short silently.
        const std::string& text = *value.String();
        return IsStorableText(text) ? Node(plist_new_string(text.c_str())) : nullptr;
    }
    case PlistKind::kInteger: return Node(plist_new_uint(static_cast<uint64_t>(*value.Integer())));
    case PlistKind::kReal: return Node(plist_new_real(*value.Real()));
    case PlistKind::kBoolean: return Node(plist_new_bool(*value.Boolean()));
    case PlistKind::kDate: return DateToNode(*value.Date());
    case PlistKind::kData: {
        const PlistData& data = *value.Data();
        return Node(plist_new_data(reinterpret_cast<const char*>(data.data()), data.size()));
    }
    }
    // Reached only by a value of no kind, such as a variant left valueless by an exception.
    return nullptr;
}

constexpr char kBinaryMagic[] = "bplist00";

}  // namespace

// The pointer leads into this value's own map and is good only while that member stays there.
const PlistValue* PlistValue::Find(const std::string& key) const
{
    const PlistDictionary* dictionary = Dictionary();
    if (!dictionary)
        return nullptr;
    const auto found = dictionary->find(key);
    return found == dictionary->end() ? nullptr : &found->second;
}

int32_t ReadPlist(std::span<const uint8_t> bytes, PlistValue& value, PlistFormat* format)
{
    // Cleared before the input is looked at, so a failure leaves an empty dictionary; `bytes` must
    // therefore not point into data that `value` holds.
    value = PlistValue();
    // The library takes 32-bit lengths, and a larger size would be cut by the casts below.
    if (bytes.empty() || bytes.size() > std::numeric_limits<uint32_t>::max())
        return kErrPropertyListDamaged;
    // Input shorter than the magic is never compared and goes the XML way.
    const bool binary = bytes.size() >= 8 && std::memcmp(bytes.data(), kBinaryMagic, 8) == 0;
    if (!PlistInput::SafeForLibrary(bytes, binary))
        return kErrPropertyListDamaged;
    plist_t root = nullptr;
    const auto* text = reinterpret_cast<const char*>(bytes.data());
    if (binary)
        plist_from_bin(text, uint32_t(bytes.size()), &root);
    else
        plist_from_xml(text, uint32_t(bytes.size()), &root);
    const Node own(root);
    PlistValue result;
    // A failed parse shows as a null root, which FromNode refuses, so the library's own result is
    // not consulted.
    if (!FromNode(root, result, 0))
        return kErrPropertyListDamaged;
    value = std::move(result);
    // Set only on success; after a failure the caller's format is unchanged.
    if (format)
        *format = binary ? PlistFormat::kBinary : PlistFormat::kXml;
    return kNoErr;
}

int32_t WritePlist(const PlistValue& value, PlistFormat format, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    const Node root = ToNode(value);
    // No node means that the value cannot be stored, which is told apart from the library yielding
    // no output below.
    if (!root)
        return kErrParam;
    char* out = nullptr;
    uint32_t length = 0;
    if (format == PlistFormat::kBinary)
        plist_to_bin(root.get(), &out, &length);
    else
        plist_to_xml(root.get(), &out, &length);
    const Memory own(out);
    if (!out)
        return kErrNotEnoughMemory;
    bytes.assign(reinterpret_cast<const uint8_t*>(out), reinterpret_cast<const uint8_t*>(out) + length);
    return kNoErr;
}

}  // namespace platform
