// The clock: today's date.
#pragma once

#include <string>

namespace lumen {

// Today's local date as "MM-DD-YYYY", for example "01-21-1993".
std::string today();

}  // namespace lumen
