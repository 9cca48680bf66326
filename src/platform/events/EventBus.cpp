/*
 * Carries events over the session bus in both directions as flattened byte arrays. For an incoming
 * call, the published object hands its arguments to AnswerBusCall, which rebuilds an event, runs
 * it through AEProcessAppleEvent and flattens the reply; SendEventOverBus is the calling side and
 * reads the same three results back. EventService holds the published name and object, and
 * AnnounceRecorded sends its signal only while the service runs. They share the process-wide
 * connection that QDBusConnection::sessionBus returns, so stopping withdraws the name and the
 * object but leaves the connection open.
 */
#include "platform/events/EventBus.h"

#include "platform/events/AEManager.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

namespace platform {

namespace {

constexpr int kMaxErrorTextBytes = 255;

// QByteArray copies the bytes here, so the result outlives the vector.
QByteArray ToByteArray(const std::vector<uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// Only a view: the span is valid as long as the QByteArray lives and is not modified.
std::span<const uint8_t> ToSpan(const QByteArray& bytes)
{
    return {reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())};
}

// The event the bus asked for: its parameters, and of its attributes only the optional keywords. What
// the caller says about class, ID, interaction or addresses is the method's and ours, not its.
int32_t BuildEvent(AEEventClass eventClass, AEEventID eventID, const QByteArray& flat, AppleEvent* event)
{
    AEDesc sent;
    // An empty array means an event without parameters, not a malformed one, so both the decoding
    // and the record check are skipped.
    if (!flat.isEmpty()) {
        if (const int32_t error = UnflattenDesc(ToSpan(flat), &sent))
            return error;
        if (!sent.IsRecord())
            return errAEWrongDataType;
    }
    AECreateAppleEvent(eventClass, eventID, 0, event);
    for (const AEKeyDesc& field : sent.fields)
        AEPutParamDesc(event, field.keyword, &field.descriptor);
    // Optional keywords are taken only as a list; in another form they are dropped without an
    // error, like the sender's other attributes.
    for (const AEKeyDesc& attribute : sent.attributes)
        if (attribute.keyword == keyOptionalKeywordAttr && attribute.descriptor.IsList())
            AEPutAttributeDesc(event, keyOptionalKeywordAttr, &attribute.descriptor);
    // The level comes from the constant alone: one among the sender's attributes was not copied by
    // the loop above.
    const AEDesc level = MakeLongDesc(typeSInt32, kBusInteractLevel);
    AEPutAttributeDesc(event, keyInteractLevelAttr, &level);
    return 0;
}

// A reply without an error text, or with one that cannot be had as Unicode text, gives an empty
// string and no error.
QString ErrorTextOf(const AEDesc& reply)
{
    AEDesc text;
    if (AEGetKeyDesc(&reply, keyErrorString, typeUnicodeText, &text) != 0)
        return QString();
    return QString::fromStdU16String(ReadUnicodeText(text.data)).left(kMaxErrorTextBytes);
}

}  // namespace

// The object on the bus. Its one slot is the method; the bus runs it on the main thread's loop.
class EventServiceObject : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.quilvar.Events")

public Q_SLOTS:
    // Qt D-Bus sends the return value first and then each non-const reference parameter, so a
    // caller gets three results in this order: reply bytes, error number, error text. Changing the
    // signature changes what SendEventOverBus must unpack.
    QByteArray Send(uint eventClass, uint eventID, const QByteArray& event, int& error, QString& errorText)
    {
        int32_t result = 0;
        QByteArray reply = AnswerBusCall(eventClass, eventID, event, result, errorText);
        error = result;
        return reply;
    }
};

QByteArray AnswerBusCall(AEEventClass eventClass, AEEventID eventID, const QByteArray& event, int32_t& error,
                         QString& errorText)
{
    AppleEvent built;
    AppleEvent reply;
    // The reply is made before the event, so that a failure to build the event can be reported in
    // it too.
    AECreateAppleEvent(AECode("aevt"), AECode("ansr"), 0, &reply);
    int32_t result = BuildEvent(eventClass, eventID, event, &built);
    if (result == 0) {
        result = AEProcessAppleEvent(&built, &reply);
    } else {
        // The reply says why as a handler's would: a caller may read only the reply.
        const AEDesc number = MakeLongDesc(typeSInt32, result);
        AEPutKeyDesc(&reply, keyErrorNumber, &number);
    }
    error = result;
    errorText = ErrorTextOf(reply);
    reply.attributes.clear();
    return ToByteArray(FlattenDesc(reply));
}

