#include "media/convert/CVeskoExporter.h"

#include "core/LException.h"
#include "media/convert/MediaConverterErrors.h"

#include <atomic>

namespace {
std::atomic<CVeskoExporterDataSource::Factory> sFactory{nullptr};
}

void CVeskoExporter::CheckCancel()
{
    if (fCancelled)
        LException::Throw(kErrUserCanceled);
}

void CVeskoExporterDataSource::SetFactory(Factory factory)
{
    sFactory = factory;
}

CMediaMuxer* CVeskoExporterDataSource::Create(CVeskoExportThread* thread, int64_t* firstVideoTime,
                                              int64_t* firstAudioTime)
{
    const Factory factory = sFactory;
    if (!factory)
        LException::Throw(kErrMediaNotAvailable);
    return factory(thread, firstVideoTime, firstAudioTime);
}
