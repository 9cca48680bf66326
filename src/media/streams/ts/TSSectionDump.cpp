// The field-by-field dumps of the sections, sub-records and descriptors, and the names they show.
// Until the dumps are written every entry stays as it is given and the names are the codes.

#include "media/streams/ts/ATSC_Multiple_String_Structure.h"
#include "media/streams/ts/TSSection.h"
#include "media/streams/ts/TSSectionATSC_PIM.h"
#include "media/streams/ts/TSSectionATSC_PNM.h"
#include "media/streams/ts/TSSectionBAT.h"
#include "media/streams/ts/TSSectionCAT.h"
#include "media/streams/ts/TSSectionDIT.h"
#include "media/streams/ts/TSSectionDescriptors.h"
#include "media/streams/ts/TSSectionEIT.h"
#include "media/streams/ts/TSSectionKRT.h"
#include "media/streams/ts/TSSectionMGT.h"
#include "media/streams/ts/TSSectionNIT.h"
#include "media/streams/ts/TSSectionPAT.h"
#include "media/streams/ts/TSSectionPMT.h"
#include "media/streams/ts/TSSectionRST.h"
#include "media/streams/ts/TSSectionSDT.h"
#include "media/streams/ts/TSSectionSIT.h"
#include "media/streams/ts/TSSectionTDT.h"
#include "media/streams/ts/TSSectionTOT.h"
#include "media/streams/ts/TSSectionTSDT.h"
#include "media/streams/ts/TSSectionTVCT.h"

#include <cstdio>

void TSSection::GetSectionName(char* buffer) const
{
    std::snprintf(buffer, 90, "0x%02X", fTableID);
}

char* TSSection::GetDescriptorName(uint8_t tag, char* buffer)
{
    std::snprintf(buffer, 32, "0x%02X", tag);
    return buffer;
}

void TSSection::DumpCompact(char*) const {}
void TSSection::Dump(int32_t) const {}
void TSSection::DumpToEntry(TSDebugEntry*) const {}
void TSSectionPart::Dump(int32_t) const {}
void TSSectionDescriptor::Dump(int32_t) const {}
void TSSectionDescriptor::DumpToEntry(TSDebugEntry*) const {}
void TSSectionDescriptor::DumpDetailsToEntry(TSDebugEntry*) const {}

