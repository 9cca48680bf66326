/*
 * Checks descriptors on their own (wire form, coercion, tracking of unread parameters) and then
 * the manager that dispatches events, resolves object specifiers and feeds a recorder. The
 * descriptor tests build values with small helpers and compare raw bytes, since numbers and codes
 * are kept big-endian. The manager tests plug in a stub handler, accessor and error callback,
 * whose results reveal which one ran and with what. Installed handlers, accessors, callbacks and
 * the recorder outlive a test, so each manager test calls AEResetManager first and last. The call
 * counter is shared as well and has to be zeroed before a test counts with it.
 */
#include "platform/events/AEDesc.h"
#include "platform/events/AEManager.h"

#include <gmock/gmock.h>

#include <stdexcept>
#include <string>

namespace {

AEDesc Text(const char16_t* text)
{
    return MakeTextDesc(text);
}

// Builds one level of a specifier; an empty container stands for the application. The check is an
// EXPECT because gtest's ASSERT macros return without a value and do not compile in a function
// that returns one.
AEDesc Spec(DescType desiredClass, const AEDesc& container, DescType form, const AEDesc& keyData)
{
    AEDesc spec;
    EXPECT_EQ(AECreateObjSpecifier(desiredClass, &container, form, &keyData, &spec), 0);
    return spec;
}

// For descriptors with four bytes of data, as MakeLongDesc makes them, whether they hold a number
// or a four-character code.
int32_t Code(const AEDesc& desc)
{
    return ReadBigEndian32(desc.data);
}

}  // namespace

TEST(AEDesc, NestedDescriptorsSurviveTheWireForm)
{
    AppleEvent event;
    ASSERT_EQ(AECreateAppleEvent(AECode("core"), AECode("setd"), 7, &event), 0);
    // The name property of a document given by name, so the specifiers nest two deep. The last
    // character of the text lies outside the 16-bit range and takes a surrogate pair, D83D DE00,
    // in UTF-16.
    const AEDesc spec =
        Spec(AECode("prop"), Spec(AECode("docu"), AEDesc(), formName, Text(u"Caf\u00e9 ^1 \U0001F600")),
             formPropertyID, MakeLongDesc(typeType, int32_t(AECode("pnam"))));
    ASSERT_EQ(AEPutParamDesc(&event, keyDirectObject, &spec), 0);
    AEDesc list;
    AECreateList(false, &list);
    const AEDesc number = MakeLongDesc(typeSInt32, -2);
    AEPutDesc(&list, 0, &number);
    // The item is a copy, so the list being changed is not also the value being put into it. Index
    // 0 adds at the end.
    const AEDesc inner = list;
    AEPutDesc(&list, 0, &inner);  // a list inside a list
    ASSERT_EQ(AEPutParamDesc(&event, keyAEData, &list), 0);

    AEDesc back;
    ASSERT_EQ(UnflattenDesc(FlattenDesc(event), &back), 0);
    // Equal bytes compare the whole tree at once; the reads below then show that the nested parts
    // can still be reached by key.
    EXPECT_EQ(FlattenDesc(back), FlattenDesc(event));
    AEDesc name;
    AEDesc container;
    ASSERT_EQ(AEGetParamDesc(&back, keyDirectObject, typeWildCard, &name), 0);
    ASSERT_EQ(AEGetKeyDesc(&name, keyAEContainer, typeWildCard, &container), 0);
    AEDesc seld;
    ASSERT_EQ(AEGetKeyDesc(&container, keyAEKeyData, typeUnicodeText, &seld), 0);
    EXPECT_EQ(ReadUnicodeText(seld.data), std::u16string(u"Caf\u00e9 ^1 \U0001F600"));
    // The UTF-16 is big-endian whatever the host's order.
    EXPECT_EQ(seld.data[0], 0x00);
    EXPECT_EQ(seld.data[1], 'C');
}

