// The device's storage information line: a one-line JSON object whose quotes it writes as the
// XML entity &quot;, turned into fields a person can read.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace flash {

// The line with &quot; decoded.
std::string decode_quotes(std::string_view text);

// The members of the object under "storage_info" (or of the top object), in order, each value
// as text; nullopt when the line is not such an object.
std::optional<std::vector<std::pair<std::string, std::string>>> parse_storage_info(
    std::string_view line);

// "  total blocks         16384" and so on, one line per member, known keys in words.
std::string storage_info_text(const std::vector<std::pair<std::string, std::string>>& fields);

}  // namespace flash
