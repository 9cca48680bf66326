#pragma once

// Steps that the MPEG file probe and the Video CD probe share.

#include "media/convert/probe/CFileInfo.h"
#include "media/convert/probe/MPEGParsers.h"

class CFileBitIO;

// The video fields of a sequence header, with the picture fields at their defaults.
void SetVideoFromSequence(FileVideoInfo& video, uint32_t codec, const SequenceInfo& sequence);
// The sequence header and the first picture coding extension; the codec stays 0 without a header.
void ReadVideoHeaders(CFileBitIO& in, FileMediaInfo& info, uint32_t codec);
// The header of MPEG audio stream 0, when one of its packets holds a frame.
void FillMuxedMPEGAudio(CFileBitIO& in, FileAudioInfo& audio);
