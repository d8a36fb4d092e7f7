#pragma once
// The framework widgets hold their images and fonts in std shares, the skin hands out boost
// shares: a std share that keeps the boost share alive bridges the two.

#include <boost/shared_ptr.hpp>

#include <memory>

namespace corva {
namespace fw {
namespace impl {

template <class T>
std::shared_ptr<T> std_share(const boost::shared_ptr<T>& from)
{
    if (!from)
        return std::shared_ptr<T>();
    boost::shared_ptr<T> keep = from;
    return std::shared_ptr<T>(from.get(), [keep](T*) mutable { keep.reset(); });
}

} // namespace impl
} // namespace fw
} // namespace corva
