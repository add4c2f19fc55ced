#include "programmer/platform/crc.h"
#include "programmer/protocol/attrs.h"
#include "programmer/protocol/handlers.h"
#include "programmer/protocol/prog_state.h"
#include "programmer/protocol/response.h"
#include "programmer/security/sha256.h"

namespace {

enum class digest_kind { sha256, crc16 };

int run_digest(digest_kind kind) {
    prog_state_t& s = prog_state;
    sector_run run;
    uint64_t sector = 0;
    if (!sector_run_attrs_or_nak(partition_absent::nak, &run) ||
        !select_partition_or_nak(run.partition) ||
        !sector_expr_attr_or_nak(run.start, "start sector", &sector)) {
        return 1;
    }
    const uint64_t count = run.count;
    prog_log("Hash start sector %llu num sectors %llu", static_cast<unsigned long long>(sector),
             static_cast<unsigned long long>(count));

    // Nothing is queued during a command, so both receive buffers serve as one.
    const uint64_t sector_size = s.storage.sector_size;
    const uint64_t chunk = kProtocolRxArea / sector_size;
    uint8_t* buffer = s.rx_buffer[0];
    sha256_ctx ctx;
    sha256_init(&ctx);
    uint16_t crc = 0;
    for (uint64_t left = count; left > 0;) {
        const uint64_t n = left < chunk ? left : chunk;
        if (!storage_read_sectors(&s.storage, buffer, sector, n)) {
            // No digest of data that was never read.
            prog_log("emmc read failed");
            prog_send_ack(NAK);
            return 1;
        }
        const uint64_t bytes = n * sector_size;
        if (kind == digest_kind::sha256) {
            sha256_update(&ctx, nullptr, buffer, static_cast<uint32_t>(bytes));
        } else {
            crc = crc16_over_long(buffer, bytes, crc);
        }
        sector += n;
        left -= n;
        prog_log("%llu sectors more to hash", static_cast<unsigned long long>(left));
    }
    if (kind == digest_kind::sha256) {
        uint8_t digest[sha256_digest_size];
        sha256_final(&ctx, nullptr, digest);
        prog_log_hex("Digest ", digest, sizeof(digest));
    } else {
        prog_log("Digest %04X", static_cast<unsigned>(crc));
    }
    return prog_send_ack(ACK);
}

}  // namespace

int handle_sha256_digest() {
    return run_digest(digest_kind::sha256);
}
int handle_crc16_digest() {
    return run_digest(digest_kind::crc16);
}
