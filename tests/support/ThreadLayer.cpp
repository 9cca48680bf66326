#include "support/ThreadLayer.h"

#include "core/threads/LXThread.h"
#include "platform/MainLoop.h"

#include <gmock/gmock.h>

void StartThreadLayer()
{
    static const int result = [] {
        static int argc = 1;
        static char name[] = "quilvar_tests";
        static char* argv[] = {name, nullptr};
        platform::InitializeMainLoop(argc, argv);
        return LXThread::Init();
    }();
    ASSERT_EQ(result, 0);
}
