#include <cstring>

#include "programmer/protocol/attrs.h"
#include "programmer/protocol/handlers.h"
#include "programmer/protocol/prog_state.h"
#include "programmer/protocol/response.h"
#include "programmer/protocol/sector_expr.h"
#include "programmer/protocol/transport.h"
#include "programmer/security/bytes_equal.h"
#include "programmer/security/sha256.h"

namespace {

struct program_request {
    char start_sector[kSectorExprMax];
    char num_sectors[kSectorExprMax];
    uint64_t partition;
    uint64_t sector_size;
    bool have_partition;
    bool verify_all;
    bool ok;
};

void read_attributes(program_request* req) {
    xml_reader* r = &prog_state.reader;
    req->start_sector[0] = '\0';
    req->num_sectors[0] = '\0';
    req->partition = 0;
    req->sector_size = kStorageDefaultSectorSize;
    req->have_partition = false;
    req->verify_all = false;
    req->ok = true;
    char value[kAttrValueMax];
    while (xml_next_token(r) == XML_TOKEN_ATTRIBUTE) {
        if (xml_attr_name_is(r, "start_sector")) {
            // Too long a value stays empty and fails as an expression.
            if (!attr_value(req->start_sector, sizeof(req->start_sector))) {
                req->start_sector[0] = '\0';
            }
        } else if (xml_attr_name_is(r, "num_partition_sectors")) {
            if (!attr_value(req->num_sectors, sizeof(req->num_sectors))) {
                req->num_sectors[0] = '\0';
            }
        } else if (xml_attr_name_is(r, "physical_partition_number")) {
            req->have_partition = true;
            if (!attr_number(&req->partition)) {
                prog_log("Failed to get physical partition number");
                req->ok = false;
            }
        } else if (xml_attr_name_is(r, "SECTOR_SIZE_IN_BYTES")) {
            if (!attr_number(&req->sector_size)) {
                prog_log("Failed to get sector size");
                req->ok = false;
            }
        } else if (xml_attr_name_is(r, "read_back_verify")) {
            req->verify_all = attr_value(value, sizeof(value)) && value[0] == '1';
        }
    }
}

int final_response(int status) {
    prog_send_response(status, 1, "rawmode", 's', "false");
    return status == ACK ? 0 : 1;
}

// Writes one received chunk and, when asked, reads it back and compares digests. False on any
// failure of the card or of the comparison.
bool write_chunk(uint8_t* data, uint64_t start, uint64_t count, uint64_t bytes, bool verify) {
    prog_state_t& s = prog_state;
    int32_t error = 0;
    if (!storage_write_sectors(&s.storage, data, start, count, &error)) {
        prog_log("Write failed Sector %llu, Errno %d", static_cast<unsigned long long>(start),
                 static_cast<int>(error));
        return false;
    }
    if (!verify) {
        return true;
    }
    uint8_t written[kDigestSize];
    uint8_t read_back[kDigestSize];
    sha256_digest(data, static_cast<uint32_t>(bytes), written);
    // The next chunk is being received into the other buffer, so this one may be reused.
    const bool read_ok = storage_read_sectors(&s.storage, data, start, count) == 1;
    if (read_ok) {
        sha256_digest(data, static_cast<uint32_t>(bytes), read_back);
    }
    if (!read_ok || !sec_bytes_equal(written, read_back, kDigestSize)) {
        prog_log("Read back verify failed at sector %d,num sectors %d", static_cast<int>(start),
                 static_cast<int>(count));
        return false;
    }
    return true;
}

}  // namespace

int handle_program() {
    prog_state_t& s = prog_state;
    program_request req;
    read_attributes(&req);
    if (!req.ok) {
        prog_send_ack(NAK);
        return 1;
    }
    if (!req.have_partition) {
        return 1;
    }
    const uint64_t sector_size = s.storage.sector_size;
    if (req.sector_size != sector_size) {
        prog_log("Sector size in XML %d does not match disk sector size %d",
                 static_cast<int>(req.sector_size), static_cast<int>(sector_size));
        prog_send_ack(NAK);
        return 1;
    }
    const uint64_t chunk = payload_chunk_sectors_or_nak();
    if (chunk == 0 || !select_partition_or_nak(req.partition)) {
        return 1;
    }
    uint64_t start = 0;
    uint64_t remaining = 0;
    if (!sector_expr_or_nak(req.start_sector, sizeof(req.start_sector), "start sector", &start) ||
        !sector_expr_or_nak(req.num_sectors, sizeof(req.num_sectors), "num_partition_sectors",
                            &remaining) ||
        !sector_range_fits_or_nak(start, remaining)) {
        return 1;
    }

    prog_log("start %llu, num %llu", static_cast<unsigned long long>(start),
             static_cast<unsigned long long>(remaining));
    prog_send_response(ACK, 1, "rawmode", 's', "true");
    int status = ACK;
    bool first = true;
    uint32_t counter = 0;

    while (remaining > 0) {
        const uint64_t want = remaining < chunk ? remaining : chunk;
        uint8_t* data = nullptr;
        uint64_t length = 0;
        const int rc = prog_transport_read(&data, want * sector_size, &length);
        msg_ring_printf("toread %d read %d", static_cast<int>(want * sector_size),
                        static_cast<int>(length));
        if (rc != TRANSPORT_OK) {
            prog_log("Encountered RAW data transport error in validation mode.");
            return rc;
        }
        if (length > want * sector_size || length % sector_size != 0) {
            continue;
        }
        const uint64_t got = length / sector_size;
        msg_ring_printf("rx %llu start %llu", static_cast<unsigned long long>(got),
                        static_cast<unsigned long long>(start));
        if (got < remaining) {
            const uint64_t left = remaining - got;
            const int queued = prog_transport_prequeue((left < chunk ? left : chunk) * sector_size);
            if (queued != TRANSPORT_OK) {
                prog_log("Encountered RAW data transport error in validation mode.");
                return queued;
            }
        }
        if (status == ACK && got > 0) {
            bool ok = true;
            if (!s.skip_write) {
                ok = write_chunk(data, start, got, length, first || req.verify_all);
                first = false;
            }
            if (ok) {
                start += got;
            } else {
                status = NAK;
            }
        }
        remaining -= got;
        if (s.verbose) {
            prog_log("%d bytes received, %d sectors more to go", static_cast<int>(length),
                     static_cast<int>(remaining));
        }
        if (s.ack_every_num_packets > 0 && ++counter >= s.ack_every_num_packets) {
            prog_send_ack(status);
            counter = 0;
        }
    }
    prog_log("Finished sector address %llu", static_cast<unsigned long long>(start));
    return final_response(status);
}
