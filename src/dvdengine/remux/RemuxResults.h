#pragma once

#include "dvdengine/Com.h"

// The re-muxer's own refusals, beside the engine's result codes; the job driver gives each its own
// message.
namespace dvdengine {

// A pack of the source has its PES scrambling bits set: copying it would give a disc that cannot play.
constexpr HRESULT E_COPYPROTECTED = static_cast<HRESULT>(0x80000100u);
// The output grew past the target size it was given.
constexpr HRESULT E_OVERBUDGET = static_cast<HRESULT>(0x80000101u);
// A video pack of the source holds no PES packet of video that can be read: its header is damaged, or
// the stream is not a DVD program stream.
constexpr HRESULT E_UNREADABLEPACK = static_cast<HRESULT>(0x80000102u);

}  // namespace dvdengine
