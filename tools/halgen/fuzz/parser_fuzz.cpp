// Definition files come from other teams' trees: the parser must reject anything malformed with
// an error, never crash or hang.
#include <cstddef>
#include <cstdint>
#include <string>

#include "parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    halgen::Package pkg;
    try {
        halgen::parseFile("fuzz.hal", std::string(reinterpret_cast<const char*>(data), size), pkg);
    } catch (const halgen::Error&) {
    }
    return 0;
}
