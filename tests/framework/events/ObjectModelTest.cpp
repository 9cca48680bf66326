/*
 * Checks how Apple event object specifiers are resolved to objects and how events sent through the
 * installed handlers reach those objects. A small application object holds named elements, counts
 * and looks them up, and keeps a log of what they were asked to do. Tests either resolve a
 * specifier inside an event wrapper made by hand or send a whole event and read its reply. The
 * event manager and the application object are global state, so the fixture resets the manager
 * before and after a test. A wrapper is the current event for its scope, and temporary objects
 * made under it end with it.
 */
#include "framework/events/AppleEventDispatch.h"
#include "framework/events/CAppleEvent.h"
#include "framework/events/CAppleEventObject.h"

#include "core/Failure.h"
#include "platform/events/AEManager.h"
#include "support/ErrorOf.h"

#include <gmock/gmock.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

const DescType cElement = AECode("elem");

// Coerces first, so any descriptor that converts to Unicode text will do. A failed coercion gives
// a marker string, which then shows up in the caller's comparison.
QString TextOf(const AEDesc& desc)
{
    AEDesc text;
    if (AECoerceDesc(&desc, typeUnicodeText, &text) != 0)
        return QStringLiteral("<not text>");
    return QString::fromStdU16String(ReadUnicodeText(text.data));
}

// A named element of the test application; what reaches it is logged.
class Element : public CAppleEventObject {
public:
    // `log` belongs to the test application and is shared by its elements, so the entries of
    // different objects keep their order. A temporary element must be made with new and left to
    // its event; the others are owned by the test.
    Element(CAppleEventObject* container, QString name, std::vector<std::string>* log, bool temporary = false)
        : CAppleEventObject(temporary), fContainer(container), fName(std::move(name)), fLog(log)
    {
    }
    CAppleEventObject* GetContainer() override { return fContainer; }
    DescType GetClassID() override { return cElement; }
    DescType GetDefaultType() override { return typeUnicodeText; }
    TCFString GetElementName() override { return TCFString(fName); }
    void DoGetDataEvent(CAppleEvent*, AEDesc* result) override
    {
        *result = MakeTextDesc(fName.toStdU16String());
    }
    void DoCreateElementEvent(CAppleEvent*, AEDesc*) override
    {
        fLog->push_back("crel " + fName.toStdString());
    }
    void DoCopyEvent(CAppleEvent*, AEDesc*) override { fLog->push_back("copy " + fName.toStdString()); }

    CAppleEventObject* fContainer = nullptr;
    QString fName;
    std::vector<std::string>* fLog = nullptr;
};

// The application of these tests: elements 'elem', and a selection when one is set.
class TestApplication : public CAppleEventObject {
public:
    // Registers itself as the object from which a specifier with an empty container starts, and
    // the destructor withdraws it so that no pointer to a dead object stays behind. Two of these
    // must not live at the same time.
    TestApplication() { SetApplicationObject(this); }
    ~TestApplication() override { SetApplicationObject(nullptr); }
    CAppleEventObject* GetContainer() override { return nullptr; }
    DescType GetClassID() override { return AECode("capp"); }
    DescType GetDefaultType() override { return typeObjectSpecifier; }
    // The empty descriptor is the application's own specifier, matching the empty container that
    // ByIndex and Ordinal pass.
    void MakeSelfSpecifier(AEDesc* result) override { *result = AEDesc(); }
    void DoGetDataEvent(CAppleEvent* event, AEDesc* result) override
    {
        // Comes before the log entry and the result, so an event with an unread parameter fails
        // without leaving either.
        event->FailMoreRequiredParams();
        fLog.push_back("app getd");
        *result = MakeTextDesc(u"application");
    }
    void DoCreateElementEvent(CAppleEvent*, AEDesc*) override { fLog.push_back("crel app"); }
    CAppleEventObject* GetSelection() override { return fSelection; }
    void CountObjects(DescType elementClass, int32_t* count) override
    {
        // Counts the calls, including failing ones, so that a test can tell whether a specifier
        // was resolved a second time.
        ++fCounts;
        if (elementClass != cElement)
            FailEvent();
        *count = int32_t(fElements.size());
    }
    // Takes one-based positions, so 1 is fElements[0]. Negative indexes are refused here, which
    // means the base class must have converted them already: with four elements -1 has to arrive
    // as 4.
    void GetElementByIndex(DescType elementClass, int32_t index, AEDesc* token) override
    {
        if (elementClass != cElement || index < 1 || index > int32_t(fElements.size()))
            Fail(errAEIndexTooLarge);
        fElements[size_t(index - 1)]->MakeToken(token);
    }

