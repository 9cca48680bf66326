#include "support/ThreadLayer.h"

#include "core/threads/LXThread.h"
#include "platform/MainLoop.h"

#include <gmock/gmock.h>

#include <thread>

void StartThreadLayer()
{
    static const int result = [] {
        static int argc = 1;
        static char name[] = "quilvar_tests";
        static char* argv[] = {name, nullptr};
        platform::InitializeMainLoop(argc, argv);
        // An application that a case started has started the layer already, as the program does once.
        return LXThread::sGlo.load() != nullptr ? 0 : LXThread::Init();
    }();
    ASSERT_EQ(result, 0);
}

void AwaitThreadEnd(int32_t id)
{
    // A thread ended unrun finishes its last steps without the lock; once it has left the table, one
    // more turn of the main thread joins it.
    while (LXThread::FindThreadByID(id)) {
        LXThread::Yield(nullptr);
        std::this_thread::yield();
    }
    LXThread::Yield(nullptr);
}
