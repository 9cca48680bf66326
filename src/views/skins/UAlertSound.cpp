/*
 * Counts each alert sound in an atomic before it beeps, so the count grows even without a
 * QApplication.
 */
#include "views/skins/UAlertSound.h"

#include <QApplication>

#include <atomic>

namespace {

std::atomic<int> sSounded{0};

}  // namespace

void SysBeep(int16_t)
{
    ++sSounded;
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
        QApplication::beep();
}

int AlertSoundCount()
{
    return sSounded;
}
