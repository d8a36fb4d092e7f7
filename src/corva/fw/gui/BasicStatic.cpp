/*
 * Passes each constructor form on to Control and gives every object an Impl that holds only a
 * pointer back to it.
 */
#include "corva/fw/gui/BasicStatic.h"

namespace corva {
namespace fw {

struct BasicStatic::Impl {
    explicit Impl(BasicStatic* o) : owner(o) {}
    BasicStatic* owner;
};

BasicStatic::BasicStatic() : impl_(new Impl(this)) {}

BasicStatic::BasicStatic(const std::string& skin_path, const std::string& property_manager_id)
    : Control(skin_path, property_manager_id), impl_(new Impl(this))
{
}

BasicStatic::BasicStatic(Control* parent, const std::string& skin_path, const std::string& property_manager_id)
    : Control(parent, skin_path, property_manager_id), impl_(new Impl(this))
{
}

// Defined here, where Impl is complete, because the unique_ptr needs the full type to delete it.
BasicStatic::~BasicStatic() { impl_.reset(); }

} // namespace fw
} // namespace corva
