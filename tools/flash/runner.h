// Runs a planned session over the link: sends every packet in its place, reads the device's
// responses and logs, streams the data of "program", collects "read" data and digests, and
// compares what the device reports with the local images.
#pragma once

#include <csignal>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/flash/device_xml.h"
#include "tools/flash/link.h"
#include "tools/flash/planner.h"

namespace flash {

// Why a session or one of its operations failed.
enum class Failure {
    none,
    file,         // a local file could not be read or written
    link,         // the device went away, fell silent or broke the protocol
    nak,          // the device refused a command or a packet
    mismatch,     // the device holds other data than the local image
    interrupted,  // the user stopped the session
};

struct Reporter {
    std::function<void(const std::string&)> log;         // every log element of the device
    std::function<void(const DeviceElement&)> response;  // every response, ACK or NAK
    // Bytes of the current operation done: sent (program), received (read) or hashed by the
    // device (digests).
    std::function<void(const std::string& label, uint64_t done, uint64_t total)> progress;
    std::function<void(const std::string&)> note;  // the tool's own findings
};

struct RunOptions {
    int timeout_ms = 30000;  // longest silence of the device before the session is given up
    // Resend the signed table once when the device was still inside an earlier session.
    bool retry_signed_table = true;
    // Test seam: may change a packet just before it is sent (index into the plan's packets).
    std::function<void(size_t index, std::vector<uint8_t>& bytes)> filter;
    // Set by a signal handler: the session stops where it is and the link is left.
    const volatile std::sig_atomic_t* interrupted = nullptr;
};

struct OpResult {
    bool ok = false;
    Failure failure = Failure::none;
    std::string error;
    std::optional<DeviceElement> response;  // the final response
    std::vector<std::string> logs;          // the device's logs from its command on
    uint64_t bytes_sent = 0;                // program: data streamed for it
    std::optional<Digest> device_digest;    // getsha256digest, or the hash of read data
    std::optional<uint16_t> device_crc16;   // getcrc16digest
    size_t intermediate_responses = 0;      // program: attribute-less responses in raw mode
    size_t intermediate_naks = 0;
};

struct SessionResult {
    bool ok = false;
    bool validation_refused = false;  // the device refused a packet or the signed table
    Failure failure = Failure::none;  // the session's, else the first failed operation's
    std::string error;
    std::vector<OpResult> ops;
    std::vector<std::string> logs;
    std::vector<std::string> status_words;  // 'S' messages: "reset", "poweroff", ...
    size_t packets_sent = 0;
    uint64_t data_bytes = 0;
    double data_seconds = 0;   // from the first data packet to the last program's final response
    double total_seconds = 0;  // from the signed table to the last response
};

SessionResult run_session(Link& link, const SessionPlan& plan, const RunOptions& options,
                          const Reporter& reporter);

}  // namespace flash
