// Turns a resolved package into C++ sources.
#pragma once

#include <map>
#include <string>

#include "ast.h"

namespace halgen {

enum class Generation {
    Current,  // per-method static proxy and stub routines, flag checks, messages
    Older,    // bodies inline in the virtual methods and onTransact
};

struct Options {
    Generation generation = Generation::Current;
};

// File name (relative to the output root) -> contents.
using Files = std::map<std::string, std::string>;

Files emitPackage(const Package& pkg, const Options& opts);

// Pieces shared by the emitters.
namespace detail {
void emitTypesFiles(const Package& pkg, Files& out);
void emitInterfaceFiles(const Package& pkg, const Decl& iface, const Options& opts, Files& out);

// Definitions of nested or top-level types, written at `indent`.
std::string typeDefinitions(const std::vector<const Decl*>& decls, const Package& pkg,
                            const std::string& indent);
// Free-function declarations (toString, ==, !=) after the definitions, inside the namespace.
std::string typeFunctionDecls(const std::vector<const Decl*>& decls, const Package& pkg);
// The static_asserts on layouts, inside the namespace.
std::string layoutAsserts(const std::vector<const Decl*>& decls, const Package& pkg);
// Declarations of the parcel routines (hwtypes).
std::string parcelDecls(const std::vector<const Decl*>& decls, const Package& pkg);
// Out-of-line definitions of the type functions and parcel routines.
std::string typeFunctionDefs(const std::vector<const Decl*>& decls, const Package& pkg);

// "#include <a/b/1.0/IFoo.h>" lines needed by the types and methods a declaration uses.
void collectIncludes(const Type& t, const Package& pkg, bool hw, std::vector<std::string>& out);
std::string openNamespace(const Package& pkg);
std::string closeNamespace(const Package& pkg);
std::string guard(const Package& pkg, const std::string& file);
std::string fileHeader(const Package& pkg);
}  // namespace detail

}  // namespace halgen
