/*
 * Implements the objects that scripts address: their registry, their tokens, the resolving of
 * specifiers and the default answers to events. Objects link themselves into one global list,
 * newest first; BeginEvent notes the head and EndEvent deletes the temporary objects added since.
 * A token holds an object's element ID under its class code, and TokenToPtr finds the object again
 * through the list. AccessObject resolves one level of a specifier, either to a CProperty or,
 * through CountObjects and GetElementByIndex, to elements; a class with elements has to supply
 * those two. The resolved object then gets the event in DoAppleEvent, where the base class refuses
 * most kinds and a property passes reading and writing on to its container.
 */
#include "framework/events/CAppleEventObject.h"

#include "framework/events/CAppleEvent.h"

#include "core/Failure.h"
#include "core/types/LongRect.h"
#include "platform/events/AEManager.h"

#include <QRandomGenerator>

#include <cstring>
#include <functional>

const AEDesc CAppleEventObject::cNullDesc;
int16_t CAppleEventObject::cCallbackFlags = 0;
// Raised before use, so the first object gets ID 1.
int32_t CAppleEventObject::cLastElementID = 0;
CAppleEventObject* CAppleEventObject::cHead = nullptr;
// Entries below cStackTop are the list heads noted by BeginEvent. An entry is null when the list
// was empty at that moment, and EndEvent then walks the whole list.
CAppleEventObject* CAppleEventObject::cStack[kMaxNestedEvents] = {};
int16_t CAppleEventObject::cStackTop = 0;
CAppleEventObject* CAppleEventObject::sApplicationObject = nullptr;

