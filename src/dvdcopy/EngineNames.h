#pragma once

// The copy feature is written in the copy engine's terms: these of its names (results, strings,
// storages and stream records) the feature's namespace takes as its own, each by name; what the
// feature adds stays in its own namespace.
#include "dvdengine/Com.h"
#include "dvdengine/DVDStorage.h"
#include "dvdengine/Strings.h"
#include "dvdengine/compiler/TitleSetStreams.h"
#include "dvdengine/reader/DvdCheck.h"
#include "dvdengine/reader/DvdCheckRecords.h"
#include "dvdengine/reader/DvdCopy.h"
#include "dvdengine/remux/CVobbler.h"
#include "dvdengine/remux/ShrinkEstimate.h"
#include "dvdengine/remux/VobuList.h"
#include "dvdengine/streams/CWrappedStream.h"
#include "dvdengine/streams/FolderStreams.h"

namespace dvdcopy {
using dvdengine::_bstr_t;
using dvdengine::_DVDTranscode_BString;
using dvdengine::_fakeinfoheader;
using dvdengine::_LARGE_INTEGER;
using dvdengine::_TAG_VOBULIST;
using dvdengine::_ULARGE_INTEGER;
using dvdengine::CDvdCheck;
using dvdengine::CDvdIfo;
using dvdengine::CFileServer;
using dvdengine::CRefusingStream;
using dvdengine::CString;
using dvdengine::DvdCheckDisc;
using dvdengine::DvdCheckStream;
using dvdengine::DvdCheckTitle;
using dvdengine::DWORD;
using dvdengine::E_ABORT;
using dvdengine::E_ACCESSDENIED;
using dvdengine::E_FAIL;
using dvdengine::FAILED;
using dvdengine::FileStream;
using dvdengine::GUID;
using dvdengine::HRESULT;
using dvdengine::IDVDBuild_Progress;
using dvdengine::IStorage;
using dvdengine::IStream;
using dvdengine::S_FALSE;
using dvdengine::S_OK;
using dvdengine::ShrinkEstimate;
using dvdengine::SUCCEEDED;
using dvdengine::tagFILETIME;
using dvdengine::tagSTATSTG;
using dvdengine::TComPtr;
using dvdengine::ULONG;
}  // namespace dvdcopy
