#include "emit.h"

#include "names.h"

namespace halgen {

namespace {

// One load-time function per library registers the stub and passthrough factories of each of its
// interfaces; the unload-time one removes them.
std::string registrationSource(const Package& pkg) {
    std::string dir = includeDir(pkg) + "/";
    std::string out = detail::fileHeader(pkg);
    for (const auto& i : pkg.interfaces) {
        out += "#include <" + dir + "BnHw" + baseName(*i) + ".h>\n";
        out += "#include <" + dir + "Bs" + baseName(*i) + ".h>\n";
    }
    out +=
        "\n#include <hidlgen/Interface.h>\n\n" + detail::openNamespace(pkg) + "\nnamespace {\n\n";
    out += "__attribute__((constructor)) void static_constructor() {\n";
    for (const auto& i : pkg.interfaces) {
        out += "    ::hidlgen::registerFactories<" + i->name + ", BnHw" + baseName(*i) + ", Bs" +
               baseName(*i) + ">();\n";
    }
    out += "}\n\n__attribute__((destructor)) void static_destructor() {\n";
    for (const auto& i : pkg.interfaces) {
        out += "    ::hidlgen::unregisterFactories<" + i->name + ">();\n";
    }
    out += "}\n\n}  // namespace\n\n" + detail::closeNamespace(pkg);
    return out;
}

}  // namespace

Files emitPackage(const Package& pkg, const Options& opts) {
    Files out;
    detail::emitTypesFiles(pkg, out);
    for (const auto& i : pkg.interfaces) {
        detail::emitInterfaceFiles(pkg, *i, opts, out);
    }
    out[includeDir(pkg) + "/Registration.cpp"] = registrationSource(pkg);
    return out;
}

}  // namespace halgen
