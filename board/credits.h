// Who makes Lumen: the credit and advertisement lines shown on its screens.
#pragma once

#include <array>
#include <string_view>

namespace lumen::credits {

inline constexpr std::string_view maker = "Vireo Software";
inline constexpr std::string_view home_board = "Vireo BBS";

// Lines 9 to 11 of the settings file, each shorter than 72 characters.
inline constexpr std::array<std::string_view, 3> settings_trailer = {
    "     Lumen is made by Vireo Software for bulletin board sysops.",
    "     Home board: Vireo BBS - where Lumen is made and tested.",
    "     This file is written by LUMSETUP; edit it there.",
};

}  // namespace lumen::credits