    // Elements are held by pointer, so their addresses stay valid while the vector grows.
    void Add(const QString& name) { fElements.push_back(std::make_unique<Element>(this, name, &fLog)); }

    std::vector<std::unique_ptr<Element>> fElements;
    std::vector<std::string> fLog;
    // Not owned; null means that nothing is selected.
    CAppleEventObject* fSelection = nullptr;
    int fCounts = 0;
};

// A failure to build the specifier is recorded but does not stop the test, which then goes on with
// whatever `spec` holds. An empty container stands for the application.
AEDesc Spec(DescType desiredClass, const AEDesc& container, DescType form, const AEDesc& keyData)
{
    AEDesc spec;
    EXPECT_EQ(AECreateObjSpecifier(desiredClass, &container, form, &keyData, &spec), 0);
    return spec;
}

AEDesc ByIndex(int32_t index)
{
    return Spec(cElement, AEDesc(), formAbsolutePosition, MakeLongDesc(typeSInt32, index));
}

// Uses the same key form as ByIndex; the type of the key data alone tells an ordinal such as
// kAELast from a plain number. The cast keeps the bits of the four-character code.
AEDesc Ordinal(DescType ordinal)
{
    return Spec(cElement, AEDesc(), formAbsolutePosition,
                MakeLongDesc(typeAbsoluteOrdinal, int32_t(ordinal)));
}

// The container is itself a specifier, so the two nest: PropertyOf(ByIndex(3), pIndex) asks for
// the index of the third element.
AEDesc PropertyOf(const AEDesc& container, DescType propID)
{
    return Spec(cProperty, container, formPropertyID, MakeLongDesc(typeType, int32_t(propID)));
}

class ObjectModel : public testing::Test {
protected:
    void SetUp() override
    {
        // Clears what an earlier test may have left before the handlers and callbacks go in. fApp,
        // being a member, has already registered itself by now.
        AEResetManager();
        InstallEventHandlers();
        InstallObjectCallbacks();
        for (const char* name : {"one", "two", "three", "four"})
            fApp.Add(QString::fromLatin1(name));
    }
    void TearDown() override { AEResetManager(); }

    // The name of the element a specifier resolves to inside an event, or the error.
    std::string Resolved(const AEDesc& spec)
    {
        AppleEvent event;
        AECreateAppleEvent(AECode("test"), AECode("test"), 0, &event);
        // Makes the event current for the resolving. Temporaries made on the way end with this
        // wrapper, so the name is copied into a string before the function returns.
        CAppleEvent wrapper(&event, nullptr, 0);
        AEDesc token;
        // Turns a thrown failure into its number, with 0 for success. One string can then hold
        // either outcome, such as "three" or "-10007", and the cases compare against it directly.
        const int32_t error = ErrorOf([&] { CAppleEventObject::Resolve(&spec, &token); });
        if (error != 0)
            return std::to_string(error);
        CAppleEventObject* object = CAppleEventObject::TokenToPtr(&token);
        return object != nullptr ? object->GetElementName().Ref().toStdString() : "<none>";
    }

    // Sends an event through the installed handlers and answers the reply.
    int32_t Send(DescType eventClass, DescType eventID,
                 const std::vector<std::pair<AEKeyword, AEDesc>>& params, AppleEvent* reply)
    {
        AppleEvent event;
        AECreateAppleEvent(eventClass, eventID, 0, &event);
        for (const auto& [keyword, desc] : params)
            AEPutParamDesc(&event, keyword, &desc);
        // The reply is made anew for each event, so a test can use one variable for several sends.
        // The value returned is the handler's error, or 0.
        AECreateAppleEvent(AECode("aevt"), AECode("ansr"), 0, reply);
        return AEProcessAppleEvent(&event, reply);
    }

    TestApplication fApp;
};

}  // namespace

