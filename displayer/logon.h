// The logon flow: banner, the optional question, the date screen, the
// rotation screen, the wait for Enter and the closing banner.
#pragma once

namespace lumen {

void logon_flow();

}  // namespace lumen
