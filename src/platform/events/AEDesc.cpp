#include "platform/events/AEDesc.h"

#include "platform/ByteStream.h"
#include "platform/Errors.h"

#include <QString>

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>

namespace {

using BigReader = platform::Reader<platform::ByteOrder::kBigEndian>;
using BigWriter = platform::Writer<platform::ByteOrder::kBigEndian>;

bool IsCodeType(DescType type)
{
    return type == typeType || type == typeEnumerated || type == typeAbsoluteOrdinal || type == typeKeyword ||
           type == typeSInt32;
}

bool IsTextType(DescType type)
{
    return type == typeChar || type == typeUnicodeText || type == typeIntlText;
}

bool IsRecordType(DescType type)
{
    return type == typeAERecord || type == typeObjectSpecifier || type == typeInsertionLoc ||
           type == typeAppleEvent;
}

std::vector<uint8_t> BigEndian32(uint32_t value)
{
    return {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
}

std::vector<uint8_t> UnicodeBytes(const std::u16string& text)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t unit : text) {
        bytes.push_back(uint8_t(unit >> 8));
        bytes.push_back(uint8_t(unit & 0xFF));
    }
    return bytes;
}

// The text of a text descriptor, whatever its text type.
std::optional<QString> TextOf(const AEDesc& desc)
{
    if (desc.descriptorType == typeChar)
        return QString::fromUtf8(reinterpret_cast<const char*>(desc.data.data()),
                                 qsizetype(desc.data.size()));
    if (desc.descriptorType == typeUnicodeText || desc.descriptorType == typeIntlText) {
        if (desc.data.size() % 2 != 0)
            return std::nullopt;
        const std::u16string text = ReadUnicodeText(desc.data);
        return QString::fromStdU16String(text);
    }
    return std::nullopt;
}

AEDesc TextDesc(DescType type, const QString& text)
{
    if (type == typeChar)
        return MakeUTF8Desc(text.toStdString());
    AEDesc desc = MakeTextDesc(text.toStdU16String());
    desc.descriptorType = type;
    return desc;
}

std::optional<int32_t> NumberOf(const AEDesc& desc)
{
    if (desc.kind != AEDesc::Kind::kScalar)
        return std::nullopt;
    if (desc.descriptorType == typeSInt32 && desc.data.size() == 4)
        return ReadBigEndian32(desc.data);
    if (desc.descriptorType == typeSInt16 && desc.data.size() == 2)
        return int16_t(uint16_t(desc.data[0] << 8 | desc.data[1]));
    if (desc.descriptorType == typeBoolean && desc.data.size() == 1)
        return desc.data[0] != 0 ? 1 : 0;
    if (desc.descriptorType == typeTrue)
        return 1;
    if (desc.descriptorType == typeFalse)
        return 0;
    if (const auto text = TextOf(desc)) {
        bool ok = false;
        const int value = text->trimmed().toInt(&ok);
        if (ok)
            return value;
    }
    return std::nullopt;
}

