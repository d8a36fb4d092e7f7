#pragma once
// Particle effects: an emitter throws out up to 500 particles that move, spin,
// grow and change colour over their life; a manager runs up to 100 emitters
// at a fixed step of 0.01 s and drops them when they are spent. Everything
// lives in fixed arrays, so a step allocates nothing.

#include <boost/shared_ptr.hpp>

#include "corva/fw/gui/ParticleSystemInfo.h"

namespace Pax {
class Graphics;
class Image;
}  // namespace Pax

namespace corva {
namespace fw {

// a + (b - a) * f, f from the framework generator in 0..32766/32767.
float random_float(float a, float b);
// a + a draw of the framework generator modulo (b - a + 1); a when b < a.
int random_int(int a, int b);
// The fast inverse square root: one Newton step from the bit-pattern guess.
float inv_sqrt(float x);

struct ParticleVector {
    float x = 0;
    float y = 0;

    ParticleVector() = default;
    ParticleVector(float x_, float y_) : x(x_), y(y_) {}

    ParticleVector operator+(const ParticleVector& o) const { return ParticleVector(x + o.x, y + o.y); }
    ParticleVector operator-(const ParticleVector& o) const { return ParticleVector(x - o.x, y - o.y); }
    ParticleVector operator*(float s) const { return ParticleVector(x * s, y * s); }
    float dot(const ParticleVector& o) const { return x * o.x + y * o.y; }

    // Scales to length 1 (through inv_sqrt); a zero vector stays zero.
    ParticleVector& normalise();
    // atan2(y, x).
    float angle() const;
    // The angle between this and another vector, from their normalised dot product.
    float angle(const ParticleVector& other) const;
    ParticleVector& rotate(float a);
};

struct FloatRect {
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool clean = true;

    void clear() { clean = true; }
    // A clean rectangle becomes the point; otherwise it grows to include it.
    void encapsulate(float x, float y);
    bool contains(float x, float y) const;
    bool intersects(const FloatRect& other) const;
};

struct Particle {
    ParticleVector position;
    ParticleVector velocity;  // pixels per step
    float gravity;
    float radial_acceleration;
    float tangential_acceleration;
    float spin;
    float spin_change;
    float size;
    float size_change;
    float color[4];  // red, green, blue, alpha
    float color_change[4];
    float age;
    float life;
};

class ParticleSystem {
public:
    static constexpr int max_particles = 500;
    // The fixed step the manager runs its systems with.
    static constexpr float step_time = 0.01f;

    // Stopped until fired; an update rate of 0 steps with every update's time.
    ParticleSystem(const ParticleSystemInfo& info, float update_rate);
    ParticleSystem(const ParticleSystem&) = delete;
    ParticleSystem& operator=(const ParticleSystem&) = delete;

    void fire_at(float x, float y);
    void fire();
    // Emission stops; with kill_particles the live particles go too.
    void stop(bool kill_particles = false);
    // With move_particles every particle moves with the emitter; otherwise
    // the emitter's motion since the last step spreads the next emission.
    void move_to(float x, float y, bool move_particles = false);
    void update(float dt);
    void render(Pax::Graphics* g);
    bool is_running() const;

    void set_additive(bool additive) { additive_ = additive; }
    bool additive() const { return additive_; }
    void transpose(float x, float y)
    {
        tx_ = x;
        ty_ = y;
    }

    const ParticleSystemInfo& info() const { return info_; }
    float age() const { return age_; }
    int particle_count() const { return count_; }
    const Particle& particle(int i) const { return particles_[i]; }
    float x() const { return location_.x; }
    float y() const { return location_.y; }
    const FloatRect& bounding_rect() const { return rect_; }

private:
    void step(float dt);
    void emit(int n);

    ParticleSystemInfo info_;
    bool additive_ = false;
    float update_period_ = 0;
    float update_residue_ = 0;
    float age_ = -2;  // -2 stopped, -1 endless and running, otherwise seconds since firing
    float emission_residue_ = 0;
    ParticleVector previous_location_;
    ParticleVector location_;
    float tx_ = 0, ty_ = 0;
    int count_ = 0;
    FloatRect rect_;
    bool tracking_ = false;
    Particle particles_[max_particles];
};

class ParticleManager {
public:
    static constexpr int max_systems = 100;

    // The update rate given to every system it makes (0: step with the manager).
    explicit ParticleManager(float update_rate = 0);
    ~ParticleManager();
    ParticleManager(const ParticleManager&) = delete;
    ParticleManager& operator=(const ParticleManager&) = delete;

    // A new additive system from the info with the image, fired at (x, y);
    // null when 100 systems are running.
    ParticleSystem* spawn(const boost::shared_ptr<Pax::Image>& image, const ParticleSystemInfo& info, float x,
                          float y);
    // Runs whole 0.01 s steps of the time given (at most one second's worth);
    // a system stopped and empty after its step is deleted.
    void update(float dt);
    void draw(Pax::Graphics* g);
    bool has_systems() const { return count_ > 0; }
    int system_count() const { return count_; }
    ParticleSystem* system(int i) const { return systems_[i]; }

    bool contains(const ParticleSystem* system) const;
    // The drawing offset of every current system and of later ones.
    void transpose(float x, float y);
    void kill(ParticleSystem* system);
    void kill_all();

private:
    void remove_at(int i);

    float accumulator_ = 0;
    float update_rate_;
    int count_ = 0;
    float tx_ = 0, ty_ = 0;
    ParticleSystem* systems_[max_systems] = {};
};

} // namespace fw
} // namespace corva
