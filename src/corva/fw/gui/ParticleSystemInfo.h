#pragma once
// The description of one particle effect: a 128-byte little-endian ".psi" record.

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

namespace Pax {
class Image;
}

namespace corva {
namespace fw {

struct ParticleSystemInfo {
    boost::shared_ptr<Pax::Image> image;  // empty after reading
    int32_t emission = 0;                 // particles per second
    float lifetime = 0;                   // seconds; -1 endless
    float life_min = 0;
    float life_max = 0;
    float direction = 0;  // radians
    float spread = 0;     // radians
    bool relative = false;
    // Speeds and accelerations in per-step units once read (the file's values / 100).
    float speed_min = 0;
    float speed_max = 0;
    float gravity_min = 0;
    float gravity_max = 0;
    float radial_min = 0;
    float radial_max = 0;
    float tangential_min = 0;
    float tangential_max = 0;
    float size_start = 0;
    float size_end = 0;
    float size_variation = 0;
    float spin_start = 0;
    float spin_end = 0;
    float spin_variation = 0;
    float color_start[4] = {0, 0, 0, 0};  // red, green, blue, alpha (0..1)
    float color_end[4] = {0, 0, 0, 0};
    float color_variation = 0;
    float alpha_variation = 0;
};

// The size of a ".psi" record.
constexpr int particle_record_size = 128;

// Reads the record of a ".psi" file through the pak layer. A file that cannot be opened,
// holds fewer than 128 bytes or has a float field that is not finite gives the zeroed
// description (no emission).
void read_particle_system_info(ParticleSystemInfo& info, const std::string& path);
ParticleSystemInfo read_particle_system_info(const std::string& path);

// The description of one record in memory (at least 128 bytes); the zeroed one when a
// float field is not finite.
ParticleSystemInfo parse_particle_record(const uint8_t* record);

} // namespace fw
} // namespace corva