int32_t CoerceScalar(const AEDesc& desc, DescType toType, AEDesc* result)
{
    const DescType from = desc.descriptorType;
    if (IsCodeType(toType) && toType != typeSInt32 && IsCodeType(from) && desc.data.size() == 4) {
        *result = desc;
        result->descriptorType = toType;
        return 0;
    }
    if (toType == typeSInt32 || toType == typeSInt16) {
        const auto number = NumberOf(desc);
        if (!number)
            return errAECoercionFail;
        if (toType == typeSInt16) {
            if (*number < INT16_MIN || *number > INT16_MAX)
                return errAECoercionFail;
            const uint16_t value = uint16_t(int16_t(*number));
            AEDesc made;
            AECreateDesc(typeSInt16, nullptr, 0, &made);
            made.data = {uint8_t(value >> 8), uint8_t(value & 0xFF)};
            *result = std::move(made);
            return 0;
        }
        *result = MakeLongDesc(typeSInt32, *number);
        return 0;
    }
    if (toType == typeBoolean) {
        if (from == typeEnumerated && desc.data.size() == 4) {
            const uint32_t code = uint32_t(ReadBigEndian32(desc.data));
            if (code != typeTrue && code != typeFalse)
                return errAECoercionFail;
            const uint8_t value = code == typeTrue ? 1 : 0;
            return AECreateDesc(typeBoolean, &value, 1, result);
        }
        if (const auto text = TextOf(desc)) {
            const QString word = text->trimmed().toLower();
            if (word != QStringLiteral("true") && word != QStringLiteral("false"))
                return errAECoercionFail;
            const uint8_t value = word == QStringLiteral("true") ? 1 : 0;
            return AECreateDesc(typeBoolean, &value, 1, result);
        }
        const auto number = NumberOf(desc);
        if (!number)
            return errAECoercionFail;
        const uint8_t value = *number != 0 ? 1 : 0;
        return AECreateDesc(typeBoolean, &value, 1, result);
    }
    if (IsTextType(toType)) {
        if (const auto text = TextOf(desc)) {
            *result = TextDesc(toType, *text);
            return 0;
        }
        if (from == typeSInt32 || from == typeSInt16) {
            const auto number = NumberOf(desc);
            if (!number)
                return errAECoercionFail;
            *result = TextDesc(toType, QString::number(*number));
            return 0;
        }
        if (from == typeBoolean && desc.data.size() == 1) {
            *result = TextDesc(toType, desc.data[0] ? QStringLiteral("true") : QStringLiteral("false"));
            return 0;
        }
        return errAECoercionFail;
    }
    return errAECoercionFail;
}

// ---- The wire form ------------------------------------------------------------------------------------

constexpr size_t kLeastDescBytes = 4 + 1 + 4;  // type, kind, count or length

void WriteDesc(BigWriter& out, const AEDesc& desc);

void WriteFields(BigWriter& out, const std::vector<AEKeyDesc>& fields)
{
    out.U32(uint32_t(fields.size()));
    for (const AEKeyDesc& field : fields) {
        out.U32(field.keyword);
        WriteDesc(out, field.descriptor);
    }
}

void WriteDesc(BigWriter& out, const AEDesc& desc)
{
    out.U32(desc.descriptorType);
    out.U8(uint8_t(desc.kind));
    switch (desc.kind) {
    case AEDesc::Kind::kScalar:
        out.U32(uint32_t(desc.data.size()));
        out.Bytes(desc.data);
        break;
    case AEDesc::Kind::kList:
        out.U32(uint32_t(desc.items.size()));
        for (const AEDesc& item : desc.items)
            WriteDesc(out, item);
        break;
    case AEDesc::Kind::kRecord:
        WriteFields(out, desc.fields);
        WriteFields(out, desc.attributes);
        break;
    }
}

// A count that the remaining bytes cannot hold is refused before anything is sized by it.
uint32_t ReadCount(BigReader& in, size_t leastEach)
{
    const uint32_t count = in.U32();
    if (leastEach > 0 && count > in.Remaining() / leastEach)
        platform::Fail(errAECorruptData);
    return count;
}

AEDesc ReadDesc(BigReader& in, int depth);

std::vector<AEKeyDesc> ReadFields(BigReader& in, int depth)
{
    const uint32_t count = ReadCount(in, 4 + kLeastDescBytes);
    std::vector<AEKeyDesc> fields(count);
    for (AEKeyDesc& field : fields) {
        field.keyword = in.U32();
        field.descriptor = ReadDesc(in, depth + 1);
    }
    return fields;
}

