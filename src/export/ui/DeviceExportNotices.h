#pragma once

// Device exports tell of their finished and failed files through the desktop's notifications.
void InstallDeviceExportNotices();
