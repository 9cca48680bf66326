#pragma once

#include "platform/ImageVolume.h"

#include <memory>

// The two file systems of a bridge image as one tree. The UDF tree is served, and where an item of it is
// damaged (its entry, its data or its folder's list), the item of the same path in the ISO 9660 tree
// serves instead: its records reach the same data by a way of their own. An item that neither tree reads
// stays as the UDF tree has it, listed and failing its reads.
std::unique_ptr<platform::VolumeTree> MakeBridgedTree(std::unique_ptr<platform::VolumeTree> udf,
                                                      std::unique_ptr<platform::VolumeTree> iso);
