/*
 * Turns directories of .hal files into packages whose type names point at declarations, whose
 * structures have sizes and offsets, and whose methods have call codes. Control enters through
 * load(), which parses a package once, caches it and then resolves it; resolving may call load()
 * again for other packages, so the caches also end circular imports. Within one package the order
 * is fixed: parents, then field and parameter types, then structure layout, then method numbers,
 * each step reading what the previous one filled in. The size, alignment and content queries at
 * the end rely on resolved types.
 */
#include "model.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace halgen {

namespace fs = std::filesystem;

// The base interface has no definition file here, so it is built by hand on first use. Both
// objects are static: base keeps a pointer to pkg, and types that name `interface` keep a pointer
// to base for the rest of the run.
const Decl& baseInterface() {
    static const Package pkg = [] {
        Package p;
        p.name = "android.hidl.base";
        p.version = "1.0";
        return p;
    }();
    static const Decl base = [] {
        Decl d;
        d.kind = Decl::Kind::Interface;
        d.name = "IBase";
        d.package = &pkg;
        return d;
    }();
    return base;
}

// Only records the pair; the directory is first opened by parse(). A second call for the same
// package replaces the directory.
void Model::addPackageDir(const std::string& fqPackage, const std::string& dir) {
    dirs_[fqPackage] = dir;
}

// Binary mode keeps the bytes as they are on disk, which matters because parse() hashes this text.
std::string Model::readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw Error(path + ": cannot read");
    }
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Reads a package without resolving names. It enters packages_ only after every file has parsed
// and the declared name matches, so a failure part way leaves nothing in the cache.
Package& Model::parse(const std::string& fqPackage) {
    auto found = packages_.find(fqPackage);
    if (found != packages_.end()) {
        return *found->second;
    }
    auto dir = dirs_.find(fqPackage);
    if (dir == dirs_.end()) {
        throw Error("package " + fqPackage + " has no definition directory (pass -p " + fqPackage +
                    "=DIR)");
    }
    auto pkg = std::make_unique<Package>();
    pkg->dir = dir->second;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir->second)) {
        if (entry.path().extension() == ".hal") {
            files.push_back(entry.path());
        }
    }
    // Directory iteration has no defined order; sorting gives the same declaration order on every
    // machine.
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        throw Error(dir->second + ": no .hal files");
    }
    for (const auto& f : files) {
        std::string text = readFile(f.string());
        // The count before parsing shows what this one file added, since all files of the package
        // append to the same lists.
        size_t before = pkg->interfaces.size();
        parseFile(f.string(), text, *pkg);
        std::string stem = f.stem().string();
        if (stem == "types") {
            pkg->hasTypesFile = true;
            if (pkg->interfaces.size() != before) {
                throw Error(f.string() + ": types.hal declares no interface");
            }
        } else {
            if (pkg->interfaces.size() != before + 1 || pkg->interfaces.back()->name != stem) {
                throw Error(f.string() + ": must declare exactly one interface, " + stem);
            }
            // The hash covers the whole text of the file, so even a changed comment changes it.
            pkg->interfaces.back()->hash = sha256(text);
        }
    }
    if (pkg->fqName() != fqPackage) {
        throw Error(dir->second + ": declares " + pkg->fqName() + ", expected " + fqPackage);
    }
    // The reference stays valid after the move because only the unique_ptr moves. The
    // declarations' own pointers to the package rely on the same thing.
    Package& ref = *pkg;
    packages_[fqPackage] = std::move(pkg);
    return ref;
}

const Package& Model::load(const std::string& fqPackage) {
    Package& pkg = parse(fqPackage);
    if (!resolved_[fqPackage]) {
        // Set before resolving: if A imports B and B imports A, the inner load of A returns at
        // once instead of recursing forever. The inner caller then sees A only partly resolved.
        resolved_[fqPackage] = true;
        resolve(pkg);
    }
    return pkg;
}

