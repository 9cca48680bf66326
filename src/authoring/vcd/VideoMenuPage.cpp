/*
 * Works out which run of menu items shares a page with a given item, counting from 1: with 5 per
 * page and 12 items, item 7 gives 6 to 10 with both directions set.
 */
#include "authoring/vcd/VideoMenuPage.h"

#include "core/LException.h"
#include "platform/Errors.h"

#include <algorithm>

VideoMenuPage VideoMenuPageOfItem(int32_t item, int32_t perPage, int32_t total)
{
    if (perPage < 1 || item < 1)
        LException::Throw(kErrParam);
    VideoMenuPage page;
    page.first = perPage * ((item - 1) / perPage) + 1;
    page.last = std::min(total, page.first - 1 + perPage);
    page.backward = item > perPage;
    page.forward = page.last < total;
    return page;
}
