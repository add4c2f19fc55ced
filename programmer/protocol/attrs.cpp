#include "programmer/protocol/attrs.h"

#include "programmer/protocol/handlers.h"
#include "programmer/protocol/prog_state.h"
#include "programmer/protocol/response.h"
#include "programmer/protocol/sector_expr.h"

void collect_attrs(const char* const* names, attr_span* spans, int count) {
    xml_reader* r = &prog_state.reader;
    for (int i = 0; i < count; ++i) {
        spans[i] = attr_span{0, 0, false};
    }
    while (xml_next_token(r) == XML_TOKEN_ATTRIBUTE) {
        for (int i = 0; i < count; ++i) {
            if (xml_attr_name_is(r, names[i])) {
                spans[i] = attr_span{r->attr_value_start, r->attr_value_end, true};
            }
        }
    }
}

bool attr_text(const attr_span& span, char* out, size_t size) {
    const xml_reader* r = &prog_state.reader;
    if (!span.present || span.end < span.start || span.end > r->length ||
        span.end - span.start + 1 > size) {
        return false;
    }
    for (uint64_t i = span.start; i < span.end; ++i) {
        out[i - span.start] = r->buffer[i];
    }
    out[span.end - span.start] = '\0';
    return true;
}

bool attr_span_number(const attr_span& span, uint64_t* value) {
    char text[kAttrValueMax];
    if (!attr_text(span, text, sizeof(text))) {
        return false;
    }
    bool ok = false;
    *value = parse_number(text, &ok);
    return ok;
}

bool check_sector_size(const attr_span& size_span) {
    uint64_t size = kStorageDefaultSectorSize;
    if (size_span.present && !attr_span_number(size_span, &size)) {
        prog_log("Failed to get sector size");
        prog_send_ack(NAK);
        return false;
    }
    const uint64_t disk = prog_state.storage.sector_size;
    if (size != disk) {
        prog_log("Sector size in XML %d does not match disk sector size %d", static_cast<int>(size),
                 static_cast<int>(disk));
        prog_send_ack(NAK);
        return false;
    }
    return true;
}

bool select_partition_or_nak(uint64_t partition) {
    if (!storage_select_partition(&prog_state.storage, partition)) {
        prog_log("Invalid physical partition %d", static_cast<int>(partition));
        prog_send_ack(NAK);
        return false;
    }
    return true;
}
