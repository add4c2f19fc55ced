// Drives the command protocol on the emulated chip: an in-memory card, a scripted host on the
// bulk pipe, and a stand-in for the signed-table check whose "signature" is a marker, so that
// tests choose exactly which digests a table carries.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "programmer/sim/board.h"
#include "programmer/sim/emmc/emmc_card.h"
#include "programmer/sim/usb_link/usb_link.h"

namespace prog_test {

using bytes = std::vector<uint8_t>;

// A table the stand-in accepts: the marker, then the digests.
extern const char kTableMarker[16];
bytes signed_table(const std::vector<bytes>& digests);
bytes digest_of(const bytes& packet);
bytes to_bytes(const std::string& text);
// A table that covers these packets in order; its last slot is left for the next table only
// when `chain` is given.
bytes signed_table_for(const std::vector<bytes>& packets, const bytes* chain = nullptr);
// A chained table: the plain digests.
bytes chained_table(const std::vector<bytes>& digests);

// "<?xml ...?><data>" + body + "</data>"
std::string document(const std::string& body);

struct element {
    std::string kind;  // "log" or "response"
    std::string raw;
    std::string attr(const std::string& name) const;  // "" when absent
    bool has(const std::string& name) const;
};
element parse_element(const std::string& raw);

class harness {
  public:
    explicit harness(const sim::emmc_description& card = small_card());
    ~harness();

    static sim::emmc_description small_card();

    sim::usb_script_port& host() { return port_; }
    sim::emmc_card& card() { return *card_; }
    sim::board& board() { return *board_; }

    // Pushes a signed table for the packets, then the packets.
    void push_session(const std::vector<bytes>& packets);
    void push(const bytes& packet) { port_.push(packet); }
    void push(const std::string& packet) { port_.push(packet); }

    // A fresh protocol state over the same card and host, as at a chip reset: a transfer left
    // queued and everything sent so far are forgotten.
    void restart();

    // Runs the command loop until the script runs dry.
    void run_loop();
    // Reads and runs packets until the script runs dry (no banner).
    void run_packets();

    // Everything the device sent since the last call, parsed.
    std::vector<element> take();
    // take(), without the "Validation is enabled." log and ACK of an accepted signed table at
    // its head (left in place when they are not there, so a test sees what came instead).
    std::vector<element> take_after_table();
    // Only the log texts / the response values of take().
    static std::vector<std::string> logs(const std::vector<element>& e);
    static std::vector<std::string> responses(const std::vector<element>& e);
    // The response values with their rawmode: "ACK/true", "NAK/false", or "ACK" without one.
    static std::vector<std::string> responses_with_rawmode(const std::vector<element>& e);

  private:
    std::unique_ptr<sim::board> board_;
    std::unique_ptr<sim::emmc_card> card_;
    sim::usb_script_port port_;
    size_t taken_ = 0;
};

}  // namespace prog_test
