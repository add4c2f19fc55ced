// The parsed and resolved form of a package's definition files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "digest.h"

namespace halgen {

struct Decl;

enum class Scalar { Bool, Int8, Uint8, Int16, Uint16, Int32, Uint32, Int64, Uint64, Float, Double };

struct Type {
    enum class Kind { Scalar, String, Handle, Vec, Array, Named };
    Kind kind = Kind::Scalar;
    Scalar scalar = Scalar::Int32;
    std::shared_ptr<Type> element;  // Vec and Array
    uint64_t count = 0;             // Array
    std::string name;               // Named, as written
    const Decl* decl = nullptr;     // Named, once resolved
    int line = 0;
};

struct Field {
    std::shared_ptr<Type> type;
    std::string name;
    int line = 0;
};

struct EnumMember {
    std::string name;
    uint64_t value = 0;  // two's complement of the underlying width, sign-extended to 64 bits
};

struct Method {
    std::string name;
    bool oneway = false;
    std::vector<Field> args;
    std::vector<Field> results;
    uint32_t code = 0;  // transaction code, continuing the parent's numbering
    int line = 0;
};

struct Package;

struct Decl {
    enum class Kind { Enum, Struct, Interface };
    Kind kind = Kind::Struct;
    std::string name;
    const Package* package = nullptr;
    const Decl* outer = nullptr;  // enclosing interface of a nested type
    int line = 0;

    // Enum
    Scalar underlying = Scalar::Int32;
    std::vector<EnumMember> members;

    // Struct
    std::vector<Field> fields;
    std::vector<size_t> offsets;
    size_t size = 0;
    size_t align = 1;

    // Interface
    std::shared_ptr<Type> extends;  // null: extends the base interface directly
    const Decl* super = nullptr;    // resolved parent, null for the base interface
    std::vector<Method> methods;
    std::vector<std::unique_ptr<Decl>> nested;
    std::string file;
    Digest hash{};
};

struct Import {
    std::string package;  // "pkg@M.m"
    std::string name;     // empty: whole package
    int line = 0;
};

struct Package {
    std::string name;     // "vendor.orv.hardware.factory"
    std::string version;  // "1.0"
    std::string dir;
    std::vector<Import> imports;
    std::vector<std::unique_ptr<Decl>> types;       // declared in types.hal
    std::vector<std::unique_ptr<Decl>> interfaces;  // one per I<Name>.hal
    bool hasTypesFile = false;

    std::string fqName() const { return name + "@" + version; }
};

}  // namespace halgen
