/*
 * Shows a line of text in the launcher's menu by serving a small menu object on the session bus.
 * SetLauncherMenuText registers the object once, stores the text in it, signals that the layout
 * changed and then sends the launcher the menu's path. Launchers call back into handleMessage,
 * which builds each answer from the stored text and revision. A mutex guards those two, since
 * setting the text and answering a call may happen on different threads.
 */
#include "platform/windowing/Desktop.h"

#include "platform/windowing/DesktopInternal.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDBusVirtualObject>

#include <mutex>

namespace platform {

const char* const kLauncherMenuPath = "/com/quilvar/LauncherMenu";

namespace {

// The launcher's menu in the layout launchers read (com.canonical.dbusmenu): the root and one item that
// shows a text and cannot be chosen.
struct MenuLayoutItem {
    // Written to the bus as (ia{sv}av). The children travel as variants because a D-Bus signature
    // cannot contain itself.
    int32_t id = 0;
    QVariantMap properties;
    QList<QDBusVariant> children;
};
struct MenuItemProperties {
    int32_t id = 0;
    QVariantMap properties;
};

}  // namespace
}  // namespace platform

// The macro specializes a Qt template and must stand at global scope, before the first use of
// these types in a QVariant; hence the namespaces are closed and opened again.
Q_DECLARE_METATYPE(platform::MenuLayoutItem)
Q_DECLARE_METATYPE(platform::MenuItemProperties)

namespace platform {
namespace {

// The order of the fields is the wire format: it must match operator>> below and the signature
// given in introspect().
QDBusArgument& operator<<(QDBusArgument& out, const MenuLayoutItem& item)
{
    out.beginStructure();
    out << item.id << item.properties;
    // The element type is named so that an item without children still writes a typed, empty array
    // of variants.
    out.beginArray(qMetaTypeId<QDBusVariant>());
    for (const QDBusVariant& child : item.children)
        out << child;
    out.endArray();
    out.endStructure();
    return out;
}
const QDBusArgument& operator>>(const QDBusArgument& in, MenuLayoutItem& item)
{
    in.beginStructure();
    in >> item.id >> item.properties;
    in.beginArray();
    // Cleared first, so that reading into a used item does not append to its old children.
    item.children.clear();
    while (!in.atEnd()) {
        QDBusVariant child;
        in >> child;
        item.children << child;
    }
    in.endArray();
    in.endStructure();
    return in;
}
QDBusArgument& operator<<(QDBusArgument& out, const MenuItemProperties& item)
{
    out.beginStructure();
    out << item.id << item.properties;
    out.endStructure();
    return out;
}
const QDBusArgument& operator>>(const QDBusArgument& in, MenuItemProperties& item)
{
    in.beginStructure();
    in >> item.id >> item.properties;
    in.endStructure();
    return in;
}

const char* const kMenuInterface = "com.canonical.dbusmenu";
constexpr int32_t kTextItem = 1;

class LauncherMenu : public QDBusVirtualObject {
public:
    LauncherMenu()
    {
        // QtDBus can only marshal types registered with it. This happens in the constructor,
        // before the object is put on the bus, so it is done before the first call arrives. The
        // list needs its own registration besides its element's.
        qDBusRegisterMetaType<MenuLayoutItem>();
        qDBusRegisterMetaType<MenuItemProperties>();
        qDBusRegisterMetaType<QList<MenuItemProperties>>();
    }

    // Answers the menu's revision.
    uint32_t SetText(const QString& text)
    {
        // The text and its revision change under one lock, so GetLayout never pairs a new text
        // with an old revision. The first text gets revision 1.
        const std::lock_guard<std::mutex> hold(fMutex);
        fText = text;
        return ++fRevision;
    }

    // These signatures must agree with what handleMessage reads and appends: GetLayout, for one,
    // takes three arguments and answers a "u" and an "(ia{sv}av)". A change to one side needs the
    // same change to the other.
    QString introspect(const QString&) const override
    {
        return QStringLiteral(
            "<interface name=\"com.canonical.dbusmenu\">"
            "<property name=\"Version\" type=\"u\" access=\"read\"/>"
            "<property name=\"TextDirection\" type=\"s\" access=\"read\"/>"
            "<property name=\"Status\" type=\"s\" access=\"read\"/>"
            "<property name=\"IconThemePath\" type=\"as\" access=\"read\"/>"
            "<method name=\"GetLayout\"><arg type=\"i\" direction=\"in\"/><arg type=\"i\" direction=\"in\"/>"
            "<arg type=\"as\" direction=\"in\"/><arg type=\"u\" direction=\"out\"/>"
            "<arg type=\"(ia{sv}av)\" direction=\"out\"/></method>"
            "<method name=\"GetGroupProperties\"><arg type=\"ai\" direction=\"in\"/>"
            "<arg type=\"as\" direction=\"in\"/><arg type=\"a(ia{sv})\" direction=\"out\"/></method>"
            "<method name=\"GetProperty\"><arg type=\"i\" direction=\"in\"/><arg type=\"s\" "
            "direction=\"in\"/>"
            "<arg type=\"v\" direction=\"out\"/></method>"
            "<method name=\"Event\"><arg type=\"i\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
            "<arg type=\"v\" direction=\"in\"/><arg type=\"u\" direction=\"in\"/></method>"
            "<method name=\"EventGroup\"><arg type=\"a(isvu)\" direction=\"in\"/>"
            "<arg type=\"ai\" direction=\"out\"/></method>"
            "<method name=\"AboutToShow\"><arg type=\"i\" direction=\"in\"/>"
            "<arg type=\"b\" direction=\"out\"/></method>"
            "<method name=\"AboutToShowGroup\"><arg type=\"ai\" direction=\"in\"/>"
            "<arg type=\"ai\" direction=\"out\"/><arg type=\"ai\" direction=\"out\"/></method>"
            "<signal name=\"LayoutUpdated\"><arg type=\"u\"/><arg type=\"i\"/></signal>"
            "</interface>");
    }

