/*
 * Supplies the default progress report, which ignores both counts and answers 0.
 */
#include "media/convert/threads/CMediaEncoderProgressHandler.h"

int32_t CMediaEncoderProgressHandler::ProgressChanged(int64_t, int64_t)
{
    return 0;
}
