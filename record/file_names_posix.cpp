// Record names on POSIX systems: "/" separates folders, and every byte but
// NUL and "/" may stand in a file name, which names the file it spells.
#include "record/file_names.h"

std::size_t last_component_start(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

const char* name_refusal(std::string_view) { return nullptr; }
