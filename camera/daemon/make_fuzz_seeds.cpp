// Writes the fuzz seed corpora from the calibration fixtures: make_fuzz_seeds <corpus root>.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "fixtures.h"

namespace {

void write(const std::filesystem::path& dir, const std::string& name,
           const std::vector<uint8_t>& bytes) {
    // create_directories succeeds when the directory already exists, so several seeds can share
    // one.
    std::filesystem::create_directories(dir);
    // The stream is a temporary, so the seed is flushed and closed when this statement ends;
    // binary mode stops newline translation from changing bytes.
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus root>\n", argv[0]);
        return 2;
    }
    namespace fx = camd::fixtures;
    const std::filesystem::path root = argv[1];
    fx::Gc5025a gc;
    gc.defects = {fx::gcDefect(100, 200, 3), fx::gcDefect(5, 7, 0), fx::gcDefect(9, 9, 4)};
    write(root / "gc5025a", "valid", fx::build(gc));
    // The stored count now says 510 while the list still holds three defects. The same object is
    // reused, so those defects carry over into this seed.
    gc.defectCount = 510;
    gc.wbValid = false;
    write(root / "gc5025a", "overcount", fx::build(gc));
    write(root / "hi556", "valid", fx::build(fx::Hi556{}));
    fx::Hi556 hi;
    // Each of the four group flags moves from its 0x40 default to 0x50 together.
    hi.moduleFlag = hi.wbFlag = hi.afFlag = hi.lscFlag = 0x50;
    write(root / "hi556", "group1", fx::build(hi));
    write(root / "pramo_imx219_fx219bh", "valid", fx::build(fx::Fx219bh{}));
    fx::Fx219bh fb;
    fb.moduleFlag = fb.focusFlag = fb.wbFlag = fb.lscFlag = 0x50;
    write(root / "pramo_imx219_fx219bh", "group1", fx::build(fb));
    write(root / "pramo_f5695ak", "valid", fx::build(fx::F5695ak{}));
    fx::F5695ak f5;
    f5.flag = 0x04;
    f5.rg = 200;
    write(root / "pramo_f5695ak", "group2", fx::build(f5));
    write(root / "delsa_imx219_l219a00", "valid", fx::build(fx::L219a00{}));
    fx::L219a00 dl;
    // page0Flag keeps its default 0x40, so both pages carry a flag, while the lens-shading flag
    // moves from the first position to the second.
    dl.page1Flag = 0x10;
    dl.lscFlag0 = 0;
    dl.lscFlag1 = 0x40;
    write(root / "delsa_imx219_l219a00", "page1", fx::build(dl));
    return 0;
}
