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

bool partition_attr_or_nak(const attr_span& span, partition_absent absent, uint64_t* partition) {
    if (!span.present) {
        if (absent == partition_absent::nak) {
            prog_log("No physical_partition_number");
            prog_send_ack(NAK);
        }
        return false;
    }
    if (!attr_span_number(span, partition)) {
        prog_log("Failed to get physical partition number");
        prog_send_ack(NAK);
        return false;
    }
    return true;
}

bool sector_count_attr_or_nak(const attr_span& span, uint64_t* count) {
    if (!attr_span_number(span, count)) {
        prog_log("Failed to get num_partition_sectors");
        prog_send_ack(NAK);
        return false;
    }
    return true;
}

namespace {

bool unparsed(const char* what) {
    prog_log("Failed to parse %s", what);
    prog_send_ack(NAK);
    return false;
}

}  // namespace

bool sector_expr_or_nak(char* text, size_t size, const char* what, uint64_t* value) {
    return parse_sector_expression(text, size, value) || unparsed(what);
}

bool sector_expr_attr_or_nak(const attr_span& span, const char* what, uint64_t* value) {
    char text[kSectorExprMax];
    return (attr_text(span, text, sizeof(text)) &&
            parse_sector_expression(text, sizeof(text), value)) ||
           unparsed(what);
}

bool sector_run_attrs_or_nak(partition_absent absent, sector_run* run) {
    enum { START, COUNT, PARTITION, SECTOR_SIZE, N_ATTRS };
    static const char* const names[N_ATTRS] = {"start_sector", "num_partition_sectors",
                                               "physical_partition_number", "SECTOR_SIZE_IN_BYTES"};
    attr_span a[N_ATTRS];
    collect_attrs(names, a, N_ATTRS);
    run->partition = 0;
    run->count = 0;
    run->start = a[START];
    return partition_attr_or_nak(a[PARTITION], absent, &run->partition) &&
           sector_count_attr_or_nak(a[COUNT], &run->count) && check_sector_size(a[SECTOR_SIZE]);
}

bool sector_range_fits_or_nak(uint64_t start, uint64_t count) {
    const uint64_t sectors = storage_num_sectors(&prog_state.storage);
    // Written so that no sum can wrap.
    if (count <= sectors && start <= sectors - count) {
        return true;
    }
    prog_log("Range start %llu, num %llu exceeds partition size of %llu sectors",
             static_cast<unsigned long long>(start), static_cast<unsigned long long>(count),
             static_cast<unsigned long long>(sectors));
    prog_send_ack(NAK);
    return false;
}

uint64_t payload_chunk_sectors_or_nak() {
    const prog_state_t& s = prog_state;
    const uint64_t chunk = s.max_payload_to_target / s.storage.sector_size;
    if (chunk == 0) {
        // No packet could carry a sector: refuse instead of waiting for data that cannot come.
        prog_log("Payload size %llu is smaller than sector size %llu",
                 static_cast<unsigned long long>(s.max_payload_to_target),
                 static_cast<unsigned long long>(s.storage.sector_size));
        prog_send_ack(NAK);
    }
    return chunk;
}