AEDesc ReadDesc(BigReader& in, int depth)
{
    if (depth > kMaxDescDepth)
        platform::Fail(errAECorruptData);
    AEDesc desc;
    desc.descriptorType = in.U32();
    const uint8_t kind = in.U8();
    switch (kind) {
    case uint8_t(AEDesc::Kind::kScalar): {
        const uint32_t size = ReadCount(in, 1);
        const auto bytes = in.Bytes(size);
        desc.data.assign(bytes.begin(), bytes.end());
        break;
    }
    case uint8_t(AEDesc::Kind::kList): {
        desc.kind = AEDesc::Kind::kList;
        const uint32_t count = ReadCount(in, kLeastDescBytes);
        desc.items.reserve(count);
        for (uint32_t i = 0; i < count; ++i)
            desc.items.push_back(ReadDesc(in, depth + 1));
        break;
    }
    case uint8_t(AEDesc::Kind::kRecord):
        desc.kind = AEDesc::Kind::kRecord;
        desc.fields = ReadFields(in, depth);
        desc.attributes = ReadFields(in, depth);
        break;
    default: platform::Fail(errAECorruptData);
    }
    return desc;
}

AEKeyDesc* FindField(std::vector<AEKeyDesc>& fields, AEKeyword keyword)
{
    for (AEKeyDesc& field : fields)
        if (field.keyword == keyword)
            return &field;
    return nullptr;
}

const AEKeyDesc* FindField(const std::vector<AEKeyDesc>& fields, AEKeyword keyword)
{
    for (const AEKeyDesc& field : fields)
        if (field.keyword == keyword)
            return &field;
    return nullptr;
}

void PutField(std::vector<AEKeyDesc>& fields, AEKeyword keyword, const AEDesc& desc)
{
    if (AEKeyDesc* field = FindField(fields, keyword)) {
        field->descriptor = desc;
        field->read = false;
        return;
    }
    fields.push_back(AEKeyDesc{keyword, desc, false});
}

int32_t CopyOut(const AEDesc& coerced, DescType* actualType, void* buffer, size_t maxSize, size_t* actualSize)
{
    if (coerced.kind != AEDesc::Kind::kScalar)
        return errAEWrongDataType;
    if (actualType != nullptr)
        *actualType = coerced.descriptorType;
    if (actualSize != nullptr)
        *actualSize = coerced.data.size();
    if (buffer != nullptr && !coerced.data.empty())
        std::memcpy(buffer, coerced.data.data(), std::min(maxSize, coerced.data.size()));
    return 0;
}

// The parameters that were neither read nor listed as optional.
AEDesc MissedParameters(const AppleEvent& event)
{
    std::vector<AEKeyword> optional;
    if (const AEKeyDesc* listed = FindField(event.attributes, keyOptionalKeywordAttr))
        for (const AEDesc& item : listed->descriptor.items)
            if (item.data.size() == 4)
                optional.push_back(uint32_t(ReadBigEndian32(item.data)));
    AEDesc missed;
    AECreateList(false, &missed);
    for (const AEKeyDesc& field : event.fields)
        if (!field.read && std::find(optional.begin(), optional.end(), field.keyword) == optional.end())
            missed.items.push_back(MakeLongDesc(typeKeyword, int32_t(field.keyword)));
    return missed;
}

}  // namespace

// ---- Making ------------------------------------------------------------------------------------------

int32_t AECreateDesc(DescType type, const void* data, size_t size, AEDesc* result)
{
    if (result == nullptr || (data == nullptr && size > 0))
        return kErrParam;
    AEDesc desc;
    desc.descriptorType = type;
    if (IsRecordType(type))
        desc.kind = AEDesc::Kind::kRecord;
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (size > 0)
        desc.data.assign(bytes, bytes + size);
    *result = std::move(desc);
    return 0;
}

int32_t AEDisposeDesc(AEDesc* desc)
{
    if (desc != nullptr)
        *desc = AEDesc();
    return 0;
}

int32_t AEDuplicateDesc(const AEDesc* desc, AEDesc* result)
{
    if (desc == nullptr || result == nullptr)
        return kErrParam;
    *result = *desc;
    return 0;
}

