// Flashing plans: XML files of `program` and `patch` elements (any root, comments and all).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace flash {

struct PlanElement {
    std::string tag;  // "program" or "patch", lower case
    std::vector<std::pair<std::string, std::string>> attrs;
    int line = 0;

    // Attribute names are matched without regard to case, as the device does.
    const std::string* find(std::string_view name) const;
    std::string get(std::string_view name, std::string_view fallback = "") const;
};

struct Plan {
    std::vector<PlanElement> elements;  // in document order
};

// Other elements are passed over. Fails on a document that is not well-formed.
std::optional<Plan> parse_plan(std::string_view text, std::string* error);
std::optional<Plan> load_plan(const std::string& path, std::string* error);

}  // namespace flash
