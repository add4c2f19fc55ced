// The frame of a stub fuzz target: the input is a code selector, the flags, then the bytes of a
// serialised parcel, handed to the stub as the socket transport would hand them over. The stub
// must refuse what does not fit and never crash, leak or read past what it received.
#pragma once

#include <hwbinder/Binder.h>
#include <hwbinder/Parcel.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "NoBinders.h"

namespace hidltest {

// The base interface's codes, which every stub also answers.
inline const std::vector<uint32_t> kBaseCodes = {0x0f43484e, 0x0f444247, 0x0f445343, 0x0f485348,
                                                 0x0f494e54, 0x0f4c5444, 0x0f504e47, 0x0f524546,
                                                 0x0f535953, 0x0f555444};

// Own codes 1..lastCode plus one past them, then the base codes.
inline std::vector<uint32_t> fuzzCodes(uint32_t lastCode) {
    std::vector<uint32_t> codes;
    for (uint32_t c = 1; c <= lastCode + 1; ++c)
        codes.push_back(c);
    codes.insert(codes.end(), kBaseCodes.begin(), kBaseCodes.end());
    return codes;
}

// Stub: a generated BnHw class, whose onTransact is public.
template <typename Stub>
void fuzzStub(Stub& stub, const std::vector<uint32_t>& codes, const uint8_t* data, size_t size) {
    if (size < 2)
        return;
    uint32_t code = codes[data[0] % codes.size()];
    uint32_t flags = data[1] & ::android::hardware::IBinder::FLAG_ONEWAY;
    NoBinders codec;
    ::android::hardware::Parcel request;
    if (::android::hardware::details::BinderCodec::deserialize(data + 2, size - 2, {}, &codec,
                                                               &request) != ::android::OK) {
        return;
    }
    ::android::hardware::Parcel reply;
    stub.onTransact(code, request, &reply, flags, [](::android::hardware::Parcel&) {});
}

}  // namespace hidltest
