#include "tools/flash/device_xml.h"

#include <strings.h>

#include <cstdio>

namespace flash {

namespace {
constexpr std::string_view kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>";
}

CommandDoc& CommandDoc::attr(std::string name, std::string value) {
    attrs_.emplace_back(std::move(name), std::move(value));
    return *this;
}

CommandDoc& CommandDoc::attr(std::string name, uint64_t value) {
    return attr(std::move(name), std::to_string(value));
}

std::string CommandDoc::str() const {
    std::string out(kDecl);
    out += "<data><" + tag_;
    for (const auto& [name, value] : attrs_) {
        out += " " + name + "=\"" + value + "\"";
    }
    out += " /></data>";
    return out;
}

const std::string* DeviceElement::find(std::string_view name) const {
    for (const auto& [n, v] : attrs) {
        if (n.size() == name.size() && strncasecmp(n.data(), name.data(), n.size()) == 0) {
            return &v;
        }
    }
    return nullptr;
}

std::optional<DeviceElement> parse_device_element(std::string_view bytes) {
    // A log's text runs to the last quote before the closing of the element, because the text
    // itself may hold quotes and angle brackets.
    static constexpr std::string_view kLogOpen = "<log value=\"";
    static constexpr std::string_view kResponseOpen = "<response";
    static constexpr std::string_view kClose = "\" />";
    if (auto at = bytes.find(kLogOpen); at != std::string_view::npos) {
        size_t start = at + kLogOpen.size();
        size_t end = bytes.rfind(kClose);
        if (end == std::string_view::npos || end < start) {
            return std::nullopt;
        }
        DeviceElement e;
        e.kind = DeviceElement::Kind::log;
        e.value = std::string(bytes.substr(start, end - start));
        return e;
    }
    auto at = bytes.find(kResponseOpen);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    size_t pos = at + kResponseOpen.size();
    DeviceElement e;
    e.kind = DeviceElement::Kind::response;
    bool have_value = false;
    // Attributes: blank, name, '=', quoted value; the element ends at "/>".
    while (pos < bytes.size()) {
        while (pos < bytes.size() && bytes[pos] == ' ') {
            ++pos;
        }
        if (pos >= bytes.size() || bytes[pos] == '/' || bytes[pos] == '>') {
            break;
        }
        size_t eq = bytes.find("=\"", pos);
        if (eq == std::string_view::npos) {
            return std::nullopt;
        }
        size_t vend = bytes.find('"', eq + 2);
        if (vend == std::string_view::npos) {
            return std::nullopt;
        }
        std::string name(bytes.substr(pos, eq - pos));
        std::string value(bytes.substr(eq + 2, vend - eq - 2));
        if (!have_value && name == "value") {
            e.value = std::move(value);
            have_value = true;
        } else {
            e.attrs.emplace_back(std::move(name), std::move(value));
        }
        pos = vend + 1;
    }
    if (!have_value) {
        return std::nullopt;
    }
    return e;
}

std::string printable(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02X", c);
            out += b;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace flash
