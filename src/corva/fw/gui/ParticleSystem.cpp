/*
 * Simulates particle emitters in fixed arrays and draws them. ParticleManager::update cuts the
 * elapsed time into fixed steps and hands them to its systems; a system's step ages the emitter,
 * moves or drops the live particles and then emits new ones. Live particles fill the slots below
 * count_, and a dead one is overwritten by the last, so neither index nor drawing order is stable.
 * The manager owns its systems and packs them the same way, which makes a pointer from spawn good
 * only until that system is removed. Stopping is signalled by an age_ of -2, which both classes
 * test.
 */
#include "corva/fw/gui/ParticleSystem.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "framework/fonts/FontData.h"
#include "framework/graphics/Graphics.h"
#include "framework/util/Utils.h"

namespace corva {
namespace fw {

namespace {

const float pi = 3.14159265358979323846f;

// A colour component 0..1 as a byte; values outside the range are held to it.
uint32_t colour_byte(float c)
{
    const float v = c * 255.0f;
    // Written as a negated test so that a NaN also gives 0; converting a NaN to an integer is
    // undefined.
    if (!(v > 0.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    // The fraction is cut off: 0.5 becomes 127.5 and then 127.
    return uint32_t(v);
}

// Takes red, green, blue, alpha and puts alpha in the top byte: {1, 0.5, 0, 1} gives 0xFFFF7F00.
uint32_t pack_colour(const float* c)
{
    return colour_byte(c[3]) << 24 | colour_byte(c[0]) << 16 | colour_byte(c[1]) << 8 | colour_byte(c[2]);
}

} // namespace

// The bounds may come in either order, which emit needs when an end value lies below its start
// value.
float random_float(float a, float b)
{
    const float f = float(Pax::Rand() % 0x7fff) / 32767.0f;
    return a + (b - a) * f;
}

int random_int(int a, int b)
{
    // Computed in 64 bits because b - a + 1 can overflow an int. With a = 3 and b = 5 the range is
    // 3, and a draw of 7 gives 3 + 7 % 3 = 4.
    const int64_t range = int64_t(b) - int64_t(a) + 1;
    if (range <= 0)
        return a;
    return int(int64_t(a) + int64_t(Pax::Rand()) % range);
}

// The bits are copied with memcpy since reading a float through an integer pointer is undefined.
// For x = 1 the first guess is about 0.966 and the Newton step lifts it to about 0.998, so
// normalised vectors are only roughly of length 1.
float inv_sqrt(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    bits = 1597463007u - (bits >> 1);
    float y;
    std::memcpy(&y, &bits, sizeof y);
    return y * (1.5f - 0.4999f * x * y * y);
}

ParticleVector& ParticleVector::normalise()
{
    const float length_squared = x * x + y * y;
    if (length_squared != 0.0f) {
        const float k = inv_sqrt(length_squared);
        x *= k;
        y *= k;
    }
    return *this;
}

float ParticleVector::angle() const
{
    return std::atan2(y, x);
}

// Works on copies, so neither vector changes. The result carries no sign and can't tell left from
// right; with a zero vector the dot product is 0 and the result pi/2.
float ParticleVector::angle(const ParticleVector& other) const
{
    ParticleVector a = *this, b = other;
    a.normalise();
    b.normalise();
    return std::acos(a.dot(b));
}

ParticleVector& ParticleVector::rotate(float a)
{
    const float c = std::cos(a), s = std::sin(a);
    // The new x waits in nx because the next line still needs the old one.
    const float nx = x * c - y * s;
    y = x * s + y * c;
    x = nx;
    return *this;
}

void FloatRect::encapsulate(float x, float y)
{
    // clear() leaves the old corners in place, so the first point after it has to overwrite all
    // four rather than be compared with them.
    if (clean) {
        x1 = x2 = x;
        y1 = y2 = y;
        clean = false;
        return;
    }
    if (x < x1)
        x1 = x;
    if (x > x2)
        x2 = x;
    if (y < y1)
        y1 = y;
    if (y > y2)
        y2 = y;
}

// The left and top edges belong to the rectangle, the right and bottom ones don't, so a rectangle
// grown from a single point contains nothing.
bool FloatRect::contains(float x, float y) const
{
    return x >= x1 && x < x2 && y >= y1 && y < y2;
}

bool FloatRect::intersects(const FloatRect& o) const
{
    return std::fabs(x1 + x2 - o.x1 - o.x2) < (x2 - x1 + o.x2 - o.x1) &&
           std::fabs(y1 + y2 - o.y1 - o.y2) < (y2 - y1 + o.y2 - o.y1);
}

// The system.

ParticleSystem::ParticleSystem(const ParticleSystemInfo& info, float update_rate) : info_(info)
{
    // A zero, negative, infinite or NaN rate becomes period 0, which update() takes as one step
    // per call.
    update_period_ = update_rate > 0.0f && std::isfinite(update_rate) ? 1.0f / update_rate : 0.0f;
    for (Particle& p : particles_)
        p = Particle();
}

void ParticleSystem::fire_at(float x, float y)
{
    age_ = -2;
    // Setting both locations keeps the first emission from being smeared along a line from the old
    // place.
    previous_location_ = location_ = ParticleVector(x, y);
    fire();
}

void ParticleSystem::fire()
{
    // An endless system keeps age_ at -1, which the ageing test in step() passes over.
    age_ = info_.lifetime == -1.0f ? -1.0f : 0.0f;
    update_residue_ = 0;
}

void ParticleSystem::stop(bool kill_particles)
{
    age_ = -2;
    if (kill_particles) {
        count_ = 0;
        rect_.clear();
    }
}

void ParticleSystem::move_to(float x, float y, bool move_particles)
{
    const ParticleVector to(x, y);
    if (move_particles) {
        // Shifting previous_location_ by the same amount keeps this move out of the spread of the
        // next emission.
        const ParticleVector d = to - location_;
        for (int i = 0; i < count_; ++i)
            particles_[i].position = particles_[i].position + d;
        previous_location_ = previous_location_ + d;
    } else {
        // Each call replaces the start of the spread: moves from 0 to 10 and then to 30 before one
        // step spread the particles over 10..30.
        previous_location_ = age_ == -2 ? to : location_;
    }
    location_ = to;
}

bool ParticleSystem::is_running() const
{
    return info_.lifetime == -1.0f || age_ != -2;
}

void ParticleSystem::update(float dt)
{
    if (update_period_ == 0.0f) {
        step(dt);
        return;
    }
    // With a period of 0.02, a call of 0.05 makes one step, leaves 0.03, and fmod keeps about 0.01
    // of it.
    update_residue_ += dt;
    if (update_residue_ >= update_period_) {
        step(update_period_);
        update_residue_ -= update_period_;
        // At most one step per call; whatever more the time held is dropped.
        if (update_residue_ >= update_period_)
            update_residue_ = std::fmod(update_residue_, update_period_);
    }
    // An infinite or NaN time would otherwise stay in the residue and block later steps.
    if (!std::isfinite(update_residue_))
        update_residue_ = 0;
}

void ParticleSystem::step(float dt)
{
    // Reaching the lifetime stops the system before the emission below, so a lifetime of 0 emits
    // nothing.
    if (age_ >= 0.0f) {
        age_ += dt;
        if (age_ >= info_.lifetime)
            age_ = -2;
    }
    if (tracking_)
        rect_.clear();

    for (int i = 0; i < count_;) {
        Particle& p = particles_[i];
        p.age += dt;
        if (p.age >= p.life) {
            // The last live particle moves into this slot and i stays put, so that particle still
            // gets its update in this step.
            --count_;
            if (i != count_)
                p = particles_[count_];
            continue;
        }
        // n points from the emitter's present location to the particle, so positive radial
        // acceleration pushes outwards. The tangent is n turned a quarter: (1, 0) gives (0, 1).
        ParticleVector n = p.position - location_;
        n.normalise();
        const ParticleVector tangent(-n.y, n.x);
        p.velocity = p.velocity + (n * p.radial_acceleration + tangent * p.tangential_acceleration) * dt;
        p.velocity.y += p.gravity * dt;
        // Velocities are per step: no dt here.
        p.position = p.position + p.velocity;
        p.spin += p.spin_change * dt;
        p.size += p.size_change * dt;
        for (int c = 0; c < 4; ++c)
            p.color[c] += p.color_change[c] * dt;
        if (tracking_)
            rect_.encapsulate(p.position.x, p.position.y);
        ++i;
    }

    if (age_ != -2.0f) {
        // The fraction is carried over: 250 particles a second at 0.01 s need 2.5, so 2 come out
        // now and 3 in the next step. Particles that find the array full are not made up later.
        const float needed = dt * float(info_.emission) + emission_residue_;
        const int n = Pax::trunc_int(needed);
        emission_residue_ = needed - float(n);
        emit(n);
    }
    previous_location_ = location_;
}

void ParticleSystem::emit(int n)
{
    const ParticleSystemInfo& in = info_;
    for (int k = 0; k < n && count_ < max_particles; ++k) {
        Particle& p = particles_[count_++];
        p.age = 0;
        p.life = random_float(in.life_min, in.life_max);

        const float f = random_float(0, 1);
        // Picks a random point on the emitter's last move, so a fast emitter leaves a trail
        // instead of clumps.
        p.position = previous_location_ + (location_ - previous_location_) * f;
        p.position.x += random_float(-2, 2);
        p.position.y += random_float(-2, 2);

        // Direction 0 points to negative y, against positive gravity, and the spread is centred on
        // it: a spread of pi/2 covers -3pi/4 to -pi/4.
        float angle = in.direction - pi / 2 + random_float(0, in.spread) - in.spread / 2;
        // Turns the direction to the way the emitter came from; the added pi/2 cancels the one
        // taken off above. At rest atan2(0, 0) is 0, so direction 0 then means positive x.
        if (in.relative)
            angle += (previous_location_ - location_).angle() + pi / 2;
        p.velocity = ParticleVector(std::cos(angle), std::sin(angle)) * random_float(in.speed_min, in.speed_max);

        p.gravity = random_float(in.gravity_min, in.gravity_max);
        p.radial_acceleration = random_float(in.radial_min, in.radial_max);
        p.tangential_acceleration = random_float(in.tangential_min, in.tangential_max);

        // With start 1, end 3 and variation 0.5 the size begins in 1..2; from 1.5 and a life of 2
        // s it grows by 0.75 a second to reach 3 at death. Spin and colour work alike. A life of 0
        // spoils the rates, but step() drops that particle before using them.
        p.size = random_float(in.size_start, in.size_start + (in.size_end - in.size_start) * in.size_variation);
        p.size_change = (in.size_end - p.size) / p.life;
        p.spin = random_float(in.spin_start, in.spin_start + (in.spin_end - in.spin_start) * in.spin_variation);
        p.spin_change = (in.spin_end - p.spin) / p.life;

        for (int c = 0; c < 4; ++c) {
            const float variation = c < 3 ? in.color_variation : in.alpha_variation;
            const float start = in.color_start[c], end = in.color_end[c];
            p.color[c] = random_float(start, start + (end - start) * variation);
            p.color_change[c] = (end - p.color[c]) / p.life;
        }
        if (tracking_)
            rect_.encapsulate(p.position.x, p.position.y);
    }
}

void ParticleSystem::render(Pax::Graphics* g)
{
    // Only modes 0 and 1 are exchanged to suit additive_; another mode stays in force.
    const int mode = g->GetDrawMode();
    if (additive_ && mode == 0)
        g->SetDrawMode(1);
    else if (!additive_ && mode == 1)
        g->SetDrawMode(0);
    // Tinting lets the particle's colour act on the image. It ends switched off whatever it was
    // before, while mode and colour are put back.
    g->SetTintImages(true);
    const Pax::Color colour = g->GetColor();
    Pax::Image* image = info_.image.get();
    Pax::Transform2D t;
    for (int i = 0; i < count_; ++i) {
        const Particle& p = particles_[i];
        g->SetColor(Pax::Color(pack_colour(p.color)));
        t.Reset();
        // The angle is the current rate times the whole age: a spin of 2 at 0.5 s gives 1 radian.
        t.Rotate(p.spin * p.age);
        t.Scale(p.size, p.size);
        g->DrawImageWithTransformAtFloat(image, t, p.position.x + tx_, p.position.y + ty_);
    }
    g->SetColor(colour);
    g->SetTintImages(false);
    g->SetDrawMode(mode);
}

// The manager.

ParticleManager::ParticleManager(float update_rate) : update_rate_(update_rate) {}

ParticleManager::~ParticleManager()
{
    kill_all();
}

ParticleSystem* ParticleManager::spawn(const boost::shared_ptr<Pax::Image>& image, const ParticleSystemInfo& info,
                                       float x, float y)
{
    if (count_ >= max_systems)
        return nullptr;
    // The image goes into a copy, so one description can serve many spawns with different images.
    ParticleSystemInfo copy = info;
    copy.image = image;
    ParticleSystem* system = new ParticleSystem(copy, update_rate_);
    system->set_additive(true);
    system->fire_at(x, y);
    system->transpose(tx_, ty_);
    systems_[count_++] = system;
    return system;
}

void ParticleManager::update(float dt)
{
    const float step = ParticleSystem::step_time;
    accumulator_ += dt;
    // At most a second's worth of steps per call (a time that is not a number counts as much).
    if (!(accumulator_ <= 1.0f))
        accumulator_ = 1.0f;
    // A call of 0.025 s runs two steps and leaves about 0.005 s for the next call.
    while (accumulator_ >= step) {
        accumulator_ -= step;
        for (int i = 0; i < count_;) {
            ParticleSystem* s = systems_[i];
            s->update(step);
            // This also deletes a system the caller has stopped, once its last particle is gone.
            if (s->age() == -2.0f && s->particle_count() == 0) {
                remove_at(i);  // the last system now in slot i is stepped next
                continue;
            }
            ++i;
        }
    }
}

void ParticleManager::draw(Pax::Graphics* g)
{
    for (int i = 0; i < count_; ++i)
        systems_[i]->render(g);
}

// Compares addresses without reading the system; an address reused by a later spawn matches too.
bool ParticleManager::contains(const ParticleSystem* system) const
{
    for (int i = 0; i < count_; ++i)
        if (systems_[i] == system)
            return true;
    return false;
}

void ParticleManager::transpose(float x, float y)
{
    tx_ = x;
    ty_ = y;
    for (int i = 0; i < count_; ++i)
        systems_[i]->transpose(x, y);
}

void ParticleManager::kill(ParticleSystem* system)
{
    for (int i = 0; i < count_; ++i)
        if (systems_[i] == system) {
            remove_at(i);
            return;
        }
}

void ParticleManager::kill_all()
{
    for (int i = 0; i < count_; ++i) {
        delete systems_[i];
        systems_[i] = nullptr;
    }
    count_ = 0;
}

void ParticleManager::remove_at(int i)
{
    delete systems_[i];
    // If i is the last slot it is assigned to itself, and the next line clears the deleted
    // pointer.
    systems_[i] = systems_[--count_];
    systems_[count_] = nullptr;
}

} // namespace fw
} // namespace corva
