// The names of the files a board's Lumen directory holds, each written once.
// Every lookup ignores case, so two spellings of one name find the same file;
// the spelling matters only when a program creates the file.
#pragma once

#include <string_view>

namespace lumen::data_file {

// The settings. The displayer asks for it in capitals; LUMSETUP, which
// creates it on a first save, has always spelt it "LUMEN-a.cfg", and a board
// set up with LUMSETUP has a file of that name.
inline constexpr std::string_view settings = "LUMEN-A.CFG";
inline constexpr std::string_view settings_as_setup_spells_it = "LUMEN-a.cfg";

// The rotation position. LUMSETUP's reset creates it as "last.ran" when
// there is none, as it always did; the displayer never creates it.
inline constexpr std::string_view last_ran = "LAST.RAN";
inline constexpr std::string_view last_ran_as_setup_spells_it = "last.ran";

inline constexpr std::string_view dates = "DATES.DEF";     // the date list
inline constexpr std::string_view pictures = "FILE.DEF";   // Easel's list
inline constexpr std::string_view supporters = "WHO.REG";  // the supporters list

}  // namespace lumen::data_file
