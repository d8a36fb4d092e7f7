#include "corva/fw/properties/FwPropertyManager.h"

namespace corva {
namespace fw {

FwPropertyManager::FwPropertyManager()
{
}

FwPropertyManager::~FwPropertyManager()
{
    properties::PropertyManager::save();
}

void FwPropertyManager::load(const char*)
{
    // Reading property files comes with the XML reader.
}

bool FwPropertyManager::save(const char*)
{
    return false;
}

} // namespace fw
} // namespace corva
