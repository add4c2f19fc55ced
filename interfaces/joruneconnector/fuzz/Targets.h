// The stubs and codes the fuzz target drives, shared with the tool that writes its seeds. An
// input is: a byte choosing the (stub, code) pair, a byte of flags, a byte giving the number of
// descriptors that travel with the request (at most kMaxFuzzFds), then the request as the socket
// transport carries it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace teefuzz {

enum class Stub : uint8_t { kApp, kAppConnector, kGPApp, kGPAppConnector };

struct Target {
    Stub stub;
    uint32_t code;
};

constexpr Target kTargets[] = {
    {Stub::kApp, 1},
    {Stub::kApp, 2},
    {Stub::kApp, 3},
    {Stub::kAppConnector, 1},
    {Stub::kGPApp, 1},
    {Stub::kGPApp, 2},
    {Stub::kGPApp, 3},
    {Stub::kGPApp, 4},
    {Stub::kGPApp, 5},
    {Stub::kGPAppConnector, 1},
    {Stub::kApp, 0x0f43484e},           // interfaceChain
    {Stub::kGPApp, 0x0f524546},         // getDebugInfo
    {Stub::kAppConnector, 0x0f445343},  // interfaceDescriptor
};
constexpr size_t kTargetCount = sizeof kTargets / sizeof kTargets[0];
constexpr size_t kMaxFuzzFds = 8;

}  // namespace teefuzz
