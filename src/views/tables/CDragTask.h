#pragma once

#include "platform/Errors.h"
#include "platform/windowing/DragDrop.h"
#include "views/graphics/Geometry.h"

#include <QImage>
#include <QMimeData>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

// One drag out of a view: its items with their flavours, their outlines and the picture under the
// mouse. The drag data carries a token that only this process can read, never an address: an item of
// the program's own is found again through the token while the drag is on.
class CDragTask {
public:
    // A flavour that never leaves the program.
    static constexpr uint32_t kFlavorSenderOnly = 1;
    // Text in UTF-8; it also goes out as the desktop's plain text, so that a text editor takes it.
    static constexpr uint32_t kTextFlavor = uint32_t(platform::FourCharCode("TEXT"));

    explicit CDragTask(QWidget* source);
    ~CDragTask();
    CDragTask(const CDragTask&) = delete;
    CDragTask& operator=(const CDragTask&) = delete;

    void AddFlavor(uint32_t itemRef, uint32_t flavor, const QByteArray& data, uint32_t flags);
    // What a table's rows are as text: the name a clipping of them takes ('ucln'), and, when there is
    // any, the text in UTF-16 ('utxt') and in the program's default encoding, UTF-8 ('TEXT').
    void AddTextFlavors(uint32_t itemRef, const QString& clippingName, const QString& text);
    void AddFiles(const std::vector<std::string>& files)
    {
        fFiles.insert(fFiles.end(), files.begin(), files.end());
    }
    void SetItemRegion(uint32_t itemRef, const QRegion& region) { fRegions[itemRef] = region; }
    void SetDragImage(const QImage& image, CGPoint offset);

    // Runs the drag until the drop or the cancel; the nested loop is Qt's own.
    Qt::DropAction DoDrag();
    // The drop went, as a move, to a waste basket of ours: a widget (or one inside it) with the trash
    // property. A drop into another program never counts, so nothing is removed on a guess.
    bool DraggedToTrash() const { return fToTrash; }
    platform::DragToken Token() const { return fToken; }
    const std::map<uint32_t, QRegion>& ItemRegions() const { return fRegions; }
    int32_t CountItems() const { return int32_t(fItems.size()); }

    // The data as it would go out, for the drop targets that ask before the drag.
    std::unique_ptr<QMimeData> MakeMimeData() const;

    // The dynamic property that marks a widget as a waste basket.
    static constexpr const char* kTrashProperty = "quilvarTrash";
    // The MIME type of a flavour.
    static QString FlavorMime(uint32_t flavor);

private:
    struct Item {
        uint32_t itemRef = 0;
        uint32_t flavor = 0;
        QByteArray data;
        uint32_t flags = 0;
    };
    QPointer<QWidget> fSource;
    std::vector<Item> fItems;
    std::vector<std::string> fFiles;
    std::map<uint32_t, QRegion> fRegions;
    QImage fImage;
    CGPoint fOffset;
    platform::DragToken fToken = 0;
    bool fToTrash = false;
};
