#pragma once

// A protected disc's VOBs carry scrambled packs. A copy that places the source's files as they are
// would write such packs into an image that plays nowhere and call it done, so every source is looked
// at before it joins a job: a sample of packs spread over each VOB of its VIDEO_TS folder.

#include <cstdint>
#include <string>

// S_OK, or E_COPYPROTECTED when a sampled pack of a VOB in the VIDEO_TS folder that `holdingFolder`
// holds (or that it is) is scrambled. A file that cannot be read is left to the reader to report.
int32_t CheckSourceNotScrambled(const std::string& holdingFolder);
