#pragma once

#include <cstdint>
#include <string>

namespace tavelin {

// The system's own text for one of its codes, as the system gives it (the
// trailing line break and full stop included); empty when it has none.
// SystemErrorText is made of it.
std::string SystemMessageText(std::uint32_t code);

} // namespace tavelin