int32_t AECreateList(bool isRecord, AEDesc* result)
{
    if (result == nullptr)
        return kErrParam;
    AEDesc desc;
    desc.descriptorType = isRecord ? typeAERecord : typeAEList;
    desc.kind = isRecord ? AEDesc::Kind::kRecord : AEDesc::Kind::kList;
    *result = std::move(desc);
    return 0;
}

AEDesc MakeLongDesc(DescType type, int32_t value)
{
    AEDesc desc;
    desc.descriptorType = type;
    desc.data = BigEndian32(uint32_t(value));
    return desc;
}

AEDesc MakeTextDesc(const std::u16string& text)
{
    AEDesc desc;
    desc.descriptorType = typeUnicodeText;
    desc.data = UnicodeBytes(text);
    return desc;
}

AEDesc MakeUTF8Desc(const std::string& text)
{
    AEDesc desc;
    desc.descriptorType = typeChar;
    desc.data.assign(text.begin(), text.end());
    return desc;
}

int32_t ReadBigEndian32(std::span<const uint8_t> data)
{
    if (data.size() < 4)
        return 0;
    return int32_t(uint32_t(data[0]) << 24 | uint32_t(data[1]) << 16 | uint32_t(data[2]) << 8 | data[3]);
}

std::u16string ReadUnicodeText(std::span<const uint8_t> data)
{
    std::u16string text;
    text.reserve(data.size() / 2);
    for (size_t i = 0; i + 1 < data.size(); i += 2)
        text.push_back(char16_t(data[i] << 8 | data[i + 1]));
    return text;
}

// ---- Lists and records -------------------------------------------------------------------------------

int32_t AECountItems(const AEDesc* list, int32_t* count)
{
    if (list == nullptr || count == nullptr)
        return kErrParam;
    if (list->IsList())
        *count = int32_t(list->items.size());
    else if (list->IsRecord())
        *count = int32_t(list->fields.size());
    else
        return errAEWrongDataType;
    return 0;
}

int32_t AEPutDesc(AEDesc* list, int32_t index, const AEDesc* item)
{
    if (list == nullptr || item == nullptr)
        return kErrParam;
    if (!list->IsList())
        return errAEWrongDataType;
    if (index == 0 || index == int32_t(list->items.size()) + 1) {
        list->items.push_back(*item);
        return 0;
    }
    if (index < 1 || index > int32_t(list->items.size()))
        return errAEBadListItem;
    list->items[size_t(index - 1)] = *item;
    return 0;
}

int32_t AEGetNthDesc(const AEDesc* list, int32_t index, DescType desiredType, AEKeyword* keyword,
                     AEDesc* result)
{
    if (list == nullptr || result == nullptr)
        return kErrParam;
    const AEDesc* item = nullptr;
    AEKeyword key = 0;
    if (list->IsList()) {
        if (index < 1 || index > int32_t(list->items.size()))
            return errAEBadListItem;
        item = &list->items[size_t(index - 1)];
    } else if (list->IsRecord()) {
        if (index < 1 || index > int32_t(list->fields.size()))
            return errAEBadListItem;
        item = &list->fields[size_t(index - 1)].descriptor;
        key = list->fields[size_t(index - 1)].keyword;
    } else {
        return errAEWrongDataType;
    }
    AEDesc coerced;
    if (const int32_t error = AECoerceDesc(item, desiredType, &coerced))
        return error;
    if (keyword != nullptr)
        *keyword = key;
    *result = std::move(coerced);
    return 0;
}

int32_t AEPutKeyDesc(AERecord* record, AEKeyword keyword, const AEDesc* desc)
{
    if (record == nullptr || desc == nullptr)
        return kErrParam;
    if (!record->IsRecord())
        return errAEWrongDataType;
    PutField(record->fields, keyword, *desc);
    return 0;
}

int32_t AEPutKeyPtr(AERecord* record, AEKeyword keyword, DescType type, const void* data, size_t size)
{
    AEDesc desc;
    if (const int32_t error = AECreateDesc(type, data, size, &desc))
        return error;
    return AEPutKeyDesc(record, keyword, &desc);
}