// Finds the first part of the name among the top-level declarations, then descends through nested
// ones: for "IFoo.Bar", head is "IFoo" and rest is "Bar". If a plain type and an interface share
// the name, the interface wins because it is searched last. Returns null when a part is not found.
const Decl* Model::findIn(const Package& pkg, const std::string& dottedName) const {
    std::string head = dottedName.substr(0, dottedName.find('.'));
    std::string rest = head.size() < dottedName.size() ? dottedName.substr(head.size() + 1) : "";
    const Decl* d = nullptr;
    for (const auto& t : pkg.types) {
        if (t->name == head)
            d = t.get();
    }
    for (const auto& t : pkg.interfaces) {
        if (t->name == head)
            d = t.get();
    }
    while (d && !rest.empty()) {
        std::string part = rest.substr(0, rest.find('.'));
        rest = part.size() < rest.size() ? rest.substr(part.size() + 1) : "";
        const Decl* inner = nullptr;
        for (const auto& n : d->nested) {
            if (n->name == part)
                inner = n.get();
        }
        d = inner;
    }
    return d;
}

// The first match wins, in this order: the word `interface`, a fully qualified name, types nested
// in the scope or its parents, the package itself, then its imports in the order written. The
// result is never null; an unknown name throws.
const Decl* Model::lookup(const std::string& name, const Package& pkg, const Decl* scope,
                          int line) {
    auto where = [&] { return pkg.dir + ":" + std::to_string(line) + ": "; };
    if (name == "interface") {
        return &baseInterface();
    }
    size_t at = name.find('@');
    if (at != std::string::npos) {
        size_t sep = name.find("::", at);
        std::string fq = name.substr(0, sep);
        std::string rest = name.substr(sep + 2);
        if (fq == kBasePackage) {
            throw Error(where() + "the base interface cannot be named as a type here");
        }
        const Package& other = fq == pkg.fqName() ? pkg : load(fq);
        const Decl* d = findIn(other, rest);
        if (!d) {
            throw Error(where() + "no type " + rest + " in " + fq);
        }
        return d;
    }
    // Walking up through super makes a parent's nested types usable by their short name, with the
    // child's own types taking precedence.
    for (const Decl* s = scope; s; s = s->super) {
        for (const auto& n : s->nested) {
            if (n->name == name)
                return n.get();
        }
    }
    if (const Decl* d = findIn(pkg, name)) {
        return d;
    }
    for (const auto& imp : pkg.imports) {
        if (imp.package == kBasePackage) {
            continue;
        }
        const Package& other = load(imp.package);
        std::string head = name.substr(0, name.find('.'));
        // An import that names one declaration opens only names that start with it: importing IFoo
        // allows "IFoo.Bar" but not "Baz". An import with no name, or of `types`, opens the whole
        // package.
        if (!imp.name.empty() && imp.name != "types" && imp.name != head) {
            continue;
        }
        if (const Decl* d = findIn(other, name)) {
            return d;
        }
    }
    throw Error(where() + "unknown type " + name);
}

void Model::resolveType(Type& t, const Package& pkg, const Decl* scope) {
    if (t.element) {
        resolveType(*t.element, pkg, scope);
    }
    // A type that already has its declaration is left as it is.
    if (t.kind == Type::Kind::Named && !t.decl) {
        t.decl = lookup(t.name, pkg, scope, t.line);
    }
}

namespace {

// Interfaces travel as binders one at a time; a vector or array of them would be sent as the
// bytes of its pointers.
void refuseInterfaceElements(const Type& t, const Package& pkg, int line) {
    // Reads e->decl, so resolveType must have run on the type first. All element levels are
    // walked, which also catches a vector of arrays of interfaces.
    if (t.kind != Type::Kind::Vec && t.kind != Type::Kind::Array)
        return;
    for (const Type* e = t.element.get(); e; e = e->element.get()) {
        if (e->kind == Type::Kind::Named && e->decl->kind == Decl::Kind::Interface) {
            throw Error(pkg.dir + ":" + std::to_string(line) +
                        ": interfaces inside vectors or arrays are not supported");
        }
    }
}

}  // namespace