TEST_F(ObjectModel, IndexesCountFromEitherEnd)
{
    // With four elements a negative index i stands for 4 + 1 + i: -1 becomes 4, -4 becomes 1, and
    // -5 becomes 0, which is refused just like 0 itself and 5.
    const struct {
        int32_t index;
        std::string found;
    } cases[] = {{1, "one"},    {4, "four"},   {-1, "four"},  {-4, "one"},
                 {0, "-10007"}, {5, "-10007"}, {-5, "-10007"}};
    for (const auto& c : cases)
        EXPECT_EQ(Resolved(ByIndex(c.index)), c.found) << c.index;
    EXPECT_EQ(Resolved(Ordinal(kAEFirst)), "one");
    EXPECT_EQ(Resolved(Ordinal(kAELast)), "four");
    // For an even count the middle is the later of the two candidates: 4 / 2 + 1 = 3. Five
    // elements give the same, since 5 / 2 rounds down to 2.
    EXPECT_EQ(Resolved(Ordinal(kAEMiddle)), "three");
    fApp.Add(QStringLiteral("five"));
    EXPECT_EQ(Resolved(Ordinal(kAEMiddle)), "three");
    // An unknown ordinal is an error in the specifier, reported with another number than an index
    // out of range.
    EXPECT_EQ(Resolved(Ordinal(AECode("xxxx"))), "-1702");
    fApp.fElements.clear();
    EXPECT_EQ(Resolved(Ordinal(kAEFirst)), "-10007");
}

TEST_F(ObjectModel, AnyChoosesEveryElementAndNoOther)
{
    fApp.fElements.resize(2);
    std::set<std::string> seen;
    // If both elements are equally likely, the chance that 200 draws miss one of them is 2 in 2 to
    // the power 200. A draw outside the list would add an error number to the set and fail the
    // comparison.
    for (int i = 0; i < 200; ++i)
        seen.insert(Resolved(Ordinal(kAEAny)));
    EXPECT_EQ(seen, (std::set<std::string>{"one", "two"}));
    // With a single element the choice has to be that one, which checks both ends of the range
    // drawn from.
    fApp.fElements.resize(1);
    EXPECT_EQ(Resolved(Ordinal(kAEAny)), "one");
}

TEST_F(ObjectModel, NamesMatchCaseBlindAndComposedOrNotAndIDsMatchExactly)
{
    fApp.Add(QString::fromUtf8("Caf\u00e9"));
    EXPECT_EQ(Resolved(Spec(cElement, AEDesc(), formName, MakeTextDesc(u"FOUR"))), "four");
    // The stored name has a single é, while this one is an e followed by a combining accent. They
    // match only if both are brought to one form, and the name that comes back is the stored one.
    EXPECT_EQ(Resolved(Spec(cElement, AEDesc(), formName, MakeTextDesc(u"cafe\u0301"))), "Caf\u00e9");
    EXPECT_EQ(Resolved(Spec(cElement, AEDesc(), formName, MakeTextDesc(u"five"))), "-10008");
    const int32_t lastID = fApp.fElements.back()->GetElementID();
    EXPECT_EQ(Resolved(Spec(cElement, AEDesc(), formUniqueID, MakeLongDesc(typeSInt32, lastID))),
              "Caf\u00e9");
    // An unknown key form gives the same error as a name that matches nothing.
    EXPECT_EQ(Resolved(Spec(cElement, AEDesc(), AECode("what"), MakeLongDesc(typeSInt32, 1))), "-10008");
    // A range needs its two boundaries.
    EXPECT_EQ(Resolved(Spec(cElement, AEDesc(), formRange, MakeLongDesc(typeSInt32, 1))), "-1702");
}

