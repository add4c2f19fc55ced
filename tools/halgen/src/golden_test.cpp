// Pins the generated code of a small package. After an intended change of the output, rerun with
// HALGEN_UPDATE_GOLDEN=1 and review the diff of testdata/golden/expected*.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "emit.h"
#include "model.h"

namespace halgen {
namespace {

namespace fs = std::filesystem;

// Generates the package in memory, then compares it with expectedDir twice: first the set of
// relative file names, then the text of each file. The checks are EXPECT_EQ, so one differing file
// does not hide the others.
void checkGolden(const Options& opts, const char* expectedDir) {
    const fs::path data = HALGEN_TESTDATA;
    Model model;
    model.addPackageDir("vendor.test.golden@1.0", (data / "golden/1.0").string());
    Files files = emitPackage(model.load("vendor.test.golden@1.0"), opts);
    const fs::path expected = data / expectedDir;

    // Only the presence of the variable counts, so setting it to 0 rewrites the files too. The
    // comparison below still runs afterwards, against what was just written.
    if (std::getenv("HALGEN_UPDATE_GOLDEN") != nullptr) {
        // Clearing the folder first drops files that are no longer generated; left behind, they
        // would fail the name comparison.
        fs::remove_all(expected);
        for (const auto& [name, text] : files) {
            fs::create_directories((expected / name).parent_path());
            std::ofstream(expected / name, std::ios::binary) << text;
        }
    }
    std::set<std::string> onDisk;
    for (const auto& entry : fs::recursive_directory_iterator(expected)) {
        if (entry.is_regular_file())
            onDisk.insert(fs::relative(entry.path(), expected).string());
    }
    std::set<std::string> generated;
    for (const auto& [name, text] : files)
        generated.insert(name);
    EXPECT_EQ(onDisk, generated);
    for (const auto& [name, text] : files) {
        // Binary mode on both sides keeps line endings part of the comparison.
        std::ifstream in(expected / name, std::ios::binary);
        std::string want((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, want) << name << " differs from the committed file";
    }
}

TEST(Golden, OutputMatchesTheCommittedFiles) {
    checkGolden(Options{}, "golden/expected");
}

TEST(Golden, OlderGenerationMatchesTheCommittedFiles) {
    Options older;
    older.generation = Generation::Older;
    checkGolden(older, "golden/expected-older");
}

}  // namespace
}  // namespace halgen
