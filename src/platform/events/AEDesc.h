#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The in-process descriptor: a typed value, a list of descriptors or a record of keyword-descriptor
// pairs. An Apple event is a record of parameters with a second record of attributes. Descriptors are
// values: copying one copies everything it holds.
//
// Data byte order: every number a descriptor holds ('long', 'shor', 'type', 'enum', 'abso', 'bool')
// and the UTF-16 of 'utxt' is big-endian; 'TEXT' is UTF-8. The descriptor functions read and write
// them that way, so the same bytes mean the same thing in every process.
using DescType = uint32_t;
using AEKeyword = uint32_t;
using AEEventClass = uint32_t;
using AEEventID = uint32_t;

constexpr uint32_t AECode(const char (&code)[5])
{
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
           (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

// Descriptor types.
constexpr DescType typeNull = AECode("null");
constexpr DescType typeWildCard = AECode("****");
constexpr DescType typeAEList = AECode("list");
constexpr DescType typeAERecord = AECode("reco");
constexpr DescType typeAppleEvent = AECode("aevt");
constexpr DescType typeObjectSpecifier = AECode("obj ");
constexpr DescType typeInsertionLoc = AECode("insl");
constexpr DescType typeSInt32 = AECode("long");
constexpr DescType typeSInt16 = AECode("shor");
constexpr DescType typeBoolean = AECode("bool");
constexpr DescType typeType = AECode("type");
constexpr DescType typeEnumerated = AECode("enum");
constexpr DescType typeAbsoluteOrdinal = AECode("abso");
constexpr DescType typeKeyword = AECode("keyw");
constexpr DescType typeChar = AECode("TEXT");
constexpr DescType typeUnicodeText = AECode("utxt");
constexpr DescType typeIntlText = AECode("itxt");
constexpr DescType typeFileURL = AECode("furl");
constexpr DescType typeQDPoint = AECode("QDpt");
constexpr DescType typeQDRectangle = AECode("qdrt");
constexpr DescType typeTrue = AECode("true");
constexpr DescType typeFalse = AECode("fals");
constexpr DescType typeBest = AECode("best");

// Keywords of events, records and object specifiers.
constexpr AEKeyword keyDirectObject = AECode("----");
constexpr AEKeyword keyEventClassAttr = AECode("evcl");
constexpr AEKeyword keyEventIDAttr = AECode("evid");
constexpr AEKeyword keyMissedKeywordAttr = AECode("miss");
constexpr AEKeyword keyOptionalKeywordAttr = AECode("optk");
constexpr AEKeyword keyInteractLevelAttr = AECode("inte");
constexpr AEKeyword keyReturnIDAttr = AECode("rtid");
constexpr AEKeyword keyErrorNumber = AECode("errn");
constexpr AEKeyword keyErrorString = AECode("errs");
constexpr AEKeyword keyAEDesiredClass = AECode("want");
constexpr AEKeyword keyAEContainer = AECode("from");
constexpr AEKeyword keyAEKeyForm = AECode("form");
constexpr AEKeyword keyAEKeyData = AECode("seld");
constexpr AEKeyword keyAEInsertHere = AECode("insh");
constexpr AEKeyword keyAEObject = AECode("kobj");
constexpr AEKeyword keyAEPosition = AECode("kpos");
constexpr AEKeyword keyAEData = AECode("data");
constexpr AEKeyword keyAERequestedType = AECode("rtyp");
constexpr AEKeyword keyAEObjectClass = AECode("kocl");
constexpr AEKeyword keyAESaveOptions = AECode("savo");

// Key forms and ordinals of object specifiers.
constexpr DescType formAbsolutePosition = AECode("indx");
constexpr DescType formName = AECode("name");
constexpr DescType formUniqueID = AECode("ID  ");
constexpr DescType formPropertyID = AECode("prop");
constexpr DescType kAEFirst = AECode("firs");
constexpr DescType kAELast = AECode("last");
constexpr DescType kAEMiddle = AECode("midd");
constexpr DescType kAEAny = AECode("any ");
constexpr DescType kAEAll = AECode("all ");

// Send modes.
constexpr int32_t kAENoReply = 0x01;
constexpr int32_t kAEWaitReply = 0x03;
constexpr int32_t kAENeverInteract = 0x10;
constexpr int32_t kAECanInteract = 0x20;
constexpr int32_t kAEAlwaysInteract = 0x30;
// For a script recorder only: the event is recorded, not performed.
constexpr int32_t kAEDontExecute = 0x2000;

// Result codes of the descriptor and event functions.
constexpr int32_t errAECoercionFail = -1700;
constexpr int32_t errAEDescNotFound = -1701;
constexpr int32_t errAECorruptData = -1702;
constexpr int32_t errAEWrongDataType = -1703;
constexpr int32_t errAENotAEDesc = -1704;
constexpr int32_t errAEBadListItem = -1705;
constexpr int32_t errAEEventNotHandled = -1708;
constexpr int32_t errAEParamMissed = -1715;
constexpr int32_t errAENotAnObjSpec = -1727;
constexpr int32_t errAENoSuchObject = -1728;
constexpr int32_t errAEEventFailed = -10000;
constexpr int32_t errAETypeError = -10001;
constexpr int32_t errAEIndexTooLarge = -10007;
constexpr int32_t errAENotAnElement = -10008;
constexpr int32_t errAECantHandleClass = -10010;
constexpr int32_t errAENoUserSelection = -10013;
constexpr int32_t errAENotASingleObject = -10014;

struct AEKeyDesc;

class AEDesc {
public:
    enum class Kind : uint8_t { kScalar = 0, kList = 1, kRecord = 2 };

    DescType descriptorType = typeNull;
    Kind kind = Kind::kScalar;
    std::vector<uint8_t> data;          // a scalar's bytes
    std::vector<AEDesc> items;          // a list's items
    std::vector<AEKeyDesc> fields;      // a record's fields, or an event's parameters
    std::vector<AEKeyDesc> attributes;  // an event's attributes

    bool IsNull() const { return descriptorType == typeNull && kind == Kind::kScalar && data.empty(); }
    bool IsList() const { return kind == Kind::kList; }
    bool IsRecord() const { return kind == Kind::kRecord; }
    size_t DataSize() const { return data.size(); }
};

using AppleEvent = AEDesc;
using AERecord = AEDesc;
using AEDescList = AEDesc;

struct AEKeyDesc {
    AEKeyword keyword = 0;
    AEDesc descriptor;
    mutable bool read = false;  // a parameter that a handler has read
};

// Making and disposing. Functions answer 0 or a result code, and change their output only on success.
int32_t AECreateDesc(DescType type, const void* data, size_t size, AEDesc* result);
int32_t AEDisposeDesc(AEDesc* desc);
int32_t AEDuplicateDesc(const AEDesc* desc, AEDesc* result);
int32_t AECreateList(bool isRecord, AEDesc* result);

// Lists and records. Index 0 appends; items count from 1.
int32_t AECountItems(const AEDesc* list, int32_t* count);
int32_t AEPutDesc(AEDesc* list, int32_t index, const AEDesc* item);
int32_t AEGetNthDesc(const AEDesc* list, int32_t index, DescType desiredType, AEKeyword* keyword,
                     AEDesc* result);
int32_t AEPutKeyDesc(AERecord* record, AEKeyword keyword, const AEDesc* desc);
int32_t AEPutKeyPtr(AERecord* record, AEKeyword keyword, DescType type, const void* data, size_t size);
int32_t AEGetKeyDesc(const AERecord* record, AEKeyword keyword, DescType desiredType, AEDesc* result);
// Copies at most maxSize bytes; actualSize receives the size of the whole coerced value.
int32_t AEGetKeyPtr(const AERecord* record, AEKeyword keyword, DescType desiredType, DescType* actualType,
                    void* buffer, size_t maxSize, size_t* actualSize);
int32_t AEDeleteKeyDesc(AERecord* record, AEKeyword keyword);

// Events. A parameter read with AEGetParamDesc or AEGetParamPtr counts as read; the attribute 'miss'
// answers the parameters that were neither read nor listed as optional ('optk'), or -1701 for none.
int32_t AECreateAppleEvent(AEEventClass eventClass, AEEventID eventID, int32_t returnID, AppleEvent* result);
int32_t AEPutParamDesc(AppleEvent* event, AEKeyword keyword, const AEDesc* desc);
int32_t AEPutParamPtr(AppleEvent* event, AEKeyword keyword, DescType type, const void* data, size_t size);
int32_t AEGetParamDesc(const AppleEvent* event, AEKeyword keyword, DescType desiredType, AEDesc* result);
int32_t AEGetParamPtr(const AppleEvent* event, AEKeyword keyword, DescType desiredType, DescType* actualType,
                      void* buffer, size_t maxSize, size_t* actualSize);
int32_t AEPutAttributeDesc(AppleEvent* event, AEKeyword keyword, const AEDesc* desc);
int32_t AEPutAttributePtr(AppleEvent* event, AEKeyword keyword, DescType type, const void* data, size_t size);
int32_t AEGetAttributeDesc(const AppleEvent* event, AEKeyword keyword, DescType desiredType, AEDesc* result);
int32_t AEGetAttributePtr(const AppleEvent* event, AEKeyword keyword, DescType desiredType,
                          DescType* actualType, void* buffer, size_t maxSize, size_t* actualSize);

// Coercion between the types above: numbers, codes, booleans and texts into one another, records into
// record-like types, any descriptor into a one-item list and a one-item list into its item.
int32_t AECoerceDesc(const AEDesc* desc, DescType toType, AEDesc* result);

// An object specifier: 'obj ' record of desired class, container (null for the application), key
// form and key data.
int32_t AECreateObjSpecifier(DescType desiredClass, const AEDesc* container, DescType keyForm,
                             const AEDesc* keyData, AEDesc* result);

// Typed makers and readers of scalar data, big-endian as stated above.
AEDesc MakeLongDesc(DescType type, int32_t value);
AEDesc MakeTextDesc(const std::u16string& text);  // 'utxt'
AEDesc MakeUTF8Desc(const std::string& text);     // 'TEXT'
int32_t ReadBigEndian32(std::span<const uint8_t> data);
std::u16string ReadUnicodeText(std::span<const uint8_t> data);  // 'utxt' data

// The wire form of a descriptor. Reading checks every length against what is there and refuses
// nesting deeper than kMaxDescDepth with -1702; it never trusts a count to size memory.
constexpr int kMaxDescDepth = 32;
std::vector<uint8_t> FlattenDesc(const AEDesc& desc);
int32_t UnflattenDesc(std::span<const uint8_t> bytes, AEDesc* result);
