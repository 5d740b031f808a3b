// Defaults of the address sanitizer for every program of a sanitizer build:
// the game, the launcher and the test programs.

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's tracking of dynamic TLS keeps the range it saw for a slot
// after the library owning it is unloaded (the GL driver and the libraries
// the window library loads for a while), and the leak check at exit scans
// that range: its tracer then crashes depending on the memory layout. Our
// code is never loaded with dlopen, so its thread-locals are not in dynamic
// TLS and the leak check loses nothing.
extern "C" const char* __asan_default_options()
{
   return "intercept_tls_get_addr=0";
}
#endif
