/*
 * Builds the C++ spelling of packages, declarations, types and enum values for the generated code.
 * The functions only compose strings and keep no state. Type names are built recursively, from
 * elements and enclosing declarations outwards, and need types that Model has resolved, since they
 * read the declaration behind each name.
 */
#include "names.h"

#include <cstdio>

namespace halgen {

std::string cppNamespace(const Package& pkg) {
    std::string out;
    for (char c : pkg.name) {
        out += c == '.' ? std::string("::") : std::string(1, c);
    }
    std::string v = pkg.version;
    for (char& c : v) {
        if (c == '.')
            c = '_';
    }
    return out + "::V" + v;
}

std::string includeDir(const Package& pkg) {
    std::string out;
    for (char c : pkg.name) {
        out += c == '.' ? '/' : c;
    }
    return out + "/" + pkg.version;
}

// Inside the package `here` the name stays short; elsewhere it is fully qualified, with a leading
// "::" so that surrounding namespaces cannot capture it. The outer name is built with d.package as
// its viewpoint, because otherwise the prefix would appear twice in "::a::V1_0::IFoo::Bar".
std::string declName(const Decl& d, const Package* here) {
    std::string local = d.outer ? declName(*d.outer, d.package) + "::" + d.name : d.name;
    if (d.package == here) {
        return local;
    }
    return "::" + cppNamespace(*d.package) + "::" + local;
}

std::string scalarName(Scalar s) {
    switch (s) {
        case Scalar::Bool:
            return "bool";
        case Scalar::Int8:
            return "int8_t";
        case Scalar::Uint8:
            return "uint8_t";
        case Scalar::Int16:
            return "int16_t";
        case Scalar::Uint16:
            return "uint16_t";
        case Scalar::Int32:
            return "int32_t";
        case Scalar::Uint32:
            return "uint32_t";
        case Scalar::Int64:
            return "int64_t";
        case Scalar::Uint64:
            return "uint64_t";
        case Scalar::Float:
            return "float";
        case Scalar::Double:
            return "double";
    }
    return "";
}

// Arrays nest from the outside in: T[2][3] becomes hidl_array<hidl_array<T, 3>, 2>.
std::string cppType(const Type& t, const Package* here) {
    switch (t.kind) {
        case Type::Kind::Scalar:
            return scalarName(t.scalar);
        case Type::Kind::String:
            return "::android::hardware::hidl_string";
        case Type::Kind::Handle:
            return "::android::hardware::hidl_handle";
        case Type::Kind::Vec:
            return "::android::hardware::hidl_vec<" + cppType(*t.element, here) + ">";
        case Type::Kind::Array:
            return "::android::hardware::hidl_array<" + cppType(*t.element, here) + ", " +
                   std::to_string(t.count) + ">";
        case Type::Kind::Named:
            if (t.decl->kind == Decl::Kind::Interface) {
                return "::android::sp<" + declName(*t.decl, here) + ">";
            }
            return declName(*t.decl, here);
    }
    return "";
}

bool isScalarLike(const Type& t) {
    return t.kind == Type::Kind::Scalar ||
           (t.kind == Type::Kind::Named && t.decl->kind == Decl::Kind::Enum);
}

bool isInterface(const Type& t) {
    return t.kind == Type::Kind::Named && t.decl->kind == Decl::Kind::Interface;
}

std::string argType(const Type& t, const Package* here) {
    if (isScalarLike(t)) {
        return cppType(t, here);
    }
    return "const " + cppType(t, here) + "&";
}

std::string baseName(const Decl& iface) {
    const std::string& n = iface.name;
    // A name that is just "I" is kept, since stripping it would leave nothing.
    return n.size() > 1 && n[0] == 'I' ? n.substr(1) : n;
}

std::string quote(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        // A bare quote would end the literal early and a bare backslash would start an escape, so
        // a"b is written as "a\"b".
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

// Expects the value as the parser stores it: negative numbers sign-extended to 64 bits, so that -1
// in an int8_t enum prints as -1 and not 255.
std::string enumLiteral(const Decl& e, uint64_t value) {
    switch (e.underlying) {
        case Scalar::Int8:
        case Scalar::Int16:
        case Scalar::Int32: {
            int64_t v = int64_t(value);
            // The most negative value has no literal of its own.
            if (e.underlying == Scalar::Int32 && v == -2147483648LL)
                return "(-2147483647 - 1)";
            return std::to_string(v);
        }
        case Scalar::Int64: {
            int64_t v = int64_t(value);
            // The digits of this value exceed the largest long long before the minus sign applies,
            // so it is written as a difference.
            if (v == INT64_MIN)
                return "(-9223372036854775807LL - 1)";
            return std::to_string(v) + "LL";
        }
        case Scalar::Uint64:
            return std::to_string(value) + "ULL";
        // The suffix keeps the literal unsigned.
        case Scalar::Uint32:
            return std::to_string(uint32_t(value)) + "u";
        default:
            return std::to_string(value);
    }
}

}  // namespace halgen
