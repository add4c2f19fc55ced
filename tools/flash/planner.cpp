/*
 * Builds Operations, each with the XML command text for the device, and lays a session out as the
 * packets to send. operations_from_plan turns plan elements into programs, then digests, then
 * patches; the small *_op builders make single commands. plan_session takes the list with
 * configure in front, hashes the documents and image chunks, and places a signed table and chained
 * tables of digests ahead of the packets they cover. Data packets keep an offset, size and digest
 * but no bytes, so an image must stay unchanged after planning for its digests to hold.
 */
#include "tools/flash/planner.h"

#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "tools/flash/crc.h"
#include "tools/flash/device_xml.h"

namespace flash {

namespace {

// Base 0 lets strtoull take decimal, 0x hex and leading-zero octal, so "34." gives 34, "0x10"
// gives 16 and "010" gives 8. On failure *out keeps its old value.
bool parse_u64(const std::string& text, uint64_t* out) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so a stale value would
    // refuse a good number.
    errno = 0;
    unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    // Host files end numbers with a point, as the device allows in sector expressions.
    while (end && *end == '.') {
        ++end;
    }
    // strtoull accepts a minus sign and wraps the result, turning "-1" into the largest value,
    // hence the separate look at the first character.
    if (errno != 0 || !end || *end != '\0' || text[0] == '-') {
        return false;
    }
    *out = v;
    return true;
}

std::string join_path(const std::string& dir, const std::string& name) {
    if (name.empty() || name[0] == '/' || dir.empty()) {
        return name;
    }
    return dir + "/" + name;
}

}  // namespace

ChunkSource::ChunkSource() = default;

// Closes the image that the last read left open.
ChunkSource::~ChunkSource() {
    if (file_) {
        std::fclose(file_);
    }
}

// Fills out with exactly size bytes of the operation's range, where offset counts from the start
// of that range and not of the file. Bytes past file_bytes are zeros: with file_bytes 700, a read
// of 512 at offset 512 takes 188 bytes from the file and leaves 324 zeros.
bool ChunkSource::read(const Operation& op, uint64_t offset, uint64_t size,
                       std::vector<uint8_t>& out, std::string* error) {
    out.assign(size, 0);
    if (offset >= op.file_bytes) {
        return true;  // all padding
    }
    uint64_t want = std::min(size, op.file_bytes - offset);
    // The open file is kept between calls, so chunks of one image in a row share a handle. After a
    // failed open file_ is null, and the next call tries again even for the same path.
    if (!file_ || path_ != op.file) {
        if (file_) {
            std::fclose(file_);
        }
        file_ = std::fopen(op.file.c_str(), "rb");
        path_ = op.file;
        if (!file_) {
            *error = "cannot open " + op.file;
            return false;
        }
    }
    // A short read counts as a failure, since the bytes up to file_bytes were there when the
    // operation was made; padding here would hide an image that has shrunk.
    if (fseeko(file_, static_cast<off_t>(op.file_offset + offset), SEEK_SET) != 0 ||
        std::fread(out.data(), 1, want, file_) != want) {
        *error = "cannot read " + op.file;
        return false;
    }
    return true;
}

Operation configure_op(const SessionOptions& o) {
    Operation op;
    op.kind = Operation::Kind::configure;
    op.label = "configure";
    op.payload = o.payload;
    // Zero asks for a derived size: the payload rounded down to whole 32-byte SHA-256 digests,
    // capped at kMaxChainedTableBytes. A payload of 1000 gives 31 * 32 = 992. A size given by the
    // caller passes unchanged, and plan_session checks its range.
    op.table_bytes = o.table_bytes ? o.table_bytes
                                   : std::min<uint64_t>(kMaxChainedTableBytes, o.payload / 32 * 32);
    op.ack_every = o.ack_every;
    // The document states the same payload and table_bytes that plan_session later reads from the
    // operation to lay out packets. Changing those fields without rebuilding the document would
    // make the two disagree.
    op.doc = CommandDoc("configure")
                 .attr("MemoryName", "eMMC")
                 .attr("Verbose", o.verbose ? "1" : "0")
                 .attr("AlwaysValidate", "0")
                 .attr("MaxDigestTableSizeInBytes", op.table_bytes)
                 .attr("MaxPayloadSizeToTargetInBytes", op.payload)
                 .attr("ZlpAwareHost", "1")
                 .attr("SkipWrite", o.skip_write ? "1" : "0")
                 .attr("AckRawDataEveryNumPackets", op.ack_every)
                 .str();
    return op;
}

