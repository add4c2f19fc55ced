#include "programmer/protocol/testing/protocol_harness.h"

#include <cstring>
#include <stdexcept>

#include "programmer/protocol/prog_state.h"
#include "programmer/protocol/validation.h"
#include "programmer/security/sha256.h"

namespace prog_test {

const char kTableMarker[16] = {'T', 'E', 'S', 'T', '-', 'S', 'I', 'G',
                               'N', 'E', 'D', '-', 'T', 'A', 'B', '\0'};

bytes to_bytes(const std::string& text) {
    return bytes(text.begin(), text.end());
}

bytes digest_of(const bytes& packet) {
    bytes d(32);
    sha256_digest(packet.data(), static_cast<uint32_t>(packet.size()), d.data());
    return d;
}

bytes signed_table(const std::vector<bytes>& digests) {
    bytes out(kTableMarker, kTableMarker + sizeof(kTableMarker));
    for (const bytes& d : digests) {
        out.insert(out.end(), d.begin(), d.end());
    }
    return out;
}

bytes chained_table(const std::vector<bytes>& digests) {
    bytes out;
    for (const bytes& d : digests) {
        out.insert(out.end(), d.begin(), d.end());
    }
    return out;
}

bytes signed_table_for(const std::vector<bytes>& packets, const bytes* chain) {
    std::vector<bytes> digests;
    for (const bytes& p : packets) {
        digests.push_back(digest_of(p));
    }
    // The last slot of the default 256 belongs to the next table; without one, leave it unused.
    digests.push_back(chain != nullptr ? digest_of(*chain) : bytes(32, 0xee));
    return signed_table(digests);
}

std::string document(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><data>" + body + "</data>";
}

std::string element::attr(const std::string& name) const {
    const std::string key = " " + name + "=\"";
    const size_t at = raw.find(key);
    if (at == std::string::npos) {
        return "";
    }
    const size_t start = at + key.size();
    const size_t end = raw.find('"', start);
    return raw.substr(start, end - start);
}

bool element::has(const std::string& name) const {
    return raw.find(" " + name + "=\"") != std::string::npos;
}

element parse_element(const std::string& raw) {
    element e;
    e.raw = raw;
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><data><";
    if (raw.rfind(head, 0) == 0) {
        const size_t start = head.size();
        const size_t end = raw.find(' ', start);
        e.kind = raw.substr(start, end - start);
    }
    return e;
}

sim::emmc_description harness::small_card() {
    sim::emmc_description d;
    d.sectors[0] = 1000;
    d.sectors[1] = 64;
    d.sectors[2] = 64;
    d.sectors[3] = 16;
    return d;
}

harness::harness(const sim::emmc_description& card)
    : board_(new sim::board()), card_(sim::emmc_card::in_memory(card)) {
    sim::emmc_attach(card_.get());
    sim::usb_link_attach(&port_);
    prog_state_init();
    if (prog_storage_init() != 1) {
        throw std::runtime_error("harness: storage did not open");
    }
    prog_usb_start();
}

harness::~harness() {
    sim::usb_link_attach(nullptr);
    sim::emmc_attach(nullptr);
}

void harness::restart() {
    sim::usb_link_attach(&port_);
    sim::emmc_attach(card_.get());
    prog_state_init();
    prog_storage_init();
    port_.sent().clear();
    taken_ = 0;
}

void harness::push_session(const std::vector<bytes>& packets) {
    port_.push(signed_table_for(packets));
    for (const bytes& p : packets) {
        port_.push(p);
    }
}

void harness::run_loop() {
    try {
        prog_command_loop();
    } catch (const sim::usb_script_end&) {
    }
}

void harness::run_packets() {
    try {
        for (;;) {
            prog_read_xml_packet();
        }
    } catch (const sim::usb_script_end&) {
    }
}

std::vector<element> harness::take() {
    std::vector<element> out;
    auto& sent = port_.sent();
    for (; taken_ < sent.size(); ++taken_) {
        out.push_back(parse_element(std::string(sent[taken_].begin(), sent[taken_].end())));
    }
    return out;
}

std::vector<element> harness::take_after_table() {
    std::vector<element> e = take();
    if (e.size() >= 2 && e[0].kind == "log" && e[0].attr("value") == "Validation is enabled." &&
        e[1].kind == "response" && e[1].attr("value") == "ACK") {
        e.erase(e.begin(), e.begin() + 2);
    }
    return e;
}

std::vector<std::string> harness::logs(const std::vector<element>& e) {
    std::vector<std::string> out;
    for (const element& x : e) {
        if (x.kind == "log") {
            out.push_back(x.attr("value"));
        }
    }
    return out;
}

std::vector<std::string> harness::responses(const std::vector<element>& e) {
    std::vector<std::string> out;
    for (const element& x : e) {
        if (x.kind == "response") {
            out.push_back(x.attr("value"));
        }
    }
    return out;
}

std::vector<std::string> harness::responses_with_rawmode(const std::vector<element>& e) {
    std::vector<std::string> out;
    for (const element& x : e) {
        if (x.kind == "response") {
            out.push_back(x.attr("value") + (x.has("rawmode") ? "/" + x.attr("rawmode") : ""));
        }
    }
    return out;
}

}  // namespace prog_test
