/*
 * Stores, finds and deletes passwords through libsecret while limiting how long a silent bus or
 * service can hold the caller. The public calls wrap their library call in a lambda and hand it to
 * Run, which starts a detached thread that first asks the session bus for a secret service and
 * runs the lambda only if there is one. The caller meanwhile waits on the shared Operation as its
 * phase goes from kAsking to kWorking to kDone, or straight to kDone without a service. Both sides
 * own the Operation, so the last one to finish frees it.
 */
#include "platform/Keyring.h"

#include "platform/Errors.h"

#include <libsecret/secret.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {
namespace {

constexpr const char* kSecretService = "org.freedesktop.secrets";
// Asking the bus is quick when it answers at all.
constexpr int kBusTimeoutMilliseconds = 2000;
constexpr auto kBusTimeout = std::chrono::milliseconds(kBusTimeoutMilliseconds);
// An operation may wait for the user to unlock the keyring; past this it is given up.
constexpr auto kOperationTimeout = std::chrono::seconds(30);

// Stored items are matched by this schema's name and its two attributes, so renaming any of them
// would leave passwords stored earlier unfound.
const SecretSchema* Schema()
{
    static const SecretSchema schema = {"org.quilvar.GenericPassword",
                                        SECRET_SCHEMA_NONE,
                                        {
                                            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        },
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPointer = std::unique_ptr<GError, ErrorFree>;

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

struct VariantUnref {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

// A call of the bus's own interface; null when it does not answer in time.
Variant AskBus(GDBusConnection* bus, const char* method, GVariant* parameters, const char* replyType)
{
    GError* error = nullptr;
    // The call takes over the floating reference of `parameters`, so callers free nothing. A reply
    // of another type than `replyType` counts as an error and gives null.
    Variant reply(g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method, parameters,
        G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE, kBusTimeoutMilliseconds, nullptr, &error));
    const ErrorPointer own(error);
    return reply;
}

// Whether a secret service runs on the session bus or can be started by it.
bool ServiceReachable()
{
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    const ErrorPointer ownError(error);
    if (!bus)
        return false;
    // The session connection is shared by the whole process; this gives back only the reference
    // taken here.
    const std::unique_ptr<GDBusConnection, ObjectUnref> own(bus);
    if (const Variant owned = AskBus(bus, "NameHasOwner", g_variant_new("(s)", kSecretService), "(b)")) {
        gboolean has = FALSE;
        g_variant_get(owned.get(), "(b)", &has);
        if (has)
            return true;
    }
    // A service that is not running yet still counts when the bus can start it on first use.
    const Variant names = AskBus(bus, "ListActivatableNames", nullptr, "(as)");
    if (!names)
        return false;
    GVariantIter* iterator = nullptr;
    g_variant_get(names.get(), "(as)", &iterator);
    bool found = false;
    const gchar* name = nullptr;
    // "&s" borrows the name from the reply, so leaving the loop early leaves only the iterator to
    // free.
    while (!found && g_variant_iter_loop(iterator, "&s", &name))
        found = g_strcmp0(name, kSecretService) == 0;
    g_variant_iter_free(iterator);
    return found;
}

// What an operation and its caller share. The operation runs on a thread of its own, so that a bus or
// service that never answers cannot keep the caller: past its time the caller goes on without it, and
// the thread ends on its own when the library gives up.
struct Operation {
    enum class Phase { kAsking, kWorking, kDone };

    std::mutex lock;
    std::condition_variable changed;
    Phase phase = Phase::kAsking;
    // Starts as the failure, so a thread that finds no service need only enter kDone.
    int32_t result = kErrKeyringNotAvailable;
    std::string password;
    GCancellable* cancellable = g_cancellable_new();

    ~Operation() { g_object_unref(cancellable); }

    // The phase changes under the lock, so a waiter cannot miss the change between testing its
    // condition and going to sleep.
    void Enter(Phase next)
    {
        {
            std::lock_guard hold(lock);
            phase = next;
        }
        changed.notify_all();
    }
};

// A cancelled error has two sources: if our own cancellable was triggered the caller had run out
// of time, and the answer is kErrKeyringNotAvailable rather than kErrUserCanceled.
int32_t ResultOf(GError* error, GCancellable* cancellable)
{
    if (!error)
        return kNoErr;
    // Cancelled, but not by us: the user dismissed the prompt to unlock the keyring.
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) && !g_cancellable_is_cancelled(cancellable))
        return kErrUserCanceled;
    return kErrKeyringNotAvailable;
}

// Runs `work` (int32_t(Operation&)) once a secret service is known to be there.
template <class Work>
int32_t Run(Work work, std::string* password = nullptr)
{
    const auto operation = std::make_shared<Operation>();
    // The thread may outlive the caller's stack frame, so it holds the operation and the work by
    // value. A reference to a caller's string inside `work` could dangle after a timeout.
    std::thread([operation, work]() mutable {
        if (!ServiceReachable()) {
            operation->Enter(Operation::Phase::kDone);
            return;
        }
        operation->Enter(Operation::Phase::kWorking);
        const int32_t result = work(*operation);
        {
            // Written before kDone is entered, so a caller woken by that phase reads the final
            // result.
            std::lock_guard hold(operation->lock);
            operation->result = result;
        }
        operation->Enter(Operation::Phase::kDone);
    }).detach();

    std::unique_lock hold(operation->lock);
    // This limit covers connecting and both bus questions together: if each question took 1.5
    // seconds, the caller would leave after 2. A thread already at kDone also satisfies the test.
    const bool asked = operation->changed.wait_for(
        hold, kBusTimeout, [&] { return operation->phase != Operation::Phase::kAsking; });
    // The 30 seconds start once the service is known, so a caller waits about 32 seconds at most.
    const bool done = asked && operation->changed.wait_for(hold, kOperationTimeout, [&] {
        return operation->phase == Operation::Phase::kDone;
    });
    if (!done) {
        // Asks a library call in progress to stop; the caller does not wait for it, and a late
        // result stays in the operation.
        g_cancellable_cancel(operation->cancellable);
        return kErrKeyringNotAvailable;
    }
    if (password && operation->result == kNoErr)
        *password = std::move(operation->password);
    return operation->result;
}

}  // namespace

