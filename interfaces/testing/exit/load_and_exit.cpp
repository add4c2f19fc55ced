// Loads each library given and exits without unloading any, as a process that keeps its
// libraries to the end does: their unload-time clean-up then runs after the runtime's own
// static objects have gone, and must still be sound.
//   testing_load_and_exit <library>...
#include <dlfcn.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s <library>...\n", argv[0]);
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        if (dlopen(argv[i], RTLD_NOW | RTLD_LOCAL) == nullptr) {
            fprintf(stderr, "dlopen %s: %s\n", argv[i], dlerror());
            return 1;
        }
    }
    return 0;
}
