/*
 * Walks a VOBU list by next, deleting each record; null frees nothing.
 */
#include "dvdengine/remux/VobuList.h"

namespace dvdengine {

int32_t FreeVOBUList(_TAG_VOBULIST* list)
{
    while (list) {
        _TAG_VOBULIST* next = list->next;
        delete list;
        list = next;
    }
    return 0;
}

}  // namespace dvdengine
