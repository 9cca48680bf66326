// A call of the bus method as another program makes it: the input is the event class, the event ID (four
// bytes each) and the flattened event. Every call answers a record without attributes; an event that
// cannot be read never reaches a handler and answers an error; one that can reaches the handler with the
// class and ID of the call, the parameters it was sent, the interaction level of a sender who is not at
// the screen and no attribute of the sender's other than its optional keywords; and the handler's result
// and error text come back as it left them, the text cut to what the reply may carry, the result in the
// reply as well.
#include "platform/events/EventBus.h"
#include "platform/events/AEManager.h"

#include <QByteArray>

#include <cstdlib>
#include <optional>
#include <set>

namespace {

constexpr qsizetype kMaxErrorText = 255;

void Require(bool holds)
{
    if (!holds)
        std::abort();
}

std::optional<AppleEvent> gHandled;

// Answers what the event asks: an error text when the direct object reads as text, with a failure.
int32_t Handler(const AppleEvent* event, AppleEvent* reply, intptr_t)
{
    gHandled = *event;
    AEDesc text;
    if (AEGetParamDesc(event, keyDirectObject, typeUnicodeText, &text) != 0)
        return 0;
    AEPutKeyDesc(reply, keyErrorString, &text);
    return errAEEventFailed;
}

uint32_t Code(std::span<const uint8_t> bytes)
{
    return bytes.size() < 4 ? 0 : uint32_t(ReadBigEndian32(bytes.first(4)));
}

uint32_t AttributeCode(const AppleEvent& event, AEKeyword keyword)
{
    AEDesc value;
    Require(AEGetAttributeDesc(&event, keyword, typeWildCard, &value) == 0 && value.data.size() == 4);
    return uint32_t(ReadBigEndian32(value.data));
}

// A record may name a keyword twice; the event keeps the last.
bool SameKeywords(const std::vector<AEKeyDesc>& a, const std::vector<AEKeyDesc>& b)
{
    const auto keywords = [](const std::vector<AEKeyDesc>& fields) {
        std::set<AEKeyword> set;
        for (const AEKeyDesc& field : fields)
            set.insert(field.keyword);
        return set;
    };
    return keywords(a) == keywords(b);
}

bool Installed()
{
    Require(AEInstallEventHandler(typeWildCard, typeWildCard, Handler, 0) == 0);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool installed = Installed();
    (void)installed;
    const std::span<const uint8_t> input(data, size);
    const uint32_t eventClass = Code(input);
    const uint32_t eventID = Code(input.subspan(std::min<size_t>(4, size)));
    const std::span<const uint8_t> flat = input.subspan(std::min<size_t>(8, size));
    const QByteArray event(reinterpret_cast<const char*>(flat.data()), qsizetype(flat.size()));

    gHandled.reset();
    int32_t error = 0;
    QString errorText;
    const QByteArray answer = platform::AnswerBusCall(eventClass, eventID, event, error, errorText);

    AEDesc reply;
    Require(UnflattenDesc({reinterpret_cast<const uint8_t*>(answer.constData()), size_t(answer.size())},
                          &reply) == 0);
    Require(reply.IsRecord() && reply.attributes.empty());
    Require(errorText.size() <= kMaxErrorText);
    // A failure says its number in the reply as well.
    AEDesc number;
    Require(error == 0 || (AEGetKeyDesc(&reply, keyErrorNumber, typeSInt32, &number) == 0 &&
                           number.data.size() == 4 && ReadBigEndian32(number.data) == error));

    AEDesc sent;
    const bool readable = flat.empty() || (UnflattenDesc(flat, &sent) == 0 && sent.IsRecord());
    Require(readable == gHandled.has_value());
    if (!readable) {
        Require(error != 0 && errorText.isEmpty());
        return 0;
    }
    const AppleEvent& handled = *gHandled;
    Require(AttributeCode(handled, keyEventClassAttr) == eventClass &&
            AttributeCode(handled, keyEventIDAttr) == eventID &&
            AttributeCode(handled, keyInteractLevelAttr) == uint32_t(platform::kBusInteractLevel));
    Require(SameKeywords(handled.fields, sent.fields));
    for (const AEKeyDesc& attribute : handled.attributes)
        Require(attribute.keyword == keyEventClassAttr || attribute.keyword == keyEventIDAttr ||
                attribute.keyword == keyReturnIDAttr || attribute.keyword == keyInteractLevelAttr ||
                (attribute.keyword == keyOptionalKeywordAttr && attribute.descriptor.IsList()));

    AEDesc text;
    if (AEGetParamDesc(&handled, keyDirectObject, typeUnicodeText, &text) == 0) {
        Require(error == errAEEventFailed);
        Require(errorText == QString::fromStdU16String(ReadUnicodeText(text.data)).left(kMaxErrorText));
    } else {
        Require(error == 0 && errorText.isEmpty());
    }
    return 0;
}
