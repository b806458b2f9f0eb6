#pragma once
// Builds with AddressSanitizer only: the Vulkan loader unloads the driver with
// the instance, so LeakSanitizer would show the driver's lasting allocations
// in an unknown module that no suppression can name. Keeping the modules
// loaded lets the test run's suppression file name the driver (and only it).

namespace engine_gpu::driver_modules {

/// Pins every module loaded now (the driver included) for the process's life;
/// does nothing in builds without AddressSanitizer.
void keep_loaded_for_leak_check();

}  // namespace engine_gpu::driver_modules
