#pragma once
// The images of the 3D back end that the graphics library tells apart through
// the image interface, and the device texture data a memory image holds.

#include "framework/graphics/MemoryImage.h"

namespace Pax {

// The device textures of one memory image (filled in by the device layer).
struct TextureData {
    int mByteTotal = 0;  // bytes of every texture piece
    int mFormatKind = 1;  // 1 A8R8G8B8, 2 A4R4G4B4, 4 R5G6B5, 8 Palette8
};

// The back end's screen image: drawing contexts over it set their 3D destination flag.
class D3dScreenImage : public MemoryImage {
public:
    D3dScreenImage() : MemoryImage(static_cast<AppHost*>(nullptr)) {}
    bool IsD3dScreenImage() const override { return true; }
};

// Lets the graphics library report the byte total of device texture data.
void RegisterTextureDataSize();
// Hands the triangle blits of memory images to the software rasterizer.
void RegisterSoftwareTriangles();

}  // namespace Pax
