#include "tools/flash/storage_info.h"

#include "tools/flash/device_xml.h"

#include <cctype>
#include <cstdio>

namespace flash {

std::string decode_quotes(std::string_view text) {
    static constexpr std::string_view kQuot = "&quot;";
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, kQuot.size(), kQuot) == 0) {
            out += '"';
            i += kQuot.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

namespace {

// Just enough JSON for the device's line: objects of strings, numbers and nested objects.
class Reader {
  public:
    explicit Reader(std::string_view t) : t_(t) {}

    bool object(std::vector<std::pair<std::string, std::string>>* members, int depth) {
        if (depth > 4 || !eat('{')) {
            return false;
        }
        if (eat('}')) {
            return true;
        }
        for (;;) {
            std::string key, value;
            if (!string(&key) || !eat(':')) {
                return false;
            }
            blanks();
            if (pos_ < t_.size() && t_[pos_] == '{') {
                std::vector<std::pair<std::string, std::string>> inner;
                if (!object(&inner, depth + 1)) {
                    return false;
                }
                if (key == "storage_info") {
                    nested_ = std::move(inner);
                }
                value = "{...}";
            } else if (!string(&value) && !number(&value)) {
                return false;
            }
            members->emplace_back(std::move(key), std::move(value));
            if (eat('}')) {
                return true;
            }
            if (!eat(',')) {
                return false;
            }
        }
    }

    bool at_end() {
        blanks();
        return pos_ == t_.size();
    }
    std::optional<std::vector<std::pair<std::string, std::string>>> nested_;

  private:
    void blanks() {
        while (pos_ < t_.size() && std::isspace(static_cast<unsigned char>(t_[pos_]))) {
            ++pos_;
        }
    }
    bool eat(char c) {
        blanks();
        if (pos_ < t_.size() && t_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    // The device writes names unescaped: a string runs to the next quote.
    bool string(std::string* out) {
        if (!eat('"')) {
            return false;
        }
        size_t end = t_.find('"', pos_);
        if (end == std::string_view::npos) {
            return false;
        }
        out->assign(t_.substr(pos_, end - pos_));
        pos_ = end + 1;
        return true;
    }
    bool number(std::string* out) {
        blanks();
        size_t from = pos_;
        if (pos_ < t_.size() && t_[pos_] == '-') {
            ++pos_;
        }
        while (pos_ < t_.size() && std::isdigit(static_cast<unsigned char>(t_[pos_]))) {
            ++pos_;
        }
        if (pos_ == from || (pos_ == from + 1 && t_[from] == '-')) {
            return false;
        }
        out->assign(t_.substr(from, pos_ - from));
        return true;
    }

    std::string_view t_;
    size_t pos_ = 0;
};

}  // namespace

std::optional<std::vector<std::pair<std::string, std::string>>> parse_storage_info(
    std::string_view line) {
    std::string text = decode_quotes(line);
    Reader r(text);
    std::vector<std::pair<std::string, std::string>> top;
    if (!r.object(&top, 0) || !r.at_end()) {
        return std::nullopt;
    }
    if (r.nested_) {
        return r.nested_;
    }
    return top;
}

std::string storage_info_text(const std::vector<std::pair<std::string, std::string>>& fields) {
    static const std::pair<const char*, const char*> kWords[] = {
        {"total_blocks", "total blocks"},   {"block_size", "block size"},
        {"page_size", "page size"},         {"num_physical", "physical partitions"},
        {"mfr_id", "manufacturer id"},      {"serial_num", "serial number"},
        {"fw_version", "firmware version"}, {"mem_type", "memory type"},
        {"prod_name", "product name"},
    };
    std::string out;
    for (const auto& [key, value] : fields) {
        std::string label = key;
        for (const auto& [k, words] : kWords) {
            if (key == k) {
                label = words;
            }
        }
        char line[512];
        std::snprintf(line, sizeof line, "  %-20s %s\n", printable(label).c_str(),
                      printable(value).c_str());
        out += line;
    }
    return out;
}

}  // namespace flash
