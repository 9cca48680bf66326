#pragma once

#include "platform/events/AEDesc.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

// Events from other programs over the session bus. The application owns one service name; its one
// method takes an event class, an event ID and the flattened event (a record of parameters, or an event
// whose attributes other than the optional keywords are ignored) and answers the flattened reply with
// the error number and its text. Nothing that crosses the bus is an address: tokens stay inside.
namespace platform {

constexpr const char* kEventServiceName = "org.quilvar.Quilvar";
constexpr const char* kEventObjectPath = "/org/quilvar/Quilvar";
constexpr const char* kEventInterface = "org.quilvar.Events";
constexpr const char* kEventMethod = "Send";
constexpr const char* kRecordedSignal = "Recorded";
// The interaction level an event from the bus carries: the sender is not at the screen.
constexpr int32_t kBusInteractLevel = kAENeverInteract;

class EventServiceObject;

// While it lives, the service name is held on the session bus and calls reach AEProcessAppleEvent on
// the main thread's event loop.
class EventService {
public:
    EventService();
    ~EventService();
    EventService(const EventService&) = delete;
    EventService& operator=(const EventService&) = delete;

    // False with a readable reason when there is no session bus or the name is taken.
    bool Start(const QString& serviceName = QString::fromLatin1(kEventServiceName));
    void Stop();
    bool IsRunning() const { return fRunning; }
    // Tells the listeners on the bus of an event the application recorded: the signal kRecordedSignal
    // with the event's class, ID and flattened form.
    void AnnounceRecorded(const AppleEvent& event);
    const QString& LastError() const { return fError; }

private:
    std::unique_ptr<EventServiceObject> fObject;
    QString fServiceName;
    QString fError;
    bool fRunning = false;
};

// One call of the bus method, as the service answers it: the event built from what the caller sent and
// handled by this process's handlers; answers the flattened reply (a record without attributes), with
// the handler's result, or the reason the event could not be built, in `error`.
QByteArray AnswerBusCall(AEEventClass eventClass, AEEventID eventID, const QByteArray& event, int32_t& error,
                         QString& errorText);

// The result of sending an event to another program.
struct BusReply {
    int32_t error = 0;  // the handler's result, or the bus's failure as -1708 with its text
    QString errorText;
    AEDesc reply;
};

// Sends an event to the program that holds `serviceName` and waits at most timeoutMs for the answer.
BusReply SendEventOverBus(const QString& serviceName, AEEventClass eventClass, AEEventID eventID,
                          const AppleEvent& event, int timeoutMs = 10000);

}  // namespace platform
