// The interface class, proxy, stub and passthrough wrapper of one interface.
#include <algorithm>
#include <cstdio>
#include <functional>

#include "emit.h"
#include "model.h"
#include "names.h"

namespace halgen::detail {
namespace {

const std::string kBase = "::android::hidl::base::V1_0::IBase";
const std::string kBnBase = "::android::hidl::base::V1_0::BnHwBase";
const std::string kBpBase = "::android::hidl::base::V1_0::BpHwBase";
const std::string kRet = "::android::hardware::Return";
const std::string kParcel = "::android::hardware::Parcel";

struct Iface {
    const Package& pkg;
    const Decl& d;
    const Options& opts;
    std::string name;                // IFoo
    std::string base;                // Foo
    std::string dir;                 // a/b/1.0/
    std::vector<const Decl*> chain;  // this, parent, ... (without IBase)

    Iface(const Package& p, const Decl& decl, const Options& o)
        : pkg(p),
          d(decl),
          opts(o),
          name(decl.name),
          base(baseName(decl)),
          dir(includeDir(p) + "/") {
        for (const Decl* x = &decl; x; x = x->super)
            chain.push_back(x);
    }
    std::string here(const Type& t) const { return cppType(t, &pkg); }
    std::string qualified(const Decl& x) const {
        return "::" + cppNamespace(*x.package) + "::" + x.name;
    }
    std::string qualifiedProxy(const Decl& x) const {
        return "::" + cppNamespace(*x.package) + "::BpHw" + baseName(x);
    }
    std::string qualifiedStub(const Decl& x) const {
        return "::" + cppNamespace(*x.package) + "::BnHw" + baseName(x);
    }
    std::string parentClass() const { return d.super ? qualified(*d.super) : kBase; }

