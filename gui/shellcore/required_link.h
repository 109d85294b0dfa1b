// A link a class cannot work without, checked when the class is made, so
// that a caller that forgets one learns it at once rather than when the
// link is first used.
#pragma once
#include <stdexcept>
#include <string>

namespace vl {

template <class Link>
void RequireLink(const Link& link, const char* owner, const char* name) {
    if (!link) throw std::invalid_argument(std::string(owner) + ": the link '" + name + "' is missing");
}

}  // namespace vl
