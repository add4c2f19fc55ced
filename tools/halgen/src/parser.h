// Reads one definition file into a package.
#pragma once

#include <stdexcept>
#include <string>

#include "ast.h"

namespace halgen {

struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Parses `text` (the contents of `file`) and adds its declarations to `pkg`. The first file
// parsed sets the package's name and version; later ones must declare the same package.
void parseFile(const std::string& file, const std::string& text, Package& pkg);

}  // namespace halgen