void Model::resolve(Package& pkg) {
    for (const auto& imp : pkg.imports) {
        if (imp.package != kBasePackage && imp.package != pkg.fqName()) {
            load(imp.package);
        }
    }
    // Parents first, so that nested types of a parent are visible in a child.
    for (auto& i : pkg.interfaces) {
        if (i->extends) {
            if (i->extends->name == std::string(kBasePackage) + "::IBase") {
                // An interface that extends the base explicitly is treated like one that extends
                // nothing, so super stays null and the base adds nothing to lookup or numbering.
                i->extends.reset();
                continue;
            }
            resolveType(*i->extends, pkg, nullptr);
            if (i->extends->decl->kind != Decl::Kind::Interface) {
                throw Error(i->file + ": " + i->name + " extends a non-interface");
            }
            i->super = i->extends->decl;
        }
    }
    // A lambda cannot call itself by name, so it receives itself as self. Nested declarations are
    // resolved with the enclosing one as their scope.
    auto structs = [&](auto&& self, Decl& d, const Decl* scope) -> void {
        for (auto& f : d.fields) {
            resolveType(*f.type, pkg, scope);
            refuseInterfaceElements(*f.type, pkg, f.line);
            if (f.type->kind == Type::Kind::Named && f.type->decl->kind == Decl::Kind::Interface) {
                throw Error(pkg.dir + ":" + std::to_string(f.line) +
                            ": interface references inside structures are not supported");
            }
        }
        for (auto& n : d.nested) {
            self(self, *n, &d);
        }
    };
    for (auto& t : pkg.types) {
        structs(structs, *t, nullptr);
    }
    for (auto& i : pkg.interfaces) {
        structs(structs, *i, i.get());
        for (auto& m : i->methods) {
            for (auto* list : {&m.args, &m.results}) {
                for (auto& f : *list) {
                    resolveType(*f.type, pkg, i.get());
                    refuseInterfaceElements(*f.type, pkg, f.line);
                }
            }
        }
    }
    // Layout starts only after all names in the package are resolved, because it follows the decl
    // pointers of fields.
    std::vector<const Decl*> stack;
    auto lay = [&](auto&& self, Decl& d) -> void {
        layout(d, stack);
        for (auto& n : d.nested)
            self(self, *n);
    };
    for (auto& t : pkg.types)
        lay(lay, *t);
    for (auto& i : pkg.interfaces) {
        lay(lay, *i);
        number(*i, stack);
    }
}

// Size 0 means "not laid out yet". That makes a second call a no-op and lets one structure request
// another early. The stack holds the structures in progress, so meeting one again means it
// contains itself by value.
void Model::layout(Decl& d, std::vector<const Decl*>& stack) {
    if (d.kind != Decl::Kind::Struct || d.size != 0) {
        return;
    }
    if (std::find(stack.begin(), stack.end(), &d) != stack.end()) {
        throw Error(d.package->dir + ": structure " + d.name + " contains itself");
    }
    stack.push_back(&d);
    size_t offset = 0;
    size_t align = 1;
    for (auto& f : d.fields) {
        // Nested structures of this package are laid out on demand.
        for (const Type* t = f.type.get(); t; t = t->element.get()) {
            if (t->kind == Type::Kind::Named && t->decl->kind == Decl::Kind::Struct &&
                t->decl->size == 0) {
                layout(const_cast<Decl&>(*t->decl), stack);
            }
            if (t->kind == Type::Kind::Vec)
                break;  // a vector's elements are not inline
        }
        size_t a = typeAlign(*f.type);
        // Rounds up to the field's alignment. Fields uint8_t, uint32_t, uint8_t get offsets 0, 4
        // and 8; the end at 9 is then padded to a size of 12 with alignment 4.
        offset = (offset + a - 1) / a * a;
        d.offsets.push_back(offset);
        offset += typeSize(*f.type);
        align = std::max(align, a);
    }
    d.align = align;
    // An empty structure gets size 1, as in C++, which also keeps it distinct from the 0 that
    // marks a missing layout.
    d.size = std::max<size_t>((offset + align - 1) / align * align, 1);
    stack.pop_back();
}

