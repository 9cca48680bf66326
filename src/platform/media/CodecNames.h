#pragma once

// The codec library's own names of its codecs, found by the four-character codes that movie and AVI
// files tag them with.

#include <cstdint>
#include <string>

namespace platform::media {

enum class CodecMedia : int32_t { kVideo, kAudio };
enum class CodecDirection : int32_t { kEncoder, kDecoder };

// The long name of the library's encoder or decoder for the code (as movie or AVI files tag it);
// empty when the library has none.
std::string CodecLongName(CodecMedia media, CodecDirection direction, uint32_t code);
// True when the library was built with the encoder of that short name ("mpeg4", "libmp3lame"...).
bool HasEncoder(const std::string& name);

}  // namespace platform::media
