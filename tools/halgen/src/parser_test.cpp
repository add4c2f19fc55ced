/*
 * Checks the definition reader at two levels. The Parser tests hand text straight to parseFile and
 * inspect the resulting Package, while the ModelFixture tests write definition files to disk and
 * load them by package name, which exercises type resolution, layout, method codes and hashes. In
 * the second group a package has to be written and registered before it is loaded. Rejections are
 * table driven: each case must throw Error with a message that contains the given fragment.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "model.h"
#include "parser.h"

namespace halgen {
namespace {

namespace fs = std::filesystem;

// Writes each package's files into a fresh directory and loads the first package.
class ModelFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and test name keep tests running in parallel out of each other's
        // directories.
        root_ = fs::temp_directory_path() /
                ("halgen_test_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A reused process id could leave an old directory of the same name, so it is cleared
        // before use.
        fs::remove_all(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    void add(const std::string& fq, const std::map<std::string, std::string>& files) {
        fs::path dir = root_ / fq;
        // This has to come first, because an ofstream creates a file but not its parent
        // directories.
        fs::create_directories(dir);
        for (const auto& [name, text] : files)
            std::ofstream(dir / name) << text;
        // Each temporary stream above closes at the end of its statement, so the text is on disk
        // before the model learns of the directory.
        model_.addPackageDir(fq, dir.string());
    }

    fs::path root_;
    // googletest builds a new fixture object for each test, so packages registered in one test are
    // unknown to the next.
    Model model_;
};

// Parses one text into an empty package without a Model, so names in the result stay unresolved.
// An Error from parseFile passes through to the caller.
Package parse(const std::string& text) {
    Package pkg;
    parseFile("t.hal", text, pkg);
    return pkg;
}

TEST(Parser, EnumValuesFollowExpressionsAndIncrement) {
    Package pkg = parse(R"(package a.b@1.0;
        enum E : int32_t { A = -1, B, C = 1 << 4, D = C | 3, E2 = (D - 1) * 2, F = ~0, };
        enum U : uint8_t { X = 0xff, Y = -1 };)");
    ASSERT_EQ(pkg.types.size(), 2u);
    std::vector<int64_t> values;
    for (const auto& m : pkg.types[0]->members)
        values.push_back(int64_t(m.value));
    // B follows A = -1 and becomes 0, C is 1 << 4 = 16, D is 16 | 3 = 19, E2 is (19 - 1) * 2 = 36,
    // and F = ~0 is -1. The comma after F must be accepted too.
    EXPECT_EQ(values, (std::vector<int64_t>{-1, 0, 16, 19, 36, -1}));
    // A negative literal in an unsigned type keeps its bit pattern.
    EXPECT_EQ(pkg.types[1]->members[0].value, 0xffu);
    EXPECT_EQ(pkg.types[1]->members[1].value, 0xffu);
}

TEST(Parser, MethodsKeepOnewayArgumentsAndResults) {
    Package pkg = parse(R"(package a.b@1.0;
        interface IFoo extends c.d@2.1::IBar {
            struct Inner { int32_t x; };
            oneway tell(vec<string> words, handle h);
            @entry ask(uint8_t[4][2] grid) generates (bool ok, Inner inner);
        };)");
    ASSERT_EQ(pkg.interfaces.size(), 1u);
    const Decl& i = *pkg.interfaces[0];
    EXPECT_EQ(i.extends->name, "c.d@2.1::IBar");
    ASSERT_EQ(i.nested.size(), 1u);
    ASSERT_EQ(i.methods.size(), 2u);
    EXPECT_TRUE(i.methods[0].oneway);
    EXPECT_EQ(i.methods[0].args[0].type->kind, Type::Kind::Vec);
    EXPECT_EQ(i.methods[0].args[1].type->kind, Type::Kind::Handle);
    const Type& grid = *i.methods[1].args[0].type;
    ASSERT_EQ(grid.kind, Type::Kind::Array);
    // Dimensions nest from left to right: uint8_t[4][2] is an array of 4 whose element is an array
    // of 2.
    EXPECT_EQ(grid.count, 4u);
    EXPECT_EQ(grid.element->count, 2u);
    EXPECT_EQ(i.methods[1].results.size(), 2u);
}

TEST(Parser, NestedVectorsCloseWithOneToken) {
    // Closing brackets may be written together or apart, and each one must end exactly one vector.
    // The spaced field covers the separated form.
    Package pkg = parse(R"(package a.b@1.0;
        struct S { vec<vec<int32_t>> rows; vec<vec<vec<string>>> deep; vec<vec<int8_t> > spaced; };)");
    const auto& fields = pkg.types[0]->fields;
    ASSERT_EQ(fields.size(), 3u);
    // Counts vector levels down to the first type that is not a vector, so vec<vec<vec<string>>>
    // gives 3.
    auto depth = [](const Type* t) {
        int n = 0;
        for (; t->kind == Type::Kind::Vec; t = t->element.get())
            ++n;
        return n;
    };
    EXPECT_EQ(depth(fields[0].type.get()), 2);
    EXPECT_EQ(depth(fields[1].type.get()), 3);
    EXPECT_EQ(depth(fields[2].type.get()), 2);
    // The name is read correctly only if the three closing brackets before it were used up
    // exactly.
    EXPECT_EQ(fields[1].name, "deep");
}

TEST(Parser, RejectsMalformedDefinitions) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"interface IFoo {};", "expected 'package'"},
        {"package a@1.0; enum E : int32_t { A, A };", "declared twice"},
        {"package a@1.0; enum E : bool { A };", "integer underlying type"},
        {"package a@1.0; enum E : int8_t { A = 300 };", "does not fit"},
        {"package a@1.0; enum E : int32_t { A = 1 / 0 };", "division by zero"},
        {"package a@1.0; enum E : int32_t { A = B };", "unknown constant B"},
        {"package a@1.0; interface I { oneway f() generates (int32_t x); };",
         "cannot have results"},
        {"package a@1.0; struct S { int32_t[0] x; };", "array size"},
        {"package a@1.0; /* open", "unterminated comment"},
        {"package a@1.0; struct S { int32_t x; } ", "expected ';'"},
        {"package a@1.0; $", "unexpected character"},
    };
    for (const auto& c : cases) {
        try {
            parse(c.text);
            // ADD_FAILURE records the failure without leaving the loop, so the remaining cases
            // still run.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.text << " gave " << e.what();
        }
    }
}

TEST_F(ModelFixture, LaysOutMembersAtNaturalAlignment) {
    add("a.b@1.0", {{"types.hal", R"(package a.b@1.0;
        enum Small : uint8_t { Q };
        struct Inner { uint8_t a; uint64_t b; };
        struct Outer {
            bool flag;
            int32_t n;
            Small s;
            string text;
            uint16_t[3] shorts;
            Inner inner;
            vec<Inner> many;
            handle h;
            float f;
        };)"}});
    const Package& pkg = model_.load("a.b@1.0");
    const Decl& inner = *pkg.types[1];
    EXPECT_EQ(inner.offsets, (std::vector<size_t>{0, 8}));
    EXPECT_EQ(inner.size, 16u);
    const Decl& outer = *pkg.types[2];
    // flag ends at 1, so n moves up to 4. text, many and h each advance the offset by 16. shorts
    // takes 6 bytes from 32 to 38, and inner then starts at 40 because its uint64_t needs
    // alignment 8.
    EXPECT_EQ(outer.offsets, (std::vector<size_t>{0, 4, 8, 16, 32, 40, 56, 72, 88}));
    // f ends at 92, and the size is rounded up to a multiple of the alignment, 8, giving 96.
    EXPECT_EQ(outer.size, 96u);
    EXPECT_EQ(outer.align, 8u);
}

TEST_F(ModelFixture, ChildInterfaceContinuesItsParentsCodesAcrossPackages) {
    add("p.base@1.0", {{"IParent.hal", "package p.base@1.0; interface IParent { a(); b(); };"}});
    add("p.child@1.0", {{"IChild.hal",
                         "package p.child@1.0; import p.base@1.0::IParent;\n"
                         "interface IChild extends IParent { c(); d() generates (IParent p); };"}});
    // Only the child is loaded by name; the import makes the model find the parent among the
    // registered directories.
    const Package& pkg = model_.load("p.child@1.0");
    const Decl& child = *pkg.interfaces[0];
    ASSERT_NE(child.super, nullptr);
    EXPECT_EQ(child.super->name, "IParent");
    // The child's method list starts with its own c, yet the codes count on past the parent's a
    // and b: c gets 3 and d gets 4.
    EXPECT_EQ(child.methods[0].code, 3u);
    EXPECT_EQ(child.methods[1].code, 4u);
    // Compares pointers: the type used in a result and the parent must be the same declaration,
    // not two equal ones.
    EXPECT_EQ(child.methods[1].results[0].type->decl, child.super);
}

TEST_F(ModelFixture, GenericInterfaceIsAnyObjectOfTheBaseInterface) {
    add("g@1.0", {{"IG.hal",
                   "package g@1.0;\n"
                   "interface IG { take(interface any) generates (interface back); };"}});
    const Package& pkg = model_.load("g@1.0");
    const Method& take = pkg.interfaces[0]->methods[0];
    // The bare interface keyword must resolve the same way as an argument and as a result. The
    // test adds no base package of its own.
    for (const Field* f : {&take.args[0], &take.results[0]}) {
        ASSERT_EQ(f->type->kind, Type::Kind::Named);
        ASSERT_NE(f->type->decl, nullptr);
        EXPECT_EQ(f->type->decl->kind, Decl::Kind::Interface);
        EXPECT_EQ(f->type->decl->name, "IBase");
        EXPECT_EQ(f->type->decl->package->fqName(), kBasePackage);
    }
}

TEST_F(ModelFixture, HashIsTheDigestOfTheDefinitionFile) {
    const std::string text = "package h@1.0;\ninterface IH { f(); };\n";
    add("h@1.0", {{"IH.hal", text}});
    // The digest covers the file's whole text, including the package line and the final newline.
    EXPECT_EQ(model_.load("h@1.0").interfaces[0]->hash, sha256(text));
}

TEST_F(ModelFixture, RejectsUnresolvableDefinitions) {
    struct Case {
        std::map<std::string, std::string> files;
        const char* message;
    };
    const Case cases[] = {
        {{{"types.hal", "package x@1.0; struct S { Missing m; };"}}, "unknown type Missing"},
        {{{"types.hal", "package x@1.0; struct S { S inner; };"}}, "contains itself"},
        {{{"IFoo.hal", "package x@1.0; interface IBar {};"}}, "exactly one interface, IFoo"},
        {{{"types.hal", "package y@1.0; struct S { int32_t a; };"}}, "declares y@1.0"},
        {{{"IFoo.hal", "package x@1.0; interface IFoo extends q@1.0::IQ {};"}},
         "q@1.0 has no definition directory"},
        // Interfaces travel as binders, one at a time: not as elements of a vector or array.
        {{{"IFoo.hal", "package x@1.0; interface IFoo { f(vec<interface> all); };"}},
         "interfaces inside vectors or arrays are not supported"},
        {{{"IFoo.hal", "package x@1.0; interface IFoo { f() generates (vec<IFoo> all); };"}},
         "interfaces inside vectors or arrays are not supported"},
        {{{"IFoo.hal", "package x@1.0; interface IFoo { f(vec<vec<IFoo>> all); };"}},
         "interfaces inside vectors or arrays are not supported"},
        {{{"IFoo.hal", "package x@1.0; interface IFoo { f(IFoo[2] pair); };"}},
         "interfaces inside vectors or arrays are not supported"},
        {{{"IFoo.hal", "package x@1.0; interface IFoo {};"},
          {"types.hal", "package x@1.0; struct S { vec<IFoo> all; };"}},
         "interfaces inside vectors or arrays are not supported"},
        {{{"IFoo.hal", "package x@1.0; interface IFoo { struct N { vec<interface> a; }; };"}},
         "interfaces inside vectors or arrays are not supported"},
    };
    int n = 0;
    for (const auto& c : cases) {
        Model model;
        // The increment happens here, so directory 0 belongs to the case reported as case 1.
        fs::path dir = root_ / std::to_string(n++);
        fs::create_directories(dir);
        for (const auto& [name, text] : c.files)
            std::ofstream(dir / name) << text;
        model.addPackageDir("x@1.0", dir.string());
        try {
            model.load("x@1.0");
            ADD_FAILURE() << "accepted case " << n;
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << "case " << n << " gave " << e.what();
        }
    }
}

}  // namespace
}  // namespace halgen