// Codes continue after those of all ancestors: if the parents declare 3 methods in total, the
// first own method gets 4. Adding or reordering methods therefore shifts the codes after them,
// also in child interfaces.
void Model::number(Decl& iface, std::vector<const Decl*>& stack) {
    uint32_t first = 1;
    for (const Decl* p = iface.super; p; p = p->super) {
        first += uint32_t(p->methods.size());
        if (std::find(stack.begin(), stack.end(), p) != stack.end() || p == &iface) {
            throw Error(iface.file + ": interface " + iface.name + " extends itself");
        }
        stack.push_back(p);
    }
    stack.clear();
    for (auto& m : iface.methods) {
        m.code = first++;
    }
}

static size_t scalarSize(Scalar s) {
    switch (s) {
        case Scalar::Bool:
        case Scalar::Int8:
        case Scalar::Uint8:
            return 1;
        case Scalar::Int16:
        case Scalar::Uint16:
            return 2;
        case Scalar::Int32:
        case Scalar::Uint32:
        case Scalar::Float:
            return 4;
        default:
            return 8;
    }
}

namespace {

struct Layout {
    size_t size;
    size_t align;
};

// An array takes its element's alignment and a multiple of its size, so uint32_t[3] gives 12 and
// 4. Structures must have been laid out before, as their stored size is used.
Layout typeLayout(const Type& t) {
    switch (t.kind) {
        case Type::Kind::Scalar:
            return {scalarSize(t.scalar), scalarSize(t.scalar)};
        case Type::Kind::String:
        case Type::Kind::Handle:
        case Type::Kind::Vec:
            return {16, 8};
        case Type::Kind::Array: {
            Layout e = typeLayout(*t.element);
            return {t.count * e.size, e.align};
        }
        case Type::Kind::Named:
            if (t.decl->kind == Decl::Kind::Enum)
                return {scalarSize(t.decl->underlying), scalarSize(t.decl->underlying)};
            if (t.decl->kind == Decl::Kind::Struct)
                return {t.decl->size, t.decl->align};
            return {0, 1};
    }
    return {0, 1};
}

}  // namespace

size_t typeSize(const Type& t) {
    return typeLayout(t).size;
}

size_t typeAlign(const Type& t) {
    return typeLayout(t).align;
}

// A vector answers true without a look at its elements, while arrays and structures depend on what
// they hold.
bool hasEmbedded(const Type& t) {
    switch (t.kind) {
        case Type::Kind::String:
        case Type::Kind::Handle:
        case Type::Kind::Vec:
            return true;
        case Type::Kind::Array:
            return hasEmbedded(*t.element);
        case Type::Kind::Named:
            if (t.decl->kind == Decl::Kind::Struct) {
                for (const auto& f : t.decl->fields) {
                    if (hasEmbedded(*f.type))
                        return true;
                }
            }
            return false;
        default:
            return false;
    }
}

bool hasHandle(const Type& t) {
    switch (t.kind) {
        case Type::Kind::Handle:
            return true;
        case Type::Kind::Vec:
        case Type::Kind::Array:
            return hasHandle(*t.element);
        case Type::Kind::Named:
            if (t.decl->kind == Decl::Kind::Struct) {
                for (const auto& f : t.decl->fields) {
                    if (hasHandle(*f.type))
                        return true;
                }
            }
            return false;
        default:
            return false;
    }
}

}  // namespace halgen
