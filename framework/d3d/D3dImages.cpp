#include "framework/d3d/D3dImages.h"

namespace Pax {

void RegisterTextureDataSize()
{
    SetTextureDataSizeFunc([](const TextureData* data) { return data ? data->mByteTotal : 0; });
}

}  // namespace Pax
