// The XML reader on arbitrary bytes: the prolog check, then every token with every getter.
#include <cstddef>
#include <cstdint>

#include "programmer/protocol/prog_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    xml_reader* r = &prog_state.reader;
    xml_reader_init(r, reinterpret_cast<const char*>(data), size);
    xml_check_prolog();
    xml_reader_init(r, reinterpret_cast<const char*>(data), size);
    char out[64];
    for (int t = xml_next_token(r); t != XML_TOKEN_NONE; t = xml_next_token(r)) {
        xml_get_tag_name(r, out, sizeof(out));
        xml_get_attr_name(r, out, sizeof(out));
        xml_get_attr_value(r, out, sizeof(out));
        xml_tag_name_is(r, "data");
        xml_attr_name_is(r, "value");
    }
    // A shorter buffer after a longer one: stale marks must not be read.
    xml_reader_init(r, reinterpret_cast<const char*>(data), size / 2);
    xml_get_tag_name(r, out, sizeof(out));
    xml_tag_name_is(r, "program");
    return 0;
}