void TSSectionPAT::DumpToEntry(TSDebugEntry*) const {}
void TSSectionCAT::DumpToEntry(TSDebugEntry*) const {}
void TSSectionPMT::DumpToEntry(TSDebugEntry*) const {}
void TSSectionTSDT::DumpToEntry(TSDebugEntry*) const {}
void TSSectionNIT::DumpToEntry(TSDebugEntry*) const {}
void TSSectionBAT::DumpToEntry(TSDebugEntry*) const {}
void TSSectionSDT::DumpToEntry(TSDebugEntry*) const {}
void TSSectionEIT::DumpToEntry(TSDebugEntry*) const {}
void TSSectionRST::DumpToEntry(TSDebugEntry*) const {}
void TSSectionTDT::DumpToEntry(TSDebugEntry*) const {}
void TSSectionTOT::DumpToEntry(TSDebugEntry*) const {}
void TSSectionDIT::DumpToEntry(TSDebugEntry*) const {}
void TSSectionSIT::DumpToEntry(TSDebugEntry*) const {}
void TSSectionATSC_PIM::DumpToEntry(TSDebugEntry*) const {}
void TSSectionATSC_PNM::DumpToEntry(TSDebugEntry*) const {}
void TSSectionMGT::DumpToEntry(TSDebugEntry*) const {}
void TSSectionTVCT::DumpToEntry(TSDebugEntry*) const {}
void TSSectionKRT::DumpToEntry(TSDebugEntry*) const {}
void TSSectionPMT_Stream::DumpToEntry(TSDebugEntry*) const {}
void TSSectionNIT_TransportStream::DumpToEntry(TSDebugEntry*) const {}
void TSSectionSDT_Service::DumpToEntry(TSDebugEntry*) const {}
void TSSectionEIT_Event::DumpToEntry(TSDebugEntry*) const {}
void TSSectionRST_Info::DumpToEntry(TSDebugEntry*) const {}
void TSSectionSIT_Service::DumpToEntry(TSDebugEntry*) const {}
void TSSectionDescriptor_Video_Stream::DumpDetailsToEntry(TSDebugEntry*) const {}
void TSSectionDescriptor_Audio_Stream::DumpDetailsToEntry(TSDebugEntry*) const {}
void TSSectionDescriptor_Hierarchy::DumpDetailsToEntry(TSDebugEntry*) const {}
void TSSectionDescriptor_Registration::DumpDetailsToEntry(TSDebugEntry*) const {}
void TSSectionDescriptor_Data_Stream_Alignement::DumpDetailsToEntry(TSDebugEntry*) const {}
void TSSectionDescriptor_Target_Background_Grid::DumpDetailsToEntry(TSDebugEntry*) const {}
void TSSectionDescriptor_CA::DumpDetailsToEntry(TSDebugEntry*) const {}
void TSSectionDescriptor_ISO_639_Language::DumpDetailsToEntry(TSDebugEntry*) const {}
void TSSectionDescriptor_System_Clock::DumpDetailsToEntry(TSDebugEntry*) const {}
void TSSectionDescriptor_Multiplex_Buffer_Utilization::DumpDetailsToEntry(TSDebugEntry*) const {}
void TSSectionDescriptor_Copyright::DumpDetailsToEntry(TSDebugEntry*) const {}
void TSSectionDescriptor_Maximum_Bitrate::DumpDetailsToEntry(TSDebugEntry*) const {}
void TSSectionDescriptor_Private_Data_Indicator::DumpDetailsToEntry(TSDebugEntry*) const {}
void TSSectionDescriptor_Smoothing_Buffer::DumpDetailsToEntry(TSDebugEntry*) const {}
void TSSectionDescriptor_STD::DumpDetailsToEntry(TSDebugEntry*) const {}
void TSSectionDescriptor_MPEG4_Video::DumpDetailsToEntry(TSDebugEntry*) const {}
void TSSectionDescriptor_MPEG4_Audio::DumpDetailsToEntry(TSDebugEntry*) const {}
void TSSectionDescriptor_IOD::DumpDetailsToEntry(TSDebugEntry*) const {}
void TSSectionDescriptor_SL::DumpDetailsToEntry(TSDebugEntry*) const {}
void TSSectionDescriptor_FMC::DumpDetailsToEntry(TSDebugEntry*) const {}
void TSSectionDescriptor_External_ES_ID::DumpDetailsToEntry(TSDebugEntry*) const {}
void TSSectionDescriptor_MultiplexBuffer::DumpDetailsToEntry(TSDebugEntry*) const {}
void TSSectionDescriptor_Network_Name::DumpDetailsToEntry(TSDebugEntry*) const {}
void TSSectionDescriptor_Service_List::DumpDetailsToEntry(TSDebugEntry*) const {}
void TSSectionDescriptor_Delivery_Satellite::DumpDetailsToEntry(TSDebugEntry*) const {}
void TSSectionDescriptor_Delivery_Cable::DumpDetailsToEntry(TSDebugEntry*) const {}
void TSSectionDescriptor_VBI_Data::DumpDetailsToEntry(TSDebugEntry*) const {}
void TSSectionDescriptor_Teletext::DumpDetailsToEntry(TSDebugEntry*) const {}
void TSSectionDescriptor_Bouquet_Name::DumpDetailsToEntry(TSDebugEntry*) const {}
void TSSectionDescriptor_Service::DumpDetailsToEntry(TSDebugEntry*) const {}
void TSSectionDescriptor_Country_Availability::DumpDetailsToEntry(TSDebugEntry*) const {}
void TSSectionDescriptor_Linkage::DumpDetailsToEntry(TSDebugEntry*) const {}
void TSSectionDescriptor_Short_Event::DumpDetailsToEntry(TSDebugEntry*) const {}
void TSSectionDescriptor_Extended_Event::DumpDetailsToEntry(TSDebugEntry*) const {}
void TSSectionDescriptor_Stream_Identifier::DumpDetailsToEntry(TSDebugEntry*) const {}
void TSSectionDescriptor_CA_Identifier::DumpDetailsToEntry(TSDebugEntry*) const {}
void TSSectionDescriptor_Content::DumpDetailsToEntry(TSDebugEntry*) const {}
void TSSectionDescriptor_LocalTimeOffset::DumpDetailsToEntry(TSDebugEntry*) const {}
void TSSectionDescriptor_Delivery_Terrestrial::DumpDetailsToEntry(TSDebugEntry*) const {}
void TSSectionDescriptor_Private_Data_Specifier::DumpDetailsToEntry(TSDebugEntry*) const {}
void TSSectionDescriptor_Data_Broadcast_ID::DumpDetailsToEntry(TSDebugEntry*) const {}
void TSSectionDescriptor_AC3::DumpDetailsToEntry(TSDebugEntry*) const {}
void TSSectionDescriptor_LCN::DumpDetailsToEntry(TSDebugEntry*) const {}
void TSSectionDescriptor_ATSC_Extended_Channel_Name::DumpDetailsToEntry(TSDebugEntry*) const {}
void TSSectionDescriptor_ATSC_Component_Name::DumpDetailsToEntry(TSDebugEntry*) const {}
void Service_Info::DumpDetailsToEntry(TSDebugEntry*) const {}
void TSSectionVBIDataService::DumpDetailsToEntry(TSDebugEntry*) const {}
void TSSection_Extended_Event_Item::DumpDetailsToEntry(TSDebugEntry*) const {}
void TSSection_Content_Nibbles::DumpDetailsToEntry(TSDebugEntry*) const {}
void ATSC_String::DumpDetailsToEntry(TSDebugEntry*) const {}
void ATSC_String_Structure::DumpDetailsToEntry(TSDebugEntry*) const {}
void ATSC_Multiple_String_Structure::DumpDetailsToEntry(TSDebugEntry*) const {}
