/*
 * Turns a fixed-size little-endian record into a particle description. The file reader resets its
 * target first, reads through the pak layer, records whether the whole record was found, and
 * parses it only in that case. A failed read therefore leaves the zeroed description rather than
 * the target's earlier values.
 */
#include "corva/fw/gui/ParticleSystemInfo.h"

#include "corva/Lookups.h"

#include "framework/pak/PakInterface.h"

#include <cmath>
#include <cstring>

namespace corva {
namespace fw {

namespace {

// Joining bytes by shifts works for any host byte order and alignment: 01 02 00 00 gives 513.
uint32_t u32_at(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

float f32_at(const uint8_t* p)
{
    const uint32_t bits = u32_at(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

// The finite check starts at offset 8 because emission, at 4, is an integer; offset 28 is skipped
// as a flag of which one byte is read.
ParticleSystemInfo parse_particle_record(const uint8_t* r)
{
    // A field that is not a number, or infinite, makes the record unusable: it
    // reads as the empty record, like a short one.
    for (int offset = 8; offset < particle_record_size; offset += 4)
        if (offset != 28 && !std::isfinite(f32_at(r + offset)))
            return ParticleSystemInfo();
    ParticleSystemInfo info;
    info.emission = int32_t(u32_at(r + 4));
    info.lifetime = f32_at(r + 8);
    info.life_min = f32_at(r + 12);
    info.life_max = f32_at(r + 16);
    info.direction = f32_at(r + 20);
    info.spread = f32_at(r + 24);
    info.relative = r[28] != 0;
    // ParticleSystem::step adds velocity without multiplying by time, so 150 in the file becomes
    // 1.5 pixels per step.
    info.speed_min = f32_at(r + 32) / 100;
    info.speed_max = f32_at(r + 36) / 100;
    info.gravity_min = f32_at(r + 40) / 100;
    info.gravity_max = f32_at(r + 44) / 100;
    info.radial_min = f32_at(r + 48) / 100;
    info.radial_max = f32_at(r + 52) / 100;
    info.tangential_min = f32_at(r + 56) / 100;
    info.tangential_max = f32_at(r + 60) / 100;
    info.size_start = f32_at(r + 64);
    info.size_end = f32_at(r + 68);
    info.size_variation = f32_at(r + 72);
    info.spin_start = f32_at(r + 76);
    info.spin_end = f32_at(r + 80);
    info.spin_variation = f32_at(r + 84);
    for (int i = 0; i < 4; ++i) {
        // Start and end colours are two runs of four floats: i = 1 reads offsets 92 and 108.
        info.color_start[i] = f32_at(r + 88 + 4 * i);
        info.color_end[i] = f32_at(r + 104 + 4 * i);
    }
    info.color_variation = f32_at(r + 120);
    info.alpha_variation = f32_at(r + 124);
    return info;
}

void read_particle_system_info(ParticleSystemInfo& info, const std::string& path)
{
    info = ParticleSystemInfo();
    paklib::PakFile* file = paklib::PakOpen(path, "rb");
    if (!file) {
        record_lookup(LookupKind::particle, path, false);
        return;
    }
    uint8_t record[particle_record_size];
    // With an element size of 1 the result counts bytes, so a short read shows up in the
    // comparisons below.
    const size_t got = paklib::PakRead(record, 1, sizeof record, file);
    paklib::PakClose(file);
    record_lookup(LookupKind::particle, path, got == sizeof record);
    // A short file gives no emission rather than half a description.
    if (got == sizeof record)
        info = parse_particle_record(record);
}

ParticleSystemInfo read_particle_system_info(const std::string& path)
{
    ParticleSystemInfo info;
    read_particle_system_info(info, path);
    return info;
}

} // namespace fw
} // namespace corva
