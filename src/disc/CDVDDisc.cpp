#include "disc/CDVDDisc.h"

#include "builders/CISOBuilder.h"
#include "disc/CDataFilesNFolders.h"
#include "platform/Resources.h"

CDVDDisc::CDVDDisc(int32_t type) : CDisc(kTOCTypeData, static_cast<int16_t>(type), true)
{
    fIsDVD = true;
    if (auto name = platform::GetIndexedString(kDiscNamesList, kDiscTypeDVDFromVideoTS))
        fName = TCFString(*name);
}

CTrack* CDVDDisc::CreateNewDataTrack()
{
    auto data = std::make_unique<CDataUDF>();
    data->GetBuilder()->SetIsDVDFromVideoTS(fDiscType == kDiscTypeDVDFromVideoTS);
    return new CCDROMTrack(data.release());
}
