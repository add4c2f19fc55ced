// Plan files are the user's input; a malformed one must be refused, never misread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tools/flash/plan_file.h"
#include "tools/flash/planner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto plan =
        flash::parse_plan(std::string_view(reinterpret_cast<const char*>(data), size), &error);
    if (plan) {
        // No base folder that exists: programs fail on their file, patches must still build.
        flash::PlanOptions options;
        options.base_dir = "/nonexistent-flash-fuzz";
        (void)flash::operations_from_plan(*plan, options, &error);
    }
    return 0;
}
