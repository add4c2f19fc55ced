#include "programmer/sim/chip.h"

#include <cstdio>
#include <cstdlib>

namespace sim {
namespace {
chip* current_chip = nullptr;
}

chip::chip() : previous_(current_chip) {
    current_chip = this;
}

chip::~chip() {
    // Chips are nested like scopes; if one is destroyed out of order, keep the list intact.
    if (current_chip == this) {
        current_chip = previous_;
        return;
    }
    for (chip* c = current_chip; c != nullptr; c = c->previous_) {
        if (c->previous_ == this) {
            c->previous_ = previous_;
            return;
        }
    }
}

chip& chip::current() {
    if (current_chip == nullptr) {
        std::fputs("programmer: hardware access with no emulated chip\n", stderr);
        std::abort();
    }
    return *current_chip;
}

bool chip::exists() {
    return current_chip != nullptr;
}

void chip::reset() {
    bus_.reset_devices();
    cpu_.reset();
}

}  // namespace sim
