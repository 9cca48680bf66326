#pragma once

#include "authoring/menus/DVDMenuAsset.h"

#include <memory>
#include <vector>

class VeskoMediaAsset;

// A project's media assets as the menu builder reads them. Holds neither the assets nor their
// pictures: the assets outlive it.
class VeskoMenuAssets {
public:
    explicit VeskoMenuAssets(const std::vector<VeskoMediaAsset*>& assets);
    ~VeskoMenuAssets();

    std::vector<DVDMenuAsset*>& Pointers() { return fPointers; }

private:
    std::vector<std::unique_ptr<DVDMenuAsset>> fAdapters;
    std::vector<DVDMenuAsset*> fPointers;
};
