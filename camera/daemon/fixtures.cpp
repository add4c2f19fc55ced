#include "fixtures.h"

namespace camd::fixtures {

uint8_t checksum(const uint8_t* bytes, size_t n) {
    unsigned sum = 0;
    for (size_t i = 0; i < n; ++i) {
        sum += bytes[i];
    }
    return static_cast<uint8_t>(sum % 255 + 1);
}

namespace {

void put16(std::vector<uint8_t>& raw, size_t at, uint16_t v) {
    raw[at] = static_cast<uint8_t>(v >> 8);
    raw[at + 1] = static_cast<uint8_t>(v & 0xff);
}

// Group selection of flag bytes as the modules write them: bits 4-5 = 01 group 1, bits 6-7 = 01
// group 0; anything else still gets group 0 written, for the decoder to ignore.
int flagGroup(uint8_t flag) {
    return ((flag >> 4) & 3) == 1 ? 1 : 0;
}

}  // namespace

uint16_t meshValue(size_t k, size_t c) {
    return static_cast<uint16_t>(0x200 + 3 * k + 1000 * c);
}

std::array<uint8_t, 4> gcDefect(unsigned x, unsigned y, unsigned type, bool valid) {
    return {static_cast<uint8_t>(x & 0xff),
            static_cast<uint8_t>(((x >> 8) & 0x0f) | ((y & 0x0f) << 4)),
            static_cast<uint8_t>((y >> 4) & 0xff),
            static_cast<uint8_t>((valid ? 0x10 : 0) | (type & 0x0f))};
}

std::vector<uint8_t> build(const Gc5025a& f) {
    std::vector<uint8_t> raw(kGc5025aSize, 0);
    for (size_t i = 1; i <= 26; ++i) {
        raw[i] = static_cast<uint8_t>(i);
    }
    put16(raw, 7, f.rg);
    put16(raw, 9, f.bg);
    put16(raw, 11, f.grgb);
    raw[27] = static_cast<uint8_t>(checksum(&raw[1], 26) + (f.wbValid ? 0 : 1));
    for (size_t k = 0; k < 221; ++k) {
        for (size_t c = 0; c < 4; ++c) {
            put16(raw, 51 + 8 * k + 2 * c, meshValue(k, c));
        }
    }
    raw[1819] = static_cast<uint8_t>(checksum(&raw[51], 1768) + (f.lscValid ? 0 : 1));
    put16(raw, 1825, f.macro);
    put16(raw, 1827, f.infinity);
    raw[1829] = static_cast<uint8_t>(checksum(&raw[1825], 4) + (f.afValid ? 0 : 1));

    raw[1830] = f.defectFlag;
    const unsigned n = f.defectCount.value_or(static_cast<unsigned>(f.defects.size()));
    raw[1831] = static_cast<uint8_t>(n > 255 ? 255 : n);
    raw[1832] = static_cast<uint8_t>(n > 255 ? n - 255 : 0);
    unsigned sum = 0;
    for (size_t k = 0; k < f.defects.size(); ++k) {
        const size_t at = k < 31 ? 1833 + 4 * k : 1999 + 4 * (k - 31);
        for (size_t b = 0; b < 4; ++b) {
            raw[at + b] = f.defects[k][b];
            sum += f.defects[k][b];
        }
    }
    const unsigned forms[3] = {(sum + n) % 255 + 1, sum % 256, sum % 255 + 1};
    raw[2055] = static_cast<uint8_t>(forms[f.defectChecksumForm] + (f.defectChecksumValid ? 0 : 7));

    raw[1957] = f.chipRegs ? 0x10 : 0x00;
    raw[1997] = f.revision;
    for (size_t i = 0; i < f.chipPairs.size(); ++i) {
        raw[2056 + i] = f.chipPairs[i];
    }
    return raw;
}

std::vector<uint8_t> build(const Fx219bh& f) {
    std::vector<uint8_t> raw(kFx219bhSize, 0);
    auto at = [](unsigned addr, unsigned page) { return addr - 0x3204 + 64 * page; };
    raw[at(0x3204, 0)] = f.moduleFlag;
    const size_t m = at(0x3205 + 12 * flagGroup(f.moduleFlag), 0);
    const uint8_t module[10] = {f.moduleId, 1, f.year, f.month, f.day, 4, 5, 6, 7, 8};
    for (size_t i = 0; i < 10; ++i) {
        raw[m + i] = module[i];
    }
    raw[at(0x321d, 0)] = f.focusFlag;
    const size_t a = at(0x321e + 7 * flagGroup(f.focusFlag), 0);
    raw[a] = 1;
    put16(raw, a + 1, static_cast<uint16_t>(f.infinity << 6));
    put16(raw, a + 3, static_cast<uint16_t>(f.macro << 6));
    raw[at(0x3243, 0)] = f.lscFlag;

    raw[at(0x3204, 1)] = f.wbFlag;
    const size_t w = at(0x3205 + 21 * flagGroup(f.wbFlag), 1);
    for (size_t i = 0; i < 6; ++i) {
        raw[w + 2 * i] = static_cast<uint8_t>(f.wb[i] >> 2);
        raw[w + 2 * i + 1] = static_cast<uint8_t>((f.wb[i] & 3) << 6);
    }
    raw[w + 20] = static_cast<uint8_t>(checksum(&raw[w], 20) + (f.wbChecksumValid ? 0 : 1));
    return raw;
}

std::vector<uint8_t> build(const F5695ak& f) {
    std::vector<uint8_t> raw(kF5695akSize, 0);
    raw[0] = f.flag;
    int group = 0;
    if (((f.flag >> 6) & 3) == 1) {
        group = 0;
    } else if (((f.flag >> 4) & 3) == 1) {
        group = 1;
    } else if (((f.flag >> 2) & 3) == 1) {
        group = 2;
    }
    uint8_t* g = &raw[1 + 5 * group];
    g[0] = f.moduleId;
    g[1] = f.lensId;
    g[2] = static_cast<uint8_t>(f.rg >> 2);
    g[3] = static_cast<uint8_t>(f.bg >> 2);
    g[4] = static_cast<uint8_t>(((f.rg & 3) << 6) | ((f.bg & 3) << 4));
    return raw;
}

std::vector<uint8_t> build(const L219a00& f) {
    std::vector<uint8_t> raw(kL219a00Size, 0);
    raw[0] = f.page0Flag;
    raw[64] = f.page1Flag;
    const size_t page = ((f.page1Flag >> 4) & 3) == 1 ? 1 : 0;
    const uint8_t module[8] = {f.moduleId, f.year, f.month, f.day, 4, 5, 6, 7};
    for (size_t i = 0; i < 8; ++i) {
        raw[64 * page + 1 + i] = module[i];
    }
    put16(raw, 64 * page + 25, f.rOverGr);
    put16(raw, 64 * page + 27, f.bOverGr);
    put16(raw, 64 * page + 29, f.gbOverGr);
    raw[383] = f.lscFlag0;
    raw[639] = f.lscFlag1;
    return raw;
}

std::vector<uint8_t> build(const Hi556& f) {
    std::vector<uint8_t> raw(kHi556Size, 0);
    raw[0x000] = f.moduleFlag;
    const size_t m = 0x001 + 8 * flagGroup(f.moduleFlag);
    const uint8_t module[7] = {f.moduleId, 1, 22, 6, 30, 3, 4};
    for (size_t i = 0; i < 7; ++i) {
        raw[m + i] = module[i];
    }
    raw[m + 7] = checksum(&raw[m], 7);

    raw[0x011] = f.wbFlag;
    const size_t w = 0x012 + 13 * flagGroup(f.wbFlag);
    for (size_t i = 0; i < 6; ++i) {
        put16(raw, w + 2 * i, f.wb[i]);
    }
    raw[w + 12] = static_cast<uint8_t>(checksum(&raw[w], 12) + (f.wbChecksumValid ? 0 : 1));

    raw[0x02c] = f.afFlag;
    const size_t a = 0x02d + 5 * flagGroup(f.afFlag);
    put16(raw, a, f.infinity);
    put16(raw, a + 2, f.macro);
    raw[a + 4] = static_cast<uint8_t>(checksum(&raw[a], 4) + (f.afChecksumValid ? 0 : 1));

    raw[0x037] = f.lscFlag;
    const size_t l = 0x038 + 1769 * flagGroup(f.lscFlag);
    for (size_t k = 0; k < 221; ++k) {
        for (size_t c = 0; c < 4; ++c) {
            put16(raw, l + 8 * k + 2 * c, meshValue(k, c));
        }
    }
    raw[l + 1768] = static_cast<uint8_t>(checksum(&raw[l], 1768) + (f.lscChecksumValid ? 0 : 1));
    return raw;
}

}  // namespace camd::fixtures
