/*
 * Keeps a process-wide table from drag token to media-browser item.
 */
#include "views/dnd/UMediaBrowserDrags.h"

#include <map>

namespace {

std::map<platform::DragToken, SMediaBrowserDragItem>& Items()
{
    static std::map<platform::DragToken, SMediaBrowserDragItem> items;
    return items;
}

}  // namespace

void UMediaBrowserDrags::Register(platform::DragToken token, SMediaBrowserDragItem item)
{
    // Token 0 is not recorded, so a lookup of it finds nothing.
    if (token != 0)
        Items()[token] = std::move(item);
}

void UMediaBrowserDrags::Forget(platform::DragToken token)
{
    Items().erase(token);
}

std::optional<SMediaBrowserDragItem> UMediaBrowserDrags::Find(platform::DragToken token)
{
    const auto found = Items().find(token);
    // An expired source counts as not found, though its entry stays in the table until Forget or a
    // new Register.
    if (found == Items().end() || found->second.source.expired())
        return std::nullopt;
    return found->second;
}
