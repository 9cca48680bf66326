/*
 * Sends the title and text that Q2Exporter's notifier receives to the desktop as a notification.
 */
#include "export/ui/DeviceExportNotices.h"

#include "export/device/Q2Exporter.h"
#include "platform/windowing/Desktop.h"

void InstallDeviceExportNotices()
{
    Q2Exporter::SetNotifier([](const TCFString& title, const TCFString& text) {
        platform::PostNotification(title.Ref(), text.Ref());
    });
}
