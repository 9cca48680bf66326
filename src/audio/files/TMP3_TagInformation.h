#pragma once

#include "core/types/TCFString.h"

#include <QImage>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

// Kinds of a tag's picture: three letters and a zero byte.
constexpr uint32_t kTagPicturePNG = 0x504E4700;
constexpr uint32_t kTagPictureJPG = 0x4A504700;
constexpr uint32_t kTagPictureBMP = 0x424D5000;

// A list of texts from a string list, loaded when first asked for.
class TMP3_StringList {
public:
    TMP3_StringList(int16_t resourceId, bool loadNow);
    virtual ~TMP3_StringList() = default;
    // The entry counting from 0, or an empty text: outside the list, or not loaded and `mayLoad` false.
    virtual const char* GetString(int32_t index, bool mayLoad);
    virtual void Load();
    int32_t Count() const { return int32_t(fStrings.size()); }

private:
    int16_t fResourceId = 0;
    bool fLoaded = false;
    std::vector<std::string> fStrings;
};

// What a tag tells of a sound: each field that it holds, and a duration hint. The base holds nothing.
class TMP3_TagInformation {
public:
    virtual ~TMP3_TagInformation() = default;

    virtual bool HasTitle() const { return false; }
    virtual TCFString GetTitle() const { return {}; }
    virtual bool HasArtist() const { return false; }
    virtual TCFString GetArtist() const { return {}; }
    virtual bool HasAlbum() const { return false; }
    virtual TCFString GetAlbum() const { return {}; }
    virtual bool HasYear() const { return false; }
    virtual uint32_t GetYear() const { return 0; }
    virtual bool HasComment() const { return false; }
    virtual TCFString GetComment() const { return {}; }
    virtual bool HasGenre() const { return false; }
    virtual TCFString GetGenre() const { return {}; }
    virtual bool HasDurationHint() const { return fHasDurationHint; }
    virtual double GetDurationHint() const { return fDurationHint; }
    virtual bool HasImage() const { return false; }
    // The decoded picture, or null.
    virtual std::shared_ptr<const QImage> GetImage() const { return {}; }
    // The picture's stored bytes, their count and kind; null for none.
    virtual const uint8_t* GetImageData(uint32_t& size, uint32_t& kind) const
    {
        size = 0;
        kind = 0;
        return nullptr;
    }
    virtual void SetDurationHint(double seconds)
    {
        fDurationHint = seconds;
        fHasDurationHint = true;
    }

    // The name of an ID3v1 genre number, or "(n)" for a number the list lacks.
    static TCFString GenreString(int32_t number);
    // A text field: the first byte tells the encoding (0 Latin-1, 1 and 2 UTF-16, 3 UTF-8) unless the field
    // starts with a byte-order mark or is plain text. `trim` drops trailing zeros, spaces and returns.
    static TCFString FetchString(const uint8_t* data, int32_t size, bool trim);
    // One text of a frame that holds several, in the given encoding, up to its terminator; `consumed`
    // gets its bytes and the terminator's.
    static TCFString FetchStringWithEncoding(uint8_t encoding, const uint8_t* data, int32_t size,
                                             int32_t* consumed = nullptr);

    static TMP3_StringList sV1GenreStringList;

private:
    bool fHasDurationHint = false;
    double fDurationHint = 0;
};

// Blocks of the C heap for the tag and stream code, zeroed when asked; null when memory is short.
inline void* TMP3_AllocBytes(int64_t size, bool zero)
{
    if (size < 0)
        return nullptr;
    return zero ? std::calloc(size_t(size) + 1, 1) : std::malloc(size_t(size) + 1);
}

template <class T>
T* TMP3_AllocArray(int64_t count, bool zero)
{
    if (count < 0 || uint64_t(count) > SIZE_MAX / sizeof(T))
        return nullptr;
    return static_cast<T*>(TMP3_AllocBytes(count * int64_t(sizeof(T)), zero));
}

// The 128-byte tag at the end of MP3 files.
class TMP3_ID3v1Tag : public TMP3_TagInformation {
public:
    // Null, or bytes that do not start with "TAG": an empty tag.
    explicit TMP3_ID3v1Tag(const uint8_t* bytes);

