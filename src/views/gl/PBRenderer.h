#pragma once

#include "core/graphics/TCGImage.h"
#include "core/types/TCFString.h"
#include "core/types/TCFType.h"
#include "core/types/TFSSpec.h"
#include "views/gl/AVGLContext.h"

#include <memory>

class CGLPBufferRenderer;

namespace UQuartzComposer {

// Renders one composition into an off-screen surface of a fixed size and hands it to an on-screen
// context as a texture, or reads it back as an image. When the renderer cannot be made (bad arguments,
// no surface, a composition that cannot be opened) every operation does nothing and answers 0, false
// or an empty value; the reason goes to the log. Key operations on a key the composition does not
// publish throw std::runtime_error with the reason.
class PBRenderer {
public:
    PBRenderer(const TFSSpec& composition, uint32_t width, uint32_t height, AVGLContext* context);
    // A composition by path, the compiled-in ones included.
    PBRenderer(const QString& compositionPath, uint32_t width, uint32_t height, AVGLContext* context);
    virtual ~PBRenderer();
    PBRenderer(const PBRenderer&) = delete;
    PBRenderer& operator=(const PBRenderer&) = delete;

    virtual void Resize(uint32_t width, uint32_t height);
    virtual bool UpdateTextureForTime(double seconds);
    // The current frame, top row first, without alpha. With OpenGL the texture is a 2D texture of the
    // surface, else the image that stands for it.
    virtual TCGImage GetImage();
    virtual uint32_t GetTextureTarget();
    virtual uint32_t GetTextureName();
    virtual uint32_t GetTextureWidth();
    virtual uint32_t GetTextureHeight();
    virtual float GetTextureCoordSMin();
    virtual float GetTextureCoordSMax();
    virtual float GetTextureCoordTMin();
    virtual float GetTextureCoordTMax();
    virtual void SetStringValueForInputKey(const TCFString& value, const TCFString& key);
    virtual void GetStringValueForInputKey(const TCFString& key, TCFString* value);
    virtual void SetNumberValueForInputKey(const TCFNumber& value, const TCFString& key);
    virtual void GetNumberValueForInputKey(const TCFString& key, TCFNumber* value);
    // An empty image sends nothing.
    virtual void SetCGImageValueForInputKey(const TCGImage& value, const TCFString& key);
    virtual void GetCGImageValueForInputKey(const TCFString& key, TCGImage* value);
    virtual void GetStringValueForOutputKey(const TCFString& key, TCFString* value);
    virtual void GetNumberValueForOutputKey(const TCFString& key, TCFNumber* value);

    bool IsValid() const { return fRenderer != nullptr; }
    // The texture as the on-screen context draws it.
    AVTexture GetTexture();
    // Pixels per point of the surface; a change renders the frame at `seconds` again.
    void SetScale(double scale, double seconds);
    // The colours the composition draws with from the next frame on.
    void SetPalette(const QPalette& palette);

private:
    std::unique_ptr<CGLPBufferRenderer> fRenderer;
};

}  // namespace UQuartzComposer
