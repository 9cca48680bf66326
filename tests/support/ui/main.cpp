#include "support/TestFiles.h"

#include <QApplication>
#include <gmock/gmock.h>

#include <dlfcn.h>
#include <link.h>

#include <cstring>

namespace {

// The system's OpenGL drivers are unloaded when the display closes, while memory they never free is
// still counted; kept loaded, the leak checker can name them, and their own leaks are suppressed by
// that name instead of showing as frames of no library.
void KeepOpenGLDriversLoaded()
{
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, "/dri/") != nullptr)
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

}  // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleMock(&argc, argv);
    const PrivateHome home;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const QApplication application(argc, argv);
    const int result = RUN_ALL_TESTS();
    KeepOpenGLDriversLoaded();
    return result;
}
