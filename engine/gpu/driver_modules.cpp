#include "engine/gpu/driver_modules.hpp"

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>

#include <cstddef>
#endif

namespace engine_gpu::driver_modules {

void keep_loaded_for_leak_check() {
#if defined(__SANITIZE_ADDRESS__)
    // RTLD_NOLOAD: nothing new is loaded; RTLD_NODELETE: what is loaded stays.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) -> int {
            if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') {
                dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
            }
            return 0;
        },
        nullptr);
#endif
}

}  // namespace engine_gpu::driver_modules
