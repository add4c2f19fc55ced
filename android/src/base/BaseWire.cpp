/*
 * Writes and reads the arguments and results of the base interface as hwbinder buffers, with a
 * writer and a reader for each shape. A writer puts the object itself first and then its contents,
 * if they lie elsewhere, as child buffers tied to a parent handle and an offset; the reader must
 * go through the same buffers in the same order. Readers copy nothing: on success they hand out a
 * pointer into the parcel, which must outlive its use, and on failure they leave the output
 * untouched.
 */
#include "BaseWire.h"

#include <limits>

namespace android {
namespace hardware {
namespace details {

using ::android::hidl::base::V1_0::DebugInfo;

namespace {

template <typename T>
status_t readVectorHeader(const Parcel& parcel, const hidl_vec<T>** out, size_t* child) {
    size_t parent;
    const void* header = nullptr;
    status_t err = parcel.readBuffer(sizeof(hidl_vec<T>), &parent, &header);
    if (err != OK)
        return err;
    const auto* vec = static_cast<const hidl_vec<T>*>(header);
    // Guards the multiplication below where size_t is 32 bits: 0x08000000 elements of 32 bytes
    // would wrap to a length of 0, so that count gives BAD_VALUE.
    if (vec->size() > std::numeric_limits<size_t>::max() / sizeof(T))
        return BAD_VALUE;
    const void* data = nullptr;
    err = parcel.readNullableEmbeddedBuffer(vec->size() * sizeof(T), child, parent,
                                            hidl_vec<T>::kOffsetOfBuffer, &data);
    if (err != OK)
        return err;
    *out = vec;
    return OK;
}

}  // namespace

status_t writeStringVector(const hidl_vec<hidl_string>& v, Parcel* parcel) {
    size_t parent, child;
    status_t err = parcel->writeBuffer(&v, sizeof(v), &parent);
    if (err != OK)
        return err;
    err = parcel->writeEmbeddedBuffer(v.data(), v.size() * sizeof(hidl_string), &child, parent,
                                      hidl_vec<hidl_string>::kOffsetOfBuffer);
    // String i has its header at byte i * sizeof(hidl_string) of the elements buffer, and its
    // characters become a child tied to that place. An error ends the loop and is returned.
    for (size_t i = 0; err == OK && i < v.size(); ++i) {
        err = writeEmbeddedToParcel(v[i], parcel, child, i * sizeof(hidl_string));
    }
    return err;
}

status_t readStringVector(const Parcel& parcel, const hidl_vec<hidl_string>** out) {
    size_t child;
    const hidl_vec<hidl_string>* vec = nullptr;
    status_t err = readVectorHeader(parcel, &vec, &child);
    // Testing err first also keeps vec from being dereferenced while it is still null after a
    // failed header read.
    for (size_t i = 0; err == OK && i < vec->size(); ++i) {
        err = readEmbeddedFromParcel((*vec)[i], parcel, child, i * sizeof(hidl_string));
    }
    if (err == OK)
        *out = vec;
    return err;
}

status_t writeString(const hidl_string& s, Parcel* parcel) {
    size_t parent;
    status_t err = parcel->writeBuffer(&s, sizeof(s), &parent);
    if (err != OK)
        return err;
    return writeEmbeddedToParcel(s, parcel, parent, 0);
}

status_t readString(const Parcel& parcel, const hidl_string** out) {
    size_t parent;
    const void* header = nullptr;
    status_t err = parcel.readBuffer(sizeof(hidl_string), &parent, &header);
    if (err != OK)
        return err;
    const auto* s = static_cast<const hidl_string*>(header);
    err = readEmbeddedFromParcel(*s, parcel, parent, 0);
    if (err == OK)
        *out = s;
    return err;
}

status_t writeHashChain(const hidl_vec<hidl_array<uint8_t, 32>>& v, Parcel* parcel) {
    size_t parent, child;
    status_t err = parcel->writeBuffer(&v, sizeof(v), &parent);
    if (err != OK)
        return err;
    // A hash is 32 plain bytes with no pointers inside, so one child holds the chain: three hashes
    // take 96 bytes.
    return parcel->writeEmbeddedBuffer(v.data(), v.size() * 32, &child, parent, 0);
}

status_t readHashChain(const Parcel& parcel, const hidl_vec<hidl_array<uint8_t, 32>>** out) {
    size_t child;
    return readVectorHeader(parcel, out, &child);
}

status_t writeDebugInfo(const DebugInfo& info, Parcel* parcel) {
    size_t parent;
    return parcel->writeBuffer(&info, sizeof(info), &parent);
}

status_t readDebugInfo(const Parcel& parcel, const DebugInfo** out) {
    size_t parent;
    const void* data = nullptr;
    status_t err = parcel.readBuffer(sizeof(DebugInfo), &parent, &data);
    if (err == OK)
        *out = static_cast<const DebugInfo*>(data);
    return err;
}

}  // namespace details
}  // namespace hardware
}  // namespace android
