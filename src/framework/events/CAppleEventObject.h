#pragma once

#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"
#include "platform/events/AEDesc.h"

#include <cstdint>
#include <functional>

class CAppleEvent;
struct Point;
struct Rect;

// Class, property and event codes the object model knows.
constexpr DescType cProperty = AECode("prop");
constexpr DescType cApplication = AECode("capp");
constexpr DescType cDocument = AECode("docu");
constexpr DescType cWindow = AECode("cwin");
constexpr DescType cFile = AECode("file");
constexpr DescType pID = AECode("ID  ");
constexpr DescType pDefaultType = AECode("deft");
constexpr DescType pBestType = AECode("pbst");
constexpr DescType pClass = AECode("pcls");
constexpr DescType pIndex = AECode("pidx");
constexpr DescType pName = AECode("pnam");
constexpr DescType pStationery = AECode("pspd");
constexpr DescType kCoreEventClass = AECode("core");
constexpr DescType kMiscEventClass = AECode("misc");
constexpr DescType kAppEventClass = AECode("aevt");
constexpr DescType kAEClone = AECode("clon");
constexpr DescType kAECountElements = AECode("cnte");
constexpr DescType kAECreateElement = AECode("crel");
constexpr DescType kAEDelete = AECode("delo");
constexpr DescType kAEGetData = AECode("getd");
constexpr DescType kAEGetDataSize = AECode("dsiz");
constexpr DescType kAEMove = AECode("move");
constexpr DescType kAESetData = AECode("setd");
constexpr DescType kAECut = AECode("cut ");
constexpr DescType kAECopy = AECode("copy");
constexpr DescType kAEPaste = AECode("past");
constexpr DescType kAEIsUniform = AECode("isun");
constexpr DescType kAEEquals = AECode("=   ");
constexpr DescType kAEBeginning = AECode("bgng");

// Specifiers by test ("every window whose name contains ...") and by range ("windows 2 thru 3").
constexpr DescType formTest = AECode("test");
constexpr DescType formRange = AECode("rang");
constexpr DescType typeRangeDescriptor = AECode("rang");
constexpr DescType typeCompDescriptor = AECode("cmpd");
constexpr DescType typeLogicalDescriptor = AECode("logi");
constexpr DescType typeObjectBeingExamined = AECode("exmn");
constexpr DescType typeCurrentContainer = AECode("ccnt");
constexpr AEKeyword keyAERangeStart = AECode("star");
constexpr AEKeyword keyAERangeStop = AECode("stop");
constexpr AEKeyword keyAECompOperator = AECode("relo");
constexpr AEKeyword keyAEObject1 = AECode("obj1");
constexpr AEKeyword keyAEObject2 = AECode("obj2");
constexpr AEKeyword keyAELogicalOperator = AECode("logc");
constexpr AEKeyword keyAELogicalTerms = AECode("term");
constexpr DescType kAEGreaterThan = AECode(">   ");
constexpr DescType kAEGreaterThanEquals = AECode(">=  ");
constexpr DescType kAELessThan = AECode("<   ");
constexpr DescType kAELessThanEquals = AECode("<=  ");
constexpr DescType kAEBeginsWith = AECode("bgwt");
constexpr DescType kAEEndsWith = AECode("ends");
constexpr DescType kAEContains = AECode("cont");
constexpr DescType kAEAND = AECode("AND ");
constexpr DescType kAEOR = AECode("OR  ");
constexpr DescType kAENOT = AECode("NOT ");

// The base of every object that scripts can address. A specifier is resolved level by level through
// AccessObject; the object found is handed on as its token; the event then reaches the token's object
// through DoAppleEvent. Objects made while an event resolves are temporary and deleted when the event
// ends.
//
// A token is a descriptor of the object's class whose data is the object's element ID (four bytes,
// big-endian), never its address: an ID that names no live object resolves to nothing, so a token that
// outlived its object, or one that came from outside, cannot reach freed or foreign memory.
class CAppleEventObject {
public:
    explicit CAppleEventObject(bool temporary = false);
    virtual ~CAppleEventObject();
    CAppleEventObject(const CAppleEventObject&) = delete;
    CAppleEventObject& operator=(const CAppleEventObject&) = delete;