int32_t AEGetKeyDesc(const AERecord* record, AEKeyword keyword, DescType desiredType, AEDesc* result)
{
    if (record == nullptr || result == nullptr)
        return kErrParam;
    if (!record->IsRecord())
        return errAEWrongDataType;
    const AEKeyDesc* field = FindField(record->fields, keyword);
    if (field == nullptr)
        return errAEDescNotFound;
    AEDesc coerced;
    if (const int32_t error = AECoerceDesc(&field->descriptor, desiredType, &coerced))
        return error;
    field->read = true;
    *result = std::move(coerced);
    return 0;
}

int32_t AEGetKeyPtr(const AERecord* record, AEKeyword keyword, DescType desiredType, DescType* actualType,
                    void* buffer, size_t maxSize, size_t* actualSize)
{
    AEDesc coerced;
    if (const int32_t error = AEGetKeyDesc(record, keyword, desiredType, &coerced))
        return error;
    return CopyOut(coerced, actualType, buffer, maxSize, actualSize);
}

int32_t AEDeleteKeyDesc(AERecord* record, AEKeyword keyword)
{
    if (record == nullptr || !record->IsRecord())
        return errAEWrongDataType;
    auto& fields = record->fields;
    const auto at = std::find_if(fields.begin(), fields.end(),
                                 [keyword](const AEKeyDesc& f) { return f.keyword == keyword; });
    if (at == fields.end())
        return errAEDescNotFound;
    fields.erase(at);
    return 0;
}

// ---- Events ------------------------------------------------------------------------------------------

int32_t AECreateAppleEvent(AEEventClass eventClass, AEEventID eventID, int32_t returnID, AppleEvent* result)
{
    if (result == nullptr)
        return kErrParam;
    AppleEvent event;
    event.descriptorType = typeAppleEvent;
    event.kind = AEDesc::Kind::kRecord;
    PutField(event.attributes, keyEventClassAttr, MakeLongDesc(typeType, int32_t(eventClass)));
    PutField(event.attributes, keyEventIDAttr, MakeLongDesc(typeType, int32_t(eventID)));
    PutField(event.attributes, keyReturnIDAttr, MakeLongDesc(typeSInt32, returnID));
    *result = std::move(event);
    return 0;
}

int32_t AEPutParamDesc(AppleEvent* event, AEKeyword keyword, const AEDesc* desc)
{
    return AEPutKeyDesc(event, keyword, desc);
}

int32_t AEPutParamPtr(AppleEvent* event, AEKeyword keyword, DescType type, const void* data, size_t size)
{
    return AEPutKeyPtr(event, keyword, type, data, size);
}

int32_t AEGetParamDesc(const AppleEvent* event, AEKeyword keyword, DescType desiredType, AEDesc* result)
{
    return AEGetKeyDesc(event, keyword, desiredType, result);
}

int32_t AEGetParamPtr(const AppleEvent* event, AEKeyword keyword, DescType desiredType, DescType* actualType,
                      void* buffer, size_t maxSize, size_t* actualSize)
{
    return AEGetKeyPtr(event, keyword, desiredType, actualType, buffer, maxSize, actualSize);
}

int32_t AEPutAttributeDesc(AppleEvent* event, AEKeyword keyword, const AEDesc* desc)
{
    if (event == nullptr || desc == nullptr)
        return kErrParam;
    if (!event->IsRecord())
        return errAEWrongDataType;
    PutField(event->attributes, keyword, *desc);
    return 0;
}

int32_t AEPutAttributePtr(AppleEvent* event, AEKeyword keyword, DescType type, const void* data, size_t size)
{
    AEDesc desc;
    if (const int32_t error = AECreateDesc(type, data, size, &desc))
        return error;
    return AEPutAttributeDesc(event, keyword, &desc);
}

