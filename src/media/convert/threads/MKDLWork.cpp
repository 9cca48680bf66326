/*
 * Runs the codec adapter once, an earlier failure taking precedence over that of finalising.
 */
#include "media/convert/threads/MKDLWork.h"

int32_t RunMKDLWork(MKDL::Params& params)
{
    int32_t result = MKDL_Initialize(&params);
    if (result == 0)
        result = MKDL_DoWork(&params);
    const int32_t finalized = MKDL_Finalize(&params);
    return result != 0 ? result : finalized;
}
