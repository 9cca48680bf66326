// Drag data from other programs: the token field and the URI list. No input may yield a token, since
// only this run knows its secret, and reading the files must not fail.
#include "platform/windowing/DragDrop.h"

#include <QByteArray>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const platform::DragToken issued = platform::IssueDragToken();
    (void)issued;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype split = bytes.indexOf('\n');
    QMimeData mime;
    mime.setData(platform::kDragTokenType, split < 0 ? bytes : bytes.left(split));
    mime.setData("text/uri-list", split < 0 ? QByteArray() : bytes.mid(split + 1));
    if (platform::ReadDragToken(&mime))
        std::abort();
    (void)platform::ReadDraggedFiles(&mime);
    return 0;
}
