#pragma once

// Shared by the encoder's passes; not for other users.

#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"

#include <cstdint>

class CMediaConverter;
class CProgressIndicator;
class LException;
class VeskoMediaAsset;

namespace MediaAssetEncoderDetail {

// Piece 0 is the asset, pieces 1 ... sub-assets its songs.
VeskoMediaAsset* Piece(VeskoMediaAsset& asset, int32_t j);
// The pieces after the asset itself that are encoded: its slides or songs (none for a music folder
// off DVD-Video, which is one movie there).
int32_t PieceCount(const VeskoMediaAsset& asset);
bool HasVideoOrPicture(const VeskoMediaAsset* piece);
// The item of that name in the converted-items folder.
TFSSpec ItemSpec(const TCFString& name);
// Entry `index` of a string list with ^0 = `param`, as the progress text.
void SetStatus(CProgressIndicator* progress, int16_t list, int16_t index, const TCFString& param);
// The multiplexer's stream errors, after which a run that re-encodes everything may succeed.
bool IsStreamError(int32_t code);
// A failure that carries no code must not look like success: throws kErrAssetEncodeFailed.
[[noreturn]] void ThrowCodelessFailure(const TCFString& assetName);
// Throws `failure` on, told with the asset's name where it is about a file of the asset's that ends
// early: of all the disc's files the user must learn which one is damaged. A codeless failure goes
// as ThrowCodelessFailure.
[[noreturn]] void RethrowForAsset(const LException& failure, const TCFString& assetName);
// The byte ranges an MPEG asset keeps of its file (its cuts) go to its job.
void GiveFileRanges(VeskoMediaAsset& piece, CMediaConverter& job);

}  // namespace MediaAssetEncoderDetail