TEST(AEDesc, DamagedWireFormIsRefusedWithoutTouchingTheResult)
{
    const std::vector<uint8_t> good = FlattenDesc(MakeTextDesc(u"abc"));
    // The layout the cases break: four bytes of type, one byte of kind (0 data, 1 list, 2 record),
    // then a big-endian four-byte data length or item count, then the contents.
    std::vector<uint8_t> cases[] = {
        {},                                                    // nothing
        {good.begin(), good.end() - 1},                        // cut short
        {'l', 'i', 's', 't', 1, 0xFF, 0xFF, 0xFF, 0xFF},       // four billion items in no bytes
        {'r', 'e', 'c', 'o', 2, 0x7F, 0xFF, 0xFF, 0xFF},       // as many fields
        {'T', 'E', 'X', 'T', 0, 0xFF, 0xFF, 0xFF, 0xF0, 'a'},  // a length past the end
        {'T', 'E', 'X', 'T', 9, 0, 0, 0, 0},                   // no such kind
    };
    for (const auto& bytes : cases) {
        // A known value is put in first, so a reader that fills the result before it finds the
        // damage is caught by the 42 below.
        AEDesc result = MakeLongDesc(typeSInt32, 42);
        EXPECT_EQ(UnflattenDesc(bytes, &result), errAECorruptData) << bytes.size();
        EXPECT_EQ(Code(result), 42);
    }
    // A complete descriptor with one byte left over is damage too: the reader has to use up its
    // input exactly.
    std::vector<uint8_t> trailing = good;
    trailing.push_back(0);
    AEDesc result;
    EXPECT_EQ(UnflattenDesc(trailing, &result), errAECorruptData);

    // Nesting past the limit would exhaust the stack of a reader that trusted it.
    std::vector<uint8_t> deep;
    // The loop includes its upper bound, which makes kMaxDescDepth + 2 lists of one item each. The
    // null descriptor closes the innermost, so the depth is the one thing wrong with these bytes.
    for (int i = 0; i <= kMaxDescDepth + 1; ++i)
        deep.insert(deep.end(), {'l', 'i', 's', 't', 1, 0, 0, 0, 1});
    deep.insert(deep.end(), {'n', 'u', 'l', 'l', 0, 0, 0, 0, 0});
    EXPECT_EQ(UnflattenDesc(deep, &result), errAECorruptData);
}

TEST(AEDesc, CoercionsBetweenNumbersCodesBooleansAndTexts)
{
    struct Case {
        AEDesc from;
        DescType to;
        int32_t error;
        std::vector<uint8_t> data;
    };
    const uint8_t yes = 1;
    AEDesc boolean;
    AECreateDesc(typeBoolean, &yes, 1, &boolean);
    // Numbers become decimal digits in UTF-16, so 300 gives 00 33 00 30 00 30. Spaces around a
    // number are ignored: " -17 " gives FFFFFFEF. Going from type to enumerated keeps the four
    // bytes and changes just the type. 70000 does not fit in 16 bits and is refused rather than
    // cut, and a null descriptor has no number to give.
    const Case cases[] = {
        {MakeLongDesc(typeSInt32, 300), typeUnicodeText, 0, {0, '3', 0, '0', 0, '0'}},
        {Text(u" -17 "), typeSInt32, 0, {0xFF, 0xFF, 0xFF, 0xEF}},
        {Text(u"seventeen"), typeSInt32, errAECoercionFail, {}},
        {MakeUTF8Desc("\xc3\xa9"), typeUnicodeText, 0, {0x00, 0xE9}},
        {MakeLongDesc(typeEnumerated, int32_t(AECode("true"))), typeBoolean, 0, {1}},
        {MakeLongDesc(typeEnumerated, int32_t(AECode("bgng"))), typeBoolean, errAECoercionFail, {}},
        {MakeLongDesc(typeType, int32_t(AECode("pnam"))), typeEnumerated, 0, {'p', 'n', 'a', 'm'}},
        {Text(u"false"), typeBoolean, 0, {0}},
        {boolean, typeChar, 0, {'t', 'r', 'u', 'e'}},
        {MakeLongDesc(typeSInt32, 70000), typeSInt16, errAECoercionFail, {}},
        {AEDesc(), typeSInt32, errAECoercionFail, {}},
    };
    for (const Case& c : cases) {
        AEDesc result;
        EXPECT_EQ(AECoerceDesc(&c.from, c.to, &result), c.error);
        // Where an error is expected, the error alone is compared; the empty data in those rows is
        // never looked at.
        if (c.error == 0) {
            EXPECT_EQ(result.descriptorType, c.to);
            EXPECT_EQ(result.data, c.data);
        }
    }
    // A one-item list is its item; a longer one is no single value.
    AEDesc list;
    AECreateList(false, &list);
    const AEDesc five = MakeLongDesc(typeSInt32, 5);
    AEPutDesc(&list, 0, &five);
    AEDesc result;
    ASSERT_EQ(AECoerceDesc(&list, typeChar, &result), 0);
    EXPECT_EQ(result.data, (std::vector<uint8_t>{'5'}));
    AEPutDesc(&list, 0, &five);
    EXPECT_EQ(AECoerceDesc(&list, typeChar, &result), errAECoercionFail);
}

