#include "recording/devices/CDVDRecorder.h"
#include "recording/devices/UDeviceList.h"
#include "recording/devices/UDevices.h"
#include "recording/devices/UMMC3.h"