TEST_F(ObjectModel, PropertiesOfTheBaseAndUnknownOnes)
{
    AppleEvent reply;
    ASSERT_EQ(Send(kCoreEventClass, kAEGetData, {{keyDirectObject, PropertyOf(ByIndex(3), pIndex)}}, &reply),
              0);
    AEDesc result;
    ASSERT_EQ(AEGetParamDesc(&reply, keyDirectObject, typeSInt32, &result), 0);
    EXPECT_EQ(ReadBigEndian32(result.data), 3);
    ASSERT_EQ(Send(kCoreEventClass, kAEGetData, {{keyDirectObject, PropertyOf(ByIndex(2), pClass)}}, &reply),
              0);
    ASSERT_EQ(AEGetParamDesc(&reply, keyDirectObject, typeType, &result), 0);
    // The reader returns a signed number, so it is cast back to compare with the unsigned class
    // code.
    EXPECT_EQ(uint32_t(ReadBigEndian32(result.data)), cElement);
    // A name asked for in types it cannot take comes as Unicode text.
    AEDesc types;
    AECreateList(false, &types);
    for (const DescType type : {typeSInt32, typeBoolean}) {
        const AEDesc item = MakeLongDesc(typeType, int32_t(type));
        // Index 0 appends to the list, which keeps the types in the order asked for.
        AEPutDesc(&types, 0, &item);
    }
    ASSERT_EQ(Send(kCoreEventClass, kAEGetData,
                   {{keyDirectObject, PropertyOf(ByIndex(1), pName)}, {keyAERequestedType, types}}, &reply),
              0);
    // The wild card takes the value as it stands. Asking for text here would coerce it and hide
    // the type that the handler chose.
    ASSERT_EQ(AEGetParamDesc(&reply, keyDirectObject, typeWildCard, &result), 0);
    EXPECT_EQ(result.descriptorType, typeUnicodeText);
    EXPECT_EQ(TextOf(result), QStringLiteral("one"));

    // The error for an unknown property depends on the way in: an event reports errAENotAnElement,
    // a direct call on the object errAECantHandleClass.
    EXPECT_EQ(Send(kCoreEventClass, kAEGetData, {{keyDirectObject, PropertyOf(ByIndex(1), AECode("zzzz"))}},
                   &reply),
              errAENotAnElement);
    // Names the application as its container but is not added to it. With four listed elements its
    // index therefore comes out as 4 + 1 = 5.
    Element loose(&fApp, QStringLiteral("loose"), &fApp.fLog);
    AEDesc out;
    EXPECT_EQ(ErrorOf([&] { loose.DoPropertyGetDataEvent(AECode("zzzz"), nullptr, &out); }),
              errAECantHandleClass);
    // An object its container does not list is after the last.
    EXPECT_EQ(loose.GetElementIndex(), 5);
}

TEST_F(ObjectModel, TemporariesEndWithTheirEventAndStaleTokensNameNothing)
{
    // Declared outside the block so that the token outlives the event and the object it names.
    AEDesc stale;
    {
        AppleEvent event;
        AECreateAppleEvent(AECode("test"), AECode("test"), 0, &event);
        CAppleEvent wrapper(&event, nullptr, 0);
        // The wrapper's end disposes of this element, so the test must not delete it.
        auto* temporary = new Element(&fApp, QStringLiteral("temp"), &fApp.fLog, true);
        temporary->MakeToken(&stale);
        ASSERT_EQ(CAppleEventObject::TokenToPtr(&stale), temporary);
        // A token of the same number but another class is no token of it.
        AEDesc forged = stale;
        // The ID bytes stay the same and just the class differs, so the lookup has to compare
        // both.
        forged.descriptorType = AECode("docu");
        EXPECT_EQ(CAppleEventObject::TokenToPtr(&forged), nullptr);
    }
    // The object is gone, yet the ID can still be looked up: it finds nothing, where a stored
    // address would point to freed memory.
    EXPECT_EQ(CAppleEventObject::TokenToPtr(&stale), nullptr);
    AEDesc permanent;
    fApp.fElements[0]->MakeToken(&permanent);
    EXPECT_EQ(CAppleEventObject::TokenToPtr(&permanent), fApp.fElements[0].get());
    // A token holds an ID of four bytes, not an address.
    EXPECT_EQ(permanent.data.size(), 4u);
}

TEST_F(ObjectModel, AFourthNestedEventFailsAndLeavesTheOuterThree)
{
    AppleEvent event;
    AECreateAppleEvent(AECode("test"), AECode("test"), 0, &event);
    CAppleEvent first(&event, nullptr, 1);
    CAppleEvent second(&event, nullptr, 2);
    // Made while the second event is current, so it belongs to that one and not to the third.
    auto* kept = new Element(&fApp, QStringLiteral("made in the second"), &fApp.fLog, true);
    AEDesc token;
    kept->MakeToken(&token);
    {
        CAppleEvent third(&event, nullptr, 3);
        // The constructor throws, so no destructor runs for the fourth event. The constructor
        // itself must leave the nesting as it found it, which the next check confirms by finding
        // the third still current.
        EXPECT_EQ(ErrorOf([&] { CAppleEvent fourth(&event, nullptr, 4); }), errAEEventNotHandled);
        EXPECT_EQ(CAppleEvent::GetCurrentEvent(), &third);
    }
    // The end of the third event uncovers the second and takes away none of the second's
    // temporaries.
    EXPECT_EQ(CAppleEvent::GetCurrentEvent(), &second);
    EXPECT_EQ(CAppleEventObject::TokenToPtr(&token), kept);
}

