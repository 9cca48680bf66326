/*
 * Measures what an idle application costs by running its event loop for about five seconds and
 * dividing the process's CPU time by the time on the clock. An idle chore ends the run by sending
 * the quit command once its deadline has passed. The result is printed, not checked.
 */
#include "framework/app/CApplication.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"

#include "support/ThreadLayer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

namespace {

// User and system time of this process, in seconds, from /proc/self/stat.
double ProcessSeconds()
{
    std::ifstream stat("/proc/self/stat");
    const std::string line((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The program name stands in parentheses and may hold spaces, so counting starts after the
    // last one: in "12 (a b) S 1" the first field read is S, which is field 3.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    long long user = 0;
    long long system = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14)
            user = std::stoll(field);
        if (index == 15) {
            system = std::stoll(field);
            break;
        }
    }
    // The counts are in clock ticks: at 100 ticks a second, 250 ticks are 2.5 seconds.
    return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

}  // namespace

// By hand: the share of a core an idle application uses, with the sleep limit this system sets.
// Run with --gtest_also_run_disabled_tests --gtest_filter='*IdleCpu*'.
TEST(IdleBench, DISABLED_IdleCpu)
{
    StartThreadLayer();
    auto* app = new CApplication;
    app->InitializeApp();
    app->SetNewDocAtStartup(false);
    const int32_t maxSleep = CApplication::cMaxSleepTime;
    // This is static and outlives the application, so the old value is put back at the end.
    CApplication::cMaxSleepTime = 3;
    class QuitAfter : public CChore {
    public:
        void Perform(int32_t*) override
        {
            if (std::chrono::steady_clock::now() >= fEnd)
                gApplication->DoCommand(cmdQuit);
        }
        std::chrono::steady_clock::time_point fEnd =
            std::chrono::steady_clock::now() + std::chrono::seconds(5);
    } chore;
    app->AssignIdleChore(&chore);
    const double cpuBefore = ProcessSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    app->Run();
    const double cpu = ProcessSeconds() - cpuBefore;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    // The chore is a local object, so it is taken off the application before either goes away.
    app->CancelIdleChore(&chore);
    std::printf("idle application: %.3f s of CPU in %.2f s, %.2f%% of a core\n", cpu, wall,
                100.0 * cpu / wall);
    CApplication::cMaxSleepTime = maxSleep;
    delete app;
}
