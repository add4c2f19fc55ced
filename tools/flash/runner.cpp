#include "tools/flash/runner.h"

#include <chrono>
#include <cstdio>
#include <cstring>

namespace flash {

namespace {

constexpr std::string_view kResetLog = "Reset validation state. Expecting Digital signature";
constexpr std::string_view kEnabledLog = "Validation is enabled.";
// Silence that shows the device has answered everything it was sent.
constexpr int kSettleMs = 100;
using Clock = std::chrono::steady_clock;

bool is_validation_error(const std::string& log) {
    return log.rfind("ERROR: Hash value mismatch", 0) == 0 ||
           log == "No more hashes to validate against" ||
           log.rfind("ERROR: Failed to authenticate Digital Signature", 0) == 0;
}

std::optional<Digest> parse_hex_digest(std::string_view hex) {
    if (hex.size() < 64) {
        return std::nullopt;
    }
    Digest d;
    for (size_t i = 0; i < 32; ++i) {
        unsigned v = 0;
        if (std::sscanf(std::string(hex.substr(2 * i, 2)).c_str(), "%2X", &v) != 1) {
            return std::nullopt;
        }
        d[i] = static_cast<uint8_t>(v);
    }
    return d;
}

class Session {
  public:
    Session(Link& link, const SessionPlan& plan, const RunOptions& options, const Reporter& r)
        : link_(link), plan_(plan), options_(options), reporter_(r) {}

    SessionResult run();

  private:
    enum class Wait { element, raw, status };
    // One message from the device; logs are reported and remembered on the way.
    bool next(LinkMessage& msg, int timeout_ms);
    bool next_element(std::optional<DeviceElement>& e, int timeout_ms);
    std::optional<DeviceElement> next_response();
    bool send(size_t index);
    bool signed_table();
    void settle();
    bool expect_table_ack();
    bool run_op(size_t i);
    bool program(size_t i, OpResult& r);
    bool read(size_t i, OpResult& r);
    void drain();
    void fail(Failure why, std::string error) {
        if (result_.error.empty()) {
            result_.error = std::move(error);
            result_.failure = why;
        }
    }
    bool interrupted() const { return options_.interrupted && *options_.interrupted; }
    // A silent or closed link, unless the user stopped the session while it was waited on.
    void link_failed(const std::string& what) {
        if (interrupted()) {
            fail(Failure::interrupted, "interrupted");
        } else {
            fail(Failure::link, link_.closed() ? "the device closed the link" : what);
        }
    }
    void hash_progress(const std::string& log);