bool KeyringAvailable()
{
    // The work does nothing, so success means just that a service was found; no password is
    // touched.
    return Run([](Operation&) { return kNoErr; }) == kNoErr;
}

int32_t StorePassword(const std::string& service, const std::string& account, const std::string& password,
                      const std::string& label)
{
    return Run([service, account, password, label](Operation& operation) {
        GError* error = nullptr;
        secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), password.c_str(),
                                   operation.cancellable, &error, "service", service.c_str(), "account",
                                   account.c_str(), nullptr);
        const ErrorPointer own(error);
        return ResultOf(error, operation.cancellable);
    });
}

int32_t FindPassword(const std::string& service, const std::string& account, std::string& password)
{
    password.clear();
    return Run(
        [service, account](Operation& operation) {
            GError* error = nullptr;
            gchar* found = secret_password_lookup_sync(Schema(), operation.cancellable, &error, "service",
                                                       service.c_str(), "account", account.c_str(), nullptr);
            const ErrorPointer own(error);
            int32_t result = ResultOf(error, operation.cancellable);
            // A lookup that matches nothing returns null without setting an error.
            if (!result && !found)
                result = kErrKeyringItemNotFound;
            if (!result) {
                std::lock_guard hold(operation.lock);
                operation.password = found;
            }
            secret_password_free(found);  // wipes the library's copy
            return result;
        },
        &password);
}

int32_t DeletePassword(const std::string& service, const std::string& account)
{
    return Run([service, account](Operation& operation) {
        GError* error = nullptr;
        // The returned flag is ignored: when no item matched no error is set, and the result is
        // kNoErr.
        secret_password_clear_sync(Schema(), operation.cancellable, &error, "service", service.c_str(),
                                   "account", account.c_str(), nullptr);
        const ErrorPointer own(error);
        return ResultOf(error, operation.cancellable);
    });
}

}  // namespace platform
