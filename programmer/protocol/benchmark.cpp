// Timing runs of card writes, card reads and hashing over doubling lengths.
#include "programmer/platform/timer.h"
#include "programmer/protocol/attrs.h"
#include "programmer/protocol/handlers.h"
#include "programmer/protocol/prog_state.h"
#include "programmer/protocol/response.h"
#include "programmer/security/sha256.h"

namespace {

enum { WRITES, READS, DIGESTS, PARTITION, START, MIN_LEN, MAX_LEN, TRIALS, N_ATTRS };
const char* const kNames[N_ATTRS] = {"TestWritePerformance",  "TestReadPerformance",
                                     "TestDigestPerformance", "physical_partition_number",
                                     "start_sector",          "MinSizeInBytes",
                                     "MaxSizeInBytes",        "Trials"};

constexpr uint64_t kTicksPerUs = 192;  // the system counter runs at 19.2 MHz: 192 ticks per 10 us
constexpr uint64_t kMaxTrials = 1000;

enum class test { write, read, digest };

bool flag(const attr_span& span) {
    char text[2];
    return span.present && attr_text(span, text, sizeof(text)) && text[0] == '1';
}

uint64_t number_or(const attr_span& span, uint64_t fallback, bool* ok) {
    uint64_t v = fallback;
    if (span.present && !attr_span_number(span, &v)) {
        *ok = false;
    }
    return v;
}

int elapsed_us(uint64_t start_ticks) {
    return static_cast<int>((boot_sys_counter_read() - start_ticks) * 10 / kTicksPerUs);
}

bool run(test kind, uint64_t start, uint64_t min_len, uint64_t max_len, uint64_t trials) {
    prog_state_t& s = prog_state;
    const uint64_t sector_size = s.storage.sector_size;
    uint8_t* buffer = s.rx_buffer[0];
    if (kind == test::write) {
        prog_log(
            "Going to test writes for lengths %llu to %llu for %llu trials. This can take a "
            "while.",
            static_cast<unsigned long long>(min_len), static_cast<unsigned long long>(max_len),
            static_cast<unsigned long long>(trials));
    } else if (kind == test::read) {
        prog_log(
            "Going to test reads for lengths %llu to %llu for %llu trials. This can take a "
            "while.",
            static_cast<unsigned long long>(min_len), static_cast<unsigned long long>(max_len),
            static_cast<unsigned long long>(trials));
    } else {
        prog_log(
            "Going to test digests for lengths %llu to %llu for %llu trials. This can take a "
            "while.",
            static_cast<unsigned long long>(min_len), static_cast<unsigned long long>(max_len),
            static_cast<unsigned long long>(trials));
    }
    for (uint64_t len = min_len; len <= max_len; len *= 2) {
        const uint64_t sectors = (len + sector_size - 1) / sector_size;
        const uint64_t begin = boot_sys_counter_read();
        for (uint64_t t = 0; t < trials; ++t) {
            int32_t error = 0;
            if (kind == test::write &&
                !storage_write_sectors(&s.storage, buffer, start, sectors, &error)) {
                prog_log("Failure in write during perf testing");
                return false;
            }
            if (kind == test::read && !storage_read_sectors(&s.storage, buffer, start, sectors)) {
                prog_log("Failure in read during perf testing");
                return false;
            }
            if (kind == test::digest) {
                uint8_t digest[sha256_digest_size];
                sha256_digest(buffer, static_cast<uint32_t>(len), digest);
            }
        }
        const int us = elapsed_us(begin);
        const unsigned long long n = static_cast<unsigned long long>(len);
        if (kind == test::write) {
            prog_log("Writing %llu bytes %d us", n, us);
        } else if (kind == test::read) {
            prog_log("Reading %llu bytes %d us", n, us);
        } else {
            prog_log("Hashing %llu bytes %d us", n, us);
        }
    }
    return true;
}

}  // namespace

int handle_benchmark() {
    attr_span a[N_ATTRS];
    collect_attrs(kNames, a, N_ATTRS);
    bool ok = true;
    const uint64_t partition = number_or(a[PARTITION], 0, &ok);
    const uint64_t start = number_or(a[START], 0, &ok);
    const uint64_t min_len = number_or(a[MIN_LEN], 512, &ok);
    const uint64_t max_len = number_or(a[MAX_LEN], kProtocolRxArea, &ok);
    const uint64_t trials = number_or(a[TRIALS], 1, &ok);
    // The runs use the receive area, so no length may exceed it.
    if (!ok || min_len == 0 || min_len > max_len || max_len > kProtocolRxArea || trials == 0 ||
        trials > kMaxTrials) {
        prog_log("Invalid benchmark parameters");
        prog_send_ack(NAK);
        return 1;
    }
    // The write test overwrites what it times: only where the host says, never a default that
    // would land on the partition tables.
    if (flag(a[WRITES]) && !a[START].present) {
        prog_log("TestWritePerformance needs start_sector: it overwrites the card there");
        prog_send_ack(NAK);
        return 1;
    }
    if (!select_partition_or_nak(partition)) {
        return 1;
    }
    bool passed = true;
    if (flag(a[WRITES])) {
        passed = run(test::write, start, min_len, max_len, trials) && passed;
    }
    if (flag(a[READS])) {
        passed = run(test::read, start, min_len, max_len, trials) && passed;
    }
    if (flag(a[DIGESTS])) {
        passed = run(test::digest, start, min_len, max_len, trials) && passed;
    }
    prog_send_ack(passed ? ACK : NAK);
    return passed ? 0 : 1;
}