namespace {

// The most that the length byte of a Pascal string can express.
constexpr int32_t kMaxNameLength = 255;

// A token's element ID.
std::optional<int32_t> TokenID(const AEDesc* token)
{
    if (token == nullptr || token->kind != AEDesc::Kind::kScalar || token->data.size() != 4)
        return std::nullopt;
    return ReadBigEndian32(token->data);
}

// Reads a coerced scalar of exactly `size` bytes.
void ReadCoerced(const AEDesc* desc, DescType type, void* buffer, size_t size)
{
    if (desc == nullptr)
        Fail(errAETypeError);
    AEDesc coerced;
    // The exact size is demanded before the copy, because the callers pass fixed buffers. Whatever
    // goes wrong here is reported as a type error.
    if (AECoerceDesc(desc, type, &coerced) != 0 || coerced.kind != AEDesc::Kind::kScalar ||
        coerced.data.size() != size)
        Fail(errAETypeError);
    std::memcpy(buffer, coerced.data.data(), size);
}

uint32_t BigEndian(const uint8_t* bytes)
{
    // Each byte is widened to unsigned before its shift: as a plain int, a first byte of 0x80 or
    // more would be shifted into the sign bit.
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

int16_t BigEndian16(const uint8_t* bytes)
{
    // The result is signed: bytes FF FE give -2, as coordinates left of or above the origin need.
    return int16_t(uint16_t(bytes[0] << 8 | bytes[1]));
}

}  // namespace

// ---- Life and the registry ---------------------------------------------------------------------------

CAppleEventObject::CAppleEventObject(bool temporary) : fElementID(++cLastElementID), fTemporary(temporary)
{
    // New objects go in front, so the list runs from newest to oldest. DoEndEvent relies on this
    // order: whatever stands before a mark was made after it.
    fNext = cHead;
    if (cHead != nullptr)
        cHead->fPrevious = this;
    cHead = this;
}

CAppleEventObject::~CAppleEventObject()
{
    // An open mark on the dying object moves to the next older one. With the list C, B, A and a
    // mark on B, deleting B moves the mark to A, and EndEvent still stops after C. Otherwise the
    // walk would never meet its mark and would delete older objects as well.
    for (int16_t i = 0; i < cStackTop; ++i)
        if (cStack[i] == this)
            cStack[i] = fNext;
    if (fPrevious != nullptr)
        fPrevious->fNext = fNext;
    if (fNext != nullptr)
        fNext->fPrevious = fPrevious;
    if (cHead == this)
        cHead = fNext;
    if (sApplicationObject == this)
        sApplicationObject = nullptr;
}

void CAppleEventObject::DeleteObject()
{
    // Permanent objects ignore this call, so tokens can be disposed of without asking what they
    // name. After the call a temporary object is gone, and the caller must not touch it again.
    if (fTemporary)
        delete this;
}

void CAppleEventObject::BeginEvent()
{
    // Checked before anything is pushed, so a call that fails leaves no mark and must not be
    // paired with EndEvent.
    if (cStackTop >= kMaxNestedEvents)
        FailEvent();
    cStack[cStackTop++] = cHead;
}

void CAppleEventObject::EndEvent()
{
    if (cStackTop <= 0) {
        cStackTop = 0;
        return;
    }
    CAppleEventObject* mark = cStack[--cStackTop];
    // With an empty list there is nothing to delete, and no object to make the call on.
    if (cHead != nullptr)
        cHead->DoEndEvent(mark);
}

void CAppleEventObject::DoEndEvent(CAppleEventObject* mark)
{
    // The walk starts at the object it is called on and may delete that object first, so from here
    // on only locals are used. Permanent objects made since the mark are passed over and stay in
    // the list.
    CAppleEventObject* object = this;
    while (object != nullptr && object != mark) {
        // Read before the deletion, which may free the object that holds the link.
        CAppleEventObject* next = object->fNext;
        object->DeleteObject();
        object = next;
    }
}

CAppleEventObject* CAppleEventObject::FindByID(int32_t id)
{
    for (CAppleEventObject* object = cHead; object != nullptr; object = object->fNext)
        if (object->fElementID == id)
            return object;
    return nullptr;
}

// ---- Tokens ------------------------------------------------------------------------------------------

void CAppleEventObject::MakeToken(AEDesc* token)
{
    *token = MakeLongDesc(GetClassID(), fElementID);
}

CAppleEventObject* CAppleEventObject::TokenToPtr(const AEDesc* token)
{
    // A null descriptor stands for the application, the outermost container of a specifier. The
    // answer is null if no application object is set.
    if (token == nullptr || token->IsNull())
        return sApplicationObject;
    // A list names several objects and so has no single pointer. Callers test IsList themselves
    // when they want a different error for it.
    if (token->IsList())
        return nullptr;
    const auto id = TokenID(token);
    if (!id)
        return nullptr;
    CAppleEventObject* object = FindByID(*id);
    // The class must agree too: a token names one object of one class.
    if (object == nullptr || object->GetClassID() != token->descriptorType)
        return nullptr;
    return object;
}

void CAppleEventObject::DisposeToken(AEDesc* token)
{
    if (token == nullptr)
        return;
    // A null token is left out because TokenToPtr would answer with the application object. For a
    // list only the descriptor is released; temporary objects named by its items stay until
    // EndEvent.
    if (!token->IsNull() && !token->IsList())
        if (CAppleEventObject* object = TokenToPtr(token))
            object->DeleteObject();
    AEDisposeDesc(token);
}

bool CAppleEventObject::IsMarkToken(const AEDesc* token)
{
    if (token == nullptr || token->IsList())
        return false;
    CAppleEventObject* object = TokenToPtr(token);
    return object != nullptr && object->IsMarkObject();
}

void CAppleEventObject::Resolve(const AEDesc* specifier, AEDesc* token)
{
    FailOSErr(AEResolve(specifier, cCallbackFlags, token));
}

DescType CAppleEventObject::GetProperty(const AEDesc* keyData)
{
    // The code is taken as it stands, without coercion: key data of another type is an error even
    // if it could be converted.
    if (keyData == nullptr || keyData->descriptorType != typeType || keyData->data.size() != 4)
        Fail(errAETypeError);
    return BigEndian(keyData->data.data());
}

// ---- The events --------------------------------------------------------------------------------------

void CAppleEventObject::DoAppleEvent(CAppleEvent* event, AEDesc* result)
{
    using Handler = void (CAppleEventObject::*)(CAppleEvent*, AEDesc*);
    struct Route {
        AEEventClass eventClass;
        AEEventID eventID;
        Handler handler;
    };
    // Class and ID must both match. A cut that arrives under kCoreEventClass finds no route and
    // ends in FailEvent.
    static constexpr Route kRoutes[] = {
        {kCoreEventClass, kAEClone, &CAppleEventObject::DoCloneEvent},
        {kCoreEventClass, kAECountElements, &CAppleEventObject::DoCountElementsEvent},
        {kCoreEventClass, kAECreateElement, &CAppleEventObject::DoCreateElementEvent},
        {kCoreEventClass, kAEDelete, &CAppleEventObject::DoDeleteEvent},
        {kCoreEventClass, kAEGetData, &CAppleEventObject::DoGetDataEvent},
        {kCoreEventClass, kAEGetDataSize, &CAppleEventObject::DoGetDataSizeEvent},
        {kCoreEventClass, kAEMove, &CAppleEventObject::DoMoveEvent},
        {kCoreEventClass, kAESetData, &CAppleEventObject::DoSetDataEvent},
        {kMiscEventClass, kAECut, &CAppleEventObject::DoCutEvent},
        {kMiscEventClass, kAECopy, &CAppleEventObject::DoCopyEvent},
        {kMiscEventClass, kAEPaste, &CAppleEventObject::DoPasteEvent},
        {kMiscEventClass, kAEIsUniform, &CAppleEventObject::DoIsUniformEvent},
    };
    for (const Route& route : kRoutes)
        if (route.eventClass == event->GetEventClass() && route.eventID == event->GetEventID()) {
            (this->*route.handler)(event, result);
            return;
        }
    FailEvent();
}

void CAppleEventObject::DoCloneEvent(CAppleEvent*, AEDesc*)
{
    FailEvent();
}

void CAppleEventObject::DoCountElementsEvent(CAppleEvent* event, AEDesc* result)
{
    uint8_t bytes[4] = {};
    // The class is read before FailMoreRequiredParams, since a parameter not yet read would be
    // reported as missed.
    event->GetRequiredParamPtr(keyAEObjectClass, typeType, sizeof bytes, bytes);
    event->FailMoreRequiredParams();
    int32_t count = 0;
    CountObjects(BigEndian(bytes), &count);
    CreateLongDesc(typeSInt32, count, result);
}

void CAppleEventObject::DoCreateElementEvent(CAppleEvent*, AEDesc*)
{
    FailEvent();
}

void CAppleEventObject::DoDeleteEvent(CAppleEvent*, AEDesc*)
{
    FailEvent();
}

void CAppleEventObject::DoGetDataEvent(CAppleEvent*, AEDesc* result)
{
    // An object without data of its own answers with a reference to itself.
    MakeSelfSpecifier(result);
}

void CAppleEventObject::DoGetDataSizeEvent(CAppleEvent* event, AEDesc* result)
{
    // The data is really fetched and then measured, so this costs as much as getting it and fails
    // in the same cases. A 4-byte integer answers 4 and a null result answers 0.
    DoGetDataEvent(event, result);
    // A list or record counts the bytes of its wire form.
    int32_t size = 0;
    if (!result->IsNull())
        size = int32_t(result->kind == AEDesc::Kind::kScalar ? result->data.size()
                                                             : FlattenDesc(*result).size());
    AEDisposeDesc(result);
    CreateLongDesc(typeSInt32, size, result);
}

void CAppleEventObject::DoMoveEvent(CAppleEvent*, AEDesc*)
{
    FailEvent();
}

void CAppleEventObject::DoSetDataEvent(CAppleEvent*, AEDesc*)
{
    FailEvent();
}

void CAppleEventObject::DoCutEvent(CAppleEvent*, AEDesc*)
{
    FailEvent();
}

void CAppleEventObject::DoCopyEvent(CAppleEvent*, AEDesc*)
{
    FailEvent();
}

void CAppleEventObject::DoPasteEvent(CAppleEvent*, AEDesc*)
{
    FailEvent();
}

void CAppleEventObject::DoIsUniformEvent(CAppleEvent*, AEDesc*)
{
    FailEvent();
}

void CAppleEventObject::DoPropertyGetDataEvent(DescType propID, const AEDesc*, AEDesc* result)
{
    switch (propID) {
    case pID: CreateLongDesc(typeSInt32, fElementID, result); break;
    case pDefaultType: CreateLongDesc(typeType, int32_t(GetDefaultType()), result); break;
    case pBestType: CreateLongDesc(typeType, int32_t(GetBestType()), result); break;
    case pClass: CreateLongDesc(typeType, int32_t(GetClassID()), result); break;
    // The index is not stored; it is found by searching the container at each request.
    case pIndex: CreateLongDesc(typeSInt32, GetElementIndex(), result); break;
    case pName: GetElementNameDesc(result); break;
    default: Fail(errAECantHandleClass);
    }
}

void CAppleEventObject::DoPropertySetDataEvent(DescType, const AEDesc*)
{
    FailEvent();
}

void CAppleEventObject::BecomeSelection()
{
    Fail(errAEEventFailed);
}

CAppleEventObject* CAppleEventObject::GetSelection()
{
    return nullptr;
}

DescType CAppleEventObject::GetBestType()
{
    return GetDefaultType();
}

int32_t CAppleEventObject::GetElementIndex()
{
    // Finds the position by comparing each element of the container with this object. EqualObject
    // is used instead of a pointer comparison, since the container may make a new object for the
    // same element. An object without a container has index 1.
    CAppleEventObject* container = GetContainer();
    if (container == nullptr)
        return 1;
    int32_t count = 0;
    container->CountObjects(GetClassID(), &count);
    for (int32_t index = 1; index <= count; ++index) {
        AEDesc token;
        CWatchDesc watch(token);
        container->GetElementByIndex(GetClassID(), index, &token);
        CAppleEventObject* object = TokenToPtr(&token);
        if (object != nullptr && object->EqualObject(this))
            return index;
    }
    // No element matched: with three elements the answer is 4, one past the end, so callers must
    // not take the result as proof of membership.
    return count + 1;
}

TCFString CAppleEventObject::GetElementName()
{
    FailEvent();
}

void CAppleEventObject::GetElementNameDesc(AEDesc* result)
{
    CreateUnicodeStringDesc(GetElementName(), result);
}

// ---- Resolving one level -----------------------------------------------------------------------------

void CAppleEventObject::AccessObject(DescType desiredClass, const AEDesc* containerToken, DescType,
                                     DescType keyForm, const AEDesc* keyData, AEDesc* resultToken, intptr_t)
{
    // The six properties known here become CProperty objects. These are temporary and belong to
    // the registry, so nobody keeps the pointer and EndEvent deletes them unless their token is
    // disposed of earlier.
    if (desiredClass == cProperty) {
        const DescType propID = GetProperty(keyData);
        DescType type = 0;
        switch (propID) {
        case pClass:
        case pDefaultType:
        case pBestType: type = typeType; break;
        case pIndex:
        case pID: type = typeSInt32; break;
        case pName: type = AECode("cha "); break;
        default: break;
        }
        // Type 0 marks a property that is unknown here. It falls through to the key forms, where
        // formPropertyID has no case and ends as errAENotAnElement, so a class with further
        // properties has to handle them before calling this method.
        if (type != 0) {
            (new CProperty(this, propID, type))->MakeToken(resultToken);
            return;
        }
    }
    switch (keyForm) {
    case formAbsolutePosition: AccessByIndex(desiredClass, keyData, resultToken); return;
    case formName: {
        // One length byte and up to 255 bytes of text.
        unsigned char name[256] = {};
        GetDescString(keyData, name, kMaxNameLength);
        GetElementByName(desiredClass, TCFString(name), resultToken);
        return;
    }
    case formUniqueID: GetElementByID(desiredClass, GetDescLong(keyData), resultToken); return;
    case formTest: AccessByTest(desiredClass, keyData, resultToken); return;
    case formRange: AccessByRange(desiredClass, containerToken, keyData, resultToken); return;
    default: Fail(errAENotAnElement);
    }
}

// ---- Specifiers by test and by range -----------------------------------------------------------------

namespace {

DescType CodeOf(const AEDesc& record, AEKeyword keyword, DescType type)
{
    AEDesc value;
    FailOSErr(AEGetKeyDesc(&record, keyword, type, &value));
    if (value.data.size() != 4)
        Fail(errAECorruptData);
    return DescType(ReadBigEndian32(value.data));
}

AEDesc KeyDesc(const AEDesc& record, AEKeyword keyword)
{
    AEDesc value;
    FailOSErr(AEGetKeyDesc(&record, keyword, typeWildCard, &value));
    return value;
}

bool IsSpecifier(const AEDesc& desc)
{
    // The last two types are placeholders inside tests and ranges. They count as specifiers
    // because ResolveRelative replaces them with a token.
    return desc.descriptorType == typeObjectSpecifier || desc.descriptorType == typeObjectBeingExamined ||
           desc.descriptorType == typeCurrentContainer;
}

// The operator seen from the other side: a < b is b > a.
DescType Reversed(DescType op)
{
    switch (op) {
    case kAEGreaterThan: return kAELessThan;
    case kAELessThan: return kAEGreaterThan;
    case kAEGreaterThanEquals: return kAELessThanEquals;
    case kAELessThanEquals: return kAEGreaterThanEquals;
    default: return op;
    }
}

bool IsNumber(const AEDesc& desc)
{
    return desc.descriptorType == typeSInt32 || desc.descriptorType == typeSInt16;
}

bool IsText(const AEDesc& desc)
{
    return desc.descriptorType == typeUnicodeText || desc.descriptorType == typeChar ||
           desc.descriptorType == typeIntlText || desc.descriptorType == AECode("cha ");
}

template <class T>
bool Ordered(DescType op, const T& left, const T& right)
{
    // Knows only the five operators of order. An operator for texts, such as kAEContains, applied
    // to numbers ends in FailEvent.
    switch (op) {
    case kAEEquals: return left == right;
    case kAEGreaterThan: return left > right;
    case kAEGreaterThanEquals: return left >= right;
    case kAELessThan: return left < right;
    case kAELessThanEquals: return left <= right;
    default: FailEvent();
    }
}

}  // namespace

bool CAppleEventObject::CompareValues(DescType op, const AEDesc& left, const AEDesc& right)
{
    // One number is enough to make the comparison numeric. For 10 and the text "9", if the text
    // can be coerced, 10 is the greater, whereas as texts "10" would sort before "9".
    if (IsNumber(left) || IsNumber(right)) {
        AEDesc a;
        AEDesc b;
        if (AECoerceDesc(&left, typeSInt32, &a) != 0 || AECoerceDesc(&right, typeSInt32, &b) != 0) {
            // Values that have no common type are simply unequal, but they have no order, so the
            // other operators fail.
            if (op == kAEEquals)
                return false;
            FailEvent();
        }
        return Ordered(op, GetDescLong(&a), GetDescLong(&b));
    }
    if (IsText(left) || IsText(right)) {
        TCFString a;
        TCFString b;
        AEDesc probe;
        // The probe only finds out whether both sides can become text, because GetDescTCFString
        // would throw and equality has to answer false instead.
        if (AECoerceDesc(&left, typeUnicodeText, &probe) != 0 ||
            AECoerceDesc(&right, typeUnicodeText, &probe) != 0) {
            if (op == kAEEquals)
                return false;
            FailEvent();
        }
        // The answers are ignored on purpose: an empty text returns false and leaves the string
        // empty, which is the right value to compare.
        GetDescTCFString(&left, a);
        GetDescTCFString(&right, b);
        // As scripts compare texts: case-blind, and alike however the characters are composed.
        const QString x = a.Ref().normalized(QString::NormalizationForm_D).toCaseFolded();
        const QString y = b.Ref().normalized(QString::NormalizationForm_D).toCaseFolded();
        switch (op) {
        case kAEBeginsWith: return x.startsWith(y);
        case kAEEndsWith: return x.endsWith(y);
        case kAEContains: return x.contains(y);
        default: return Ordered(op, x, y);
        }
    }
    // Beyond numbers and texts only equality has a meaning.
    if (op != kAEEquals)
        FailEvent();
    if (left.descriptorType == typeBoolean || right.descriptorType == typeBoolean) {
        AEDesc a;
        AEDesc b;
        if (AECoerceDesc(&left, typeBoolean, &a) != 0 || AECoerceDesc(&right, typeBoolean, &b) != 0)
            return false;
        return GetDescBoolean(&a) == GetDescBoolean(&b);
    }
    return left.descriptorType == right.descriptorType && left.data == right.data;
}

void CAppleEventObject::ResolveRelative(const AEDesc& specifier, const AEDesc& stand, AEDesc* token)
{
    // Resolves a specifier from the outside in: first the container by recursion, then one level
    // through that container's AccessObject. The recursion ends at a placeholder, answered with
    // stand, or at a null descriptor, which means the application. For "name of it", the container
    // becomes the element under test, and AccessObject then makes its name property.
    if (specifier.descriptorType == typeObjectBeingExamined ||
        specifier.descriptorType == typeCurrentContainer) {
        *token = stand;
        return;
    }
    if (specifier.IsNull()) {
        *token = AEDesc();
        return;
    }
    if (specifier.descriptorType != typeObjectSpecifier || !specifier.IsRecord())
        Fail(errAENotAnObjSpec);
    AEDesc containerToken;
    ResolveRelative(KeyDesc(specifier, keyAEContainer), stand, &containerToken);
    CAppleEventObject* container = TokenToPtr(&containerToken);
    // Each level needs exactly one container, so a container that resolved to a list gets its own
    // error.
    if (container == nullptr)
        Fail(containerToken.IsList() ? errAENotASingleObject : errAENoSuchObject);
    const AEDesc keyData = KeyDesc(specifier, keyAEKeyData);
    container->AccessObject(CodeOf(specifier, keyAEDesiredClass, typeType), &containerToken,
                            containerToken.descriptorType, CodeOf(specifier, keyAEKeyForm, typeEnumerated),
                            &keyData, token, 0);
}

bool CAppleEventObject::PassesTest(const AEDesc& test, const AEDesc& elementToken)
{
    if (test.descriptorType == typeLogicalDescriptor) {
        const DescType op = CodeOf(test, keyAELogicalOperator, typeEnumerated);
        AEDesc terms;
        FailOSErr(AEGetKeyDesc(&test, keyAELogicalTerms, typeAEList, &terms));
        // A NOT takes exactly one term; none or several make the test corrupt.
        if (op == kAENOT) {
            if (terms.items.size() != 1)
                Fail(errAECorruptData);
            return !PassesTest(terms.items.front(), elementToken);
        }
        if (op != kAEAND && op != kAEOR)
            Fail(errAECorruptData);
        // One loop serves both operators and stops at the first term that decides. For AND a false
        // term differs from true and the answer is false; for OR a true term differs from false
        // and the answer is true. If no term decides, AND is true and OR is false, which also
        // holds for an empty list.
        for (const AEDesc& term : terms.items)
            if (PassesTest(term, elementToken) != (op == kAEAND))
                return op == kAEOR;
        return op == kAEAND;
    }
    if (test.descriptorType != typeCompDescriptor || !test.IsRecord())
        Fail(errAECorruptData);
    DescType op = CodeOf(test, keyAECompOperator, typeEnumerated);
    AEDesc first = KeyDesc(test, keyAEObject1);
    AEDesc second = KeyDesc(test, keyAEObject2);
    // The object has to be on the left, since its CompareObjects does the work. "5 < index of it"
    // becomes "index of it > 5".
    if (!IsSpecifier(first) && IsSpecifier(second)) {
        std::swap(first, second);
        op = Reversed(op);
    }
    // Two plain values need no object; the result is then the same for each element.
    if (!IsSpecifier(first))
        return CompareValues(op, first, second);
    AEDesc firstToken;
    ResolveRelative(first, elementToken, &firstToken);
    CAppleEventObject* object = TokenToPtr(&firstToken);
    if (object == nullptr)
        Fail(errAENoSuchObject);
    bool result = false;
    // The flag tells CompareObjects how to read the other side: true for a token that names an
    // object, false for a plain value.
    if (IsSpecifier(second)) {
        AEDesc secondToken;
        ResolveRelative(second, elementToken, &secondToken);
        object->CompareObjects(op, &secondToken, true, &result);
    } else {
        object->CompareObjects(op, &second, false, &result);
    }
    return result;
}

void CAppleEventObject::AccessByTest(DescType desiredClass, const AEDesc* keyData, AEDesc* resultToken)
{
    if (keyData == nullptr)
        Fail(errAECorruptData);
    // Tests the elements one by one, in order. Tokens that pass go into the list and the others
    // are disposed of at once, so that a long search does not pile up temporary objects. If
    // nothing passes, the result is an empty list, not an error.
    int32_t count = 0;
    CountObjects(desiredClass, &count);
    AEDesc list;
    CreateList(&list);
    for (int32_t index = 1; index <= count; ++index) {
        AEDesc element;
        GetElementByIndex(desiredClass, index, &element);
        if (PassesTest(*keyData, element))
            AppendDesc(&list, &element);
        else
            DisposeToken(&element);
    }
    *resultToken = std::move(list);
}

int32_t CAppleEventObject::IndexOfElement(DescType elementClass, const AEDesc& token)
{
    CAppleEventObject* wanted = TokenToPtr(&token);
    // 0 means "not an element": the token names no object, stands for the application, or matches
    // nothing in this container. Real indexes start at 1.
    if (wanted == nullptr || token.IsNull())
        return 0;
    return FindElement(
        elementClass, [wanted](CAppleEventObject* object) { return object->EqualObject(wanted); }, nullptr);
}

void CAppleEventObject::AccessByRange(DescType desiredClass, const AEDesc* containerToken,
                                      const AEDesc* keyData, AEDesc* resultToken)
{
    if (keyData == nullptr || keyData->descriptorType != typeRangeDescriptor || !keyData->IsRecord())
        Fail(errAECorruptData);
    // Boundaries are resolved against this container, which takes the place of
    // typeCurrentContainer in them. A missing token stands for the application.
    const AEDesc self = containerToken != nullptr ? *containerToken : AEDesc();
    int32_t bounds[2] = {};
    const AEKeyword keys[2] = {keyAERangeStart, keyAERangeStop};
    for (int n = 0; n < 2; ++n) {
        AEDesc boundary;
        ResolveRelative(KeyDesc(*keyData, keys[n]), self, &boundary);
        if (boundary.IsList())
            Fail(errAENotASingleObject);
        // The boundary may have been named in any form, by name or by test for instance; turning
        // it into an index makes it possible to walk between the two ends.
        bounds[n] = IndexOfElement(desiredClass, boundary);
        if (bounds[n] == 0)
            Fail(errAENoSuchObject);
    }
    AEDesc list;
    CreateList(&list);
    // The ends may come in either order and both belong to the range: boundaries 5 and 2 give
    // elements 2, 3, 4 and 5. Equal boundaries give a list of one.
    for (int32_t index = std::min(bounds[0], bounds[1]); index <= std::max(bounds[0], bounds[1]); ++index) {
        AEDesc element;
        GetElementByIndex(desiredClass, index, &element);
        AppendDesc(&list, &element);
    }
    *resultToken = std::move(list);
}

void CAppleEventObject::AccessByIndex(DescType desiredClass, const AEDesc* keyData, AEDesc* resultToken)
{
    int32_t count = 0;
    CountObjects(desiredClass, &count);
    // With no elements each form fails here, kAEAll included. This differs from a test, which
    // answers with an empty list.
    if (count < 1)
        Fail(errAEIndexTooLarge);
    if (keyData->descriptorType == typeSInt32) {
        int32_t index = GetDescLong(keyData);
        // Negative indexes count from the end. With 5 elements, -1 becomes 5 and -5 becomes 1,
        // while -6 becomes 0 and fails below.
        if (index < 0)
            index = count + index + 1;
        if (index < 1 || index > count)
            Fail(errAEIndexTooLarge);
        GetElementByIndex(desiredClass, index, resultToken);
        return;
    }
    // No coercion is tried: apart from a typeSInt32 index, only the ordinals are accepted.
    if (keyData->descriptorType != typeAbsoluteOrdinal)
        Fail(errAENotAnElement);
    switch (GetDescEnum(keyData)) {
    case kAEFirst: GetElementByIndex(desiredClass, 1, resultToken); return;
    case kAELast: GetElementByIndex(desiredClass, count, resultToken); return;
    // Of 5 elements this takes the third, of 4 also the third, and of 1 the first.
    case kAEMiddle: GetElementByIndex(desiredClass, count / 2 + 1, resultToken); return;
    case kAEAny: {
        // The random number runs from 0 to 65535 and is scaled to 1 up to count. With 3 elements,
        // 0 gives 1 and 65535 gives 1 + 196605 / 65536 = 3. The product is taken in 64 bits
        // because it could overflow 32 for a large count.
        const uint32_t random = QRandomGenerator::global()->bounded(65536u);
        GetElementByIndex(desiredClass, int32_t(1 + (int64_t(random) * count) / 65536), resultToken);
        return;
    }
    case kAEAll: {
        AEDesc list;
        // If an element fails midway, the watches release what was collected, and resultToken has
        // not been touched.
        CWatchDesc watchList(list);
        CreateList(&list);
        for (int32_t index = 1; index <= count; ++index) {
            AEDesc item;
            CWatchDesc watchItem(item);
            GetElementByIndex(desiredClass, index, &item);
            AppendDesc(&list, &item);
        }
        *resultToken = std::move(list);
        return;
    }
    default: Fail(errAECorruptData);
    }
}

void CAppleEventObject::GetElementByIndex(DescType, int32_t, AEDesc*)
{
    Fail(errAENotAnElement);
}

int32_t CAppleEventObject::FindElement(DescType elementClass,
                                       const std::function<bool(CAppleEventObject*)>& matches, AEDesc* token)
{
    // The common search behind names, IDs and range boundaries: it answers the 1-based index of
    // the first element that matches, or 0. The predicate gets a pointer that is good only during
    // the call, as the token may be disposed of right after it.
    int32_t count = 0;
    CountObjects(elementClass, &count);
    for (int32_t index = 1; index <= count; ++index) {
        AEDesc found;
        GetElementByIndex(elementClass, index, &found);
        CAppleEventObject* object = TokenToPtr(&found);
        if (object != nullptr && matches(object)) {
            // The caller either takes over the token or passes null because it wants just the
            // index; in that case the token is disposed of here.
            if (token != nullptr)
                *token = std::move(found);
            else
                DisposeToken(&found);
            return index;
        }
        DisposeToken(&found);
    }
    return 0;
}

void CAppleEventObject::GetElementByName(DescType elementClass, const TCFString& name, AEDesc* token)
{
    // Both names are decomposed before the comparison, so an accented letter matches whether it is
    // stored as one character or as letter and accent. Case is ignored. Of several elements with
    // the same name, the one with the lowest index wins.
    const QString wanted = name.Ref().normalized(QString::NormalizationForm_D);
    auto sameName = [&wanted](CAppleEventObject* object) {
        return QString::compare(object->GetElementName().Ref().normalized(QString::NormalizationForm_D),
                                wanted, Qt::CaseInsensitive) == 0;
    };
    if (FindElement(elementClass, sameName, token) == 0)
        Fail(errAENotAnElement);
}

void CAppleEventObject::GetElementByID(DescType elementClass, int32_t id, AEDesc* token)
{
    // The search covers the elements of this container and class. An ID that exists elsewhere in
    // the registry is not found here, unlike with FindByID.
    auto sameID = [id](CAppleEventObject* object) { return object->GetElementID() == id; };
    if (FindElement(elementClass, sameID, token) == 0)
        Fail(errAENotAnElement);
}

void CAppleEventObject::AccessSelection(DescType desiredClass, const AEDesc* containerToken,
                                        DescType containerClass, DescType keyForm, const AEDesc* keyData,
                                        AEDesc* resultToken, intptr_t refCon)
{
    CAppleEventObject* selection = GetSelection();
    if (selection == nullptr)
        Fail(errAENoUserSelection);
    selection->AccessObject(desiredClass, containerToken, containerClass, keyForm, keyData, resultToken,
                            refCon);
}

void CAppleEventObject::CountObjects(DescType, int32_t*)
{
    FailEvent();
}

void CAppleEventObject::CompareObjects(DescType op, const AEDesc* other, bool otherIsToken, bool* result)
{
    // A plain object can only be tested for equality with another object. Comparing with a value,
    // or by order, needs an override such as the one in CProperty.
    if (op != kAEEquals || !otherIsToken)
        FailEvent();
    *result = !other->IsList() && EqualObject(TokenToPtr(other));
}

bool CAppleEventObject::EqualObject(CAppleEventObject* other)
{
    // Identity of the pointer. A class whose GetElementByIndex makes a new object at each access
    // has to override this; otherwise IndexOfElement answers 0 and GetElementIndex one past the
    // end.
    return other == this;
}

void CAppleEventObject::GetMarkToken(AEDesc*)
{
    FailEvent();
}

void CAppleEventObject::MarkObject(const AEDesc*, int32_t) {}

void CAppleEventObject::AdjustMarks(int32_t, int32_t) {}

bool CAppleEventObject::IsMarkObject()
{
    return false;
}

void CAppleEventObject::MakeSelfSpecifier(AEDesc* result)
{
    AEDesc container;
    CWatchDesc watchContainer(container);
    // The container describes itself first, so the specifier is nested up to an object without a
    // container, whose own container stays null. A class that is addressed differently changes
    // only MakeSelfDescriptor.
    if (CAppleEventObject* owner = GetContainer())
        owner->MakeSelfSpecifier(&container);
    DescType keyForm = 0;
    AEDesc keyData;
    CWatchDesc watchKey(keyData);
    MakeSelfDescriptor(&keyForm, &keyData);
    FailOSErr(AECreateObjSpecifier(GetClassID(), &container, keyForm, &keyData, result));
}

void CAppleEventObject::MakeSelfDescriptor(DescType* keyForm, AEDesc* keyData)
{
    *keyForm = formAbsolutePosition;
    // A position is valid only as long as the container's elements keep their order, and finding
    // it costs a search through the container.
    CreateLongDesc(typeSInt32, GetElementIndex(), keyData);
}

// ---- Sending to itself -------------------------------------------------------------------------------

void CAppleEventObject::MakeEventToThis(AEEventClass eventClass, AEEventID eventID, bool withSelf,
                                        AppleEvent* event)
{
    // Shared by all objects, so that events made here carry different return IDs.
    static int32_t sReturnID = 0;
    // Built aside and handed over at the end: if a step throws, the caller's event is unchanged.
    AppleEvent made;
    FailOSErr(AECreateAppleEvent(eventClass, eventID, ++sReturnID, &made));
    if (withSelf) {
        AEDesc self;
        MakeSelfSpecifier(&self);
        FailOSErr(AEPutParamDesc(&made, keyDirectObject, &self));
    }
    *event = std::move(made);
}

void CAppleEventObject::SendEventNoReply(const AppleEvent* event, int32_t sendMode)
{
    FailOSErr(AESend(event, nullptr, sendMode | kAENoReply));
}

void CAppleEventObject::SendEventToThis(AEEventClass eventClass, AEEventID eventID, bool withSelf,
                                        int32_t sendMode)
{
    AppleEvent event;
    CWatchDesc watch(event);
    MakeEventToThis(eventClass, eventID, withSelf, &event);
    // The level is added to the caller's mode, so an event sent this way asks for full interaction
    // whatever weaker level sendMode names.
    SendEventNoReply(&event, sendMode | kAEAlwaysInteract);
}

void CAppleEventObject::SendCreateElementToThis(DescType classID)
{
    AppleEvent event;
    CWatchDesc watch(event);
    MakeEventToThis(kCoreEventClass, kAECreateElement, false, &event);
    // The new element's place is given as an insertion location, not as the direct object. For the
    // application it is left out, so the receiver has to treat the location as optional.
    if (this != sApplicationObject) {
        AEDesc location;
        // True asks for a record: its two keys, object and position, are the ones that
        // CAppleEvent::GetInsertionLoc reads back after coercing the location to a record.
        FailOSErr(AECreateList(true, &location));
        AEDesc self;
        MakeSelfSpecifier(&self);
        FailOSErr(AEPutKeyDesc(&location, keyAEObject, &self));
        const AEDesc position = MakeLongDesc(typeEnumerated, int32_t(kAEBeginning));
        FailOSErr(AEPutKeyDesc(&location, keyAEPosition, &position));
        AEDesc insertion;
        FailOSErr(AECoerceDesc(&location, typeInsertionLoc, &insertion));
        FailOSErr(AEPutParamDesc(&event, keyAEInsertHere, &insertion));
    }
    const AEDesc kind = MakeLongDesc(typeType, int32_t(classID));
    FailOSErr(AEPutParamDesc(&event, keyAEObjectClass, &kind));
    SendEventNoReply(&event, kAEAlwaysInteract);
}

void CAppleEventObject::SendSetPropertyToThis(DescType propID, DescType type, const void* data, size_t size,
                                              int32_t sendMode)
{
    // Lives on the stack although it is marked temporary, so DeleteObject must not reach it. If
    // the event is handled during the send, BeginEvent places its mark at this object or a newer
    // one, and EndEvent stops there. The destructor takes the property out of the registry.
    CProperty property(this, propID, type);
    AppleEvent event;
    CWatchDesc watch(event);
    property.MakeEventToThis(kCoreEventClass, kAESetData, true, &event);
    FailOSErr(AEPutParamPtr(&event, keyAEData, type, data, size));
    SendEventNoReply(&event, sendMode | kAEAlwaysInteract);
}

// ---- Reading descriptors -----------------------------------------------------------------------------

int32_t CAppleEventObject::GetDescLong(const AEDesc* desc)
{
    uint8_t bytes[4] = {};
    ReadCoerced(desc, typeSInt32, bytes, sizeof bytes);
    return int32_t(BigEndian(bytes));
}

DescType CAppleEventObject::GetDescEnum(const AEDesc* desc)
{
    uint8_t bytes[4] = {};
    ReadCoerced(desc, typeEnumerated, bytes, sizeof bytes);
    return BigEndian(bytes);
}

bool CAppleEventObject::GetDescBoolean(const AEDesc* desc)
{
    uint8_t value = 0;
    ReadCoerced(desc, typeBoolean, &value, 1);
    return value != 0;
}

void CAppleEventObject::GetDescPoint(const AEDesc* desc, Point* point)
{
    uint8_t bytes[4] = {};
    ReadCoerced(desc, typeQDPoint, bytes, sizeof bytes);
    // The vertical coordinate comes first: bytes 00 0A 00 14 give v = 10 and h = 20.
    point->v = BigEndian16(bytes);
    point->h = BigEndian16(bytes + 2);
}

void CAppleEventObject::GetDescRect(const AEDesc* desc, Rect* rect)
{
    uint8_t bytes[8] = {};
    ReadCoerced(desc, typeQDRectangle, bytes, sizeof bytes);
    // The order on the wire is top, left, bottom, right, two bytes each.
    rect->top = BigEndian16(bytes);
    rect->left = BigEndian16(bytes + 2);
    rect->bottom = BigEndian16(bytes + 4);
    rect->right = BigEndian16(bytes + 6);
}

void CAppleEventObject::GetDescData(const AEDesc* desc, void* buffer, size_t size)
{
    // Copies raw bytes without coercion or change of byte order, so the caller has to know the
    // layout. A different size counts as corrupt data.
    if (desc == nullptr || desc->data.size() != size)
        Fail(errAECorruptData);
    // An empty vector may give a null pointer, which memcpy must not get even for zero bytes.
    if (size > 0)
        std::memcpy(buffer, desc->data.data(), size);
}

void CAppleEventObject::GetDescString(const AEDesc* desc, unsigned char* buffer, int32_t maxLength)
{
    GetDescAnyString(desc, buffer, maxLength, true);
}

void CAppleEventObject::GetDescAnyString(const AEDesc* desc, unsigned char* buffer, int32_t maxLength,
                                         bool asPascal)
{
    AEDesc text;
    if (desc == nullptr || AECoerceDesc(desc, typeChar, &text) != 0)
        Fail(errAETypeError);
    // Whole characters only: a name cut inside one would not read back.
    const int32_t limit = std::clamp<int32_t>(maxLength, 0, kMaxNameLength);
    char cut[kMaxNameLength + 1] = {};
    const TCFString whole(std::string(text.data.begin(), text.data.end()), kCFStringEncodingUTF8);
    const std::string bytes = whole.UTF8(limit, cut);
    if (asPascal) {
        buffer[0] = uint8_t(bytes.size());
        std::memcpy(buffer + 1, bytes.data(), bytes.size());
    } else {
        std::memcpy(buffer, bytes.data(), bytes.size());
        buffer[bytes.size()] = 0;
    }
}

bool CAppleEventObject::GetDescTCFString(const AEDesc* desc, TCFString& string)
{
    AEDesc text;
    if (desc == nullptr || AECoerceDesc(desc, typeUnicodeText, &text) != 0)
        Fail(errAETypeError);
    // An empty text answers false and leaves string as it was; a descriptor that is no text
    // throws. Callers that accept empty texts must set the string beforehand.
    if (text.data.empty())
        return false;
    string = TCFString(QString::fromStdU16String(ReadUnicodeText(text.data)));
    return true;
}

TCFString CAppleEventObject::GetDescTCFString(const AEDesc* desc)
{
    TCFString string;
    // Here an empty text is an error, since there is no flag by which to report it.
    if (!GetDescTCFString(desc, string))
        Fail(errAETypeError);
    return string;
}

bool CAppleEventObject::GetDescTFSSpec(const AEDesc* desc, TFSSpec& spec)
{
    // Answers false for anything but a file URL and tries no coercion, so a caller can go on to
    // another reading of the descriptor.
    if (desc == nullptr || desc->descriptorType != typeFileURL || desc->data.empty())
        return false;
    // The copy supplies the terminating zero that the descriptor's bytes do not have.
    const std::string url(desc->data.begin(), desc->data.end());
    try {
        spec = TFSSpec(url.c_str());
    } catch (const LException&) {
        return false;
    }
    return true;
}

// ---- Making descriptors ------------------------------------------------------------------------------

void CAppleEventObject::CreateList(AEDesc* list)
{
    FailOSErr(AECreateList(false, list));
}

void CAppleEventObject::CreateDesc(DescType type, const void* data, size_t size, AEDesc* desc)
{
    FailOSErr(AECreateDesc(type, data, size, desc));
}

void CAppleEventObject::CreateLongDesc(DescType type, int32_t value, AEDesc* desc)
{
    *desc = MakeLongDesc(type, value);
}

void CAppleEventObject::CreateBooleanDesc(bool value, AEDesc* desc)
{
    const uint8_t byte = value ? 1 : 0;
    FailOSErr(AECreateDesc(typeBoolean, &byte, 1, desc));
}

void CAppleEventObject::CreateUnicodeStringDesc(const TCFString& string, AEDesc* desc)
{
    *desc = MakeTextDesc(string.Ref().toStdU16String());
}

void CAppleEventObject::AppendDesc(AEDesc* list, const AEDesc* item)
{
    // Index 0 tells the manager to add the item at the end.
    FailOSErr(AEPutDesc(list, 0, item));
}

void CAppleEventObject::GetNthDesc(const AEDesc* list, int32_t n, DescType type, AEDesc* item)
{
    FailOSErr(AEGetNthDesc(list, n, type, nullptr, item));
}

void CAppleEventObject::CountItems(const AEDesc* list, int32_t* count)
{
    FailOSErr(AECountItems(list, count));
}

void CAppleEventObject::MapDesc(const AEDesc* desc, MapFunction function, void* data, AEDesc* result)
{
    // Applies the function to the values and keeps the nesting: {a, {b, c}} becomes {f(a), {f(b),
    // f(c)}}. The function itself never gets a list. An empty list gives an empty list.
    if (!desc->IsList()) {
        function(desc, data, result);
        return;
    }
    AEDesc list;
    CWatchDesc watchList(list);
    CreateList(&list);
    int32_t count = 0;
    CountItems(desc, &count);
    for (int32_t n = 1; n <= count; ++n) {
        AEDesc item;
        CWatchDesc watchItem(item);
        GetNthDesc(desc, n, typeWildCard, &item);
        AEDesc mapped;
        CWatchDesc watchMapped(mapped);
        MapDesc(&item, function, data, &mapped);
        AppendDesc(&list, &mapped);
    }
    *result = std::move(list);
}

void CAppleEventObject::ApplyDesc(const AEDesc* desc, ApplyFunction function, void* data)
{
    // Visits the values of nested lists in order, depth first, without building a result.
    if (!desc->IsList()) {
        function(desc, data);
        return;
    }
    for (const AEDesc& item : desc->items)
        ApplyDesc(&item, function, data);
}

int32_t CAppleEventObject::MayCoerceDesc(DescType type, AEDesc* desc)
{
    // Changes the descriptor in place, but only on success. Errors come back as codes, so
    // CoerceDescList can go on to the next type.
    if (desc->descriptorType == type || type == typeWildCard)
        return 0;
    AEDesc coerced;
    if (const int32_t error = AECoerceDesc(desc, type, &coerced))
        return error;
    *desc = std::move(coerced);
    return 0;
}

bool CAppleEventObject::CoerceDescList(const AEDesc* requestedTypes, AEDesc* desc)
{
    auto wanted = [](const AEDesc& type) {
        // A code of the wrong length and typeBest both turn into the wildcard, which MayCoerceDesc
        // accepts without changing the value.
        const DescType code = type.data.size() == 4 ? BigEndian(type.data.data()) : typeWildCard;
        return code == typeBest ? typeWildCard : code;
    };
    if (requestedTypes == nullptr || requestedTypes->IsNull())
        return true;
    if (requestedTypes->descriptorType == typeType)
        return MayCoerceDesc(wanted(*requestedTypes), desc) == 0;
    if (requestedTypes->IsList()) {
        // The list is in order of preference and the first type that works wins. If integer and
        // text are requested for "abc" and the integer fails, the text is taken. Items that are no
        // type codes are skipped; when nothing works, the answer is false and the value is
        // unchanged.
        for (const AEDesc& item : requestedTypes->items) {
            AEDesc type;
            if (AECoerceDesc(&item, typeType, &type) != 0)
                continue;
            if (MayCoerceDesc(wanted(type), desc) == 0)
                return true;
        }
        return false;
    }
    Fail(errAETypeError);
}

// ---- Properties and guards ---------------------------------------------------------------------------

CProperty::CProperty(CAppleEventObject* container, DescType propID, DescType defaultType)
    : CAppleEventObject(true), fContainer(container), fPropID(propID), fDefaultType(defaultType)
{
}

void CProperty::MakeSelfDescriptor(DescType* keyForm, AEDesc* keyData)
{
    *keyForm = formPropertyID;
    // This is the form that AccessObject of the container reads back through GetProperty, so the
    // specifier leads to the same property again.
    CreateLongDesc(typeType, int32_t(fPropID), keyData);
}

void CProperty::AccessObject(DescType, const AEDesc*, DescType, DescType, const AEDesc*, AEDesc*, intptr_t)
{
    // A property has no elements or properties of its own; a specifier that goes deeper fails
    // here.
    Fail(errAENotAnElement);
}

void CProperty::GetValue(AEDesc* value)
{
    // The container holds the value and the property just its code, so the container must still
    // exist. No type is requested, and comparison works with the value as the container gives it.
    fContainer->DoPropertyGetDataEvent(fPropID, nullptr, value);
}

void CProperty::CompareObjects(DescType op, const AEDesc* other, bool otherIsToken, bool* result)
{
    AEDesc left;
    GetValue(&left);
    if (!otherIsToken) {
        *result = CompareValues(op, left, *other);
        return;
    }
    // A list or a token of some other kind of object gives null here, as does a token whose object
    // is gone.
    auto* property = other->IsList() ? nullptr : dynamic_cast<CProperty*>(TokenToPtr(other));
    if (property == nullptr) {
        // A value is never an object.
        if (op != kAEEquals)
            FailEvent();
        *result = false;
        return;
    }
    // Both values are fetched and compared, so properties of two different objects are equal when
    // their values are.
    AEDesc right;
    property->GetValue(&right);
    *result = CompareValues(op, left, right);
}

void CProperty::DoGetDataEvent(CAppleEvent* event, AEDesc* result)
{
    // The requested type is read before the check, so that a sender may give it without marking it
    // optional.
    AEDesc requested;
    CWatchDesc watch(requested);
    event->GetOptionalParamDesc(keyAERequestedType, typeWildCard, &requested);
    event->FailMoreRequiredParams();
    fContainer->DoPropertyGetDataEvent(fPropID, &requested, result);
    // The answer is not used: a value that fits none of the requested types goes back in its own
    // type. If nothing was requested, the descriptor is still null and the value stays as it is.
    CoerceDescList(&requested, result);
}

void CProperty::DoSetDataEvent(CAppleEvent* event, AEDesc*)
{
    AEDesc data;
    CWatchDesc watch(data);
    // Any type is accepted here; whether the value fits is for the container to decide.
    event->GetRequiredParamDesc(keyAEData, typeWildCard, &data);
    event->FailMoreRequiredParams();
    fContainer->DoPropertySetDataEvent(fPropID, &data);
}

// Runs on normal exit and on exceptions alike. The watch has to be declared after its descriptor,
// so that it is destroyed first and still finds the descriptor alive.
CWatchDesc::~CWatchDesc()
{
    if (fDesc != nullptr)
        AEDisposeDesc(fDesc);
}
