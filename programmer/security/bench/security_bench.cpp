// Speed of the security library: software SHA-256 against OpenSSL's (run once as it stands and
// once with OPENSSL_ia32cap=0:0 to turn its processor-specific paths off), one 2048-bit RSA
// verification with e = 65537, and a full authentication of a three-certificate table.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "programmer/security/rsa.h"
#include "programmer/security/sha256.h"
#include "programmer/security/testing/sec_chip.h"
#include "programmer/security/x509.h"

namespace {

std::vector<uint8_t> buffer(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) {
        v[i] = static_cast<uint8_t>(i * 131);
    }
    return v;
}

void BM_sha256_ours(benchmark::State& state) {
    auto data = buffer(static_cast<size_t>(state.range(0)));
    uint8_t d[32];
    for (auto _ : state) {
        sha256_digest(data.data(), static_cast<uint32_t>(data.size()), d);
        benchmark::DoNotOptimize(d);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_sha256_ours)->Arg(4096)->Arg(1 << 20);

void BM_sha256_openssl(benchmark::State& state) {
    auto data = buffer(static_cast<size_t>(state.range(0)));
    uint8_t d[32];
    for (auto _ : state) {
        SHA256(data.data(), data.size(), d);
        benchmark::DoNotOptimize(d);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_sha256_openssl)->Arg(4096)->Arg(1 << 20);

// Both hashes in turn over the same megabyte, the best of each kept, so that load from other
// processes on the machine touches both alike: the counter is our speed over OpenSSL's.
void BM_sha256_ratio_to_openssl(benchmark::State& state) {
    auto data = buffer(1 << 20);
    uint8_t d[32];
    double best_ours = 1e9, best_theirs = 1e9;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        sha256_digest(data.data(), static_cast<uint32_t>(data.size()), d);
        auto t1 = std::chrono::steady_clock::now();
        SHA256(data.data(), data.size(), d);
        auto t2 = std::chrono::steady_clock::now();
        best_ours = std::min(best_ours, std::chrono::duration<double>(t1 - t0).count());
        best_theirs = std::min(best_theirs, std::chrono::duration<double>(t2 - t1).count());
        benchmark::DoNotOptimize(d);
    }
    state.counters["ratio"] = best_theirs / best_ours;
}
BENCHMARK(BM_sha256_ratio_to_openssl)->Iterations(40);

struct parsed_chain {
    std::vector<uint8_t> area;
    x509_chain chain;
    secboot_attest_fields attest;
};

parsed_chain authority_chain() {
    parsed_chain p;
    for (const char* n : {"attest", "ca", "root"}) {
        auto d = sectest::read_file(sectest::authority(std::string(n) + ".der"));
        p.area.insert(p.area.end(), d.begin(), d.end());
    }
    x509_parse_chain(p.area.data(), static_cast<uint32_t>(p.area.size()), &p.chain, &p.attest, 0, 0,
                     0);
    x509_cert& c = p.chain.certs[0];
    SHA256(c.cert + c.tbs_offset, c.tbs_len, c.digest);
    return p;
}

void BM_rsa2048_verify_e65537(benchmark::State& state) {
    auto p = authority_chain();
    if (rsa_pkcs1_verify(nullptr, p.chain.certs, 1, 0) != 0) {
        state.SkipWithError("the authority's link does not verify");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(rsa_pkcs1_verify(nullptr, p.chain.certs, 1, 0));
    }
}
BENCHMARK(BM_rsa2048_verify_e65537)->Unit(benchmark::kMicrosecond);

// The hash operations: the emulated engine (range 0) or OpenSSL's (range 1).
void BM_authenticate_three_certificates(benchmark::State& state) {
    sectest::sec_chip chip;
    chip.profile("auth_on");
    auto t = sectest::read_file(sectest::authority("table80.bin"));
    auto word = [&](size_t i) {
        return uint32_t{t[4 * i]} | uint32_t{t[4 * i + 1]} << 8 | uint32_t{t[4 * i + 2]} << 16 |
               uint32_t{t[4 * i + 3]} << 24;
    };
    secboot_image_info info{t.data(),
                            80,
                            t.data() + word(5),
                            word(8),
                            t.data() + word(5) + word(11),
                            word(12),
                            t.data() + word(5) + word(9),
                            word(10),
                            3,
                            0};
    secboot_handle h;
    secboot_init(state.range(0) ? sectest::openssl_hash_ops() : nullptr, &h);
    secboot_verified_info out;
    if (secboot_authenticate(&h, 1, &info, &out) != 0) {
        state.SkipWithError("the authority's table does not authenticate");
        return;
    }
    for (auto _ : state) {
        chip.chip.cpu().ranges.clear();
        benchmark::DoNotOptimize(secboot_authenticate(&h, 1, &info, &out));
    }
}
BENCHMARK(BM_authenticate_three_certificates)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
