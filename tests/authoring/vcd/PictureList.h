#pragma once
// A list of pictures as a project hands it to the Video CD menus and still encoder: each item a picture
// file with its preview and captions, told the segment file its picture went into; movie files handed
// to it become items of their own.
#include "authoring/vcd/IVCDPictureAssets.h"

#include <string>
#include <vector>

class PictureList : public IVCDPictureAssets {
public:
    struct Item {
        TFSSpec source;
        QImage preview;
        TCFString lines[3];
        TFSSpec encoded;
    };

    explicit PictureList(const TCFString& name = TCFString()) : fName(name) {}

    // A picture file as an item, its preview read from the file.
    void Add(const std::string& file);

    int32_t GetNumItems() const override { return int32_t(items.size()); }
    TCFString GetAssetListName() const override { return fName; }
    QImage GetPreview(int32_t item) const override { return At(item).preview; }
    TCFString GetAssetDescription(int32_t item, int32_t n) const override;
    TFSSpec GetSourceFile(int32_t item) const override { return At(item).source; }
    void SetEncodedVideoSpec(int32_t item, const TFSSpec& file) override { At(item).encoded = file; }
    bool AppendMovieFile(const TFSSpec& file) override;

    std::vector<Item> items;

private:
    const Item& At(int32_t item) const { return items.at(size_t(item - 1)); }
    Item& At(int32_t item) { return items.at(size_t(item - 1)); }

    TCFString fName;
};