namespace {

// The attributes of every command over a run of sectors, in the order hosts send them.
std::string sector_run_doc(const char* tag, uint64_t partition, const std::string& start,
                           uint64_t sectors, uint64_t sector_size) {
    return CommandDoc(tag)
        .attr("SECTOR_SIZE_IN_BYTES", sector_size)
        .attr("num_partition_sectors", sectors)
        .attr("physical_partition_number", partition)
        .attr("start_sector", start)
        .str();
}

}  // namespace

// start is text, not a number, so it can be an expression such as NUM_DISK_SECTORS-33.
Operation read_op(uint64_t partition, const std::string& start, uint64_t sectors,
                  uint64_t sector_size, const std::string& out_file) {
    Operation op;
    op.kind = Operation::Kind::read;
    op.label = "read " + start;
    op.sectors = sectors;
    op.sector_size = sector_size;
    op.out_file = out_file;
    op.doc = sector_run_doc("read", partition, start, sectors, sector_size);
    return op;
}

// expect may be left empty. If the caller then sets file, file_offset and file_bytes, plan_session
// computes the expected digest from that image.
Operation digest_op(uint64_t partition, const std::string& start, uint64_t sectors,
                    uint64_t sector_size, std::optional<Digest> expect) {
    Operation op;
    op.kind = Operation::Kind::digest;
    op.label = "digest " + start;
    op.sectors = sectors;
    op.sector_size = sector_size;
    op.expect_digest = expect;
    op.doc = sector_run_doc("getsha256digest", partition, start, sectors, sector_size);
    return op;
}

// Borrows the sector fields from digest_op, then replaces the kind, label and document, which
// would otherwise still ask for a SHA-256 digest.
Operation crc16_op(uint64_t partition, const std::string& start, uint64_t sectors,
                   uint64_t sector_size) {
    Operation op = digest_op(partition, start, sectors, sector_size, std::nullopt);
    op.kind = Operation::Kind::crc16;
    op.label = "crc16 " + start;
    op.doc = sector_run_doc("getcrc16digest", partition, start, sectors, sector_size);
    return op;
}

// An empty start or sectors leaves its attribute out of the command altogether, rather than
// sending it empty.
Operation erase_op(uint64_t partition, const std::string& start, const std::string& sectors) {
    Operation op;
    op.kind = Operation::Kind::erase;
    op.label = "erase";
    CommandDoc d("erase");
    d.attr("physical_partition_number", partition);
    if (!start.empty()) {
        d.attr("start_sector", start);
    }
    if (!sectors.empty()) {
        d.attr("num_partition_sectors", sectors);
    }
    op.doc = d.str();
    return op;
}

Operation bootable_op(uint64_t partition) {
    Operation op;
    op.kind = Operation::Kind::bootable;
    op.label = "setbootablestoragedrive";
    op.doc = CommandDoc("setbootablestoragedrive").attr("value", partition).str();
    return op;
}

Operation storage_info_op(uint64_t partition) {
    Operation op;
    op.kind = Operation::Kind::storage_info;
    op.label = "getstorageinfo";
    op.doc = CommandDoc("getstorageinfo").attr("physical_partition_number", partition).str();
    return op;
}

Operation power_op(const std::string& value) {
    Operation op;
    op.kind = Operation::Kind::power;
    op.label = "power " + value;
    op.doc = CommandDoc("power").attr("value", value).str();
    return op;
}

Operation nop_op() {
    Operation op;
    op.kind = Operation::Kind::nop;
    op.label = "nop";
    op.doc = CommandDoc("nop").str();
    return op;
}