    virtual void DeleteObject();
    virtual void DoAppleEvent(CAppleEvent* event, AEDesc* result);
    virtual void DoCloneEvent(CAppleEvent* event, AEDesc* result);
    virtual void DoCountElementsEvent(CAppleEvent* event, AEDesc* result);
    virtual void DoCreateElementEvent(CAppleEvent* event, AEDesc* result);
    virtual void DoDeleteEvent(CAppleEvent* event, AEDesc* result);
    virtual void DoGetDataEvent(CAppleEvent* event, AEDesc* result);
    virtual void DoGetDataSizeEvent(CAppleEvent* event, AEDesc* result);
    virtual void DoMoveEvent(CAppleEvent* event, AEDesc* result);
    virtual void DoSetDataEvent(CAppleEvent* event, AEDesc* result);
    virtual void DoCutEvent(CAppleEvent* event, AEDesc* result);
    virtual void DoCopyEvent(CAppleEvent* event, AEDesc* result);
    virtual void DoPasteEvent(CAppleEvent* event, AEDesc* result);
    virtual void DoIsUniformEvent(CAppleEvent* event, AEDesc* result);
    virtual void DoPropertyGetDataEvent(DescType propID, const AEDesc* requestedType, AEDesc* result);
    virtual void DoPropertySetDataEvent(DescType propID, const AEDesc* data);
    virtual void BecomeSelection();
    virtual CAppleEventObject* GetSelection();
    virtual CAppleEventObject* GetContainer() = 0;
    virtual DescType GetClassID() = 0;
    virtual DescType GetDefaultType() = 0;
    virtual DescType GetBestType();
    virtual int32_t GetElementIndex();
    virtual TCFString GetElementName();
    virtual void GetElementNameDesc(AEDesc* result);
    virtual void AccessObject(DescType desiredClass, const AEDesc* containerToken, DescType containerClass,
                              DescType keyForm, const AEDesc* keyData, AEDesc* resultToken, intptr_t refCon);
    virtual void GetElementByIndex(DescType elementClass, int32_t index, AEDesc* token);
    virtual void GetElementByName(DescType elementClass, const TCFString& name, AEDesc* token);
    virtual void GetElementByID(DescType elementClass, int32_t id, AEDesc* token);
    virtual void AccessSelection(DescType desiredClass, const AEDesc* containerToken, DescType containerClass,
                                 DescType keyForm, const AEDesc* keyData, AEDesc* resultToken,
                                 intptr_t refCon);
    virtual void CountObjects(DescType elementClass, int32_t* count);
    virtual void CompareObjects(DescType op, const AEDesc* other, bool otherIsToken, bool* result);
    virtual bool EqualObject(CAppleEventObject* other);
    virtual void GetMarkToken(AEDesc* result);
    virtual void MarkObject(const AEDesc* token, int32_t index);
    virtual void AdjustMarks(int32_t start, int32_t stop);
    virtual void MakeSelfSpecifier(AEDesc* result);
    virtual void MakeSelfDescriptor(DescType* keyForm, AEDesc* keyData);
    virtual void MakeToken(AEDesc* token);
    virtual bool IsMarkObject();
    virtual void MakeEventToThis(AEEventClass eventClass, AEEventID eventID, bool withSelf,
                                 AppleEvent* event);
    virtual void SendEventToThis(AEEventClass eventClass, AEEventID eventID, bool withSelf, int32_t sendMode);
    virtual void SendCreateElementToThis(DescType classID);
    virtual void SendSetPropertyToThis(DescType propID, DescType type, const void* data, size_t size,
                                       int32_t sendMode);
    virtual void SendEventNoReply(const AppleEvent* event, int32_t sendMode);
    virtual void DoEndEvent(CAppleEventObject* mark);

    int32_t GetElementID() const { return fElementID; }
    bool IsTemporary() const { return fTemporary; }

    // The registry's mark around one event; at most three events nest.
    static void BeginEvent();
    static void EndEvent();
    static void Resolve(const AEDesc* specifier, AEDesc* token);
    // The object of a token: the null token is the application's object (none without one); a token
    // whose ID names no live object of its class gives none.
    static CAppleEventObject* TokenToPtr(const AEDesc* token);
    static void DisposeToken(AEDesc* token);
    static bool IsMarkToken(const AEDesc* token);
    static DescType GetProperty(const AEDesc* keyData);

    // The application's object, which the null token names.
    static void SetApplicationObject(CAppleEventObject* application) { sApplicationObject = application; }
    static CAppleEventObject* GetApplicationObject() { return sApplicationObject; }

    static int32_t GetDescLong(const AEDesc* desc);
    static DescType GetDescEnum(const AEDesc* desc);
    static bool GetDescBoolean(const AEDesc* desc);
    static void GetDescPoint(const AEDesc* desc, Point* point);
    static void GetDescRect(const AEDesc* desc, Rect* rect);
    static void GetDescData(const AEDesc* desc, void* buffer, size_t size);
    // At most maxLength bytes of the text in the default encoding, length first.
    static void GetDescString(const AEDesc* desc, unsigned char* buffer, int32_t maxLength);
    static void GetDescAnyString(const AEDesc* desc, unsigned char* buffer, int32_t maxLength, bool asPascal);
    static bool GetDescTCFString(const AEDesc* desc, TCFString& string);
    static TCFString GetDescTCFString(const AEDesc* desc);
    static bool GetDescTFSSpec(const AEDesc* desc, TFSSpec& spec);

