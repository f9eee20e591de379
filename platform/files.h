// The file layer as a whole, for code that uses most of it: numbered files
// (file_table.h), their items (items.h), names found without regard to case
// (name_lookup.h), regular files only (regular_files.h) and the file error.
#pragma once

#include "platform/file_error.h"
#include "platform/file_table.h"
#include "platform/items.h"
#include "platform/name_lookup.h"
#include "platform/regular_files.h"
