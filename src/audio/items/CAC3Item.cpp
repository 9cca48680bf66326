/*
 * Serves decoded AC-3 sound by stacking a decoder socket on a pull socket over the open file. Both
 * constructors go through OpenAC3File, which must succeed before Read or GetFrameCount, since
 * these use the decoder without a test.
 */
#include "audio/items/CAC3Item.h"

#include "audio/pipeline/CAC3DecoderSocket.h"
#include "audio/pipeline/CBigFileSocket.h"
#include "core/prefs/CVeskoPrefs.h"

// The traits given to the base are provisional; OpenAC3File replaces them with the decoder's own.
CAC3Item::CAC3Item(const TFSSpec& file, int codingMode, bool lfe)
    : CFileItemSource(kAC3ItemType, CSoundTraits(CSampleType::kFloat64, 2, kCDRate), file),
      fCodingMode(codingMode), fLfe(lfe)
{
    OpenAC3File();
}

// CRack is a virtual base, so this class has to copy it itself. The decoder is not shared: the
// copy opens its own.
CAC3Item::CAC3Item(const CAC3Item& other)
    : CRack(other), CFileItemSource(other), fCodingMode(other.fCodingMode), fLfe(other.fLfe)
{
    OpenAC3File();
}

// The decoder, which reads the file, ends before the base closes the file.
CAC3Item::~CAC3Item() = default;

void CAC3Item::OpenAC3File()
{
    CBigFile& file = OpenFile();
    // Without the settings (a tool, a test), what they start as: full dynamic-range control.
    const double drcHigh = gPrefs ? gPrefs->GetDolbyDRCHigh() : 1.0;
    const double drcLow = gPrefs ? gPrefs->GetDolbyDRCLow() : 1.0;
    fDecoder = new CAC3DecoderSocket(TRackPtr<CDataPullSocket>(new CBigFilePullSocket(&file, 1)), fCodingMode,
                                     fLfe, drcHigh, drcLow, 1.0);
    SetSampleType(fDecoder->GetSampleType());
    SetChannels(fDecoder->GetChannels());
    SetSampleRate(fDecoder->GetSampleRate());
}

int32_t CAC3Item::Read(void* buffer, int32_t frames, int64_t position)
{
    return fDecoder->Read(buffer, frames, position);
}

int64_t CAC3Item::GetFrameCount() const
{
    return fDecoder->GetFrameCount();
}

void CAC3Item::GetDescription(TCFString& name, TCFString& kind) const
{
    name = FileNameWithoutSuffix();
    kind = TCFString(kSoundItemKinds, kAC3ItemKind);
}