namespace {

// What the device accepts as a sector expression: numbers, NUM_DISK_SECTORS, the four
// operators and parentheses, with blanks and points between them.
bool is_sector_expression(const std::string& text) {
    // The word is matched with its exact case. This function checks characters and parentheses but
    // not grammar, so an operator without an operand beside it is left for the device to judge.
    static constexpr std::string_view kWord = "NUM_DISK_SECTORS";
    bool operand = false;
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (text.compare(i, kWord.size(), kWord) == 0) {
            operand = true;
            // One less than the word's length, because the loop adds the last step itself.
            i += kWord.size() - 1;
        } else if (c >= '0' && c <= '9') {
            operand = true;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            // A closing parenthesis before its opening one is refused at once; the final depth
            // alone would let ")(" through.
            if (--depth < 0) {
                return false;
            }
        } else if (!std::strchr("+-*/. \t", c)) {
            return false;
        }
    }
    // At least one number or the word must appear, so "" and "()" are refused.
    return operand && depth == 0;
}

// Why the device would refuse this DISK patch, or empty when it can be applied.
std::string patch_problem(const PlanElement& e, uint64_t sector_size) {
    uint64_t offset = 0, size = 0;
    if (!parse_u64(e.get("byte_offset"), &offset)) {
        return "patch without a numeric byte_offset";
    }
    if (!parse_u64(e.get("size_in_bytes"), &size)) {
        return "patch without a numeric size_in_bytes";
    }
    if (size > 8) {
        return "patch of " + std::to_string(size) + " bytes; a patch writes at most 8";
    }
    // Written as a subtraction because offset + size could overflow; the first test keeps the
    // subtraction from wrapping. In a 512-byte sector, 4 bytes at offset 508 fit and 4 bytes at
    // 510 do not.
    if (offset > sector_size || size > sector_size - offset) {
        return "patch of " + std::to_string(size) + " bytes at byte_offset " +
               std::to_string(offset) + " does not fit a sector of " + std::to_string(sector_size) +
               " bytes";
    }
    if (!is_sector_expression(e.get("start_sector"))) {
        return "patch start_sector '" + e.get("start_sector") + "' is not a sector expression";
    }
    const std::string* value = e.find("value");
    if (!value || value->empty()) {
        return "patch without a value";
    }
    uint64_t number = 0;
    // For "CRC32(1,92)" the comma is at index 7 and the size is 11, so the start is the one
    // character at index 6, "1", and the length is the 11 - 7 - 2 = 2 characters from index 8,
    // "92". The comma and the closing parenthesis are tested first because the substr arithmetic
    // relies on both.
    if (value->size() >= 6 && strncasecmp(value->c_str(), "CRC32(", 6) == 0) {
        auto comma = value->find(',');
        uint64_t length = 0;
        if (comma == std::string::npos || value->back() != ')' ||
            !is_sector_expression(value->substr(6, comma - 6)) ||
            !parse_u64(value->substr(comma + 1, value->size() - comma - 2), &length)) {
            return "patch value '" + *value + "' is not of the form CRC32(start,length)";
        }
        // The device reads the span into one receive buffer.
        if ((length + sector_size - 1) / sector_size * sector_size > kMaxPayload) {
            // The length is rounded up to whole sectors before the comparison: 92 bytes count as
            // 512 with 512-byte sectors, and 16385 bytes count as 16896, which is over the limit
            // of 16384.
            return "patch value '" + *value + "' spans more than the " +
                   std::to_string(kMaxPayload) + " bytes the device reads for a CRC";
        }
        return "";
    }
    // The number test is needed beside the expression test because it takes hex such as 0x10,
    // whose x the expression test refuses.
    if (!parse_u64(*value, &number) && !is_sector_expression(*value)) {
        return "patch value '" + *value + "' is neither a number, a sector expression nor " +
               "CRC32(start,length)";
    }
    return "";
}

// stat follows symbolic links, so a link to a regular file passes while directories and device
// nodes do not. *size is written on success alone.
bool regular_file(const std::string& path, uint64_t* size) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    *size = static_cast<uint64_t>(st.st_size);
    return true;
}

