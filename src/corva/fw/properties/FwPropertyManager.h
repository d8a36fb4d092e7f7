#pragma once

#include "corva/fw/properties/PropertyManager.h"

#include <pugixml.hpp>

#include <cstddef>
#include <map>
#include <stdexcept>
#include <string>

namespace corva {
namespace fw {

// The property manager of one XML property file: every element with attributes is a set
// named by its element path, every attribute a property. Elements whose name ends in "."
// repeat; they are numbered on reading ("item.00001") and placed back on writing.
class FwPropertyManager : public properties::PropertyManager {
public:
    using properties::PropertyManager::load;
    using properties::PropertyManager::save;

    FwPropertyManager();
    // Saves while still a FwPropertyManager, so a dirty manager writes its file.
    ~FwPropertyManager() override;

    // Elements nested deeper than this fail the load.
    static constexpr std::size_t max_depth = 1024;
    struct nesting_error : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    // Adds a set for every element below node that has attributes; throws nesting_error
    // for an element more than max_depth levels below it.
    static void read_node(properties::PropertyManager& manager, const pugi::xml_node& node,
                          const std::string& path, std::map<std::string, int>& counters);

protected:
    // A file that cannot be loaded is kept aside as its name plus ".bad", and the error
    // passes on.
    void load(const char* file_name) override;
    bool save(const char* file_name) override;
};

// Shows a message to the user: by default the text goes to the error log. The application
// replaces it with its message box.
typedef void (*PropertyMessageHook)(const std::string& text, const std::string& caption);
void set_property_message_hook(PropertyMessageHook hook);

} // namespace fw
} // namespace corva