EventService::EventService() = default;

// Defined here, where EventServiceObject is a complete type; the unique_ptr in the header could
// not delete it from the forward declaration.
EventService::~EventService()
{
    Stop();
}

bool EventService::Start(const QString& serviceName)
{
    // Starting again replaces the earlier registration, even under another name. Stop does nothing
    // when the service is not running.
    Stop();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        fError = QStringLiteral("No session bus: %1").arg(bus.lastError().message());
        return false;
    }
    // The name first: a program that finds it taken leaves the bus as it was.
    if (!bus.registerService(serviceName)) {
        fError = QStringLiteral("The name %1 is taken on the session bus: %2")
                     .arg(serviceName, bus.lastError().message());
        return false;
    }
    fObject = std::make_unique<EventServiceObject>();
    if (!bus.registerObject(QString::fromLatin1(kEventObjectPath), fObject.get(),
                            QDBusConnection::ExportAllSlots)) {
        fError = QStringLiteral("The event object could not be published on the session bus.");
        // The name must be given back here: fRunning is still false, so a later Stop would return
        // without releasing it.
        bus.unregisterService(serviceName);
        fObject.reset();
        return false;
    }
    fServiceName = serviceName;
    fRunning = true;
    fError.clear();
    return true;
}

void EventService::AnnounceRecorded(const AppleEvent& event)
{
    if (!fRunning)
        return;
    AEDesc attribute;
    // Reads an attribute as a four-byte code, first byte highest: the bytes 61 65 76 74 give
    // 0x61657674. An attribute that is absent or not four bytes long gives 0, and the signal is
    // still sent.
    auto code = [&event, &attribute](AEKeyword keyword) -> uint {
        if (AEGetAttributeDesc(&event, keyword, typeType, &attribute) != 0 || attribute.data.size() != 4)
            return 0;
        return uint(uint32_t(ReadBigEndian32(attribute.data)));
    };
    const uint eventClass = code(keyEventClassAttr);
    const uint eventID = code(keyEventIDAttr);
    // The parameters only, as the bus method takes them: attributes can hold this process's own data.
    AppleEvent parameters = event;
    parameters.attributes.clear();
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kEventObjectPath),
                                                     QString::fromLatin1(kEventInterface),
                                                     QString::fromLatin1(kRecordedSignal));
    signal << eventClass << eventID << ToByteArray(FlattenDesc(parameters));
    QDBusConnection::sessionBus().send(signal);
}

void EventService::Stop()
{
    if (!fRunning)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object leaves the bus before it is deleted, so no call can be dispatched to a dead slot.
    // fServiceName is the name Start registered, which need not be the default one.
    bus.unregisterService(fServiceName);
    bus.unregisterObject(QString::fromLatin1(kEventObjectPath));
    fObject.reset();
    fRunning = false;
}

BusReply SendEventOverBus(const QString& serviceName, AEEventClass eventClass, AEEventID eventID,
                          const AppleEvent& event, int timeoutMs)
{
    BusReply answer;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        answer.error = errAEEventNotHandled;
        answer.errorText = QStringLiteral("No session bus.");
        return answer;
    }
    // Retyped on a copy, so the caller's event stays as it is: BuildEvent at the other end refuses
    // anything that is not a record.
    AEDesc sent = event;
    sent.descriptorType = typeAERecord;
    sent.kind = AEDesc::Kind::kRecord;
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, QString::fromLatin1(kEventObjectPath),
                                                       QString::fromLatin1(kEventInterface),
                                                       QString::fromLatin1(kEventMethod));
    call << uint(eventClass) << uint(eventID) << ToByteArray(FlattenDesc(sent));
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    // A timeout, an absent service and an error raised by the other side all arrive as a message
    // of another type. The size check also keeps the indexing below within the list.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 3) {
        answer.error = errAEEventNotHandled;
        answer.errorText = reply.errorMessage();
        return answer;
    }
    const QList<QVariant> values = reply.arguments();
    // The temporary byte array lives until the end of this full expression, so the span into it is
    // valid for the whole call.
    if (UnflattenDesc(ToSpan(values[0].toByteArray()), &answer.reply) != 0) {
        answer.error = errAECorruptData;
        return answer;
    }
    answer.error = values[1].toInt();
    answer.errorText = values[2].toString();
    return answer;
}

}  // namespace platform

#include "EventBus.moc"