// The image's path: beside the plan first, then along the search path; empty when absent.
std::string find_image(const std::string& name, const PlanOptions& options, uint64_t* size) {
    // An absolute name is tried as it stands, without the search path. The caller has already
    // skipped empty names.
    if (name[0] == '/') {
        return regular_file(name, size) ? name : "";
    }
    // The first directory with a regular file of that name wins, so an image beside the plan hides
    // one of the same name further along.
    std::vector<std::string> dirs{options.base_dir.empty() ? "." : options.base_dir};
    dirs.insert(dirs.end(), options.search_path.begin(), options.search_path.end());
    for (const std::string& d : dirs) {
        std::string path = join_path(d, name);
        if (regular_file(path, size)) {
            return path;
        }
    }
    return "";
}

// Names the directories in the order find_image tries them; the two must be changed together or
// the error message will mislead.
std::string looked_in(const PlanOptions& options) {
    std::string s = options.base_dir.empty() ? "." : options.base_dir;
    for (const std::string& d : options.search_path) {
        s += ", " + d;
    }
    return s;
}

}  // namespace

// Goes through the whole plan even after an error, so that findings can list the problems of
// several elements at once. Any error makes the result nullopt; warnings do not. findings may be
// null, but error must point to a string.
std::optional<std::vector<Operation>> operations_from_plan(const Plan& plan,
                                                           const PlanOptions& options,
                                                           std::string* error,
                                                           std::vector<PlanFinding>* findings) {
    std::vector<PlanFinding> found;
    auto problem = [&](const PlanElement& e, std::string text) {
        found.push_back({true, e.line, std::move(text)});
    };
    auto warning = [&](const PlanElement& e, std::string text) {
        found.push_back({false, e.line, std::move(text)});
    };
    // Program ranges at plain sector numbers, to tell overlaps.
    struct Range {
        int line;
        uint64_t partition, first, end;
    };
    std::vector<Range> ranges;
    std::vector<Operation> programs, patches, digests;
    for (const PlanElement& e : plan.elements) {
        uint64_t sector_size = 512, partition = 0;
        // Zero has to be refused here because the sector size is a divisor further down, in
        // patch_problem and in plan_session.
        if (!parse_u64(e.get("SECTOR_SIZE_IN_BYTES", "512"), &sector_size) || sector_size == 0 ||
            sector_size > 65536) {
            problem(e, "bad SECTOR_SIZE_IN_BYTES");
            continue;
        }
        if (!parse_u64(e.get("physical_partition_number", "0"), &partition)) {
            problem(e, "bad physical_partition_number");
            continue;
        }
        // Kept as text, since it may be an expression that just the device can work out. The test
        // comes before those on filename, so an entry that is skipped later still needs a
        // start_sector.
        std::string start = e.get("start_sector");
        if (start.empty()) {
            problem(e, "no start_sector");
            continue;
        }
        if (e.tag == "patch") {
            // Only patches of the disk reach the device; the others name local files.
            std::string filename = e.get("filename");
            // The length is compared as well because strncasecmp looks at four characters and
            // would also accept a longer name beginning with DISK.
            if (filename.size() != 4 || strncasecmp(filename.c_str(), "DISK", 4) != 0) {
                continue;
            }
            std::string why = patch_problem(e, sector_size);
            if (!why.empty()) {
                problem(e, why);
                continue;
            }
            Operation op;
            op.kind = Operation::Kind::patch;
            op.label = "patch " + e.get("what", start);
            op.doc = CommandDoc("patch")
                         .attr("SECTOR_SIZE_IN_BYTES", sector_size)
                         .attr("byte_offset", e.get("byte_offset"))
                         .attr("filename", filename)
                         .attr("physical_partition_number", partition)
                         .attr("size_in_bytes", e.get("size_in_bytes"))
                         .attr("start_sector", start)
                         .attr("value", e.get("value"))
                         .str();
            patches.push_back(std::move(op));
            continue;
        }
        std::string filename = e.get("filename");
        if (filename.empty()) {
            continue;  // a placeholder entry of the layout, nothing to write
        }
        Operation op;
        op.kind = Operation::Kind::program;
        op.label = filename;
        op.sector_size = sector_size;
        uint64_t size = 0;
        op.file = find_image(filename, options, &size);
        if (op.file.empty()) {
            problem(e, "image " + filename + " not found (looked in " + looked_in(options) + ")");
            continue;
        }
        uint64_t file_sector_offset = 0;
        if (!parse_u64(e.get("file_sector_offset", "0"), &file_sector_offset)) {
            problem(e, "bad file_sector_offset");
            continue;
        }
        op.file_offset = file_sector_offset * sector_size;
        // An offset at or past the end of the image leaves nothing available; a plain subtraction
        // would wrap to a huge number.
        uint64_t available = size > op.file_offset ? size - op.file_offset : 0;
        std::string count = e.get("num_partition_sectors");
        // Without a count, the range is the image rounded up to whole sectors: 1000 bytes in
        // 512-byte sectors give (1000 + 511) / 512 = 2.
        if (count.empty() || count == "0") {
            op.sectors = (available + sector_size - 1) / sector_size;
        } else if (!parse_u64(count, &op.sectors)) {
            problem(e, "num_partition_sectors must be a number, not '" + count + "'");
            continue;
        } else if (op.sectors > UINT32_MAX) {
            // This bound is tested before the products below: with at most 2^32 sectors of at most
            // 65536 bytes, they stay within 2^48 and cannot overflow.
            problem(e, "num_partition_sectors " + count + " is beyond any card");
            continue;
        } else if (available > op.sectors * sector_size) {
            problem(e, "image " + filename + " holds " + std::to_string(available) +
                           " bytes, more than its range of " + std::to_string(op.sectors) +
                           " sectors (" + std::to_string(op.sectors * sector_size) + " bytes)");
            continue;
        } else if (op.sectors > (available + sector_size - 1) / sector_size) {
            // For example, 1000 bytes in a range of 4 sectors of 512 fill 2 sectors, so the other
            // 2 become zeros. A last sector that is merely part full gives no warning.
            warning(e, "image " + filename + " holds " + std::to_string(available) +
                           " bytes, less than its range of " + std::to_string(op.sectors) +
                           " sectors; the rest of the range is written with zeros");
        }
        // Nothing is left to write, as with an empty image and no count, so the entry is dropped
        // without a finding.
        if (op.sectors == 0) {
            continue;
        }
        uint64_t first = 0;
        // A start given as an expression has no known number here, so it takes no part in the
        // overlap check. The second test keeps first + op.sectors from overflowing.
        if (parse_u64(start, &first) && first <= UINT64_MAX - op.sectors) {
            for (const Range& r : ranges) {
                // Ranges are half open: sectors 0 to 33 are stored as 0 and 34, so a range
                // starting at 34 does not overlap them but one starting at 33 does.
                if (r.partition == partition && first < r.end && r.first < first + op.sectors) {
                    warning(e, "sectors " + std::to_string(first) + " to " +
                                   std::to_string(first + op.sectors - 1) +
                                   " overlap the range of line " + std::to_string(r.line) +
                                   "; the later write wins");
                }
            }
            // Added after the loop, so that an entry is not compared with itself.
            ranges.push_back({e.line, partition, first, first + op.sectors});
        }
        op.file_bytes = std::min(available, op.sectors * sector_size);
        // Sends the count worked out above, not the plan's text, so the device is told the same
        // number of sectors that plan_session cuts into data packets.
        CommandDoc d("program");
        d.attr("SECTOR_SIZE_IN_BYTES", sector_size)
            .attr("num_partition_sectors", op.sectors)
            .attr("physical_partition_number", partition)
            .attr("start_sector", start);
        if (options.read_back_verify) {
            d.attr("read_back_verify", "1");
        }
        op.doc = d.str();
        // A file with no expected digest is what tells plan_session to hash the image. This block
        // reads op, so it has to run before op is moved into programs.
        if (options.verify) {
            digests.push_back(digest_op(partition, start, op.sectors, sector_size, std::nullopt));
            digests.back().label = "verify " + filename;
            digests.back().file = op.file;  // the digest is filled in while planning
            digests.back().file_offset = op.file_offset;
            digests.back().file_bytes = op.file_bytes;
        }
        programs.push_back(std::move(op));
    }
    // Copied before the scan for errors, so the caller gets the findings on failure too.
    if (findings) {
        *findings = found;
    }
    // *error carries the first error in plan order; findings has the rest.
    for (const PlanFinding& f : found) {
        if (f.error) {
            *error = "line " + std::to_string(f.line) + ": " + f.text;
            return std::nullopt;
        }
    }
    std::vector<Operation> out = std::move(programs);
    // Verification comes before the patches: a patch changes what the device holds.
    for (auto& op : digests) {
        out.push_back(std::move(op));
    }
    for (auto& op : patches) {
        out.push_back(std::move(op));
    }
    // There is no configure in this list; the caller has to put one in front before passing it to
    // plan_session.
    return out;
}

