// Turns a list of operations into the exact packet sequence the device will read: the signed
// table first, then every command document and data chunk, with chained digest tables where the
// device's slot rule expects them, each table's last slot holding the digest of the next table.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tools/flash/plan_file.h"
#include "tools/flash/table_signer.h"

namespace flash {

// What the device starts a session with: its defaults after a reset.
constexpr uint64_t kDefaultPayload = 16384;
constexpr uint64_t kMaxPayload = 16384;
constexpr uint64_t kMaxCommandDoc = 4096;
constexpr uint64_t kMaxChainedTableBytes = 8192;

struct Operation {
    enum class Kind {
        configure,
        program,
        read,
        digest,
        crc16,
        patch,
        erase,
        bootable,
        storage_info,
        nop,
        power,
    };
    Kind kind = Kind::nop;
    std::string doc;
    std::string label;  // for messages: the file, the partition, ...

    // configure: the sizes it sets.
    uint64_t payload = 0;
    uint64_t table_bytes = 0;
    uint64_t ack_every = 0;

    // program: the data streamed after the command, taken from `file` at `file_offset`, zero
    // padded beyond `file_bytes` up to `sectors` * `sector_size`.
    std::string file;
    uint64_t file_offset = 0;
    uint64_t file_bytes = 0;
    uint64_t sectors = 0;
    uint64_t sector_size = 512;

    // read: where the bytes go (may be empty) and what they must equal (optional).
    std::string out_file;
    std::optional<Digest> expect_digest;   // read and digest: the local image's SHA-256
    std::optional<uint16_t> expect_crc16;  // crc16: the local image's CRC-16
};

struct SessionOptions {
    uint64_t payload = kMaxPayload;  // MaxPayloadSizeToTargetInBytes asked for
    uint64_t table_bytes = 0;        // MaxDigestTableSizeInBytes; 0: the largest that fits
    uint64_t ack_every = 0;          // AckRawDataEveryNumPackets
    bool skip_write = false;
    bool verbose = false;
    // The payload size in force on the device when the session starts: a signed table is
    // never longer than it.
    uint64_t start_payload = kDefaultPayload;
    size_t max_signed_digests = kMaxTableDigests;
};

struct Packet {
    enum class Kind { signed_table, chained_table, document, data };
    Kind kind = Kind::document;
    size_t op = 0;  // the operation it belongs to
    uint64_t size = 0;
    uint64_t offset = 0;  // data: offset within the operation's stream
    Digest digest{};
    std::vector<uint8_t> bytes;  // tables and documents; data is read again when sent
};

struct SessionPlan {
    std::vector<Operation> ops;
    std::vector<Packet> packets;
    uint64_t data_bytes = 0;
    size_t tables = 0;
};

Operation configure_op(const SessionOptions& options);

// Program, patch and verification operations from a flashing plan. An image's file name is
// looked up in `base_dir` (the plan's folder), then in each folder of `search_path`.
struct PlanOptions {
    std::string base_dir;
    std::vector<std::string> search_path;
    bool verify = false;            // getsha256digest of every program after all are written
    bool read_back_verify = false;  // the device verifies every chunk
};

// What checking a plan found, at its element's line. Errors stop the run before anything is
// sent; warnings are told and the run goes on.
struct PlanFinding {
    bool error = true;
    int line = 0;
    std::string text;
};

// Fails when any finding is an error; `error` is then the first one ("line N: ...").
std::optional<std::vector<Operation>> operations_from_plan(
    const Plan& plan, const PlanOptions& options, std::string* error,
    std::vector<PlanFinding>* findings = nullptr);

Operation read_op(uint64_t partition, const std::string& start, uint64_t sectors,
                  uint64_t sector_size, const std::string& out_file);
Operation digest_op(uint64_t partition, const std::string& start, uint64_t sectors,
                    uint64_t sector_size, std::optional<Digest> expect);
Operation crc16_op(uint64_t partition, const std::string& start, uint64_t sectors,
                   uint64_t sector_size);
Operation erase_op(uint64_t partition, const std::string& start, const std::string& sectors);
Operation bootable_op(uint64_t partition);
Operation storage_info_op(uint64_t partition);
Operation power_op(const std::string& value);
Operation nop_op();

// Reads the data packets of program operations, keeping the current file open.
class ChunkSource {
  public:
    ChunkSource();
    ~ChunkSource();
    bool read(const Operation& op, uint64_t offset, uint64_t size, std::vector<uint8_t>& out,
              std::string* error);

  private:
    std::string path_;
    std::FILE* file_ = nullptr;
};

// `ops` must begin with a configure. Hashes every data packet and signs the first table.
std::optional<SessionPlan> plan_session(std::vector<Operation> ops, const SessionOptions& options,
                                        const Authority& authority, std::string* error);

}  // namespace flash