TEST(AEDesc, ParametersNotReadAndNotOptionalAreMissed)
{
    AppleEvent event;
    AECreateAppleEvent(AECode("core"), AECode("getd"), 0, &event);
    const AEDesc one = MakeLongDesc(typeSInt32, 1);
    AEPutParamDesc(&event, keyDirectObject, &one);
    AEPutParamDesc(&event, AECode("xtra"), &one);
    AEPutParamDesc(&event, AECode("opt1"), &one);
    AEDesc optional;
    AECreateList(false, &optional);
    const AEDesc keyword = MakeLongDesc(typeKeyword, int32_t(AECode("opt1")));
    AEPutDesc(&optional, 0, &keyword);
    // The optional list is an attribute of the event, so it does not itself count among the
    // parameters that may be missed.
    AEPutAttributeDesc(&event, keyOptionalKeywordAttr, &optional);

    AEDesc missed;
    ASSERT_EQ(AEGetAttributeDesc(&event, keyMissedKeywordAttr, typeWildCard, &missed), 0);
    // Nothing has been read yet: the direct object and 'xtra' are missed, and 'opt1' is left out
    // because it is listed as optional.
    EXPECT_EQ(missed.items.size(), 2u);
    AEDesc value;
    // A successful read marks the parameter as read in the event itself, which is why the next
    // question finds one keyword fewer.
    ASSERT_EQ(AEGetParamDesc(&event, keyDirectObject, typeWildCard, &value), 0);
    ASSERT_EQ(AEGetAttributeDesc(&event, keyMissedKeywordAttr, typeWildCard, &missed), 0);
    ASSERT_EQ(missed.items.size(), 1u);
    EXPECT_EQ(uint32_t(Code(missed.items[0])), AECode("xtra"));
    // A read that fails to coerce does not count as read.
    EXPECT_EQ(AEGetParamDesc(&event, AECode("xtra"), typeAERecord, &value), errAECoercionFail);
    EXPECT_EQ(AEGetAttributeDesc(&event, keyMissedKeywordAttr, typeWildCard, &missed), 0);
    ASSERT_EQ(AEGetParamDesc(&event, AECode("xtra"), typeSInt32, &value), 0);
    // With nothing missed the attribute is not found, rather than being an empty list. A handler
    // can therefore take a result of 0 to mean that something was missed.
    EXPECT_EQ(AEGetAttributeDesc(&event, keyMissedKeywordAttr, typeWildCard, &missed), errAEDescNotFound);
}

