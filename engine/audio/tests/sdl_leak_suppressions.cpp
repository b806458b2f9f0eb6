// SDL's audio start-up talks to the session bus when one is around, and the bus
// library keeps a buffer for the life of the process. LeakSanitizer would report
// it at exit; leaks of the engine's own code still count.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
