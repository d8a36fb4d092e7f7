#pragma once
// What the loading screen needs of the application's manifest manager: loading one group item by
// item with loaded and total counts. Declared here so the screens ask through it and never link
// the application layer.

#include <cstdint>
#include <string>

namespace corva {
namespace fw {

class ManifestGroupLoading {
public:
    // Starts loading the group; the total count becomes the number of its items still to load.
    virtual void start_loading(const std::string& group) = 0;
    // Loads one item; throws std::runtime_error "Can't load resources..." when an item fails.
    virtual bool load_next() = 0;
    virtual std::int32_t loaded_count() const = 0;
    virtual std::int32_t total_count() const = 0;
    // The manager's text of the last failure.
    virtual std::string error_text() const = 0;

protected:
    ~ManifestGroupLoading() = default;
};

} // namespace fw
} // namespace corva
