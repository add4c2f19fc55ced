// halgen: turns the definition files of one interface package into C++ sources.
//
//   halgen -o OUT -p PKG@M.m=DIR [-p OTHER@M.m=DIR ...] [--older] PKG@M.m
//
// --older emits the older generation of generated code.
//
// Every package the definitions name (parents, imported types) needs its own -p. Files are
// written under OUT/<package words as folders>/<version>/ and left untouched when unchanged, so
// that a rebuild does not recompile what did not change.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "emit.h"
#include "model.h"

namespace {

int usage() {
    std::cerr << "usage: halgen -o OUT -p PKG@M.m=DIR [-p ...] [--older] PKG@M.m\n";
    return 2;
}

void writeIfChanged(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (old == text)
                return;
        }
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out)
        throw halgen::Error(path.string() + ": cannot write");
}

}  // namespace

int main(int argc, char** argv) {
    std::string outDir, package;
    halgen::Model model;
    halgen::Options opts;
    for (int k = 1; k < argc; ++k) {
        std::string a = argv[k];
        if (a == "-o" && k + 1 < argc) {
            outDir = argv[++k];
        } else if (a == "-p" && k + 1 < argc) {
            std::string pkgArg = argv[++k];
            size_t eq = pkgArg.find('=');
            if (eq == std::string::npos)
                return usage();
            model.addPackageDir(pkgArg.substr(0, eq), pkgArg.substr(eq + 1));
        } else if (a == "--older") {
            opts.generation = halgen::Generation::Older;
        } else if (!a.empty() && a[0] != '-' && package.empty()) {
            package = a;
        } else {
            return usage();
        }
    }
    if (outDir.empty() || package.empty())
        return usage();
    try {
        const halgen::Package& pkg = model.load(package);
        for (const auto& [name, text] : halgen::emitPackage(pkg, opts)) {
            writeIfChanged(std::filesystem::path(outDir) / name, text);
        }
    } catch (const std::exception& e) {
        std::cerr << "halgen: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