TEST_F(ObjectModel, DataSizeOfNothingIsZero)
{
    // Answers with an empty descriptor, so the size has to come out as 0 rather than as an error.
    class Empty : public Element {
    public:
        using Element::Element;
        void DoGetDataEvent(CAppleEvent*, AEDesc* result) override { *result = AEDesc(); }
    } empty(&fApp, QStringLiteral("empty"), &fApp.fLog);
    AppleEvent event;
    AECreateAppleEvent(kCoreEventClass, kAEGetDataSize, 0, &event);
    CAppleEvent wrapper(&event, nullptr, 0);
    AEDesc result;
    empty.DoGetDataSizeEvent(&wrapper, &result);
    EXPECT_EQ(ReadBigEndian32(result.data), 0);
}

TEST_F(ObjectModel, ResultEventsGoToTheNamedObjectsOrTheApplication)
{
    AppleEvent reply;
    // The direct object is plain text and not a specifier, so it names no object and the
    // application answers instead.
    ASSERT_EQ(Send(kCoreEventClass, kAEGetData, {{keyDirectObject, MakeTextDesc(u"plain")}}, &reply), 0);
    AEDesc result;
    AEGetParamDesc(&reply, keyDirectObject, typeWildCard, &result);
    EXPECT_EQ(TextOf(result), QStringLiteral("application"));

    // 'every element' resolves to a list of tokens: each answers, in order.
    ASSERT_EQ(Send(kCoreEventClass, kAEGetData, {{keyDirectObject, Ordinal(kAEAll)}}, &reply), 0);
    AEGetParamDesc(&reply, keyDirectObject, typeWildCard, &result);
    ASSERT_TRUE(result.IsList());
    ASSERT_EQ(result.items.size(), 4u);
    EXPECT_EQ(TextOf(result.items[0]), QStringLiteral("one"));
    EXPECT_EQ(TextOf(result.items[3]), QStringLiteral("four"));
}

TEST_F(ObjectModel, InsertionLocationPicksTheReceiver)
{
    AppleEvent reply;
    const AEDesc kind = MakeLongDesc(typeType, int32_t(cElement));
    // No insertion location is given, so the application is the receiver.
    ASSERT_EQ(Send(kCoreEventClass, kAECreateElement, {{keyAEObjectClass, kind}}, &reply), 0);
    auto location = [](DescType position) {
        // Builds the location as a record of an object and a position, then coerces it to the type
        // the handler expects. The object is the second element in all cases, so the position
        // alone decides who receives the event.
        AEDesc record;
        AECreateList(true, &record);
        const AEDesc object = ByIndex(2);
        AEPutKeyDesc(&record, keyAEObject, &object);
        const AEDesc where = MakeLongDesc(typeEnumerated, int32_t(position));
        AEPutKeyDesc(&record, keyAEPosition, &where);
        AEDesc insertion;
        AECoerceDesc(&record, typeInsertionLoc, &insertion);
        return insertion;
    };
    // The end of element two lies inside it, so that element receives the event. The place before
    // it lies in its container, so there the application does.
    ASSERT_EQ(Send(kCoreEventClass, kAECreateElement, {{keyAEInsertHere, location(kAEEnd)}}, &reply), 0);
    ASSERT_EQ(Send(kCoreEventClass, kAECreateElement, {{keyAEInsertHere, location(kAEBefore)}}, &reply), 0);
    // An unknown position fails before any receiver is called, which is why four sends leave three
    // log entries.
    EXPECT_EQ(Send(kCoreEventClass, kAECreateElement, {{keyAEInsertHere, location(AECode("side"))}}, &reply),
              errAECorruptData);
    EXPECT_EQ(fApp.fLog, (std::vector<std::string>{"crel app", "crel two", "crel app"}));
}

TEST_F(ObjectModel, GopherEventsNeedASelection)
{
    AppleEvent reply;
    // Without a selection the event is refused rather than passed to the application.
    EXPECT_EQ(Send(kMiscEventClass, kAECopy, {}, &reply), errAEEventNotHandled);
    fApp.fSelection = fApp.fElements[3].get();
    EXPECT_EQ(Send(kMiscEventClass, kAECopy, {}, &reply), 0);
    EXPECT_EQ(fApp.fLog, (std::vector<std::string>{"copy four"}));
}