namespace {

int32_t sCalls = 0;

// Puts refCon into the reply so a test can tell which installation ran, and returns it as the
// error when it is negative: 2 answers 2 and succeeds, -1708 answers -1708 and fails with it. The
// reply may be null, when the sender wants none.
int32_t Answer(const AppleEvent*, AppleEvent* reply, intptr_t refCon)
{
    ++sCalls;
    if (reply != nullptr) {
        const AEDesc value = MakeLongDesc(typeSInt32, int32_t(refCon));
        AEPutParamDesc(reply, keyDirectObject, &value);
    }
    return refCon < 0 ? int32_t(refCon) : 0;
}

// Elements 1 to 3 of class 'elem' under the application, tokens of type 'elem' holding the index.
int32_t Accessor(DescType desiredClass, const AEDesc* container, DescType, DescType form,
                 const AEDesc* keyData, AEDesc* token, intptr_t)
{
    // The size is checked before the index is read, because the read needs four bytes.
    if (desiredClass != AECode("elem") || form != formAbsolutePosition || keyData->data.size() != 4)
        return errAENoSuchObject;
    const int32_t index = ReadBigEndian32(keyData->data);
    if (index < 1 || index > 3)
        return errAEIndexTooLarge;
    // The container is null for the application, otherwise the token of the step before. Its index
    // counts as tens, so element 3 of element 2 becomes 23 and the token shows the path taken.
    const int32_t base = container->IsNull() ? 0 : ReadBigEndian32(container->data) * 10;
    *token = MakeLongDesc(AECode("elem"), base + index);
    return 0;
}

// Global so that the address ErrorDesc hands out stays valid after it returns; the failing
// specifier is written here.
AEDesc gFailed;

int32_t ErrorDesc(AEDesc** where)
{
    *where = &gFailed;
    return 0;
}

}  // namespace

TEST(AEManager, HandlersAreFoundExactThenByClassThenForAnything)
{
    AEResetManager();
    AEInstallEventHandler(AECode("core"), AECode("getd"), Answer, 1);
    AEInstallEventHandler(AECode("core"), typeWildCard, Answer, 2);
    AEInstallEventHandler(typeWildCard, typeWildCard, Answer, -1708);
    // The three events match, in turn, the exact handler, the one for the class and the one for
    // anything; the number answered is the refCon of the handler that ran.
    struct Case {
        DescType eventClass;
        DescType eventID;
        int32_t result;
        int32_t answered;
    } cases[] = {{AECode("core"), AECode("getd"), 0, 1},
                 {AECode("core"), AECode("setd"), 0, 2},
                 {AECode("misc"), AECode("copy"), -1708, -1708}};
    for (const Case& c : cases) {
        AppleEvent event;
        AECreateAppleEvent(c.eventClass, c.eventID, 0, &event);
        AppleEvent reply;
        AECreateAppleEvent(AECode("aevt"), AECode("ansr"), 0, &reply);
        EXPECT_EQ(AEProcessAppleEvent(&event, &reply), c.result);
        AEDesc value;
        ASSERT_EQ(AEGetParamDesc(&reply, keyDirectObject, typeSInt32, &value), 0);
        EXPECT_EQ(Code(value), c.answered);
        // Answer never sets the error number itself, so one found here was added by
        // AEProcessAppleEvent from the handler's result.
        EXPECT_EQ(AEGetParamDesc(&reply, keyErrorNumber, typeSInt32, &value),
                  c.result == 0 ? errAEDescNotFound : 0);
    }
    // A sender that wants no reply gets none, and the handler sees none.
    sCalls = 0;
    AppleEvent event;
    AECreateAppleEvent(AECode("core"), AECode("getd"), 0, &event);
    // The 9 is a marker: it must still be there after the send, as no reply was asked for.
    AppleEvent reply = MakeLongDesc(typeSInt32, 9);
    EXPECT_EQ(AESend(&event, &reply, kAENoReply), 0);
    EXPECT_EQ(sCalls, 1);
    EXPECT_EQ(Code(reply), 9);
    // A handler that throws answers "not handled" and throws nothing at its caller.
    AEInstallEventHandler(
        AECode("boom"), typeWildCard,
        [](const AppleEvent*, AppleEvent*, intptr_t) -> int32_t { throw std::runtime_error("x"); }, 0);
    AECreateAppleEvent(AECode("boom"), AECode("boom"), 0, &event);
    EXPECT_EQ(AEProcessAppleEvent(&event, nullptr), errAEEventNotHandled);
    AERemoveEventHandler(typeWildCard, typeWildCard, nullptr);
    AECreateAppleEvent(AECode("misc"), AECode("copy"), 0, &event);
    EXPECT_EQ(AEProcessAppleEvent(&event, nullptr), errAEEventNotHandled);
    AEResetManager();
}

