/*
 * Reads a TiVo recording through a file descriptor, offering its program stream as the reader's
 * bytes and the XML in its header as a content description. Open checks the header through
 * ReadHeader and stores the stream's offset and length; a file it refuses leaves the reader closed
 * without an exception. ReadSome then copies from a window that CheckBuffer loads at the mark. The
 * description is read from the header anew on request and does not touch the mark or the window,
 * so it can be asked for between reads.
 */
#include "browser/readers/CMediaReaderTivoFile.h"

#include "browser/readers/CMediaReaderRegularFile.h"
#include "browser/readers/XmlTree.h"
#include "core/LException.h"
#include "platform/Errors.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kMaxPathBytes = 1024;

// Takes up to 4 bytes, the width of the result: 0x12 0x34 with size 2 gives 0x1234.
uint32_t BE(const uint8_t* bytes, int size)
{
    uint32_t value = 0;
    for (int i = 0; i < size; ++i)
        value = value << 8 | bytes[i];
    return value;
}

// Reads exactly `count` bytes at `offset`; false at the end or on an error.
bool ReadAt(int descriptor, int64_t offset, void* buffer, size_t count)
{
    auto* into = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < count) {
        // pread may return fewer bytes than asked, so the loop goes on from what it has. It also
        // leaves the descriptor's own position alone, so header and stream reads do not disturb
        // each other.
        const ssize_t got = ::pread(descriptor, into + done, count - done, off_t(offset + int64_t(done)));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += size_t(got);
    }
    return true;
}

int64_t FileLength(int descriptor)
{
    struct stat info {};
    // The -1 of a failure is below kHeaderSize, so ReadHeader refuses the file without a separate
    // test.
    return ::fstat(descriptor, &info) == 0 ? int64_t(info.st_size) : -1;
}

}  // namespace

CMediaReaderTivoFile::CMediaReaderTivoFile(const TFSSpec& file) : fFile(file) {}

CMediaReaderTivoFile::~CMediaReaderTivoFile()
{
    Close();
}

bool CMediaReaderTivoFile::IsTivoFile(const TFSSpec& file, bool quick)
{
    uint8_t head[6] = {};
    {
        CMediaReaderRegularFile reader(file);
        reader.Open();
        const int32_t got = reader.Read(head, 6, 0);
        reader.Close();
        if (got != 6)
            return false;
    }
    if (head[0] != 'T' || head[1] != 'i' || head[2] != 'V' || head[3] != 'o' || BE(head + 4, 2) <= 3)
        return false;
    if (quick)
        return true;
    // The full test goes through Open, which does not report failure by an exception here; IsOpen
    // tells whether the header was accepted.
    CMediaReaderTivoFile reader(file);
    reader.Open();
    const bool open = reader.IsOpen();
    reader.Close();
    return open;
}

bool CMediaReaderTivoFile::ReadHeader(int64_t& streamOffset, std::string* metadata) const
{
    const int64_t length = FileLength(fDescriptor);
    uint8_t header[kHeaderSize];
    if (length < kHeaderSize || !ReadAt(fDescriptor, 0, header, sizeof header))
        return false;
    if (header[0] != 'T' || header[1] != 'i' || header[2] != 'V' || header[3] != 'o' ||
        BE(header + 4, 2) <= 3)
        return false;
    streamOffset = BE(header + 10, 4);
    // An offset equal to the file's length passes and gives an empty stream.
    if (streamOffset < kHeaderSize || streamOffset > length)
        return false;
    if (!metadata)
        return true;
    // The chunks lie between the header and the stream; none may reach past the stream's start.
    const uint32_t chunks = BE(header + 14, 2);
    int64_t at = kHeaderSize;
    // A chunk's size is at least 12 once it passes the checks below, so the position moves forward
    // on each round and the loop ends even with a wrong count.
    for (uint32_t i = 0; i < chunks && at + kChunkHeadSize <= streamOffset; ++i) {
        uint8_t head[kChunkHeadSize];
        if (!ReadAt(fDescriptor, at, head, sizeof head))
            return true;
        const uint32_t size = BE(head, 4);
        const uint32_t dataSize = BE(head + 4, 4);
        const uint16_t kind = uint16_t(BE(head + 10, 2));
        // The order matters: size is known to be at least 12 before 12 is subtracted, or the
        // unsigned result would wrap. A chunk of 100 bytes can hold up to 88 of data. A bad chunk
        // ends the search but still returns true, because the stream can be played without a
        // description.
        if (size < uint32_t(kChunkHeadSize) || dataSize > size - kChunkHeadSize || at + size > streamOffset)
            return true;
        // A kind 0 chunk above the size limit is passed over like one of another kind.
        if (kind == kMetadataChunk && dataSize <= kMaxMetadataSize) {
            metadata->resize(dataSize);
            if (!ReadAt(fDescriptor, at + kChunkHeadSize, metadata->data(), dataSize))
                metadata->clear();
            return true;
        }
        at += size;
    }
    return true;
}

void CMediaReaderTivoFile::Open()
{
    Close();
    const std::string path = fFile.GetPOSIXPath();
    if (path.empty() || path.size() > kMaxPathBytes)
        return;
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    // Never 0: that stands for "not open".
    fDescriptor = descriptor;
    int64_t offset = 0;
    if (descriptor == 0 || !ReadHeader(offset, nullptr)) {
        ::close(descriptor);
        fDescriptor = 0;
        return;
    }
    fStreamOffset = offset;
    // Not negative, as ReadHeader has held the offset against the same file's length.
    fStreamLength = FileLength(descriptor) - offset;
    fWindowLength = 0;
    fWindowStart = 0;
    fMark = 0;
}