TEST_F(ObjectModel, UnreadParametersFailAndTheReplyCarriesTheErrorText)
{
    AppleEvent reply;
    // The handler reads the direct object but not the extra parameter, and FailMoreRequiredParams
    // in the application's DoGetDataEvent turns that into an error.
    EXPECT_EQ(Send(kCoreEventClass, kAEGetData,
                   {{keyDirectObject, MakeTextDesc(u"x")}, {AECode("xtra"), MakeTextDesc(u"y")}}, &reply),
              errAEParamMissed);
    AEDesc text;
    ASSERT_EQ(AEGetParamDesc(&reply, keyErrorString, typeUnicodeText, &text), 0);
    EXPECT_FALSE(TextOf(text).isEmpty());
    AEDesc number;
    ASSERT_EQ(AEGetParamDesc(&reply, keyErrorNumber, typeSInt32, &number), 0);
    // The number in the reply must agree with the error returned to the sender.
    EXPECT_EQ(ReadBigEndian32(number.data), errAEParamMissed);

    // A sender that wants no reply gets neither result nor text, and the handler still fails.
    AppleEvent event;
    AECreateAppleEvent(kCoreEventClass, kAEGetData, 0, &event);
    // There are just four elements, so resolving index 9 fails inside the handler.
    const AEDesc spec = ByIndex(9);
    AEPutParamDesc(&event, keyDirectObject, &spec);
    EXPECT_EQ(AEProcessAppleEvent(&event, nullptr), errAEIndexTooLarge);
}

TEST_F(ObjectModel, TheDirectObjectIsResolvedOnce)
{
    AppleEvent event;
    AECreateAppleEvent(kCoreEventClass, kAEGetData, 0, &event);
    const AEDesc spec = ByIndex(2);
    AEPutParamDesc(&event, keyDirectObject, &spec);
    CAppleEvent wrapper(&event, nullptr, 0);
    AEDesc first;
    AEDesc second;
    const int countsBefore = fApp.fCounts;
    EXPECT_TRUE(wrapper.GetDirectObject(&first));
    const int countsAfterOne = fApp.fCounts;
    EXPECT_TRUE(wrapper.GetDirectObject(&second));
    // The second call must answer from what the first one found, so the number of counts stays
    // put.
    EXPECT_EQ(fApp.fCounts, countsAfterOne);
    // Guards the check above: if resolving did not count at all, equal numbers would prove
    // nothing.
    EXPECT_GT(countsAfterOne, countsBefore);
    EXPECT_EQ(first.data, second.data);
}

TEST_F(ObjectModel, InteractionFollowsTheSendersLevelAndIsAskedOnce)
{
    // Static because the procedure is a lambda without captures and could not reach an ordinary
    // local.
    static int sAsked = 0;
    CAppleEvent::SetInteractionProc([](int32_t) -> int32_t {
        ++sAsked;
        return 0;
    });
    const struct {
        int32_t level;
        // Level 0 asks for nothing in particular and is treated like a refusal.
        bool permitted;
    } cases[] = {{kAENeverInteract, false}, {kAECanInteract, true}, {kAEAlwaysInteract, true}, {0, false}};
    for (const auto& c : cases) {
        AppleEvent event;
        AECreateAppleEvent(AECode("test"), AECode("test"), 0, &event);
        const AEDesc level = MakeLongDesc(typeSInt32, c.level);
        AEPutAttributeDesc(&event, keyInteractLevelAttr, &level);
        CAppleEvent wrapper(&event, nullptr, 0);
        EXPECT_EQ(wrapper.InteractionPermitted(true), c.permitted) << c.level;
        // Set back after InteractionPermitted, so just the two requests below are counted.
        sAsked = 0;
        const int32_t first = wrapper.RequestInteraction(100);
        const int32_t second = wrapper.RequestInteraction(100);
        EXPECT_EQ(first == 0, c.permitted);
        EXPECT_EQ(second, first);
        // A permitted event asks once, and the second request repeats the first answer. A refused
        // one is turned down by its level without asking, so the count stays 0.
        EXPECT_EQ(sAsked, c.permitted ? 1 : 0);
    }
    // The procedure is global to the class and would otherwise still be installed for later tests.
    CAppleEvent::SetInteractionProc(nullptr);
}