    // The older generation: bodies of its own for the base methods, no direction checks, no
    // messages on two failures, and its own trace tag.
    bool older() const { return opts.generation == Generation::Older; }
    std::string tagArg() const { return older() ? ", ::hidlgen::kOlderTraceTag" : ""; }
    std::string nullCallback() const {
        return older() ? "::hidlgen::illegalArgumentStatus()" : "::hidlgen::nullCallbackStatus()";
    }
    // The older generation exports no per-method routines: they are file-local functions of the
    // source, in these namespaces, instead of statics of the proxy and stub classes.
    std::string proxyRoutines() const { return older() ? "proxy" : "BpHw" + base; }
    std::string stubRoutines() const { return older() ? "stub" : "BnHw" + base; }
};

// The base interface's methods as methods of a definition, for the generation that serves them
// itself.
const std::vector<Method>& baseMethods() {
    static Package basePackage = [] {
        Package p;
        p.name = "android.hidl.base";
        p.version = "1.0";
        return p;
    }();
    static Decl debugInfo = [] {
        Decl d;
        d.kind = Decl::Kind::Struct;
        d.name = "DebugInfo";
        d.package = &basePackage;
        d.size = 24;
        d.align = 8;
        return d;
    }();
    static const std::vector<Method> methods = [] {
        auto scalarType = [](Type::Kind k) {
            auto t = std::make_shared<Type>();
            t->kind = k;
            return t;
        };
        auto vecOf = [](std::shared_ptr<Type> e) {
            auto t = std::make_shared<Type>();
            t->kind = Type::Kind::Vec;
            t->element = e;
            return t;
        };
        auto hash = std::make_shared<Type>();
        hash->kind = Type::Kind::Array;
        hash->count = 32;
        hash->element = std::make_shared<Type>();
        hash->element->scalar = Scalar::Uint8;
        auto info = std::make_shared<Type>();
        info->kind = Type::Kind::Named;
        info->decl = &debugInfo;
        auto method = [](const char* name, uint32_t code, bool oneway, std::vector<Field> args,
                         std::vector<Field> results) {
            Method m;
            m.name = name;
            m.code = code;
            m.oneway = oneway;
            m.args = std::move(args);
            m.results = std::move(results);
            return m;
        };
        auto strings = vecOf(scalarType(Type::Kind::String));
        return std::vector<Method>{
            method("interfaceChain", 0x0f43484e, false, {}, {{strings, "descriptors", 0}}),
            method("debug", 0x0f444247, false,
                   {{scalarType(Type::Kind::Handle), "fd", 0}, {strings, "options", 0}}, {}),
            method("interfaceDescriptor", 0x0f445343, false, {},
                   {{scalarType(Type::Kind::String), "descriptor", 0}}),
            method("getHashChain", 0x0f485348, false, {}, {{vecOf(hash), "hashchain", 0}}),
            method("setHALInstrumentation", 0x0f494e54, true, {}, {}),
            method("ping", 0x0f504e47, false, {}, {}),
            method("getDebugInfo", 0x0f524546, false, {}, {{info, "info", 0}}),
            method("notifySyspropsChanged", 0x0f535953, true, {}, {}),
        };
    }();
    return methods;
}

bool isBaseMethod(const Method& m) {
    return m.code >= 0x0f000000;
}

std::string codeText(const Method& m) {
    char buf[16];
    std::snprintf(buf, sizeof buf, isBaseMethod(m) ? "0x%08x" : "%u", m.code);
    return std::string(buf) + " /* " + m.name + " */";
}

std::string tokenOf(const Iface& i, const Method& m) {
    return isBaseMethod(m) ? kBase + "::descriptor" : i.name + "::descriptor";
}

// What a method hands back.
enum class ResultKind { None, Scalar, Callback };

ResultKind resultKind(const Method& m) {
    if (m.results.empty())
        return ResultKind::None;
    if (m.results.size() == 1 &&
        (isScalarLike(*m.results[0].type) || isInterface(*m.results[0].type))) {
        return ResultKind::Scalar;
    }
    return ResultKind::Callback;
}

std::string returnType(const Iface& i, const Method& m) {
    if (resultKind(m) == ResultKind::Scalar) {
        return std::string(kRet) + "<" + i.here(*m.results[0].type) + ">";
    }
    return std::string(kRet) + "<void>";
}

// "const hidl_string& a, bool b, foo_cb _hidl_cb"
std::string params(const Iface& i, const Method& m, bool withNames = true,
                   const std::string& callbackScope = "") {
    std::string out;
    for (const auto& a : m.args) {
        if (!out.empty())
            out += ", ";
        out += argType(*a.type, &i.pkg) + (withNames ? " " + a.name : "");
    }
    if (resultKind(m) == ResultKind::Callback) {
        if (!out.empty())
            out += ", ";
        out += callbackScope + m.name + "_cb" + (withNames ? " _hidl_cb" : "");
    }
    return out;
}

std::string argNames(const Method& m, bool withCallback) {
    std::string out;
    for (const auto& a : m.args) {
        if (!out.empty())
            out += ", ";
        out += a.name;
    }
    if (withCallback && resultKind(m) == ResultKind::Callback) {
        if (!out.empty())
            out += ", ";
        out += "_hidl_cb";
    }
    return out;
}

std::string callbackType(const Iface& i, const Method& m) {
    std::string out = "std::function<void(";
    for (size_t k = 0; k < m.results.size(); ++k) {
        if (k)
            out += ", ";
        out += argType(*m.results[k].type, &i.pkg) + " " + m.results[k].name;
    }
    return out + ")>";
}

// Values read into locals rather than pointed at in the parcel.
bool byValue(const Type& t) {
    return isScalarLike(t) || isInterface(t) || t.kind == Type::Kind::Handle;
}

bool sendsInterface(const Method& m) {
    for (const auto& a : m.args) {
        if (isInterface(*a.type))
            return true;
    }
    return false;
}

std::string hexDigest(const Digest& h) {
    std::string out;
    char buf[8];
    for (size_t k = 0; k < h.size(); ++k) {
        std::snprintf(buf, sizeof buf, "0x%02x,", h[k]);
        out += (k % 8 == 0 ? "\n    " : " ") + std::string(buf);
    }
    return out;
}

std::vector<const Decl*> nestedOf(const Decl& d) {
    std::vector<const Decl*> out;
    for (const auto& n : d.nested)
        out.push_back(n.get());
    return out;
}

// Every method of the interface and its parents, parents' first, with the interface that
// declares it.
std::vector<std::pair<const Decl*, const Method*>> allMethods(const Iface& i) {
    std::vector<std::pair<const Decl*, const Method*>> out;
    for (size_t k = i.chain.size(); k-- > 0;) {
        for (const auto& m : i.chain[k]->methods)
            out.push_back({i.chain[k], &m});
    }
    return out;
}

void includesOf(const Iface& i, bool hw, std::vector<std::string>& incs) {
    for (const auto& m : i.d.methods) {
        for (const auto& a : m.args)
            collectIncludes(*a.type, i.pkg, hw, incs);
        for (const auto& r : m.results)
            collectIncludes(*r.type, i.pkg, hw, incs);
    }
    for (const auto& n : i.d.nested) {
        for (const auto& f : n->fields)
            collectIncludes(*f.type, i.pkg, hw, incs);
    }
}

// Interfaces of this package that the methods name, other than this one.
std::vector<const Decl*> samePackageInterfaces(const Iface& i) {
    std::vector<const Decl*> out;
    auto add = [&](const Type& t) {
        for (const Type* x = &t; x; x = x->element.get()) {
            if (isInterface(*x) && x->decl->package == &i.pkg && x->decl != &i.d &&
                std::find(out.begin(), out.end(), x->decl) == out.end()) {
                out.push_back(x->decl);
            }
        }
    };
    for (const auto& m : i.d.methods) {
        for (const auto& a : m.args)
            add(*a.type);
        for (const auto& r : m.results)
            add(*r.type);
    }
    return out;
}

// Every interface that the methods take or give, other than this one.
std::vector<const Decl*> namedInterfaces(const Iface& i) {
    std::vector<const Decl*> out;
    for (auto [owner, m] : allMethods(i)) {
        for (const auto* list : {&m->args, &m->results}) {
            for (const auto& f : *list) {
                for (const Type* x = f.type.get(); x; x = x->element.get()) {
                    if (isInterface(*x) && x->decl != &i.d &&
                        std::find(out.begin(), out.end(), x->decl) == out.end()) {
                        out.push_back(x->decl);
                    }
                }
            }
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// IFoo.h

// The base interface's methods, which every interface class and proxy overrides.
const char* kBaseOverrides = R"(
    ::android::hardware::Return<void> interfaceChain(interfaceChain_cb _hidl_cb) override;
    ::android::hardware::Return<void> debug(
        const ::android::hardware::hidl_handle& fd,
        const ::android::hardware::hidl_vec<::android::hardware::hidl_string>& options) override;
    ::android::hardware::Return<void> interfaceDescriptor(interfaceDescriptor_cb _hidl_cb) override;
    ::android::hardware::Return<void> getHashChain(getHashChain_cb _hidl_cb) override;
    ::android::hardware::Return<void> setHALInstrumentation() override;
    ::android::hardware::Return<bool> linkToDeath(
        const ::android::sp<::android::hardware::hidl_death_recipient>& recipient,
        uint64_t cookie) override;
    ::android::hardware::Return<void> ping() override;
    ::android::hardware::Return<void> getDebugInfo(getDebugInfo_cb _hidl_cb) override;
    ::android::hardware::Return<void> notifySyspropsChanged() override;
    ::android::hardware::Return<bool> unlinkToDeath(
        const ::android::sp<::android::hardware::hidl_death_recipient>& recipient) override;
)";

std::string interfaceHeader(const Iface& i) {
    std::string g = guard(i.pkg, i.name + ".h");
    std::string h = fileHeader(i.pkg) + "#ifndef " + g + "\n#define " + g + "\n\n";
    h += "#include <cstddef>\n#include <cstdint>\n#include <functional>\n#include <string>\n\n";
    h += i.d.super
             ? "#include <" + includeDir(*i.d.super->package) + "/" + i.d.super->name + ".h>\n"
             : "#include <android/hidl/base/1.0/IBase.h>\n";
    h += "#include <android/hidl/manager/1.0/IServiceNotification.h>\n";
    h += "#include <hidl/HidlSupport.h>\n#include <hidl/Status.h>\n#include <hidlgen/Text.h>\n";
    h += "#include <utils/StrongPointer.h>\n";
    if (i.pkg.hasTypesFile)
        h += "#include <" + i.dir + "types.h>\n";
    // The interfaces of this package that the methods name, so that a client of this header can
    // use what they take and give. Where two name each other, the one included second sees the
    // first only by the declaration below, which is all its methods need.
    for (const Decl* x : samePackageInterfaces(i))
        h += "#include <" + i.dir + x->name + ".h>\n";
    std::vector<std::string> incs;
    includesOf(i, false, incs);
    for (const auto& x : incs)
        h += x + "\n";
    h += "\n" + openNamespace(i.pkg) + "\n";
    for (const Decl* x : samePackageInterfaces(i))
        h += "struct " + x->name + ";\n";
    h += "\nstruct " + i.name + " : virtual public " + i.parentClass() + " {\n";
    h += "    static const char* descriptor;\n";
    auto nested = nestedOf(i.d);
    if (!nested.empty())
        h += "\n" + typeDefinitions(nested, i.pkg, "    ");
    h += "\n    bool isRemote() const override { return false; }\n";
    for (const auto& m : i.d.methods) {
        h += "\n";
        if (resultKind(m) == ResultKind::Callback) {
            h += "    using " + m.name + "_cb = " + callbackType(i, m) + ";\n";
        }
        h += "    virtual " + returnType(i, m) + " " + m.name + "(" + params(i, m) + ") = 0;\n";
    }
    h += kBaseOverrides;
    h += "\n";
    h += "    static ::android::hardware::Return<::android::sp<" + i.name + ">> castFrom(\n" +
         "        const ::android::sp<" + i.name + ">& parent, bool emitError = false);\n";
    for (size_t k = 1; k < i.chain.size(); ++k) {
        h += "    static ::android::hardware::Return<::android::sp<" + i.name + ">> castFrom(\n" +
             "        const ::android::sp<" + i.qualified(*i.chain[k]) +
             ">& parent, bool emitError = false);\n";
    }
    h += "    static ::android::hardware::Return<::android::sp<" + i.name + ">> castFrom(\n" +
         "        const ::android::sp<" + kBase + ">& parent, bool emitError = false);\n";
    std::string sp = "::android::sp<" + i.name + ">";
    for (const char* fn : {"tryGetService", "getService"}) {
        h += "\n    static " + sp + " " + fn +
             "(const std::string& serviceName = \"default\", bool getStub = false);\n";
        h += "    static " + sp + " " + fn + "(const char* serviceName, bool getStub = false) {\n";
        h += "        return " + std::string(fn) + "(std::string(serviceName), getStub);\n    }\n";
        h += "    static " + sp + " " + fn +
             "(const ::android::hardware::hidl_string& serviceName,\n";
        h += "                              bool getStub = false) {\n";
        h += "        return " + std::string(fn) +
             "(std::string(serviceName.c_str()), getStub);\n    }\n";
        h += "    static " + sp + " " + fn + "(bool getStub) { return " + fn +
             "(\"default\", getStub); }\n";
    }
    h += "\n    ::android::status_t registerAsService(const std::string& serviceName = "
         "\"default\");\n";
    h += "    static bool registerForNotifications(\n"
         "        const std::string& serviceName,\n"
         "        const ::android::sp<::android::hidl::manager::V1_0::IServiceNotification>& "
         "notification);\n";
    h += "};\n\n";
    h += "std::string toString(const ::android::sp<" + i.name + ">& o);\n";
    if (!nested.empty()) {
        h += "\n" + layoutAsserts(nested, i.pkg);
        h += typeFunctionDecls(nested, i.pkg);
    }
    h += "\n" + closeNamespace(i.pkg) + "\n#endif  // " + g + "\n";
    return h;
}

std::string hwHeader(const Iface& i) {
    std::string g = guard(i.pkg, "IHw" + i.base + ".h");
    std::string h = fileHeader(i.pkg) + "#ifndef " + g + "\n#define " + g + "\n\n";
    h += "#include <" + i.dir + i.name + ".h>\n";
    if (i.pkg.hasTypesFile)
        h += "#include <" + i.dir + "hwtypes.h>\n";
    h += i.d.super ? "#include <" + includeDir(*i.d.super->package) + "/IHw" +
                         baseName(*i.d.super) + ".h>\n"
                   : "#include <android/hidl/base/1.0/IHwBase.h>\n";
    std::vector<std::string> incs;
    includesOf(i, true, incs);
    for (const auto& x : incs)
        h += x + "\n";
    h += "#include <hidlgen/Marshal.h>\n#include <hwbinder/Parcel.h>\n";
    auto nested = nestedOf(i.d);
    h += "\n" + openNamespace(i.pkg) + parcelDecls(nested, i.pkg) + "\n" + closeNamespace(i.pkg);
    h += "\n#endif  // " + g + "\n";
    return h;
}

// ---------------------------------------------------------------------------------------------
// BpHwFoo.h, BnHwFoo.h, BsFoo.h

std::string proxyStaticDecl(const Iface& i, const Method& m, bool definition) {
    // A file-local routine names the callback type through the interface.
    std::string scope = i.older() ? i.name + "::" : "";
    std::string head = i.older() ? "" : "BpHw" + i.base + "::";
    std::string out = definition ? returnType(i, m) + " " + head + "_hidl_" + m.name + "(\n"
                                 : "    static " + returnType(i, m) + " _hidl_" + m.name + "(\n";
    std::string ind = definition ? "    " : "        ";
    out += ind + "::android::hardware::IInterface* _hidl_this,\n";
    out += ind + "::android::hardware::details::HidlInstrumentor*" +
           std::string(definition ? " /*_hidl_this_instrumentor*/" : " _hidl_this_instrumentor");
    std::string p = params(i, m, true, scope);
    if (!p.empty())
        out += ",\n" + ind + p;
    return out + ")";
}

std::string methodOverrides(const Iface& i) {
    std::string out;
    for (auto [owner, m] : allMethods(i)) {
        out += "    " + returnType(i, *m) + " " + m->name + "(" + params(i, *m) + ") override;\n";
    }
    return out;
}

// Opens a proxy or stub header (`kind` "BpHw" or "BnHw"): it includes the interface's hardware
// header and the parent's header of the same kind.
std::string openSideHeader(const Iface& i, const std::string& kind, const std::string& g) {
    std::string h = fileHeader(i.pkg) + "#ifndef " + g + "\n#define " + g + "\n\n";
    h += "#include <" + i.dir + "IHw" + i.base + ".h>\n";
    if (i.d.super)
        h += "#include <" + includeDir(*i.d.super->package) + "/" + kind + baseName(*i.d.super) +
             ".h>\n";
    return h;
}

std::string proxyHeader(const Iface& i) {
    std::string g = guard(i.pkg, "BpHw" + i.base + ".h");
    std::string h = openSideHeader(i, "BpHw", g);
    h += "#include <hidlgen/Client.h>\n#include <hwbinder/IInterface.h>\n\n";
    h += openNamespace(i.pkg) + "\n";
    h += "struct BpHw" + i.base + " : public ::android::hardware::BpInterface<" + i.name + ">,\n";
    h += "    public ::android::hardware::details::HidlInstrumentor {\n";
    h += "    explicit BpHw" + i.base +
         "(const ::android::sp<::android::hardware::IBinder>& _hidl_impl);\n\n";
    h += "    using Pure = " + i.name + ";\n\n";
    h += "    bool isRemote() const override { return true; }\n\n";
    if (!i.older()) {
        for (const auto& m : i.d.methods)
            h += proxyStaticDecl(i, m, false) + ";\n";
    }
    h += "\n" + methodOverrides(i) + kBaseOverrides;
    h += "\nprivate:\n";
    h += "    ::hidlgen::DeathRecipients _hidl_mDeathRecipients;\n};\n\n";
    h += closeNamespace(i.pkg);
    h +=
        "\ntemplate <>\nstruct hidlgen::ProxyOf<::" + cppNamespace(i.pkg) + "::" + i.name + "> {\n";
    h += "    using type = ::" + cppNamespace(i.pkg) + "::BpHw" + i.base + ";\n};\n";
    h += "\n#endif  // " + g + "\n";
    return h;
}

std::string stubStaticDecl(const Iface& i, const Method& m, bool definition) {
    std::string head = i.older() ? "" : "BnHw" + i.base + "::";
    std::string prefix = definition ? "::android::status_t " + head + "_hidl_"
                                    : "    static ::android::status_t _hidl_";
    std::string ind = definition ? "    " : "        ";
    std::string callback =
        i.older() ? "::android::hardware::IBinder::TransactCallback" : "TransactCallback";
    return prefix + m.name + "(\n" + ind + kBnBase + "* _hidl_this, const " + kParcel +
           "& _hidl_data,\n" + ind + kParcel + "* _hidl_reply, " + callback + " _hidl_cb)";
}

std::string stubHeader(const Iface& i) {
    std::string g = guard(i.pkg, "BnHw" + i.base + ".h");
    std::string h = openSideHeader(i, "BnHw", g);
    h += "#include <hidlgen/Server.h>\n\n";
    h += openNamespace(i.pkg) + "\n";
    h += "struct BnHw" + i.base + " : public " + kBnBase + " {\n";
    h += "    explicit BnHw" + i.base + "(const ::android::sp<" + i.name + ">& _hidl_impl);\n";
    h += "    ~BnHw" + i.base + "() override;\n\n";
    h += "    ::android::status_t onTransact(uint32_t _hidl_code, const " + kParcel +
         "& _hidl_data,\n";
    h += "                                   " + std::string(kParcel) +
         "* _hidl_reply, uint32_t _hidl_flags = 0,\n";
    h += "                                   TransactCallback _hidl_cb = nullptr) override;\n\n";
    h += "    using Pure = " + i.name + ";\n";
    h += "    ::android::sp<" + i.name + "> getImpl() { return _hidl_mImpl; }\n\n";
    if (!i.older()) {
        for (const auto& m : i.d.methods)
            h += stubStaticDecl(i, m, false) + ";\n";
    }
    h += "\n    ::android::hardware::Return<void> ping();\n";
    h += "    ::android::hardware::Return<void> getDebugInfo(\n";
    h += "        ::android::hidl::base::V1_0::IBase::getDebugInfo_cb _hidl_cb);\n";
    h += "\nprivate:\n";
    h += "    ::android::sp<" + i.name + "> _hidl_mImpl;\n};\n\n";
    h += closeNamespace(i.pkg) + "\n#endif  // " + g + "\n";
    return h;
}

std::string passthroughHeader(const Iface& i) {
    std::string g = guard(i.pkg, "Bs" + i.base + ".h");
    std::string h = fileHeader(i.pkg) + "#ifndef " + g + "\n#define " + g + "\n\n";
    h += "#include <" + i.dir + i.name + ".h>\n";
    h += "#include <hidl/TaskRunner.h>\n#include <hidlgen/Passthrough.h>\n\n";
    h += openNamespace(i.pkg) + "\n";
    h += "struct Bs" + i.base + " : " + i.name +
         ", ::android::hardware::details::HidlInstrumentor {\n";
    h += "    explicit Bs" + i.base + "(const ::android::sp<" + i.name + "> impl);\n\n";
    h += "    using Pure = " + i.name + ";\n\n";
    h += "    ::android::hardware::Return<void> addOnewayTask(std::function<void(void)>);\n\n";
    h += methodOverrides(i) + kBaseOverrides;
    h += "\nprivate:\n    const ::android::sp<" + i.name + "> mImpl;\n";
    h += "    ::android::hardware::details::TaskRunner mOnewayQueue;\n};\n\n";
    h += closeNamespace(i.pkg) + "\n#endif  // " + g + "\n";
    return h;
}

// ---------------------------------------------------------------------------------------------
// FooAll.cpp

std::string traceName(const Iface& i, const std::string& method, const char* side) {
    return quote("HIDL::" + i.name + "::" + method + "::" + side);
}

std::string interfaceDefs(const Iface& i) {
    std::string out;
    out += "const char* " + i.name + "::descriptor(" + quote(i.pkg.fqName() + "::" + i.name) +
           ");\n\n";
    out += "namespace {\n\n";
    out += "const ::hidlgen::InterfaceInfo k" + i.base + "Info = {\n";
    out += "    " + quote(i.pkg.fqName() + "::" + i.name) + ",\n";
    out += "    " + quote(i.pkg.fqName()) + ",\n";
    out += "    " + quote(i.name) + ",\n";
    out += "    " + quote(i.pkg.fqName() + "::" + i.base) + ",\n};\n\n";
    for (const Decl* x : i.chain) {
        out += "// SHA-256 of " + x->package->fqName() + "::" + x->name + "\n";
        out += "const uint8_t k" + x->name + "Hash_" +
               cppNamespace(*x->package).substr(cppNamespace(*x->package).rfind(':') + 1) +
               "[32] = {" + hexDigest(x->hash) + "\n};\n";
    }
    out += "\n}  // namespace\n\n";
    std::string n = i.name;
    out += "::android::hardware::Return<void> " + n +
           "::interfaceChain(interfaceChain_cb _hidl_cb) {\n";
    // Each entry is its interface's own exported descriptor, a parent's read from its library.
    out += "    _hidl_cb({\n";
    for (const Decl* x : i.chain)
        out += "        " + (x == &i.d ? n : i.qualified(*x)) + "::descriptor,\n";
    out += "        " + std::string(kBase) + "::descriptor,\n    });\n";
    out += "    return ::android::hardware::Void();\n}\n\n";
    out += "::android::hardware::Return<void> " + n +
           "::debug(\n"
           "    const ::android::hardware::hidl_handle& /*fd*/,\n"
           "    const ::android::hardware::hidl_vec<::android::hardware::hidl_string>& "
           "/*options*/) {\n"
           "    return ::android::hardware::Void();\n}\n\n";
    out += "::android::hardware::Return<void> " + n +
           "::interfaceDescriptor(interfaceDescriptor_cb _hidl_cb) {\n";
    out += "    _hidl_cb(" + n + "::descriptor);\n    return ::android::hardware::Void();\n}\n\n";
    out +=
        "::android::hardware::Return<void> " + n + "::getHashChain(getHashChain_cb _hidl_cb) {\n";
    out += "    _hidl_cb({\n";
    for (const Decl* x : i.chain) {
        out += "        ::android::hardware::hidl_array<uint8_t, 32>(k" + x->name + "Hash_" +
               cppNamespace(*x->package).substr(cppNamespace(*x->package).rfind(':') + 1) + "),\n";
    }
    out +=
        "        ::android::hardware::hidl_array<uint8_t, "
        "32>(::android::hidl::base::V1_0::kIBaseHash),\n";
    out += "    });\n    return ::android::hardware::Void();\n}\n\n";
    out += "::android::hardware::Return<void> " + n +
           "::setHALInstrumentation() {\n"
           "    return ::android::hardware::Void();\n}\n\n";
    out += "::android::hardware::Return<bool> " + n +
           "::linkToDeath(\n"
           "    const ::android::sp<::android::hardware::hidl_death_recipient>& recipient,\n"
           "    uint64_t /*cookie*/) {\n    return recipient != nullptr;\n}\n\n";
    out += "::android::hardware::Return<void> " + n +
           "::ping() {\n"
           "    return ::android::hardware::Void();\n}\n\n";
    out += "::android::hardware::Return<void> " + n +
           "::getDebugInfo(getDebugInfo_cb _hidl_cb) {\n"
           "    _hidl_cb(::hidlgen::localDebugInfo());\n    return "
           "::android::hardware::Void();\n}\n\n";
    out +=
        "::android::hardware::Return<void> " + n +
        "::notifySyspropsChanged() {\n"
        "    ::android::report_sysprop_change();\n    return ::android::hardware::Void();\n}\n\n";
    out += "::android::hardware::Return<bool> " + n +
           "::unlinkToDeath(\n"
           "    const ::android::sp<::android::hardware::hidl_death_recipient>& recipient) {\n"
           "    return recipient != nullptr;\n}\n\n";
    std::string ret = "::android::hardware::Return<::android::sp<" + n + ">>";
    out +=
        ret + " " + n + "::castFrom(const ::android::sp<" + n +
        ">& parent,\n"
        "                                       bool /*emitError*/) {\n    return parent;\n}\n\n";
    std::vector<std::string> parents;
    for (size_t k = 1; k < i.chain.size(); ++k)
        parents.push_back(i.qualified(*i.chain[k]));
    parents.push_back(kBase);
    for (const auto& p : parents) {
        out += ret + " " + n + "::castFrom(const ::android::sp<" + p +
               ">& parent,\n"
               "                                       bool emitError) {\n";
        out += "    return ::hidlgen::castInterface<" + n + ", BpHw" + i.base +
               ">(parent, emitError);\n}\n\n";
    }
    for (const char* fn : {"tryGetService", "getService"}) {
        out += "::android::sp<" + n + "> " + n + "::" + fn +
               "(const std::string& serviceName, bool getStub) {\n";
        out += "    return ::hidlgen::getService<" + n + ", Bs" + i.base + ">(k" + i.base +
               "Info, serviceName, getStub, /*retry=*/" +
               (std::string(fn) == "getService" ? "true" : "false") +
               (i.older() ? ", /*older=*/true" : "") + ");\n}\n\n";
    }
    out += "::android::status_t " + n + "::registerAsService(const std::string& serviceName) {\n";
    out +=
        "    return ::hidlgen::registerAsService(this, k" + i.base + "Info, serviceName);\n}\n\n";
    out += "bool " + n +
           "::registerForNotifications(\n"
           "    const std::string& serviceName,\n"
           "    const ::android::sp<::android::hidl::manager::V1_0::IServiceNotification>& "
           "notification) {\n";
    out += "    return ::hidlgen::registerForNotifications(k" + i.base +
           "Info, serviceName, notification);\n}\n\n";
    out += "std::string toString(const ::android::sp<" + n + ">& o) {\n";
    out += "    return ::hidlgen::interfaceText(o, " + n + "::descriptor);\n}\n";
    return out;
}

// The older generation's routines: functions of this source alone, so that the library exports
// only the virtual methods and onTransact.
std::string fileLocal(const std::string& ns, const std::string& routines) {
    return "namespace {\nnamespace " + ns + " {\n" + routines + "\n}  // namespace " + ns +
           "\n}  // namespace\n";
}

// The proxy's per-method routine: a flat list of writes, the transaction and the reads.
std::string proxyStatic(const Iface& i, const Method& m) {
    ResultKind rk = resultKind(m);
    std::string out = proxyStaticDecl(i, m, true) + " {\n";
    if (rk == ResultKind::Callback) {
        out += "    if (_hidl_cb == nullptr) return " + i.nullCallback() + ";\n";
    }
    out += "    ::hidlgen::ClientCall _hidl_call(" + tokenOf(i, m) + ", " +
           traceName(i, m.name, "client") + i.tagArg() + ");\n";
    for (const auto& a : m.args) {
        // The older generation makes a new stub for a local object on every send.
        bool newStub = i.older() && isInterface(*a.type);
        out += std::string("    _hidl_call.") + (newStub ? "writeNewStub(" : "write(") + a.name +
               ");\n";
    }
    if (sendsInterface(m))
        out += "    _hidl_call.startThreadPool();\n";
    out += "    _hidl_call.transact(_hidl_this, " + codeText(m) + ", " +
           (m.oneway ? "::android::hardware::IBinder::FLAG_ONEWAY" : "0") + ");\n";
    if (m.oneway) {
        out += "    return _hidl_call.status();\n}\n";
        return out;
    }
    out += "    _hidl_call.readStatus();\n";
    for (const auto& r : m.results) {
        if (byValue(*r.type)) {
            out += "    " + i.here(*r.type) + " _hidl_out_" + r.name + "{};\n";
        } else {
            out += "    const " + i.here(*r.type) + "* _hidl_out_" + r.name + " = nullptr;\n";
        }
        out += "    _hidl_call.read(_hidl_out_" + r.name + ");\n";
    }
    out += "    if (!_hidl_call.ok()) return _hidl_call.status();\n";
    if (rk == ResultKind::Scalar) {
        out += "    return _hidl_out_" + m.results[0].name + ";\n}\n";
        return out;
    }
    if (rk == ResultKind::Callback) {
        out += "    _hidl_cb(";
        for (size_t k = 0; k < m.results.size(); ++k) {
            const auto& r = m.results[k];
            out +=
                std::string(k ? ", " : "") + (byValue(*r.type) ? "" : "*") + "_hidl_out_" + r.name;
        }
        out += ");\n";
    }
    out += "    return _hidl_call.status();\n}\n";
    return out;
}

std::string proxyDefs(const Iface& i) {
    std::string bp = "BpHw" + i.base;
    std::string out =
        bp + "::" + bp + "(const ::android::sp<::android::hardware::IBinder>& _hidl_impl)\n";
    out += "    : ::android::hardware::BpInterface<" + i.name + ">(_hidl_impl),\n";
    out += "      ::android::hardware::details::HidlInstrumentor(" + quote(i.pkg.fqName()) + ", " +
           quote(i.name) + ") {}\n";
    std::string routines;
    for (const auto& m : i.d.methods)
        routines += "\n" + proxyStatic(i, m);
    if (i.older()) {
        for (const auto& m : baseMethods())
            routines += "\n" + proxyStatic(i, m);
        out += "\n" + fileLocal(i.proxyRoutines(), routines);
    } else {
        out += routines;
    }
    for (auto [owner, m] : allMethods(i)) {
        out += "\n" + returnType(i, *m) + " " + bp + "::" + m->name + "(" + params(i, *m) + ") {\n";
        std::string args = argNames(*m, true);
        std::string who =
            owner == &i.d ? i.proxyRoutines() + "::" : i.qualifiedProxy(*owner) + "::";
        out += "    return " + who + "_hidl_" + m->name + "(this, this" +
               (args.empty() ? "" : ", " + args) + ");\n}\n";
    }
    struct BaseCall {
        const char* sig;
        const char* call;
    };
    const BaseCall calls[] = {
        {"::android::hardware::Return<void> %s::interfaceChain(interfaceChain_cb _hidl_cb)",
         "_hidl_interfaceChain(this, this, _hidl_cb)"},
        {"::android::hardware::Return<void> %s::debug(\n    const "
         "::android::hardware::hidl_handle& fd,\n    const "
         "::android::hardware::hidl_vec<::android::hardware::hidl_string>& options)",
         "_hidl_debug(this, this, fd, options)"},
        {"::android::hardware::Return<void> %s::interfaceDescriptor(interfaceDescriptor_cb "
         "_hidl_cb)",
         "_hidl_interfaceDescriptor(this, this, _hidl_cb)"},
        {"::android::hardware::Return<void> %s::getHashChain(getHashChain_cb _hidl_cb)",
         "_hidl_getHashChain(this, this, _hidl_cb)"},
        {"::android::hardware::Return<void> %s::setHALInstrumentation()",
         "_hidl_setHALInstrumentation(this, this)"},
        {"::android::hardware::Return<void> %s::ping()", "_hidl_ping(this, this)"},
        {"::android::hardware::Return<void> %s::getDebugInfo(getDebugInfo_cb _hidl_cb)",
         "_hidl_getDebugInfo(this, this, _hidl_cb)"},
        {"::android::hardware::Return<void> %s::notifySyspropsChanged()",
         "_hidl_notifySyspropsChanged(this, this)"},
    };
    for (const auto& c : calls) {
        std::string sig = c.sig;
        sig.replace(sig.find("%s"), 2, bp);
        out += "\n" + sig + " {\n    return " + (i.older() ? i.proxyRoutines() : kBpBase) +
               "::" + c.call + ";\n}\n";
    }
    out += "\n::android::hardware::Return<bool> " + bp +
           "::linkToDeath(\n"
           "    const ::android::sp<::android::hardware::hidl_death_recipient>& recipient,\n"
           "    uint64_t cookie) {\n"
           "    return _hidl_mDeathRecipients.link(this, remote(), recipient, cookie);\n}\n";
    out += "\n::android::hardware::Return<bool> " + bp +
           "::unlinkToDeath(\n"
           "    const ::android::sp<::android::hardware::hidl_death_recipient>& recipient) {\n"
           "    return _hidl_mDeathRecipients.unlink(remote(), recipient);\n}\n";
    return out;
}

// The stub's per-method routine: read the arguments in place, call, write the results.
std::string stubStatic(const Iface& i, const Method& m) {
    ResultKind rk = resultKind(m);
    std::string out = stubStaticDecl(i, m, true) + " {\n";
    out +=
        "    ::hidlgen::ServerCall _hidl_call(_hidl_data, _hidl_reply, " + tokenOf(i, m) + ");\n";
    std::string callArgs;
    for (const auto& a : m.args) {
        if (byValue(*a.type)) {
            out += "    " + i.here(*a.type) + " " + a.name + "{};\n";
            callArgs += std::string(callArgs.empty() ? "" : ", ") + a.name;
        } else {
            out += "    const " + i.here(*a.type) + "* " + a.name + " = nullptr;\n";
            callArgs += std::string(callArgs.empty() ? "" : ", ") + "*" + a.name;
        }
    }
    // ping and getDebugInfo of the older generation are the stub's own. Any other routine may be
    // run for a parent's or a child's stub, so the implementation's interface is checked.
    bool own = isBaseMethod(m) && (m.name == "ping" || m.name == "getDebugInfo");
    if (!own) {
        out += "    " + i.name + "* _hidl_impl = _hidl_call.implementation<" + i.name +
               ">(_hidl_this);\n";
    }
    for (const auto& a : m.args)
        out += "    _hidl_call.read(" + a.name + ");\n";
    out += "    if (!_hidl_call.ok()) return _hidl_call.result();\n\n";
    out += "    _hidl_call.traceBegin(" + traceName(i, m.name, "server") + i.tagArg() + ");\n";
    std::string impl = own ? "static_cast<BnHw" + i.base + "*>(_hidl_this)->" + m.name
                           : "_hidl_impl->" + m.name;
    if (rk == ResultKind::None) {
        out += "    " + impl + "(" + callArgs + ");\n";
        out += "    _hidl_call.traceEnd();\n";
        out += "    _hidl_call.writeStatusOk();\n";
        out += "    (void)_hidl_cb;  // the transport sends the reply as written\n";
        out += "    return ::android::OK;\n}\n";
        return out;
    }
    if (rk == ResultKind::Scalar) {
        const auto& r = m.results[0];
        out += "    " + i.here(*r.type) + " _hidl_out_" + r.name + " = " + impl + "(" + callArgs +
               ");\n";
        out += "    _hidl_call.writeStatusOk();\n";
        out += "    _hidl_call.write(_hidl_out_" + r.name + ");\n";
        out += "    _hidl_call.traceEnd();\n";
        out += "    _hidl_call.sendReply(_hidl_cb);\n";
        out += "    return _hidl_call.result();\n}\n";
        return out;
    }
    // The reply callback captures only the call, so that it needs no allocation of its own.
    out += "    _hidl_call.expectReply(k" + i.base + "Info.logTag, " + quote(m.name) +
           ", &_hidl_cb);\n";
    out += "    " + impl + "(" + callArgs + (callArgs.empty() ? "" : ", ") + "[&_hidl_call](";
    for (size_t k = 0; k < m.results.size(); ++k) {
        out += std::string(k ? ", " : "") + argType(*m.results[k].type, &i.pkg) + " _hidl_out_" +
               m.results[k].name;
    }
    out += ") {\n";
    out += "        _hidl_call.beginReply();\n";
    for (const auto& r : m.results)
        out += "        _hidl_call.write(_hidl_out_" + r.name + ");\n";
    out += "        _hidl_call.endReply();\n";
    out += "    });\n";
    out += "    _hidl_call.checkReplied();\n";
    out += "    return _hidl_call.result();\n}\n";
    return out;
}

std::string stubDefs(const Iface& i) {
    std::string bn = "BnHw" + i.base;
    std::string out = bn + "::" + bn + "(const ::android::sp<" + i.name + ">& _hidl_impl)\n";
    out += "    : " + std::string(kBnBase) + "(_hidl_impl, " + quote(i.pkg.fqName()) + ", " +
           quote(i.name) + "),\n";
    out += "      _hidl_mImpl(_hidl_impl) {\n";
    if (i.older()) {
        out += "    ::hidlgen::applySchedulingPolicy(this, _hidl_impl.get());\n}\n\n";
        out += bn + "::~" + bn + "() {}\n";
    } else {
        out += "    ::hidlgen::applyServiceSettings(this, _hidl_impl.get());\n}\n\n";
        out += bn + "::~" + bn + "() {\n    ::hidlgen::forgetStub(_hidl_mImpl.get(), this);\n}\n";
    }
    std::string routines;
    for (const auto& m : i.d.methods)
        routines += "\n" + stubStatic(i, m);
    if (i.older()) {
        for (const auto& m : baseMethods()) {
            if (!m.oneway || m.name == "notifySyspropsChanged")
                routines += "\n" + stubStatic(i, m);
        }
        out += "\n" + fileLocal(i.stubRoutines(), routines);
    } else {
        out += routines;
    }
    out += "\n::android::status_t " + bn + "::onTransact(uint32_t _hidl_code, const " + kParcel +
           "& _hidl_data,\n";
    out += "                                  " + std::string(kParcel) +
           "* _hidl_reply, uint32_t _hidl_flags,\n";
    out += "                                  TransactCallback _hidl_cb) {\n";
    out += "    ::android::status_t _hidl_err = ::android::OK;\n";
    out += "    switch (_hidl_code) {\n";
    for (auto [owner, m] : allMethods(i)) {
        out += "        case " + std::to_string(m->code) + " /* " + m->name + " */:\n";
        if (!i.older()) {
            out += std::string("            if (!::hidlgen::") +
                   (m->oneway ? "isOneway" : "isTwoWay") +
                   "(_hidl_flags)) return ::android::UNKNOWN_ERROR;\n";
        }
        out += "            _hidl_err = " +
               (owner == &i.d ? i.stubRoutines() + "::" : i.qualifiedStub(*owner) + "::") +
               "_hidl_" + m->name +
               "(this, _hidl_data, _hidl_reply, _hidl_cb);\n            break;\n";
    }
    struct BaseCase {
        const char* code;
        const char* name;
        bool oneway;
        const char* action;
    };
    const BaseCase cases[] = {
        {"kInterfaceChainCode", "interfaceChain", false, "_hidl_interfaceChain"},
        {"kDebugCode", "debug", false, "_hidl_debug"},
        {"kInterfaceDescriptorCode", "interfaceDescriptor", false, "_hidl_interfaceDescriptor"},
        {"kGetHashChainCode", "getHashChain", false, "_hidl_getHashChain"},
        {"kSetHALInstrumentationCode", "setHALInstrumentation", true, nullptr},
        {"kLinkToDeathCode", "linkToDeath", false, nullptr},
        {"kPingCode", "ping", false, "_hidl_ping"},
        {"kGetDebugInfoCode", "getDebugInfo", false, "_hidl_getDebugInfo"},
        {"kNotifySyspropsChangedCode", "notifySyspropsChanged", true,
         "_hidl_notifySyspropsChanged"},
        {"kUnlinkToDeathCode", "unlinkToDeath", false, nullptr},
    };
    for (const auto& c : cases) {
        out += "        case ::android::hidl::base::V1_0::" + std::string(c.code) + ":\n";
        if (!i.older()) {
            out += std::string("            if (!::hidlgen::") +
                   (c.oneway ? "isOneway" : "isTwoWay") +
                   "(_hidl_flags)) return ::android::UNKNOWN_ERROR;\n";
        }
        if (c.action) {
            out += "            _hidl_err = " + (i.older() ? i.stubRoutines() : kBnBase) +
                   "::" + c.action + "(this, _hidl_data, _hidl_reply, _hidl_cb);\n";
        } else if (std::string(c.name) == "setHALInstrumentation") {
            out += "            configureInstrumentation();\n";
        }
        out += "            break;\n";
    }
    out += "        default:\n";
    out += "            return " + std::string(kBnBase) +
           "::onTransact(_hidl_code, _hidl_data, _hidl_reply,\n";
    out +=
        "                                                                   _hidl_flags, "
        "_hidl_cb);\n";
    out += "    }\n";
    out += "    if (_hidl_err == ::android::UNEXPECTED_NULL) {\n";
    out += "        _hidl_err = ::hidlgen::writeNullPointerStatus(_hidl_reply);\n";
    out += "    }\n    return _hidl_err;\n}\n";
    out += "\n::android::hardware::Return<void> " + bn +
           "::ping() {\n    return ::android::hardware::Void();\n}\n";
    out += "\n::android::hardware::Return<void> " + bn + "::getDebugInfo(\n";
    out += "    ::android::hidl::base::V1_0::IBase::getDebugInfo_cb _hidl_cb) {\n";
    out +=
        "    _hidl_cb(::hidlgen::stubDebugInfo(this));\n    return "
        "::android::hardware::Void();\n}\n";
    return out;
}

// Passthrough: the same traces and oneway behaviour as a remote call, in process.
std::string passthroughMethod(const Iface& i, const Method& m) {
    std::string bs = "Bs" + i.base;
    ResultKind rk = resultKind(m);
    std::string out =
        "\n" + returnType(i, m) + " " + bs + "::" + m.name + "(" + params(i, m) + ") {\n";
    if (rk == ResultKind::Callback) {
        out += "    if (_hidl_cb == nullptr) return " + i.nullCallback() + ";\n";
    }
    out += std::string("    ::hidlgen::") + (m.oneway ? "OnewayTrace" : "PassthroughTrace") +
           " _hidl_trace(" + traceName(i, m.name, "passthrough") + i.tagArg() + ");\n";
    // Local interface arguments are wrapped so that they, too, run through a passthrough wrapper.
    std::string args;
    for (const auto& a : m.args) {
        if (isInterface(*a.type)) {
            out += "    " + i.here(*a.type) + " _hidl_wrapped_" + a.name + ";\n";
            out += "    if (!::hidlgen::wrapArgument(" + a.name + ", &_hidl_wrapped_" + a.name +
                   ")) return ::hidlgen::cannotWrapStatus();\n";
            args += std::string(args.empty() ? "" : ", ") + "_hidl_wrapped_" + a.name;
        } else {
            args += std::string(args.empty() ? "" : ", ") + a.name;
        }
    }
    if (m.oneway) {
        std::string captures = "impl = mImpl, _hidl_trace";
        std::string callArgs;
        for (const auto& a : m.args) {
            std::string v = isInterface(*a.type) ? "_hidl_wrapped_" + a.name : a.name;
            captures += ", " + v;
            callArgs += std::string(callArgs.empty() ? "" : ", ") + v;
        }
        out += "    auto _hidl_return = addOnewayTask([" + captures + "]() mutable {\n";
        out += "        impl->" + m.name + "(" + callArgs + ");\n";
        out += "        _hidl_trace.end();\n    });\n";
        out += "    if (!_hidl_return.isOk()) _hidl_trace.end();\n    return _hidl_return;\n}\n";
        return out;
    }
    // A result returned directly, interfaces included, goes back as the implementation gave it;
    // only results handed to the result callback are wrapped.
    if (rk == ResultKind::None || rk == ResultKind::Scalar) {
        out += "    auto _hidl_return = mImpl->" + m.name + "(" + args + ");\n";
        out += "    _hidl_trace.end();\n    return _hidl_return;\n}\n";
        return out;
    }
    bool wrapsResults = false;
    for (const auto& r : m.results)
        wrapsResults |= isInterface(*r.type);
    if (wrapsResults)
        out += "    bool _hidl_wrapped = true;\n";
    out += "    auto _hidl_return = mImpl->" + m.name + "(" + args + (args.empty() ? "" : ", ") +
           "[&](";
    for (size_t k = 0; k < m.results.size(); ++k) {
        out += std::string(k ? ", " : "") + argType(*m.results[k].type, &i.pkg) + " _hidl_out_" +
               m.results[k].name;
    }
    out += ") {\n        _hidl_trace.end();\n";
    std::string cbArgs;
    for (const auto& r : m.results) {
        if (isInterface(*r.type)) {
            out += "        " + i.here(*r.type) + " _hidl_wrapped_" + r.name + ";\n";
            out += "        if (!::hidlgen::wrapArgument(_hidl_out_" + r.name +
                   ", &_hidl_wrapped_" + r.name +
                   ")) {\n            _hidl_wrapped = false;\n            return;\n        }\n";
            cbArgs += std::string(cbArgs.empty() ? "" : ", ") + "_hidl_wrapped_" + r.name;
        } else {
            cbArgs += std::string(cbArgs.empty() ? "" : ", ") + "_hidl_out_" + r.name;
        }
    }
    out += "        _hidl_cb(" + cbArgs + ");\n    });\n";
    if (wrapsResults)
        out += "    if (!_hidl_wrapped) return ::hidlgen::cannotWrapStatus();\n";
    out += "    return _hidl_return;\n}\n";
    return out;
}

std::string passthroughDefs(const Iface& i) {
    std::string bs = "Bs" + i.base;
    std::string out = bs + "::" + bs + "(const ::android::sp<" + i.name + "> impl)\n";
    out += "    : ::android::hardware::details::HidlInstrumentor(" + quote(i.pkg.fqName()) + ", " +
           quote(i.name) + "),\n";
    out += "      mImpl(impl) {\n    mOnewayQueue.start(::hidlgen::kOnewayQueueLimit);\n}\n\n";
    out += "::android::hardware::Return<void> " + bs +
           "::addOnewayTask(std::function<void(void)> fun) {\n";
    out += std::string("    return ::hidlgen::") +
           (i.older() ? "addOnewayTaskWithoutMessage" : "addOnewayTask") +
           "(mOnewayQueue, std::move(fun));\n}\n";
    for (auto [owner, m] : allMethods(i))
        out += passthroughMethod(i, *m);
    // The base methods, as methods of a base interface with those results.
    auto cbMethod = [&](const char* name, const char* cbType, const char* value) {
        std::string o = "\n::android::hardware::Return<void> " + bs + "::" + name + "(" + cbType +
                        " _hidl_cb) {\n";
        o += "    if (_hidl_cb == nullptr) return " + i.nullCallback() + ";\n";
        o += "    ::hidlgen::PassthroughTrace _hidl_trace(" + traceName(i, name, "passthrough") +
             i.tagArg() + ");\n";
        o += std::string("    return mImpl->") + name + "([&](const " + value + "& _hidl_out) {\n";
        o += "        _hidl_trace.end();\n        _hidl_cb(_hidl_out);\n    });\n}\n";
        return o;
    };
    out += cbMethod("interfaceChain", "interfaceChain_cb",
                    "::android::hardware::hidl_vec<::android::hardware::hidl_string>");
    out +=
        "\n::android::hardware::Return<void> " + bs +
        "::debug(\n"
        "    const ::android::hardware::hidl_handle& fd,\n"
        "    const ::android::hardware::hidl_vec<::android::hardware::hidl_string>& options) {\n";
    out += "    ::hidlgen::PassthroughTrace _hidl_trace(" + traceName(i, "debug", "passthrough") +
           i.tagArg() + ");\n";
    out +=
        "    auto _hidl_return = mImpl->debug(fd, options);\n    _hidl_trace.end();\n    return "
        "_hidl_return;\n}\n";
    out += cbMethod("interfaceDescriptor", "interfaceDescriptor_cb",
                    "::android::hardware::hidl_string");
    out += cbMethod("getHashChain", "getHashChain_cb",
                    "::android::hardware::hidl_vec<::android::hardware::hidl_array<uint8_t, 32>>");
    out += "\n::android::hardware::Return<void> " + bs + "::setHALInstrumentation() {\n";
    out += "    configureInstrumentation();\n    return ::android::hardware::Void();\n}\n";
    for (const char* name : {"linkToDeath", "unlinkToDeath"}) {
        bool link = std::string(name) == "linkToDeath";
        out += "\n::android::hardware::Return<bool> " + bs + "::" + name +
               "(\n"
               "    const ::android::sp<::android::hardware::hidl_death_recipient>& recipient" +
               std::string(link ? ",\n    uint64_t cookie) {\n" : ") {\n");
        out += "    ::hidlgen::PassthroughTrace _hidl_trace(" + traceName(i, name, "passthrough") +
               i.tagArg() + ");\n";
        out += std::string("    auto _hidl_return = mImpl->") + name + "(recipient" +
               (link ? ", cookie" : "") + ");\n";
        out += "    _hidl_trace.end();\n    return _hidl_return;\n}\n";
    }
    out += "\n::android::hardware::Return<void> " + bs + "::ping() {\n";
    out += "    ::hidlgen::PassthroughTrace _hidl_trace(" + traceName(i, "ping", "passthrough") +
           i.tagArg() + ");\n";
    out +=
        "    auto _hidl_return = mImpl->ping();\n    _hidl_trace.end();\n    return "
        "_hidl_return;\n}\n";
    out += cbMethod("getDebugInfo", "getDebugInfo_cb", "::android::hidl::base::V1_0::DebugInfo");
    out += "\n::android::hardware::Return<void> " + bs + "::notifySyspropsChanged() {\n";
    out += "    ::hidlgen::OnewayTrace _hidl_trace(" +
           traceName(i, "notifySyspropsChanged", "passthrough") + i.tagArg() + ");\n";
    out += "    auto _hidl_return = addOnewayTask([impl = mImpl, _hidl_trace]() mutable {\n";
    out += "        impl->notifySyspropsChanged();\n        _hidl_trace.end();\n    });\n";
    out += "    if (!_hidl_return.isOk()) _hidl_trace.end();\n    return _hidl_return;\n}\n";
    return out;
}

std::string allSource(const Iface& i) {
    std::string out = fileHeader(i.pkg);
    out += "#include <" + i.dir + "BnHw" + i.base + ".h>\n";
    out += "#include <" + i.dir + "BpHw" + i.base + ".h>\n";
    out += "#include <" + i.dir + "Bs" + i.base + ".h>\n";
    for (const Decl* x : namedInterfaces(i)) {
        out += "#include <" + includeDir(*x->package) + "/BpHw" + baseName(*x) + ".h>\n";
    }
    out += "\n#include <hidlgen/Interface.h>\n#include <utils/misc.h>\n\n";
    out += openNamespace(i.pkg) + "\n";
    out += interfaceDefs(i);
    out += "\n// Proxy\n\n" + proxyDefs(i);
    out += "\n// Stub\n\n" + stubDefs(i);
    out += "\n// Passthrough wrapper\n\n" + passthroughDefs(i);
    auto nested = nestedOf(i.d);
    if (!nested.empty())
        out += "\n// Types\n" + typeFunctionDefs(nested, i.pkg);
    out += "\n" + closeNamespace(i.pkg);
    return out;
}

}  // namespace

void emitInterfaceFiles(const Package& pkg, const Decl& iface, const Options& opts, Files& out) {
    Iface i(pkg, iface, opts);
    out[i.dir + i.name + ".h"] = interfaceHeader(i);
    out[i.dir + "IHw" + i.base + ".h"] = hwHeader(i);
    out[i.dir + "BpHw" + i.base + ".h"] = proxyHeader(i);
    out[i.dir + "BnHw" + i.base + ".h"] = stubHeader(i);
    out[i.dir + "Bs" + i.base + ".h"] = passthroughHeader(i);
    out[i.dir + i.base + "All.cpp"] = allSource(i);
}

}  // namespace halgen::detail
