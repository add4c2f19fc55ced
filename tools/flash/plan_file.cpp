/*
 * Turns XML text into a flat list of elements with their attributes. load_plan reads a file whole
 * and passes its bytes to parse_plan, which has libxml2 build a tree, lets collect walk it and
 * then frees it. Names and values are copied into strings, so a Plan outlives the tree. A failure
 * returns nullopt and writes to *error, so error must point to a string.
 */
#include "tools/flash/plan_file.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <strings.h>

#include <fstream>
#include <sstream>

namespace flash {

// The pointer leads into attrs and goes stale when that vector changes. If two names differ only
// in case, the first one wins.
const std::string* PlanElement::find(std::string_view name) const {
    for (const auto& [n, v] : attrs) {
        if (n.size() == name.size() && strncasecmp(n.data(), name.data(), n.size()) == 0) {
            return &v;
        }
    }
    return nullptr;
}

// An attribute that is present but empty gives an empty string, not the fallback.
std::string PlanElement::get(std::string_view name, std::string_view fallback) const {
    const std::string* v = find(name);
    return v ? *v : std::string(fallback);
}

namespace {

void collect(xmlNode* node, Plan& plan) {
    for (xmlNode* n = node; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE) {
            continue;
        }
        std::string name = reinterpret_cast<const char*>(n->name);
        for (auto& c : name) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        if (name == "program" || name == "patch") {
            PlanElement e;
            e.tag = name;
            e.line = static_cast<int>(xmlGetLineNo(n));
            for (xmlAttr* a = n->properties; a; a = a->next) {
                // libxml2 allocates this string, so it is freed below; it can be null for an empty
                // attribute, which is stored as "".
                xmlChar* v = xmlNodeListGetString(n->doc, a->children, 0);
                e.attrs.emplace_back(reinterpret_cast<const char*>(a->name),
                                     v ? reinterpret_cast<const char*>(v) : "");
                xmlFree(v);
            }
            plan.elements.push_back(std::move(e));
        }
        // Descending right after the element itself keeps document order.
        collect(n->children, plan);
    }
}

}  // namespace

std::optional<Plan> parse_plan(std::string_view text, std::string* error) {
    // No network, no external entities, no DTD loading: a plan is data, never a fetch.
    xmlDoc* doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "plan.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc) {
        const xmlError* e = xmlGetLastError();
        *error = "plan is not well-formed XML";
        if (e && e->message) {
            *error += std::string(": line ") + std::to_string(e->line) + ": " + e->message;
            // libxml2 ends its messages with a newline, which would split the error text.
            while (!error->empty() && error->back() == '\n') {
                error->pop_back();
            }
        }
        return std::nullopt;
    }
    Plan plan;
    collect(xmlDocGetRootElement(doc), plan);
    xmlFreeDoc(doc);
    return plan;
}

std::optional<Plan> load_plan(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot open plan " + path;
        return std::nullopt;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    auto plan = parse_plan(ss.str(), error);
    if (!plan) {
        *error = path + ": " + *error;
    }
    return plan;
}

}  // namespace flash