    // Collects the reply's arguments in `out` and sends them at the end. Returning false sends
    // nothing here and leaves QtDBus to answer the caller with an error, which is what unknown
    // members and wrong argument counts get.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QList<QVariant> in = message.arguments();
        const QString member = message.member();
        QList<QVariant> out;
        if (message.interface() == "org.freedesktop.DBus.Properties") {
            const QVariantMap all{{"Version", uint32_t(3)},
                                  {"TextDirection", QStringLiteral("ltr")},
                                  {"Status", QStringLiteral("normal")},
                                  {"IconThemePath", QStringList()}};
            if (member == "GetAll")
                out << all;
            else if (member == "Get" && in.size() == 2 && all.contains(in[1].toString()))
                out << QVariant::fromValue(QDBusVariant(all[in[1].toString()]));
            else
                return false;
        } else if (message.interface() == kMenuInterface || message.interface().isEmpty()) {
            // Held while the answer is built and released before the reply is sent, as `out` holds
            // its own copies by then.
            const std::lock_guard<std::mutex> hold(fMutex);
            if (member == "GetLayout" && in.size() == 3) {
                const int32_t parent = in[0].toInt();
                const int32_t depth = in[1].toInt();
                MenuLayoutItem layout{parent, PropertiesOf(parent), {}};
                // With the text "3 files", a request for parent 0 and depth -1 answers the root
                // with one child, item 1, labelled "3 files". Depth 0 asks for the root alone, and
                // an empty text leaves it without children.
                if (parent == 0 && depth != 0 && !fText.isEmpty())
                    layout.children << QDBusVariant(
                        QVariant::fromValue(MenuLayoutItem{kTextItem, PropertiesOf(kTextItem), {}}));
                out << fRevision << QVariant::fromValue(layout);
            } else if (member == "GetGroupProperties" && in.size() == 2) {
                QList<MenuItemProperties> items;
                // Ids that are not in the menu are left out: for 0, 1 and 7 the answer holds 0 and
                // 1, or just 0 while the text is empty.
                for (const int32_t id : qdbus_cast<QList<int32_t>>(in[0]))
                    if (id == 0 || (id == kTextItem && !fText.isEmpty()))
                        items << MenuItemProperties{id, PropertiesOf(id)};
                out << QVariant::fromValue(items);
            } else if (member == "GetProperty" && in.size() == 2) {
                const QVariantMap properties = PropertiesOf(in[0].toInt());
                // An unknown property answers an empty string, because an invalid QVariant cannot
                // be sent over D-Bus.
                out << QVariant::fromValue(QDBusVariant(properties.value(in[1].toString(), QString())));
            } else if (member == "Event") {
                // The one item cannot be chosen; opening and closing the menu change nothing.
            } else if (member == "EventGroup") {
                out << QVariant::fromValue(QList<int32_t>());
            } else if (member == "AboutToShow") {
                // False tells the launcher that it need not fetch the layout again before showing
                // the menu.
                out << false;
            } else if (member == "AboutToShowGroup") {
                out << QVariant::fromValue(QList<int32_t>()) << QVariant::fromValue(QList<int32_t>());
            } else {
                return false;
            }
        } else {
            return false;
        }
        connection.send(message.createReply(out));
        return true;
    }

private:
    // Reads fText without locking; the caller must hold fMutex, which is not recursive.
    QVariantMap PropertiesOf(int32_t id) const
    {
        if (id == 0)
            return {{"children-display", QStringLiteral("submenu")}};
        if (id == kTextItem)
            return {{"label", fText}, {"enabled", false}};
        return {};
    }

    std::mutex fMutex;
    QString fText;
    uint32_t fRevision = 0;
};

}  // namespace

bool SetLauncherMenuText(const QString& text)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // Made only once a bus is connected, and never deleted, so the bus cannot call into a
    // destroyed object.
    static LauncherMenu* const menu = new LauncherMenu;  // serves the bus for the rest of the run
    // Tried once per run: when the path cannot be registered, later calls answer false as well.
    static const bool registered = bus.registerVirtualObject(kLauncherMenuPath, menu);
    if (!registered)
        return false;
    // The text is stored before the signal goes out, so a launcher that reacts at once already
    // reads the new one.
    const uint32_t revision = menu->SetText(text);
    QDBusMessage changed = QDBusMessage::createSignal(kLauncherMenuPath, kMenuInterface, "LayoutUpdated");
    // The second argument is the item whose layout changed; 0 is the root, so the whole menu is
    // read again.
    changed << revision << int32_t(0);
    bus.send(changed);
    // An empty quicklist takes the menu away.
    return desktop_internal::SendLauncherUpdate(
        QVariantMap{{"quicklist", text.isEmpty() ? QString() : QString(kLauncherMenuPath)}});
}

}  // namespace platform
