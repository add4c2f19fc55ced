// Loads a deliverable as its loader would (every symbol bound at once) and finds its entries.
// It calls none of them.
//   hal_dlcheck <library> <symbol>...
#include <dlfcn.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s <library> <symbol>...\n", argv[0]);
        return 2;
    }
    void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
        fprintf(stderr, "dlopen %s: %s\n", argv[1], dlerror());
        return 1;
    }
    int missing = 0;
    for (int i = 2; i < argc; ++i) {
        if (dlsym(lib, argv[i]) == nullptr) {
            fprintf(stderr, "%s: no %s\n", argv[1], argv[i]);
            ++missing;
        } else {
            printf("%s: %s found\n", argv[1], argv[i]);
        }
    }
    // Unloaded before exit, so that its static destructors run while the libraries it links are
    // still there.
    if (dlclose(lib) != 0) {
        fprintf(stderr, "dlclose %s: %s\n", argv[1], dlerror());
        return 1;
    }
    return missing == 0 ? 0 : 1;
}
