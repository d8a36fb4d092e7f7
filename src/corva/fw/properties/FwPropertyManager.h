#pragma once

#include "corva/fw/properties/PropertyManager.h"

#include <string>

namespace corva {
namespace fw {

// The property manager of one XML property file.
class FwPropertyManager : public properties::PropertyManager {
public:
    using properties::PropertyManager::load;
    using properties::PropertyManager::save;

    FwPropertyManager();
    // Saves while still a FwPropertyManager, so a dirty manager writes its file.
    ~FwPropertyManager() override;

protected:
    void load(const char* file_name) override;
    bool save(const char* file_name) override;
};

} // namespace fw
} // namespace corva
