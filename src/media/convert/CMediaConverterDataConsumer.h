#pragma once

#include "core/types/TFSSpec.h"

#include <cstdint>
#include <memory>

class CBigFile;

// Where pass 2 delivers the multiplexed stream. ConsumeData runs on the consumer thread; Close runs
// on the job's thread once the pass has ended and reports what the sink could not finish.
class CMediaConverterDataConsumer {
public:
    virtual ~CMediaConverterDataConsumer() = default;
    virtual void ConsumeData(const void* data, int32_t length);
    virtual void Close() {}
};

// A file sink: created when missing, emptied or appended to.
class CMediaConverterDataConsumerFile : public CMediaConverterDataConsumer {
public:
    CMediaConverterDataConsumerFile(const TFSSpec& file, uint32_t fileType, uint32_t creator, bool append);
    // Closes quietly when Close was not called; a writer that cares calls Close.
    ~CMediaConverterDataConsumerFile() override;

    void ConsumeData(const void* data, int32_t length) override;
    // Flushes and closes the file; throws what the file system answers.
    void Close() override;
    // Where the file is written for another that makes it durable as it takes its place, closing need
    // not wait for the disk as well.
    void SetFlushOnClose(bool flush);

private:
    std::unique_ptr<CBigFile> fFile;
};
