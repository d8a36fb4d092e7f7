#include "framework/d3d/D3dImages.h"

#include "framework/raster/SoftRaster.h"

namespace Pax {

void RegisterTextureDataSize()
{
    SetTextureDataSizeFunc([](const TextureData* data) { return data ? data->mByteTotal : 0; });
}

}  // namespace Pax

namespace Pax {

void RegisterSoftwareTriangles()
{
    static_assert(sizeof(RasterVertex) == sizeof(SoftRaster::PolyVertex), "one vertex layout");
    SoftRaster::InitFillTable();
    SetTriangleRasterizer([](const RasterVertex* vertices, int count, MemoryImage* texture, const Color& colour,
                             int drawMode, const Rect& clip, void* bits, int pitch, int format, bool smooth,
                             bool vertexColors) {
        const SoftRaster::ClipRect c = {clip.mX, clip.mY, clip.mWidth, clip.mHeight};
        SoftRaster::DrawTriangles(reinterpret_cast<const SoftRaster::PolyVertex*>(vertices), count, texture, colour,
                                  drawMode, c, bits, pitch, format, smooth, vertexColors);
    });
}

}  // namespace Pax