    Link& link_;
    const SessionPlan& plan_;
    const RunOptions& options_;
    const Reporter& reporter_;
    SessionResult result_;
    ChunkSource source_;
    std::vector<uint8_t> buf_;
    size_t next_packet_ = 0;
    size_t sent_after_signed_ = 0;
    bool saw_enabled_ = false;
    bool validation_error_ = false;  // a refusal log was seen; its NAK ends the session
    size_t reset_logs_ = 0;
    size_t reset_logs_at_refusal_ = 0;
    bool refused_at_table_ = false;       // nothing followed the refused signed table
    std::optional<long> refused_packet_;  // packet number after the signed table, from the logs
    std::string last_digest_log_;
    size_t op_ = 0;  // the operation whose command was sent last
    uint64_t data_sent_ = 0;
    std::optional<Clock::time_point> data_start_;
};

bool Session::next(LinkMessage& msg, int timeout_ms) {
    if (!link_.receive(msg, timeout_ms)) {
        return false;
    }
    if (msg.type == 'S') {
        result_.status_words.emplace_back(msg.payload.begin(), msg.payload.end());
        return true;
    }
    return true;
}

// One element from the device: logs are reported and remembered on the way and returned too.
// False on silence, a closed link or a status word (then `e` is empty).
bool Session::next_element(std::optional<DeviceElement>& e, int timeout_ms) {
    e.reset();
    LinkMessage msg;
    if (!next(msg, timeout_ms)) {
        return false;
    }
    if (msg.type != 'D') {
        return true;
    }
    std::string_view text(reinterpret_cast<const char*>(msg.payload.data()), msg.payload.size());
    e = parse_device_element(text);
    if (!e) {
        if (reporter_.note) {
            reporter_.note("unexpected transfer from the device (" +
                           std::to_string(msg.payload.size()) + " bytes)");
        }
        return true;
    }
    if (e->kind == DeviceElement::Kind::log) {
        result_.logs.push_back(e->value);
        if (reporter_.log) {
            reporter_.log(e->value);
        }
        if (op_ < result_.ops.size()) {
            result_.ops[op_].logs.push_back(e->value);
        }
        hash_progress(e->value);
        if (e->value == kEnabledLog) {
            saw_enabled_ = true;
        }
        if (is_validation_error(e->value) && !validation_error_) {
            validation_error_ = true;
            reset_logs_at_refusal_ = reset_logs_;
        }
        if (e->value == kResetLog) {
            ++reset_logs_;
        }
        int p = 0, h = 0, t = 0;
        if (std::sscanf(e->value.c_str(), "(P%d) (H%d) Table %d", &p, &h, &t) == 3) {
            refused_packet_ = p;
        }
        if (e->value.rfind("Digest ", 0) == 0) {
            last_digest_log_ = e->value.substr(7);
        }
    } else if (reporter_.response) {
        reporter_.response(*e);
    }
    return true;
}

// The device counts down the sectors it has left to hash: that is the digest's progress.
void Session::hash_progress(const std::string& log) {
    if (op_ >= plan_.ops.size() || !reporter_.progress) {
        return;
    }
    const Operation& op = plan_.ops[op_];
    if (op.kind != Operation::Kind::digest && op.kind != Operation::Kind::crc16) {
        return;
    }
    unsigned long long left = 0;
    int end = 0;
    if (std::sscanf(log.c_str(), "%llu sectors more to hash%n", &left, &end) == 1 &&
        static_cast<size_t>(end) == log.size() && left <= op.sectors) {
        reporter_.progress(op.label, (op.sectors - left) * op.sector_size,
                           op.sectors * op.sector_size);
    }
}

std::optional<DeviceElement> Session::next_response() {
    for (;;) {
        std::optional<DeviceElement> e;
        if (!next_element(e, options_.timeout_ms)) {
            link_failed("no answer from the device");
            return std::nullopt;
        }
        if (e && e->kind == DeviceElement::Kind::response) {
            return e;
        }
    }
}

bool Session::send(size_t index) {
    const Packet& p = plan_.packets[index];
    std::string error;
    if (p.kind == Packet::Kind::data) {
        if (!source_.read(plan_.ops[p.op], p.offset, p.size, buf_, &error)) {
            fail(Failure::file, error);
            return false;
        }
        if (!data_start_) {
            data_start_ = Clock::now();
        }
    } else {
        buf_ = p.bytes;
    }
    if (options_.filter) {
        options_.filter(index, buf_);
    }
    if (!link_.send_data(buf_.data(), buf_.size(), &error)) {
        link_failed(error);
        return false;
    }
    ++result_.packets_sent;
    if (p.kind != Packet::Kind::signed_table) {
        ++sent_after_signed_;
    }
    if (p.kind == Packet::Kind::data) {
        data_sent_ += p.size;
        const Operation& op = plan_.ops[p.op];
        result_.ops[p.op].bytes_sent += p.size;
        if (reporter_.progress) {
            reporter_.progress(op.label, p.offset + p.size, op.sectors * op.sector_size);
        }
    }
    next_packet_ = index + 1;
    return true;
}

bool Session::signed_table() {
    for (int attempt = 0;; ++attempt) {
        saw_enabled_ = false;
        validation_error_ = false;
        refused_packet_.reset();
        size_t resets = reset_logs_;
        if (!send(0)) {
            return false;
        }
        // A refusal ends with the reset log (after a NAK, or alone for a transport error).
        while (reset_logs_ == resets) {
            std::optional<DeviceElement> e;
            if (!next_element(e, options_.timeout_ms)) {
                link_failed("no answer from the device");
                return false;
            }
            if (e && e->ack() && reset_logs_ == resets) {
                sent_after_signed_ = 0;
                return true;
            }
        }
        // A device still inside an earlier session checks our table against that session's
        // digests (or drops it as longer than the packet it expected); once it has answered
        // and fallen quiet, it expects a signed table.
        if (!saw_enabled_ && attempt == 0 && options_.retry_signed_table) {
            if (reporter_.note) {
                reporter_.note("the device was inside an earlier session; sending the table again");
            }
            settle();
            continue;
        }
        result_.validation_refused = true;
        refused_at_table_ = true;
        // Dropped unread: the payload size an earlier host configured is still in force.
        fail(Failure::nak,
             saw_enabled_ ? "the device refused the signed digest table"
                          : "the device dropped the signed digest table unread; its payload size "
                            "may be smaller than the table (see --start-payload)");
        return false;
    }
}

void Session::settle() {
    std::optional<DeviceElement> e;
    auto deadline = Clock::now() + std::chrono::milliseconds(options_.timeout_ms);
    while (link_.unconsumed_bytes() > 0 && Clock::now() < deadline && !interrupted()) {
        next_element(e, 5);
    }
    while (next_element(e, kSettleMs)) {
    }
}

bool Session::expect_table_ack() {
    auto e = next_response();
    if (!e) {
        return false;
    }
    if (!e->ack() || !e->attrs.empty()) {
        result_.validation_refused = validation_error_;
        fail(Failure::nak, "the device refused a chained digest table");
        return false;
    }
    return true;
}

bool Session::program(size_t i, OpResult& r) {
    // Stream this operation's packets while reading what the device says on the way.
    const Operation& op = plan_.ops[i];
    auto more = [&] {
        return next_packet_ < plan_.packets.size() && plan_.packets[next_packet_].op == i;
    };
    // Tables sent inside the stream are answered with attribute-less ACKs too.
    size_t tables = 0;
    for (;;) {
        int ready = interrupted() ? 0 : link_.wait(more(), options_.timeout_ms);
        if (ready == 0) {
            link_failed(op.label + ": no answer from the device");
            return false;
        }
        if (ready & 2) {
            std::optional<DeviceElement> e;
            if (!next_element(e, options_.timeout_ms)) {
                link_failed("no answer from the device");
                return false;
            }
            if (!e || e->kind != DeviceElement::Kind::response) {
                continue;
            }
            if (validation_error_) {
                result_.validation_refused = true;
                fail(Failure::nak, op.label + ": the device refused a packet");
                return false;
            }
            const std::string* raw = e->find("rawmode");
            if (raw && *raw == "false") {
                r.intermediate_responses -= std::min(r.intermediate_responses, tables);
                r.response = e;
                r.ok = e->ack();
                if (!r.ok) {
                    r.error = op.label + ": the device answered NAK";
                    r.failure = Failure::nak;
                }
                if (more()) {
                    fail(Failure::nak, op.label + ": the device ended the transfer early");
                    return false;
                }
                return true;
            }
            ++r.intermediate_responses;
            if (!e->ack()) {
                ++r.intermediate_naks;
            }
            continue;
        }
        if ((ready & 1) && more()) {
            if (plan_.packets[next_packet_].kind == Packet::Kind::chained_table) {
                ++tables;
            }
            if (!send(next_packet_)) {
                return false;
            }
        }
    }
}

bool Session::read(size_t i, OpResult& r) {
    const Operation& op = plan_.ops[i];
    uint64_t want = op.sectors * op.sector_size, got = 0;
    std::FILE* out = nullptr;
    if (!op.out_file.empty()) {
        out = std::fopen(op.out_file.c_str(), "wb");
        if (!out) {
            fail(Failure::file, "cannot write " + op.out_file);
            return false;
        }
    }
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    bool ok = true;
    while (got < want) {
        LinkMessage msg;
        if (!next(msg, options_.timeout_ms)) {
            link_failed(op.label + ": the device stopped sending data");
            ok = false;
            break;
        }
        if (msg.type != 'D') {
            continue;
        }
        if (got + msg.payload.size() > want) {
            fail(Failure::link, op.label + ": the device sent more data than asked for");
            ok = false;
            break;
        }
        EVP_DigestUpdate(ctx, msg.payload.data(), msg.payload.size());
        if (out &&
            std::fwrite(msg.payload.data(), 1, msg.payload.size(), out) != msg.payload.size()) {
            fail(Failure::file, "cannot write " + op.out_file);
            ok = false;
            break;
        }
        got += msg.payload.size();
        if (reporter_.progress) {
            reporter_.progress(op.label, got, want);
        }
    }
    Digest d;
    EVP_DigestFinal_ex(ctx, d.data(), nullptr);
    EVP_MD_CTX_free(ctx);
    if (out) {
        std::fclose(out);
    }
    if (!ok) {
        return false;
    }
    r.device_digest = d;
    auto e = next_response();
    if (!e) {
        return false;
    }
    r.response = e;
    r.ok = e->ack();
    if (!r.ok) {
        r.error = op.label + ": the device answered NAK";
        r.failure = Failure::nak;
    }
    return true;
}

bool Session::run_op(size_t i) {
    const Operation& op = plan_.ops[i];
    OpResult& r = result_.ops[i];
    // Tables the device expects before this command's document.
    while (next_packet_ < plan_.packets.size() && plan_.packets[next_packet_].op == i &&
           plan_.packets[next_packet_].kind == Packet::Kind::chained_table) {
        if (!send(next_packet_) || !expect_table_ack()) {
            return false;
        }
    }
    if (next_packet_ >= plan_.packets.size() ||
        plan_.packets[next_packet_].kind != Packet::Kind::document) {
        fail(Failure::link, "internal: the plan lost its place");
        return false;
    }
    last_digest_log_.clear();
    op_ = i;
    if (!send(next_packet_)) {
        return false;
    }
    auto e = next_response();
    if (!e) {
        return false;
    }
    if (validation_error_) {
        result_.validation_refused = true;
        fail(Failure::nak, op.label + ": the device refused the command packet");
        return false;
    }
    r.response = e;
    r.ok = e->ack();
    switch (op.kind) {
        case Operation::Kind::configure: {
            const std::string* size = e->find("MaxPayloadSizeToTargetInBytes");
            if (!r.ok || !size || *size != std::to_string(op.payload)) {
                fail(Failure::nak, "configure was not accepted as planned");
                return false;
            }
            return true;
        }
        case Operation::Kind::program:
            if (!r.ok) {
                // Nothing was sent for it; the rest of the plan would no longer line up.
                fail(Failure::nak, op.label + ": the device refused the program command");
                return false;
            }
            return program(i, r);
        case Operation::Kind::read:
            if (!r.ok) {
                r.error = op.label + ": the device refused the read";
                r.failure = Failure::nak;
                return true;
            }
            if (!read(i, r)) {
                return false;
            }
            break;
        case Operation::Kind::digest:
            if (r.ok) {
                r.device_digest = parse_hex_digest(last_digest_log_);
                if (!r.device_digest) {
                    r.ok = false;
                    r.error = op.label + ": the device reported no digest";
                }
            }
            break;
        case Operation::Kind::crc16:
            if (r.ok) {
                unsigned v = 0;
                if (last_digest_log_.size() >= 4 &&
                    std::sscanf(last_digest_log_.c_str(), "%4X", &v) == 1) {
                    r.device_crc16 = static_cast<uint16_t>(v);
                } else {
                    r.ok = false;
                    r.error = op.label + ": the device reported no CRC";
                }
            }
            if (r.ok && op.expect_crc16 && r.device_crc16 != op.expect_crc16) {
                char b[96];
                std::snprintf(b, sizeof b, ": the device holds other data (CRC %04X, image %04X)",
                              *r.device_crc16, *op.expect_crc16);
                r.ok = false;
                r.error = op.label + b;
                r.failure = Failure::mismatch;
            }
            break;
        case Operation::Kind::power: {
            if (r.ok) {
                LinkMessage msg;
                while (result_.status_words.empty() && next(msg, options_.timeout_ms)) {
                }
            }
            break;
        }
        default:
            break;
    }
    if (r.ok && op.expect_digest && r.device_digest && *r.device_digest != *op.expect_digest) {
        r.ok = false;
        r.error = op.label + ": the device holds other data (digest " + hex(*r.device_digest) +
                  ", image " + hex(*op.expect_digest) + ")";
        r.failure = Failure::mismatch;
    }
    if (!r.ok && r.error.empty()) {
        r.error = op.label + ": the device answered NAK";
    }
    if (!r.ok && r.failure == Failure::none) {
        r.failure = Failure::nak;
    }
    return true;
}

void Session::drain() {
    // Packets still on their way were read by a device that expects a signed table again;
    // each is refused with one reset log. Waiting for those keeps them out of the next session.
    if (!link_.is_open() || link_.closed() || refused_at_table_) {
        return;
    }
    auto deadline = Clock::now() + std::chrono::milliseconds(2000);
    std::optional<DeviceElement> e;
    while (link_.unconsumed_bytes() > 0 && Clock::now() < deadline) {
        next_element(e, 5);
    }
    if (refused_packet_) {
        // Each packet after the refused one is refused on its own: as a signed table, or as a
        // transfer longer than the signed-table read.
        size_t refused = 1 + static_cast<size_t>(std::max(0L, *refused_packet_));
        size_t stale = next_packet_ > refused + 1 ? next_packet_ - refused - 1 : 0;
        size_t expected = reset_logs_at_refusal_ + 1 + stale;
        while (reset_logs_ < expected && next_element(e, options_.timeout_ms)) {
        }
        return;
    }
    // Without a packet number, wait for the device to fall quiet.
    settle();
}

SessionResult Session::run() {
    auto start = Clock::now();
    result_.ops.resize(plan_.ops.size());
    link_.set_interrupt(options_.interrupted);
    result_.ok = signed_table();
    for (size_t i = 0; result_.ok && i < plan_.ops.size(); ++i) {
        if (interrupted()) {
            fail(Failure::interrupted, "interrupted");
            result_.ok = false;
            break;
        }
        if (!run_op(i)) {
            result_.ok = false;
        }
        if (plan_.ops[i].kind == Operation::Kind::program && data_start_) {
            result_.data_seconds =
                std::chrono::duration<double>(Clock::now() - *data_start_).count();
        }
    }
    if (result_.validation_refused && !interrupted()) {
        drain();
    }
    result_.data_bytes = data_sent_;
    for (const OpResult& r : result_.ops) {
        if (!r.error.empty() || (r.response && !r.ok)) {
            result_.ok = false;
            if (result_.failure == Failure::none) {
                result_.failure = r.failure == Failure::none ? Failure::nak : r.failure;
            }
            if (reporter_.note && !r.error.empty()) {
                reporter_.note(r.error);
            }
        }
    }
    result_.total_seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return result_;
}

}  // namespace

SessionResult run_session(Link& link, const SessionPlan& plan, const RunOptions& options,
                          const Reporter& reporter) {
    Session s(link, plan, options, reporter);
    return s.run();
}

}  // namespace flash