    bool HasTitle() const override { return !fTitle.IsEmpty(); }
    TCFString GetTitle() const override { return fTitle; }
    bool HasArtist() const override { return !fArtist.IsEmpty(); }
    TCFString GetArtist() const override { return fArtist; }
    bool HasAlbum() const override { return !fAlbum.IsEmpty(); }
    TCFString GetAlbum() const override { return fAlbum; }
    bool HasYear() const override { return !fYear.IsEmpty(); }
    uint32_t GetYear() const override;
    bool HasComment() const override { return !fComment.IsEmpty(); }
    TCFString GetComment() const override { return fComment; }
    bool HasGenre() const override { return !fGenre.IsEmpty(); }
    TCFString GetGenre() const override { return fGenre; }
    // Of an ID3v1.1 tag, whose comment gives its last two bytes to a zero and the track number; 0 none.
    uint32_t GetTrack() const { return fTrack; }

private:
    TCFString fTitle, fArtist, fAlbum, fYear, fComment, fGenre;
    uint32_t fTrack = 0;
};

// An ID3v2 tag of version 2.2, 2.3 or 2.4.
class TMP3_ID3v2Tag : public TMP3_TagInformation {
public:
    // Parses the tag when `data` is given; a tag that does not parse stays empty.
    TMP3_ID3v2Tag(const uint8_t* data, int32_t size);
    ~TMP3_ID3v2Tag() override;

    // The whole tag's size from its 10 header bytes, header included (a footer too, when it has one); -1
    // for no tag.
    static int32_t CheckStartOfTag(const uint8_t* header);
    // The whole tag's size from the 10 bytes of a footer that ends it; -1 for no footer.
    static int32_t CheckEndOfTag(const uint8_t* footer);

    bool HasTitle() const override { return !fTitle.IsEmpty(); }
    TCFString GetTitle() const override { return fTitle; }
    bool HasArtist() const override { return !fArtist.IsEmpty(); }
    TCFString GetArtist() const override { return fArtist; }
    bool HasAlbum() const override { return !fAlbum.IsEmpty(); }
    TCFString GetAlbum() const override { return fAlbum; }
    bool HasYear() const override { return !fYear.IsEmpty(); }
    uint32_t GetYear() const override;
    bool HasComment() const override { return !fComment.IsEmpty(); }
    TCFString GetComment() const override { return fComment; }
    bool HasGenre() const override { return !fGenre.IsEmpty(); }
    TCFString GetGenre() const override { return fGenre; }
    bool HasImage() const override { return fImage != nullptr; }
    std::shared_ptr<const QImage> GetImage() const override { return fImage; }
    const uint8_t* GetImageData(uint32_t& size, uint32_t& kind) const override;

    virtual bool HasComposer() const { return !fComposer.IsEmpty(); }
    virtual TCFString GetComposer() const { return fComposer; }
    virtual bool HasGrouping() const { return !fGrouping.IsEmpty(); }
    virtual TCFString GetGrouping() const { return fGrouping; }
    virtual bool HasBpm() const { return !fBpm.IsEmpty(); }
    virtual uint32_t GetBpm() const;
    virtual bool HasTrack() const { return !fTrack.IsEmpty(); }
    // Number and count; 1 for what the text lacks.
    virtual void GetTrack(uint32_t& number, uint32_t& count) const;
    virtual bool HasDisc() const { return !fDisc.IsEmpty(); }
    virtual void GetDisc(uint32_t& number, uint32_t& count) const;
    virtual bool HasCompilationPart() const { return !fCompilation.IsEmpty(); }
    virtual bool GetCompilationPart() const;

    // The whole tag, header included: 0; -1 for sizes that disagree; -108 for memory.
    virtual int32_t ParseTag(const uint8_t* data, int32_t size);
    virtual void ProcessFrame(uint32_t id, const uint8_t* data, int32_t size);
    // Drops each zero byte that follows a 0xFF; answers the bytes written.
    static int32_t Unescape(uint8_t* out, const uint8_t* in, int32_t size);

private:
    void TakePicture(uint32_t id, const uint8_t* data, int32_t size);

    TCFString fTitle, fArtist, fAlbum, fComposer, fGrouping, fComment, fGenre, fYear, fTrack, fDisc, fBpm,
        fCompilation;
    std::shared_ptr<const QImage> fImage;
    std::vector<uint8_t> fImageBytes;
    bool fHasImageBytes = false;
    uint32_t fImageSize = 0;
    uint32_t fImageKind = 0;
};