TEST(AEManager, ResolveWalksFromTheApplicationAndLeavesTheFailingSpecifier)
{
    AEResetManager();
    // The wildcard is the container's type. The same accessor has to serve both steps below, first
    // with a null container and then with an 'elem' token.
    AEInstallObjectAccessor(AECode("elem"), typeWildCard, Accessor, 0);
    AEObjectCallbacks callbacks;
    callbacks.getErrDesc = ErrorDesc;
    AESetObjectCallbacks(callbacks);

    const AEDesc second = Spec(AECode("elem"), AEDesc(), formAbsolutePosition, MakeLongDesc(typeSInt32, 2));
    // Resolved from the outside in: element 2 of the application gives token 2, then element 3 of
    // that gives 23.
    const AEDesc inner = Spec(AECode("elem"), second, formAbsolutePosition, MakeLongDesc(typeSInt32, 3));
    AEDesc token;
    ASSERT_EQ(AEResolve(&inner, 0, &token), 0);
    EXPECT_EQ(token.descriptorType, AECode("elem"));
    EXPECT_EQ(Code(token), 23);

    const AEDesc past = Spec(AECode("elem"), second, formAbsolutePosition, MakeLongDesc(typeSInt32, 4));
    // A marker again: a resolve that fails must leave the token as it was.
    token = MakeLongDesc(typeSInt32, 5);
    EXPECT_EQ(AEResolve(&past, 0, &token), errAEIndexTooLarge);
    EXPECT_EQ(Code(token), 5);
    // The container, element 2, resolves; it is index 4 that is out of range. The specifier
    // reported is therefore the whole of `past` and not its container.
    EXPECT_EQ(FlattenDesc(gFailed), FlattenDesc(past));
    const AEDesc notASpec = MakeLongDesc(typeSInt32, 1);
    EXPECT_EQ(AEResolve(&notASpec, 0, &token), errAENotAnObjSpec);
    AEResetManager();
}

TEST(AEManager, ARecorderSeesWhatIsSentAndRecordOnlyEventsAreNotPerformed)
{
    AEResetManager();
    AEInstallEventHandler(AECode("core"), typeWildCard, Answer, 1);
    // The recorder below captures nothing, so it can reach this vector just because it is static.
    // Being static it also keeps its contents when the test is repeated in one run, hence the
    // clear.
    static std::vector<uint32_t> recorded;
    recorded.clear();
    AESetRecorder(
        [](const AppleEvent& event, intptr_t) {
            AEDesc id;
            if (AEGetAttributeDesc(&event, keyEventIDAttr, typeType, &id) == 0)
                recorded.push_back(uint32_t(ReadBigEndian32(id.data)));
        },
        0);
    sCalls = 0;
    AppleEvent event;
    AECreateAppleEvent(AECode("core"), AECode("save"), 0, &event);
    // The recorder is told of this event although no handler runs; the next send, without
    // kAEDontExecute, is both recorded and performed.
    EXPECT_EQ(AESend(&event, nullptr, kAENoReply | kAEDontExecute), 0);
    EXPECT_EQ(sCalls, 0);
    AECreateAppleEvent(AECode("core"), AECode("clos"), 0, &event);
    EXPECT_EQ(AESend(&event, nullptr, kAENoReply), 0);
    EXPECT_EQ(sCalls, 1);
    EXPECT_EQ(recorded, (std::vector<uint32_t>{AECode("save"), AECode("clos")}));
    // Without a recorder nothing is kept, and a record-only event still does nothing.
    AESetRecorder(nullptr, 0);
    EXPECT_EQ(AESend(&event, nullptr, kAENoReply | kAEDontExecute), 0);
    EXPECT_EQ(sCalls, 1);
    EXPECT_EQ(recorded.size(), 2u);
    AEResetManager();
}