int32_t AEGetAttributeDesc(const AppleEvent* event, AEKeyword keyword, DescType desiredType, AEDesc* result)
{
    if (event == nullptr || result == nullptr)
        return kErrParam;
    if (!event->IsRecord())
        return errAEWrongDataType;
    AEDesc found;
    if (keyword == keyMissedKeywordAttr) {
        found = MissedParameters(*event);
        if (found.items.empty())
            return errAEDescNotFound;
    } else {
        const AEKeyDesc* field = FindField(event->attributes, keyword);
        if (field == nullptr)
            return errAEDescNotFound;
        found = field->descriptor;
    }
    AEDesc coerced;
    if (const int32_t error = AECoerceDesc(&found, desiredType, &coerced))
        return error;
    *result = std::move(coerced);
    return 0;
}

int32_t AEGetAttributePtr(const AppleEvent* event, AEKeyword keyword, DescType desiredType,
                          DescType* actualType, void* buffer, size_t maxSize, size_t* actualSize)
{
    AEDesc coerced;
    if (const int32_t error = AEGetAttributeDesc(event, keyword, desiredType, &coerced))
        return error;
    return CopyOut(coerced, actualType, buffer, maxSize, actualSize);
}

// ---- Coercion ----------------------------------------------------------------------------------------

int32_t AECoerceDesc(const AEDesc* desc, DescType toType, AEDesc* result)
{
    if (desc == nullptr || result == nullptr)
        return kErrParam;
    if (toType == typeWildCard || toType == desc->descriptorType) {
        *result = *desc;
        return 0;
    }
    if (toType == typeAEList) {
        AEDesc list;
        AECreateList(false, &list);
        list.items.push_back(*desc);
        *result = std::move(list);
        return 0;
    }
    if (desc->IsList()) {
        if (desc->items.size() != 1)
            return errAECoercionFail;
        return AECoerceDesc(&desc->items.front(), toType, result);
    }
    if (desc->IsRecord()) {
        if (!IsRecordType(toType) || toType == typeAppleEvent)
            return errAECoercionFail;
        AEDesc copy = *desc;
        copy.descriptorType = toType;
        copy.attributes.clear();
        *result = std::move(copy);
        return 0;
    }
    return CoerceScalar(*desc, toType, result);
}

int32_t AECreateObjSpecifier(DescType desiredClass, const AEDesc* container, DescType keyForm,
                             const AEDesc* keyData, AEDesc* result)
{
    if (container == nullptr || keyData == nullptr || result == nullptr)
        return kErrParam;
    // Inside a test or a range the container can also be the object examined or the current one.
    if (!container->IsNull() && container->descriptorType != typeObjectSpecifier &&
        container->descriptorType != AECode("exmn") && container->descriptorType != AECode("ccnt"))
        return errAENotAnObjSpec;
    AEDesc spec;
    spec.descriptorType = typeObjectSpecifier;
    spec.kind = AEDesc::Kind::kRecord;
    PutField(spec.fields, keyAEDesiredClass, MakeLongDesc(typeType, int32_t(desiredClass)));
    PutField(spec.fields, keyAEContainer, *container);
    PutField(spec.fields, keyAEKeyForm, MakeLongDesc(typeEnumerated, int32_t(keyForm)));
    PutField(spec.fields, keyAEKeyData, *keyData);
    *result = std::move(spec);
    return 0;
}

// ---- The wire form -----------------------------------------------------------------------------------

std::vector<uint8_t> FlattenDesc(const AEDesc& desc)
{
    std::vector<uint8_t> bytes;
    BigWriter out(bytes);
    WriteDesc(out, desc);
    return bytes;
}

int32_t UnflattenDesc(std::span<const uint8_t> bytes, AEDesc* result)
{
    if (result == nullptr)
        return kErrParam;
    try {
        BigReader in(bytes);
        AEDesc desc = ReadDesc(in, 0);
        if (in.Remaining() != 0)
            return errAECorruptData;
        *result = std::move(desc);
        return 0;
    } catch (const std::exception&) {
        return errAECorruptData;
    }
}
