#pragma once

#include "mainwindow/CISOBuilderPane.h"

#include <cstdint>

class CISOBuilder;

// The data disc of the main window's document, as its data-disc pane and controller see it. The
// document lives above this folder and implements this.
class IDataDiscDocument : public IDataDiscOwner {
public:
    // The volume builder of the current disc's data track; null without one.
    virtual CISOBuilder* GetDataBuilder() = 0;
    // The current data disc's subtype (0 plain, 1 hybrid, ...), -1 without a disc.
    virtual int32_t GetDataDiscSubtype() = 0;
    virtual bool IsWriting() = 0;
    // The data options of the formats drawer, kept with the disc.
    virtual bool GetCompression() = 0;
    virtual void SetCompression(bool on) = 0;
    virtual bool GetEncryption() = 0;
    virtual void SetEncryption(bool on) = 0;
};
