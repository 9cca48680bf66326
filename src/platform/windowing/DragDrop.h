#pragma once

#include <QMimeData>
#include <QPixmap>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A drag inside the program carries a token that only this process can read: a number issued here,
// tagged with the process and a secret of this run. A drag from another process (or a copy of one)
// never yields a token; files travel as file URIs, from anywhere.
namespace platform {

using DragToken = uint64_t;

// Hands out a token for an item of the program's; keep it until the drag ends.
DragToken IssueDragToken();
void RevokeDragToken(DragToken token);

// Data for a drag: the token (0 for none) and the files, as file URIs.
std::unique_ptr<QMimeData> MakeDragData(DragToken token, const std::vector<std::string>& files);
// The token of data that this process made and has not revoked.
std::optional<DragToken> ReadDragToken(const QMimeData* data);
// The local files of the data, in order.
std::vector<std::string> ReadDraggedFiles(const QMimeData* data);

// Runs a drag from `source` with a new token for the item and the files; answers the action the
// target took (Qt::IgnoreAction when it refused). The token is revoked when the drag ends, so a copy
// kept by the target is worthless later. Main thread only.
Qt::DropAction RunDrag(QObject* source, const std::vector<std::string>& files, const QPixmap& picture,
                       DragToken* token = nullptr);

// What a drop target may take: our own item while a drag of ours runs, else files, and nothing
// while a chooser runs.
bool CanAcceptDrop(const QMimeData* data);

// The MIME type of the token.
extern const char* const kDragTokenType;

}  // namespace platform
