// Compiles every header of the folder on its own.
#include "videodisc/disc/CDataMediaAssetList.h"
#include "videodisc/disc/CVideoDisc.h"
#include "videodisc/disc/CVideoDiscBuilding.h"
#include "videodisc/disc/CVideoDiscSettings.h"