    static void CreateList(AEDesc* list);
    static void CreateDesc(DescType type, const void* data, size_t size, AEDesc* desc);
    static void CreateLongDesc(DescType type, int32_t value, AEDesc* desc);
    static void CreateBooleanDesc(bool value, AEDesc* desc);
    static void CreateUnicodeStringDesc(const TCFString& string, AEDesc* desc);
    static void AppendDesc(AEDesc* list, const AEDesc* item);
    static void GetNthDesc(const AEDesc* list, int32_t n, DescType type, AEDesc* item);
    static void CountItems(const AEDesc* list, int32_t* count);

    using MapFunction = void (*)(const AEDesc* desc, void* data, AEDesc* result);
    using ApplyFunction = void (*)(const AEDesc* desc, void* data);
    static void MapDesc(const AEDesc* desc, MapFunction function, void* data, AEDesc* result);
    static void ApplyDesc(const AEDesc* desc, ApplyFunction function, void* data);
    static int32_t MayCoerceDesc(DescType type, AEDesc* desc);
    static bool CoerceDescList(const AEDesc* requestedTypes, AEDesc* desc);

    static const AEDesc cNullDesc;
    static int16_t cCallbackFlags;
    static constexpr int kMaxNestedEvents = 3;

    // Compares two values as a script does: numbers as numbers, texts case-blind, codes and booleans
    // by equality. -1708 for an operator that does not apply to the values.
    static bool CompareValues(DescType op, const AEDesc& left, const AEDesc& right);

protected:
    // The index key form: a number (negative counts from the end) or an ordinal.
    void AccessByIndex(DescType desiredClass, const AEDesc* keyData, AEDesc* resultToken);
    // The test key form: the list of the tokens of the elements that pass the test, in order.
    void AccessByTest(DescType desiredClass, const AEDesc* keyData, AEDesc* resultToken);
    // The range key form: the list of the tokens from one boundary element to the other, in order.
    void AccessByRange(DescType desiredClass, const AEDesc* containerToken, const AEDesc* keyData,
                       AEDesc* resultToken);
    // Whether the element passes a comparison or a logical test.
    bool PassesTest(const AEDesc& test, const AEDesc& elementToken);
    // The token of a specifier inside a test or a range: the examined object or the current container
    // stand for `stand`.
    void ResolveRelative(const AEDesc& specifier, const AEDesc& stand, AEDesc* token);
    // The index of the element of this container that the token names; 0 when it is not one.
    int32_t IndexOfElement(DescType elementClass, const AEDesc& token);
    // The index of the first element that matches, 0 for none; its token goes to `token` when given.
    int32_t FindElement(DescType elementClass, const std::function<bool(CAppleEventObject*)>& matches,
                        AEDesc* token);

private:
    static CAppleEventObject* FindByID(int32_t id);

    int32_t fElementID = 0;
    CAppleEventObject* fNext = nullptr;  // older
    CAppleEventObject* fPrevious = nullptr;
    bool fTemporary = false;

    static int32_t cLastElementID;
    static CAppleEventObject* cHead;
    static CAppleEventObject* cStack[kMaxNestedEvents];
    static int16_t cStackTop;
    static CAppleEventObject* sApplicationObject;
};

// A property of an object, for the duration of one event: reads and writes go to its container.
class CProperty : public CAppleEventObject {
public:
    CProperty(CAppleEventObject* container, DescType propID, DescType defaultType);

    CAppleEventObject* GetContainer() override { return fContainer; }
    DescType GetClassID() override { return cProperty; }
    DescType GetDefaultType() override { return fDefaultType; }
    DescType GetPropertyID() const { return fPropID; }
    void MakeSelfDescriptor(DescType* keyForm, AEDesc* keyData) override;
    void AccessObject(DescType desiredClass, const AEDesc* containerToken, DescType containerClass,
                      DescType keyForm, const AEDesc* keyData, AEDesc* resultToken, intptr_t refCon) override;
    void DoGetDataEvent(CAppleEvent* event, AEDesc* result) override;
    void DoSetDataEvent(CAppleEvent* event, AEDesc* result) override;
    // Compares the property's value with a value or with another property's value.
    void CompareObjects(DescType op, const AEDesc* other, bool otherIsToken, bool* result) override;
    // The property's value in its own type.
    void GetValue(AEDesc* value);

private:
    CAppleEventObject* fContainer = nullptr;
    DescType fPropID = 0;
    DescType fDefaultType = 0;
};

// Disposes a descriptor when the scope ends, unless kept.
class CWatchDesc {
public:
    explicit CWatchDesc(AEDesc* desc) : fDesc(desc) {}
    explicit CWatchDesc(AEDesc& desc) : fDesc(&desc) {}
    ~CWatchDesc();
    CWatchDesc(const CWatchDesc&) = delete;
    CWatchDesc& operator=(const CWatchDesc&) = delete;
    void Keep() { fDesc = nullptr; }

private:
    AEDesc* fDesc = nullptr;
};
