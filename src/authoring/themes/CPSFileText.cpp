/*
 * Gathers the font, size, style, colour, alignment, anti-aliasing and text of one text layer into
 * a PSTextInfo. GetTextLayerInfo is the entry: it fills in bounds and shadow, has
 * ReadTypeToolBlock find the type block in the layer's extra data, and lets the block's key choose
 * the reader. ReadTypeShape walks a descriptor and the engine text embedded in it, while
 * ReadOldTypeShape reads fixed records in sequence. Both collect into a local TextSettings and
 * call Store last, so a reader that returns false leaves the text fields at their defaults. Where
 * a block holds several runs, styles or faces, the first decides.
 */
#include "authoring/themes/CPSDescriptor.h"
#include "authoring/themes/CPSFile.h"
#include "authoring/themes/CPSTextData.h"
#include "authoring/themes/PSFormat.h"
#include "core/LException.h"
#include "platform/ByteStream.h"
#include "platform/FontNames.h"

#include <cmath>
#include <cstring>
#include <string>

using namespace psformat;
using platform::BigEndianReader;

namespace {

constexpr int32_t kTypeShape = FourCharCode("TySh");
// Counted from the start of the block: 2 bytes, six 8-byte transform values (50 so far) and 6 more
// bytes that are not looked at.
constexpr int32_t kDescriptorOffset = 56;
constexpr int32_t kTextBytes = 256;

// The settings of one text block while they are gathered.
struct TextSettings {
    std::string font;
    int16_t style = 0;
    double size = 0;
    int16_t antiAlias = 0;
    int16_t justification = 0;
    uint32_t color = 0xFFFFFFFF;
    int32_t fontIndex = 0;
    // Zero-filled, so a block without text gives an empty string rather than stray bytes.
    char text[kTextBytes] = {};
};

// Takes the eight bytes as an integer in file order first, then copies the bits, since a pointer
// cast between the two types would break the aliasing rules.
double ReadDouble(BigEndianReader& in)
{
    const uint64_t bits = in.U64();
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Maps 0..1 to 0..255 with rounding, so 0.5 becomes 128. Values outside the range are clamped and
// NaN counts as 0, because lround has no defined result for NaN.
uint8_t Unit(double x)
{
    x = x > 1 ? 1 : (x < 0 || std::isnan(x) ? 0 : x);
    return uint8_t(std::lround(x * 255));
}

void ResolveFont(const std::string& postScriptName, TextSettings& settings)
{
    TCFString family;
    int16_t style = 0;
    if (CPSFile::PostScriptNameToFontNameAndStyle(TCFString(postScriptName.c_str(), kCFStringEncodingUTF8),
                                                  family, style) == 0) {
        settings.font = family.UTF8();
        settings.style = style;
    } else {
        // The style is named after the family's hyphen, as in Helvetica-BoldItalic.
        settings.font = postScriptName;
        // Only the part from the first hyphen on is searched, so a family that has Bold in its own
        // name is not taken for a bold face. A name without a hyphen gets style 0.
        const size_t hyphen = postScriptName.find('-');
        const std::string face = hyphen == std::string::npos ? std::string() : postScriptName.substr(hyphen);
        settings.style = int16_t((face.find("Bold") != std::string::npos ? PSTextInfo::kTextBold : 0) |
                                 (face.find("Italic") != std::string::npos ? PSTextInfo::kTextItalic : 0));
    }
    if (settings.font.size() > 255)
        settings.font.resize(255);
}

void Store(const TextSettings& settings, PSTextInfo& info)
{
    std::snprintf(info.fontName.data(), info.fontName.size(), "%s", settings.font.c_str());
    info.style = settings.style;
    // The cap comes before the narrowing: 32767 is the largest int16_t, and a size of 40000 would
    // not fit.
    info.size = int16_t(std::lround(std::min(settings.size, 32767.0)));
    info.antiAlias = settings.antiAlias;
    info.justification = settings.justification;
    info.color = settings.color;
    // Copies as many bytes as the destination holds, so settings.text must be at least that long.
    // The last byte is then forced to zero to keep the string terminated.
    std::memcpy(info.text.data(), settings.text, info.text.size());
    info.text.back() = 0;
}

}  // namespace

// The position in kNames is the number returned, so the order of the names must not change. Null
// and unknown names give 0, the same as the first name.
int16_t CPSFile::PSAntiAliasIDToNum(const char* id)
{
    static constexpr const char* kNames[] = {"Anno", "AnCr", "AnSt", "AnSm", "antiAliasSharp"};
    for (int16_t i = 0; i < int16_t(std::size(kNames)); ++i)
        if (id && std::strcmp(id, kNames[i]) == 0)
            return i;
    return 0;
}

// Any justification other than 1 or 2 gets the same result as 0.
int32_t CPSFile::PSToATSUAlignment(int16_t justification)
{
    switch (justification) {
    case 1: return 0x40000000;
    case 2: return 0x20000000;
    default: return 0;
    }
}

// Returns 0 on success. On failure the lookup's own code is passed on and both outputs keep their
// old values, which is why ResolveFont can test for 0 and otherwise work from the name.
int32_t CPSFile::PostScriptNameToFontNameAndStyle(const TCFString& postScriptName, TCFString& familyName,
                                                  int16_t& style)
{
    std::string family;
    bool bold = false, italic = false;
    const int32_t result =
        platform::FindFontByPostScriptName(postScriptName.UTF8().c_str(), family, bold, italic);
    if (result != 0)
        return result;
    familyName = TCFString(family.c_str(), kCFStringEncodingUTF8);
    style = int16_t((bold ? PSTextInfo::kTextBold : 0) | (italic ? PSTextInfo::kTextItalic : 0));
    return 0;
}

// Reads four components whatever the type, so the array must have four entries even for a single
// grey value. An unknown type returns kErrParam and leaves argb untouched. The result is fully
// opaque.
int32_t CPSFile::GetColorFromColorInfo(uint16_t type, const uint16_t* components, uint32_t& argb)
{
    uint32_t c[4];
    // Scales 16 bits to 8 with rounding, as 65535 = 255 * 257. For example 32768 gives 32896 / 257
    // = 128, and 65535 gives 255.
    for (int i = 0; i < 4; ++i)
        c[i] = (uint32_t(components[i]) + 128) / 257;
    uint32_t r = 0, g = 0, b = 0;
    switch (type) {
    case 0: r = g = b = c[0]; break;
    case 1:
    case 3:
        r = c[0];
        g = c[1];
        b = c[2];
        break;
    case 2:
        // Here a full component means no ink, so 255 with 255 gives 255 + 255 - 255 = 255, and 100
        // with 100 would be -55 and is held at 0. The signed type is needed for that comparison.
        r = uint32_t(std::max<int32_t>(0, int32_t(c[0] + c[3]) - 255));
        g = uint32_t(std::max<int32_t>(0, int32_t(c[1] + c[3]) - 255));
        b = uint32_t(std::max<int32_t>(0, int32_t(c[2] + c[3]) - 255));
        break;
    default: return kErrParam;
    }
    argb = 0xFF000000 | r << 16 | g << 8 | b;
    return 0;
}

// Reads the Type and Values entries of a colour dictionary in the engine text. argb is written
// only on success, so the caller's default survives each failure.
int32_t CPSFile::GetColorFromDict(const CPSTextData& data, int32_t dictPosition, uint32_t& argb)
{
    int32_t type = 0;
    if (!data.GetInteger(data.GetDictElem(dictPosition, "Type"), type))
        return kErrParam;
    const int32_t n = type == 0 ? 1 : (type == 1 || type == 3) ? 3 : type == 2 ? 4 : 0;
    if (n == 0)
        return kErrParam;
    const int32_t values = data.GetDictElem(dictPosition, "Values");
    if (values == kInvalidPosition)
        return kErrParam;
    uint8_t v[5] = {};
    // The loop runs to n inclusive because one extra value stands ahead of the colour components.
    // With type 1, the values 1 1 0 0 become 255, 255, 0, 0 and so 0xFFFF0000. An array that is
    // too short is refused.
    for (int32_t i = 0; i <= n; ++i) {
        double x = 0;
        const int32_t at = data.GetArrayElem(values, i);
        if (at == kInvalidPosition)
            return kErrParam;
        // A value that is no number counts as 0.
        data.GetDouble(at, x);
        v[i] = Unit(x);
    }
    // In contrast to GetColorFromColorInfo, larger components here mean more ink, so they are
    // subtracted from 255 and the result is held at 0.
    if (type == 2) {
        const int32_t r = std::max(0, 255 - v[4] - v[1]), g = std::max(0, 255 - v[2] - v[4]),
                      b = std::max(0, 255 - v[4] - v[3]);
        argb = uint32_t(255 - v[0]) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
    } else if (type == 0) {
        argb = uint32_t(v[0]) << 24 | uint32_t(v[1]) << 16 | uint32_t(v[1]) << 8 | v[1];
    } else {
        argb = uint32_t(v[0]) << 24 | uint32_t(v[1]) << 16 | uint32_t(v[2]) << 8 | v[3];
    }
    return 0;
}

// Turns the line records of an old type block into UTF-8 and returns the byte count without the
// terminator. The data is a 2-byte line count, then for each line a 4-byte character count, 4
// further bytes, and 4 bytes per character, of which the first two are the code unit. Lines are
// joined with nothing between them.
int32_t CPSFile::GetLineData(const uint8_t* lines, int32_t length, char* text, int32_t size)
{
    if (!text || size <= 0)
        return 0;
    text[0] = 0;
    if (!lines || length < 2)
        return 0;
    const int32_t count = lines[0] << 8 | lines[1];
    int32_t at = 2, out = 0;
    bool full = false;
    for (int32_t line = 0; line < count && !full; ++line) {
        if (length - at < 9)
            break;
        const int64_t characters = int64_t(uint32_t(lines[at]) << 24 | uint32_t(lines[at + 1]) << 16 |
                                           uint32_t(lines[at + 2]) << 8 | lines[at + 3]);
        // Worked out in 64 bits, because a damaged count times 4 could overflow 32. A line of 3
        // characters starting at 2 ends at 2 + 8 + 12 = 22. A line that would pass the end stops
        // the reading, and the text gathered so far is kept.
        const int64_t end = int64_t(at) + 8 + characters * 4;
        if (end > length)
            break;
        for (int64_t i = 0; i < characters; ++i) {
            const int64_t p = at + 8 + i * 4;
            const uint32_t c = uint32_t(lines[p] << 8 | lines[p + 1]);
            char encoded[3];
            int32_t n = 0;
            // Line breaks are written as a backslash and a letter, the same form GetTextToken
            // uses.
            if (c == '\n' || c == '\r') {
                encoded[0] = '\\';
                encoded[1] = c == '\n' ? 'n' : 'r';
                n = 2;
            } else {
                n = CPSDescriptor::UnicodeToUTF8(lines + p, 1, encoded, 4);
            }
            // The extra 1 keeps room for the terminator. A character that does not fit is left out
            // whole, so the result is never cut inside a UTF-8 sequence.
            if (out + n + 1 > size) {
                full = true;
                break;
            }
            std::memcpy(text + out, encoded, size_t(n));
            out += n;
        }
        at = int32_t(end);
    }
    text[out] = 0;
    return out;
}

// Walks the layer record to its tagged blocks and returns the first one with either type key. The
// span points into the file's bytes rather than a copy, so it is valid only while those stay in
// place.
bool CPSFile::ReadTypeToolBlock(const PSLayer& layer, std::span<const uint8_t>& block, uint32_t& key) const
{
    BigEndianReader in(fBytes);
    in.Seek(layer.recordOffset);
    in.Skip(16);
    const uint16_t channels = in.U16();
    // Channel entries are 10 bytes in version 2 and 6 otherwise; a wrong size here would shift
    // everything read after it.
    in.Skip(size_t(channels) * (fVersion == 2 ? 10 : 6));
    in.Skip(12);
    const uint32_t extraLength = in.U32();
    if (extraLength <= 15)
        return false;
    BigEndianReader extra = in.Sub(extraLength);
    extra.Skip(extra.U32());
    extra.Skip(extra.U32());
    const uint8_t nameLength = extra.U8();
    // The name and its length byte together fill a multiple of 4. For 5 characters that is 8
    // bytes, and as the length byte is already read, 7 remain to skip.
    extra.Skip((size_t(nameLength) + 1 + 3) / 4 * 4 - 1);
    while (extra.Remaining() >= 12) {
        const uint32_t signature = extra.U32();
        if (signature != uint32_t(kBlockSignature) && signature != uint32_t(kLargeBlockSignature))
            return false;
        key = extra.U32();
        const uint64_t length = IsLargeTag(fVersion, signature, key) ? extra.U64() : extra.U32();
        // Compared as 64 bits before it is narrowed to size_t, so an oversized length cannot turn
        // into a small one.
        if (length > extra.Remaining())
            return false;
        if (key == uint32_t(FourCharCode("TySh")) || key == uint32_t(FourCharCode("tySh"))) {
            block = extra.Bytes(size_t(length));
            return true;
        }
        extra.Skip(size_t(length));
    }
    return false;
}

// Needs the anti-aliasing, justification, size and fill colour to be present, along with a font
// name; a missing text entry alone is accepted.
bool CPSFile::ReadTypeShape(std::span<const uint8_t> block, PSTextInfo& info) const
{
    BigEndianReader in(block);
    in.Skip(2);
    double transform[6];
    for (double& value : transform)
        value = ReadDouble(in);
    if (block.size() < size_t(kDescriptorOffset))
        return false;
    const CPSDescriptor descriptor(block.data() + kDescriptorOffset,
                                   int32_t(block.size() - kDescriptorOffset));
    char name[kTextBytes];
    int32_t count = 0;
    descriptor.GetDictInfo(0, name, count);
    if (std::strcmp(name, "TxLr") != 0 || count <= 0)
        return false;

    TextSettings settings;
    bool haveAntiAlias = false, haveJustification = false, haveSize = false, haveColor = false;
    uint32_t type = 0;
    int32_t pos = descriptor.GetDictElem(0, "Txt ", type);
    if (pos != kInvalidPosition && type == uint32_t(FourCharCode("TEXT")))
        descriptor.GetUnicodeText(pos, settings.text);
    pos = descriptor.GetDictElem(0, "AntA", type);
    if (pos != kInvalidPosition && type == uint32_t(FourCharCode("enum"))) {
        char enumType[kTextBytes], value[kTextBytes];
        descriptor.GetEnum(pos, enumType, value);
        if (pos != kInvalidPosition && std::strcmp(enumType, "Annt") == 0) {
            settings.antiAlias = PSAntiAliasIDToNum(value);
            haveAntiAlias = true;
        }
    }
    pos = descriptor.GetDictElem(0, "EngineData", type);
    if (pos == kInvalidPosition || type != uint32_t(FourCharCode("tdta")))
        return false;
    const uint32_t length = descriptor.GetUInt32(pos);
    // Added in 64 bits since length can be close to 4 GB. Passing this check also makes the
    // narrowing to int32_t below sound for the engine text.
    if (pos == kInvalidPosition || int64_t(pos) + length > int64_t(block.size()) - kDescriptorOffset)
        return false;
    const CPSTextData engine(block.data() + kDescriptorOffset + pos, int32_t(length));
    const int32_t root = engine.GetRootDict();
    const int32_t dict = engine.GetDictElem(root, "EngineDict");
    if (root == kInvalidPosition || dict == kInvalidPosition)
        return false;
    // GetNestedElem reads each step as an intptr_t, so keys are passed as addresses and array
    // indexes must be cast to the same width.
    const auto key = [](const char* name) { return reinterpret_cast<intptr_t>(name); };
    const int32_t paragraph = engine.GetNestedElem(dict, 5, key("ParagraphRun"), key("RunArray"), intptr_t(0),
                                                   key("ParagraphSheet"), key("Properties"));
    int32_t justification = 0;
    // paragraph may be invalid here. The getters pass an invalid position through and report
    // failure, so haveJustification stays false and the final test refuses the block.
    if (engine.GetInteger(engine.GetDictElem(paragraph, "Justification"), justification)) {
        settings.justification = int16_t(justification);
        haveJustification = true;
    }
    const int32_t style = engine.GetNestedElem(dict, 5, key("StyleRun"), key("RunArray"), intptr_t(0),
                                               key("StyleSheet"), key("StyleSheetData"));
    if (style == kInvalidPosition)
        return false;
    double size = 0;
    if (engine.GetDouble(engine.GetDictElem(style, "FontSize"), size)) {
        // The transform scales the size: with 0 and 2 in these places, 12 becomes 24. With 0.6 and
        // 0.8, as in a plain rotation, the root is 1 and the size is kept.
        settings.size = size * std::sqrt(transform[1] * transform[1] + transform[3] * transform[3]);
        haveSize = true;
    }
    const int32_t fill = engine.GetDictElem(style, "FillColor");
    haveColor = fill != kInvalidPosition && GetColorFromDict(engine, fill, settings.color) == 0;
    if (!engine.GetInteger(engine.GetDictElem(style, "Font"), settings.fontIndex))
        settings.fontIndex = 0;
    int32_t antiAlias = 0;
    // Read after the descriptor's AntA entry, so the engine's value wins when both are there, and
    // either one is enough.
    if (engine.GetInteger(engine.GetDictElem(dict, "AntiAlias"), antiAlias)) {
        settings.antiAlias = int16_t(antiAlias);
        haveAntiAlias = true;
    }
    const int32_t fontSet = engine.GetNestedElem(root, 2, key("ResourceDict"), key("FontSet"));
    if (fontSet == kInvalidPosition)
        return false;
    // An index outside the font set falls back to the first font instead of losing the layer.
    int32_t font = engine.GetArrayElem(fontSet, settings.fontIndex);
    if (font == kInvalidPosition)
        font = engine.GetArrayElem(fontSet, 0);
    const int32_t fontName = engine.GetDictElem(font, "Name");
    if (fontName == kInvalidPosition)
        return false;
    char postScriptName[kTextBytes];
    if (engine.GetToken(fontName, postScriptName, kTextBytes - 1) == kInvalidPosition)
        return false;
    ResolveFont(postScriptName, settings);
    if (!(haveAntiAlias && haveJustification && haveSize && haveColor))
        return false;
    Store(settings, info);
    return true;
}

// Nothing here is found by name, so each record must be read or skipped in full, even when only
// the first of its kind is used; otherwise later fields would come from the wrong bytes.
bool CPSFile::ReadOldTypeShape(std::span<const uint8_t> block, PSTextInfo& info) const
{
    BigEndianReader in(block);
    in.Skip(2);
    double transform[6];
    for (double& value : transform)
        value = ReadDouble(in);
    TextSettings settings;
    bool haveFont = false, haveSize = false, haveColor = false;
    // Font information.
    in.Skip(2);
    const uint16_t faces = in.U16();
    for (uint16_t face = 0; face < faces; ++face) {
        in.Skip(6);
        std::string names[3];
        for (std::string& name : names) {
            const auto bytes = in.Bytes(in.U8());
            name.assign(bytes.begin(), bytes.end());
        }
        in.Skip(2);
        const int32_t axes = in.S32();
        if (axes > 0)
            in.Skip(size_t(axes) * 4);
        if (face == 0 && !names[0].empty()) {
            ResolveFont(names[0], settings);
            haveFont = true;
        }
    }
    // Style information.
    const uint16_t styles = in.U16();
    for (uint16_t s = 0; s < styles; ++s) {
        BigEndianReader record = in.Sub(26);
        record.Skip(4);
        const int32_t fixedSize = record.S32();
        if (s == 0 && fixedSize > 0) {
            // The size is 16.16 fixed point: 786432 / 65536 is 12, which is then scaled as in
            // ReadTypeShape.
            settings.size =
                fixedSize / 65536.0 * std::sqrt(transform[1] * transform[1] + transform[3] * transform[3]);
            haveSize = true;
        }
    }
    // Text information and lines.
    in.Skip(26);
    const size_t linesStart = in.Position();
    const uint16_t lineCount = in.U16();
    for (uint16_t line = 0; line < lineCount; ++line) {
        const uint32_t characters = in.U32();
        in.Skip(2);
        const uint16_t alignment = in.U16();
        if (line == 0)
            settings.justification = int16_t(alignment);
        in.Skip(size_t(characters) * 4);
    }
    // Covers the count and all line records, the exact layout GetLineData expects.
    const size_t linesLength = in.Position() - linesStart;
    // Colour and anti-aliasing.
    const uint16_t space = in.U16();
    uint16_t components[4];
    for (uint16_t& component : components)
        component = in.U16();
    haveColor = GetColorFromColorInfo(space, components, settings.color) == 0;
    // The old form has just on or off; on becomes 3, the number PSAntiAliasIDToNum gives for AnSm.
    settings.antiAlias = in.U8() != 0 ? 3 : 0;
    // A count and one empty line take 2 + 8 = 10 bytes, so nothing shorter can hold a character.
    if (linesLength > 10)
        GetLineData(block.data() + linesStart, int32_t(linesLength), settings.text, kTextBytes);
    if (!(haveFont && haveSize && haveColor))
        return false;
    Store(settings, info);
    return true;
}

// layerIndex counts from 1. info is reset first, and after a false result it may already hold the
// bounds and shadow.
bool CPSFile::GetTextLayerInfo(int16_t layerIndex, PSTextInfo& info) const
{
    info = PSTextInfo{};
    if (layerIndex < 1 || layerIndex > GetLayerCount())
        return false;
    const PSLayer& layer = fLayers[size_t(layerIndex) - 1];
    if (layer.textKind == 0)
        return false;
    info.top = int16_t(layer.top);
    info.left = int16_t(layer.left);
    info.bottom = int16_t(layer.bottom);
    info.right = int16_t(layer.right);
    if (layer.hasShadow) {
        // Degrees to radians. The offset points away from the angle: at 180 degrees a distance of
        // 10 gives 10 across and 0 down.
        const double theta = layer.shadowAngle * 6.283185307179586 / 360;
        if (layer.shadowDistance != 0) {
            info.shadowOffsetX = int32_t(std::lround(layer.shadowDistance * -std::cos(theta)));
            info.shadowOffsetY = int32_t(std::lround(layer.shadowDistance * -std::sin(theta)));
        }
        // The opacity replaces the top byte of the stored colour.
        info.shadowColor = (layer.shadowColor & 0x00FFFFFF) | uint32_t(layer.shadowOpacity) << 24;
        info.shadowEnabled = layer.shadowEnabled;
    }
    try {
        std::span<const uint8_t> block;
        uint32_t key = 0;
        if (!ReadTypeToolBlock(layer, block, key))
            return false;
        return int32_t(key) == kTypeShape ? ReadTypeShape(block, info) : ReadOldTypeShape(block, info);
    } catch (const LException& failure) {
        // A descriptor that cannot be skipped is damage; fixed records that end early only leave the
        // settings unfound.
        if (failure.GetErrorCode() == kErrParam)
            Damaged("the description of a text layer does not hold together");
        return false;
    } catch (const platform::Error&) {
        return false;
    }
}