namespace {

// One entry per packet of the body, pushed together with it, so both lists have the same length
// and order. The sizes are stored per packet because a configure changes them partway through the
// session.
struct Covered {
    size_t packet;         // index into the packet list without tables
    uint64_t table_bytes;  // chained-table size in force when it is read
    uint64_t payload;      // payload size in force when it is read
};

// Describes the signed table and the chained ones alike. The covered indexes are consecutive, and
// a chained table sits in the stream just before the first packet it covers.
struct TablePlan {
    size_t before;                // covered index it precedes
    std::vector<size_t> covered;  // covered indexes it holds digests of
    bool chain = false;           // its last slot holds the next table's digest
};

}  // namespace

// Works in three passes: list the packets and hash them, decide where tables fall, then fill the
// tables backwards and merge them into the stream. The operations are taken over and returned in
// the plan, with expected digests and CRCs filled in where a local image supplies them. error must
// point to a string.
std::optional<SessionPlan> plan_session(std::vector<Operation> ops, const SessionOptions& o,
                                        const Authority& authority, std::string* error) {
    if (ops.empty() || ops.front().kind != Operation::Kind::configure) {
        *error = "a session begins with configure";
        return std::nullopt;
    }
    SessionPlan plan;
    plan.ops = std::move(ops);

    // Pass 1: the packets the device will read, in order, with the sizes in force for each.
    std::vector<Packet> body;
    std::vector<Covered> covered;
    // Sizes that hold until the first configure takes effect; the signed table and that configure
    // document are read under them.
    uint64_t payload = o.start_payload;
    uint64_t table_bytes = kMaxChainedTableBytes;
    ChunkSource source;
    std::vector<uint8_t> chunk;
    for (size_t i = 0; i < plan.ops.size(); ++i) {
        Operation& op = plan.ops[i];
        // Checked against the payload in force before this operation, so a configure cannot make
        // room for its own document.
        if (op.doc.size() > std::min(payload, kMaxCommandDoc)) {
            *error = op.label + ": command of " + std::to_string(op.doc.size()) +
                     " bytes is longer than the device reads";
            return std::nullopt;
        }
        Packet doc;
        doc.kind = Packet::Kind::document;
        doc.op = i;
        doc.bytes.assign(op.doc.begin(), op.doc.end());
        doc.size = doc.bytes.size();
        doc.digest = sha256(doc.bytes.data(), doc.bytes.size());
        // Recorded before the configure branch changes the sizes, because the device reads the
        // configure document itself under the old ones. body.size() is the packet's index as long
        // as this precedes the push below.
        covered.push_back({body.size(), table_bytes, payload});
        body.push_back(std::move(doc));
        if (op.kind == Operation::Kind::configure) {
            if (op.payload == 0 || op.payload > kMaxPayload) {
                *error = "MaxPayloadSizeToTargetInBytes must be 1 to 16384";
                return std::nullopt;
            }
            // A chained table longer than the payload would be dropped by the transport, and
            // a table of fewer than two slots cannot chain.
            if (op.table_bytes < 64 || op.table_bytes > kMaxChainedTableBytes ||
                op.table_bytes > op.payload) {
                *error = "MaxDigestTableSizeInBytes must be 64 to 8192 and fit the payload size";
                return std::nullopt;
            }
            payload = op.payload;
            // Rounded down to whole digests: 1000 bytes become 992, which is 31 slots.
            table_bytes = op.table_bytes / 32 * 32;
        }
        // Verification operations with a local image get its digest or CRC, zero padded to
        // whole sectors as it was programmed.
        const bool local =
            !op.file.empty() && ((op.kind == Operation::Kind::digest && !op.expect_digest) ||
                                 (op.kind == Operation::Kind::crc16 && !op.expect_crc16));
        if (op.kind == Operation::Kind::program || local) {
            // Chunks are whole sectors, so a payload of 1000 with 512-byte sectors carries 512
            // bytes at a time. sector_size must not be zero here.
            uint64_t chunk_sectors = payload / op.sector_size;
            if (chunk_sectors == 0) {
                *error = op.label + ": the payload size is smaller than one sector";
                return std::nullopt;
            }
            // Hashes the whole range across chunks, so the result does not depend on the payload
            // size. The context is freed on the failed read as well as after the loop.
            EVP_MD_CTX* whole = EVP_MD_CTX_new();
            EVP_DigestInit_ex(whole, EVP_sha256(), nullptr);
            uint16_t crc = 0;
            uint64_t total = op.sectors * op.sector_size;
            // With 34 sectors of 512 bytes and a payload of 16384, the range of 17408 bytes gives
            // chunks of 16384 and 1024.
            for (uint64_t off = 0; off < total;) {
                uint64_t size = std::min(chunk_sectors * op.sector_size, total - off);
                if (!source.read(op, off, size, chunk, error)) {
                    EVP_MD_CTX_free(whole);
                    return std::nullopt;
                }
                EVP_DigestUpdate(whole, chunk.data(), chunk.size());
                // The previous result is passed back in, so the CRC runs on over the chunks as one
                // stream.
                crc = crc16(chunk.data(), chunk.size(), crc);
                // Verification operations go through the same loop for the checksums alone; they
                // send no data, so they add no packets.
                if (op.kind == Operation::Kind::program) {
                    Packet data;
                    data.kind = Packet::Kind::data;
                    data.op = i;
                    // The offset is relative to the operation's range, as ChunkSource::read
                    // expects, so the chunk can be read again later.
                    data.offset = off;
                    data.size = size;
                    data.digest = sha256(chunk.data(), chunk.size());
                    covered.push_back({body.size(), table_bytes, payload});
                    body.push_back(std::move(data));
                    plan.data_bytes += size;
                }
                off += size;
            }
            Digest d;
            EVP_DigestFinal_ex(whole, d.data(), nullptr);
            EVP_MD_CTX_free(whole);
            if (op.kind == Operation::Kind::crc16) {
                op.expect_crc16 = crc;
            }
            // A program has no use for the digest of its whole range, since its packets carry
            // their own.
            if (op.kind == Operation::Kind::digest) {
                op.expect_digest = d;
            }
        }
    }

    // Pass 2: where the device expects tables. The signed table fills the last slots of a
    // 256-slot table; every chained table starts at slot 0.
    size_t max_signed =
        std::min(o.max_signed_digests,
                 authority.max_digests(std::min<uint64_t>(kMaxSignedTable, o.start_payload)));
    // With no slot at all, the layout below could not place even a link to a chained table.
    if (max_signed == 0) {
        *error = "the certificate chain leaves no room for digests in a signed table";
        return std::nullopt;
    }
    const size_t m = covered.size();
    TablePlan signed_table;
    signed_table.before = 0;
    size_t slots = kMaxTableDigests;
    size_t index;
    // One slot beyond the packets is reserved because the last slot is kept for a link. With 10
    // packets and room enough, index starts at 256 - 11 = 245, and the packets take slots 245 to
    // 254.
    if (m + 1 <= max_signed) {
        index = slots - (m + 1);
    } else {
        // With 100 packets and room for 54 digests, index starts at 202. Slots 202 to 254 cover 53
        // packets, and slot 255 links to the first chained table.
        index = slots - max_signed;
    }
    std::vector<TablePlan> chained;
    TablePlan* current = &signed_table;
    for (size_t c = 0; c < m; ++c) {
        // The last slot has been reached and packet c still needs a place, so a new table goes in
        // front of it. A table that ends exactly here with no packets left gets no successor.
        if (index == slots - 1) {
            // Set before the push_back below, which may move the vector's elements and leave
            // current dangling; current is then pointed at the new table.
            current->chain = true;
            // The table is read just before packet c, so the sizes in force for that packet decide
            // its length. At 8192 bytes it has 256 slots: 255 packets and a link.
            uint64_t hpt = covered[c].table_bytes / 32;
            if (covered[c].table_bytes > covered[c].payload) {
                *error = "a chained table would be longer than the payload size in force";
                return std::nullopt;
            }
            chained.push_back({c, {}, false});
            current = &chained.back();
            // At least two slots are needed for progress; with one, the link slot would be slot 0.
            // The range check on configure sees to that.
            slots = hpt;
            index = 0;
        }
        current->covered.push_back(c);
        ++index;
    }

    // Pass 3: fill the tables from the last one back, so each can hold the next one's digest.
    std::vector<std::vector<uint8_t>> chained_bytes(chained.size());
    Digest next{};
    bool have_next = false;
    // A table's digest covers its link, so a later table must be complete before the one ahead of
    // it can be hashed.
    for (size_t t = chained.size(); t-- > 0;) {
        std::vector<uint8_t>& bytes = chained_bytes[t];
        for (size_t c : chained[t].covered) {
            const Digest& d = body[covered[c].packet].digest;
            bytes.insert(bytes.end(), d.begin(), d.end());
        }
        // Here next still holds the digest of table t + 1, from the previous turn of the loop. The
        // last table has no link and may be shorter than its slots allow.
        if (chained[t].chain) {
            bytes.insert(bytes.end(), next.begin(), next.end());
        }
        next = sha256(bytes.data(), bytes.size());
        have_next = true;
    }
    std::vector<Digest> first;
    // With the link slot added below, the signed table holds m + 1 digests or max_signed of them,
    // whichever is less, so it stays within the limit.
    for (size_t c : signed_table.covered) {
        first.push_back(body[covered[c].packet].digest);
    }
    // With no further table the last slot is never matched; zeros match no packet.
    first.push_back(have_next ? next : Digest{});
    auto signed_bytes = build_signed_table(authority, first, error);
    if (!signed_bytes) {
        return std::nullopt;
    }
    // The signed table goes out ahead of configure, so the starting payload size applies and not
    // the one configure asks for.
    if (signed_bytes->size() > o.start_payload) {
        *error = "the signed table is longer than the payload size in force";
        return std::nullopt;
    }

    // Assemble: the signed table, then the body with each chained table in its place.
    Packet st;
    st.kind = Packet::Kind::signed_table;
    st.op = 0;
    // The size and digest must be taken before the bytes are moved out in the next steps.
    st.size = signed_bytes->size();
    st.digest = sha256(signed_bytes->data(), signed_bytes->size());
    st.bytes = std::move(*signed_bytes);
    plan.packets.push_back(std::move(st));
    size_t next_table = 0;
    for (size_t c = 0; c < m; ++c) {
        // The chained tables were created in rising order of before, so one running index is
        // enough to merge them.
        if (next_table < chained.size() && chained[next_table].before == c) {
            Packet t;
            t.kind = Packet::Kind::chained_table;
            // The table is counted with the operation whose packet follows it, which may have
            // begun before the table.
            t.op = body[covered[c].packet].op;
            t.bytes = std::move(chained_bytes[next_table]);
            t.size = t.bytes.size();
            t.digest = sha256(t.bytes.data(), t.bytes.size());
            plan.packets.push_back(std::move(t));
            ++next_table;
        }
        // Each body packet is visited once, so it can be moved. Its digest was copied into a table
        // earlier, and changing its bytes from here on would break the match.
        plan.packets.push_back(std::move(body[covered[c].packet]));
    }
    plan.tables = 1 + chained.size();
    // An operation with an empty document would give such a packet, for example, so the finished
    // list is checked as a whole.
    for (const Packet& p : plan.packets) {
        if (p.size == 0) {
            *error = "internal: planned a zero-length packet";
            return std::nullopt;
        }
    }
    return plan;
}

}  // namespace flash
