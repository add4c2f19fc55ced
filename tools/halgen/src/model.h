// Loads a package and the packages it refers to, resolves names and lays out structures.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "ast.h"
#include "parser.h"

namespace halgen {

inline constexpr const char* kBasePackage = "android.hidl.base@1.0";

// The base interface, IBase of the base package: what the generic type `interface` names.
const Decl& baseInterface();

class Model {
  public:
    // Where the definition files of each package other than the base interface's live.
    void addPackageDir(const std::string& fqPackage, const std::string& dir);

    // Reads every .hal file of the package, and of each package it refers to, and resolves them.
    const Package& load(const std::string& fqPackage);

    // Text of a file as read, for the hash chain.
    static std::string readFile(const std::string& path);

  private:
    Package& parse(const std::string& fqPackage);
    void resolve(Package& pkg);
    void resolveType(Type& t, const Package& pkg, const Decl* scope);
    const Decl* lookup(const std::string& name, const Package& pkg, const Decl* scope, int line);
    const Decl* findIn(const Package& pkg, const std::string& dottedName) const;
    void layout(Decl& d, std::vector<const Decl*>& stack);
    void number(Decl& iface, std::vector<const Decl*>& stack);

    std::map<std::string, std::string> dirs_;
    std::map<std::string, std::unique_ptr<Package>> packages_;
    std::map<std::string, bool> resolved_;
};

// Wire size and alignment of a type, as laid out in a structure or a parcel buffer.
size_t typeSize(const Type& t);
size_t typeAlign(const Type& t);

// True when values of the type carry child buffers or objects (strings, vectors, handles).
bool hasEmbedded(const Type& t);
bool hasHandle(const Type& t);

}  // namespace halgen
