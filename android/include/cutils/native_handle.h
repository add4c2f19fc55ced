#pragma once

// A set of file descriptors and integers passed between processes as one object.
#define NATIVE_HANDLE_MAX_FDS 1024
#define NATIVE_HANDLE_MAX_INTS 1024

typedef struct native_handle {
    int version;  // sizeof(native_handle_t)
    int numFds;
    int numInts;
    int data[0];  // numFds descriptors, then numInts integers
} native_handle_t;

extern "C" {
// Null when a count is negative or above its limit, or on allocation failure.
native_handle_t* native_handle_create(int numFds, int numInts);
// Frees the record (not its descriptors); 0, or -22 for a record of the wrong version.
int native_handle_delete(native_handle_t* h);
// Closes the descriptors; 0, or -22 for a record of the wrong version.
int native_handle_close(const native_handle_t* h);
// A new record with duplicated descriptors; null on failure.
native_handle_t* native_handle_clone(const native_handle_t* handle);
}
