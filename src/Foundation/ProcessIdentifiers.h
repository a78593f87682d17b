#pragma once

#include <cstdint>
#include <set>

namespace orvelle {

// Operating-system process identifiers, e.g. of the web processes behind the pages.
using ProcessIdentifiers = std::set<std::int32_t>;

}  // namespace orvelle
