#include "tools/flash/testing/test_support.h"

#include <fstream>
#include <iterator>

namespace flash::testing {

std::vector<uint8_t> slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

uint64_t le(const uint8_t* p, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) {
        v |= uint64_t{p[i]} << (8 * i);
    }
    return v;
}

uint32_t bitwise_crc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFF;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) {
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
    }
    return ~c;
}

std::string pattern_file(const std::string& dir, const std::string& name, size_t bytes,
                         uint8_t seed) {
    std::vector<uint8_t> data(bytes);
    for (size_t i = 0; i < bytes; ++i) {
        data[i] = static_cast<uint8_t>(seed * 31 + i * 13 + (i >> 8));
    }
    std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<long>(data.size()));
    return path;
}

std::optional<Operation> program_from_plan(const std::string& file, uint64_t start,
                                           const PlanOptions& options, std::string* error) {
    Plan plan;
    PlanElement e;
    e.tag = "program";
    e.attrs = {{"filename", file}, {"start_sector", std::to_string(start)}};
    plan.elements.push_back(e);
    auto ops = operations_from_plan(plan, options, error);
    if (!ops || ops->empty()) {
        return std::nullopt;
    }
    return ops->front();
}

}  // namespace flash::testing
