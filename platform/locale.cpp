/*
 * Sets the process's LC_CTYPE from the environment, then tests its codeset.
 */
#include "platform/locale.h"

#include <langinfo.h>

#include <clocale>
#include <cstring>

namespace lumen {

bool locale_takes_utf8() {
  std::setlocale(LC_CTYPE, "");
  return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

}  // namespace lumen
