#include "sharing/SharingServices.h"

#include <QDebug>

#include <atomic>

namespace {

SharingServices sRefusing;
std::atomic<SharingServices*> sInstalled{&sRefusing};

}  // namespace

void SharingServices::ShowError(int32_t code, const TCFString& message)
{
    qWarning().noquote() << "Recorder sharing failed:" << code << message.Ref();
}

SharingServices* SharingServices::Install(SharingServices* services)
{
    SharingServices* before = sInstalled.exchange(services ? services : &sRefusing);
    return before == &sRefusing ? nullptr : before;
}

SharingServices& SharingServices::Get()
{
    return *sInstalled.load();
}
