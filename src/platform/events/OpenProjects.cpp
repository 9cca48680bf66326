/*
 * Lets running programs find each other on the session bus and ask whether one has a given project
 * open. OpenProjectsService publishes an object whose slot passes the path to the program's
 * handler; BringForwardElsewhere is the asking side, which lists the bus names, picks those with
 * the shared prefix and calls them one after another until one answers true. Both sides build
 * names from the prefix and the process ID, which is how a program recognises and skips its own.
 */
#include "platform/events/OpenProjects.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The process ID is appended, so process 4321 holds org.quilvar.Quilvar.Projects.p4321. The letter
// before the number is needed because no element of a well-known bus name may begin with a digit.
constexpr const char* kNamePrefix = "org.quilvar.Quilvar.Projects.p";
constexpr const char* kObjectPath = "/org/quilvar/Projects";
constexpr const char* kInterface = "org.quilvar.Projects";
constexpr const char* kBringForwardMethod = "BringForward";
// A program busy in a long step of its own still answers between steps; one that never does is no
// reason to hold up the open.
constexpr int kAnswerMilliseconds = 3000;

}  // namespace

// The object on the bus; the bus runs its slot on the main thread's loop.
class ProjectsBusObject : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.quilvar.Projects")

public:
    explicit ProjectsBusObject(BringForwardHandler handler) : fHandler(std::move(handler)) {}

public Q_SLOTS:
    // Without a handler the answer is false; calling an empty std::function would throw.
    bool BringForward(const QString& path) { return fHandler && fHandler(path.toStdString()); }

private:
    BringForwardHandler fHandler;
};

OpenProjectsService::OpenProjectsService() = default;

OpenProjectsService::~OpenProjectsService()
{
    Stop();
}

bool OpenProjectsService::Start(BringForwardHandler handler)
{
    Stop();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    const std::string name = kNamePrefix + std::to_string(::getpid());
    auto object = std::make_unique<ProjectsBusObject>(std::move(handler));
    // The object is published before the name, so a program that finds the name in the list can
    // already call the object.
    if (!bus.registerObject(QString::fromLatin1(kObjectPath), object.get(), QDBusConnection::ExportAllSlots))
        return false;
    if (!bus.registerService(QString::fromStdString(name))) {
        bus.unregisterObject(QString::fromLatin1(kObjectPath));
        return false;
    }
    // fObject is set only after both registrations succeed, and Stop takes it as the sign that
    // there is something to withdraw.
    fObject = std::move(object);
    fName = name;
    return true;
}

void OpenProjectsService::Stop()
{
    if (!fObject)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(QString::fromStdString(fName));
    bus.unregisterObject(QString::fromLatin1(kObjectPath));
    fObject.reset();
    fName.clear();
}

bool BringForwardElsewhere(const std::string& path)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr)
        return false;
    const QString own = QString::fromLatin1(kNamePrefix) + QString::number(::getpid());
    // If the list cannot be had, value() is empty and the answer is false. The list is a snapshot:
    // a program that quits before its call gives an error reply, and the loop goes on.
    const QStringList names = bus.interface()->registeredServiceNames().value();
    for (const QString& name : names) {
        if (!name.startsWith(QLatin1String(kNamePrefix)) || name == own)
            continue;
        QDBusMessage call = QDBusMessage::createMethodCall(name, QString::fromLatin1(kObjectPath),
                                                           QString::fromLatin1(kInterface),
                                                           QString::fromLatin1(kBringForwardMethod));
        call << QString::fromStdString(path);
        // The calls block in turn, so two programs that do not answer delay the caller by up to 6
        // seconds.
        const QDBusMessage reply = bus.call(call, QDBus::Block, kAnswerMilliseconds);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
            reply.arguments().front().toBool())
            return true;
    }
    return false;
}

// stat follows symbolic links, so a link and its target compare equal. If either path cannot be
// read the answer is false, even when the two strings are identical.
bool SameFile(const std::string& first, const std::string& second)
{
    struct stat a {};
    struct stat b {};
    if (::stat(first.c_str(), &a) != 0 || ::stat(second.c_str(), &b) != 0)
        return false;
    // Inode numbers are unique only within one device, so both must match.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace platform

#include "OpenProjects.moc"
