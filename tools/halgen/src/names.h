// How definition-language names become C++ names, paths and literals.
#pragma once

#include <string>

#include "ast.h"

namespace halgen {

// "vendor::orv::hardware::factory::V1_0"
std::string cppNamespace(const Package& pkg);
// "vendor/orv/hardware/factory/1.0"
std::string includeDir(const Package& pkg);
// Name of a declared type as seen from code inside `here`'s namespace.
std::string declName(const Decl& d, const Package* here);
// C++ type of a value of `t` (members, results handed to callbacks, locals).
std::string cppType(const Type& t, const Package* here);
// Parameter form: scalars and enums by value, the rest by const reference.
std::string argType(const Type& t, const Package* here);
// "IFactory" -> "Factory"
std::string baseName(const Decl& iface);
// Escaped C string literal.
std::string quote(const std::string& s);
// Literal of an enum member's value in its underlying type.
std::string enumLiteral(const Decl& e, uint64_t value);
std::string scalarName(Scalar s);
bool isScalarLike(const Type& t);  // scalar or enum: carried by value
bool isInterface(const Type& t);

}  // namespace halgen