void CMediaReaderTivoFile::Close()
{
    // A second call finds 0 and closes nothing, so Open and the destructor can call this in any
    // state.
    if (fDescriptor > 0)
        ::close(fDescriptor);
    fDescriptor = 0;
    fWindowLength = 0;
}

int32_t CMediaReaderTivoFile::CheckBuffer(int64_t position)
{
    if (!IsOpen())
        LException::Throw(kErrAssertion);
    if (position < 0)
        return kErrParam;
    if (position >= fStreamLength)
        return kErrEndOfFile;
    if (fWindowLength > 0 && position >= fWindowStart && position < fWindowStart + fWindowLength)
        return kNoErr;
    // A miss moves the mark to the position asked for; a hit leaves it alone.
    fMark = position;
    fWindowStart = position;
    // Emptied before the read, so that a failure does not leave the old length on a window whose
    // start and bytes have changed.
    fWindowLength = 0;
    // The window starts at the position and reaches forward, so reading backwards loads it again.
    // In a stream of 1,500,000 bytes, position 1,048,576 asks for the remaining 451,424.
    const size_t want = size_t(std::min<int64_t>(kWindowCapacity, fStreamLength - position));
    // Made on the first read, no larger than the stream: the factory makes a reader of every file it is
    // shown only to ask whether it opens.
    if (fWindow.size() < want)
        fWindow.resize(want);
    ssize_t got = 0;
    do
        got = ::pread(fDescriptor, fWindow.data(), want, off_t(fStreamOffset + position));
    while (got < 0 && errno == EINTR);
    if (got <= 0)
        return kErrEndOfFile;
    // A short read just makes a smaller window; ReadSome comes back for the rest.
    fWindowLength = int32_t(got);
    return kNoErr;
}

int32_t CMediaReaderTivoFile::ReadSome(void* buffer, int32_t length)
{
    auto* into = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    while (done < length) {
        // The end of an open stream stops the loop with the bytes so far, possibly 0. A closed
        // reader goes on to CheckBuffer instead, which throws; a negative mark, which SetMark
        // accepts, ends in a throw as well.
        if (fMark >= fStreamLength && IsOpen())
            break;
        if (const int32_t result = CheckBuffer(fMark))
            LException::Throw(result);
        const int64_t inWindow = fMark - fWindowStart;
        // The mark lies inside the window after a successful check, so at least one byte is copied
        // per round.
        const int32_t count = int32_t(std::min<int64_t>(length - done, fWindowLength - inWindow));
        std::copy_n(fWindow.data() + inWindow, count, into + done);
        done += count;
        fMark += count;
    }
    return done;
}

TCFString CMediaReaderTivoFile::FormatStartTime(const std::string& text)
{
    // The quoted Z is matched as a plain letter, so the parsed moment counts as local time at
    // first.
    QDateTime moment =
        QDateTime::fromString(QString::fromStdString(text), QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
    if (!moment.isValid())
        return TCFString();
    // Keeps the clock reading and declares it UTC; toLocalTime then does the real conversion.
    // 17:00 becomes 19:00 for a user two hours ahead of UTC.
    moment.setTimeZone(QTimeZone::utc());
    return TCFString(QLocale::system().toString(moment.toLocalTime(), QLocale::ShortFormat));
}

bool CMediaReaderTivoFile::GetMediaReaderContentDescription(CMediaReaderContentDescription& description)
{
    if (!IsOpen())
        LException::Throw(kErrAssertion);
    int64_t offset = 0;
    std::string metadata;
    if (!ReadHeader(offset, &metadata) || metadata.empty())
        return false;
    XmlTree tree;
    tree.Parse(metadata.data(), int(metadata.size()), 1);
    XmlNode* root = tree.Root();
    // Children are followed before IsEmpty is asked, so this relies on Child giving an empty node,
    // not null, for a missing element.
    XmlNode* showing = root->Child("showing");
    XmlNode* program = showing->Child("program");
    if (showing->IsEmpty() || program->IsEmpty())
        return false;
    description.title = TCFString(QString::fromStdString(program->Child("title")->Text()));
    if (XmlNode* series = program->Child("series"); !series->IsEmpty())
        description.seriesTitle = TCFString(QString::fromStdString(series->Child("seriesTitle")->Text()));
    description.episodeTitle = TCFString(QString::fromStdString(program->Child("episodeTitle")->Text()));
    description.description = TCFString(QString::fromStdString(program->Child("description")->Text()));
    if (XmlNode* channel = showing->Child("channel"); !channel->IsEmpty())
        description.channelCallSign = TCFString(QString::fromStdString(channel->Child("callsign")->Text()));
    if (XmlNode* start = root->Child("startTime"); !start->IsEmpty()) {
        // The time may stand in a value element or directly in startTime; the first is preferred.
        // One that FormatStartTime cannot read leaves startTimeText as it was.
        const std::string& value = start->Child("value")->Text();
        const TCFString formatted = FormatStartTime(value.empty() ? start->Text() : value);
        if (!formatted.IsEmpty())
            description.startTimeText = formatted;
    }
    return true;
}
