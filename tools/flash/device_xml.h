// The XML the tool exchanges with the programmer: command documents it sends, and the response
// and log elements the device answers with. The device writes values unescaped, so its elements
// are not always well-formed XML; they are read with a tolerant scanner, not an XML parser.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace flash {

// One command document: the declaration, a "data" root and one element with its attributes
// in the order given.
class CommandDoc {
  public:
    explicit CommandDoc(std::string tag) : tag_(std::move(tag)) {}
    CommandDoc& attr(std::string name, std::string value);
    CommandDoc& attr(std::string name, uint64_t value);
    std::string str() const;
    const std::string& tag() const { return tag_; }

  private:
    std::string tag_;
    std::vector<std::pair<std::string, std::string>> attrs_;
};

struct DeviceElement {
    enum class Kind { response, log };
    Kind kind = Kind::log;
    // Log: the text. Response: "ACK" or "NAK".
    std::string value;
    // The response's further attributes, in order.
    std::vector<std::pair<std::string, std::string>> attrs;

    bool ack() const { return kind == Kind::response && value == "ACK"; }
    const std::string* find(std::string_view name) const;
};

// Reads one element sent by the device; nullopt when the bytes are neither a response nor a log.
std::optional<DeviceElement> parse_device_element(std::string_view bytes);

// Device text as it may go to a terminal: control characters shown as \xNN, never acted on.
std::string printable(std::string_view text);

}  // namespace flash
