// The sanitizers' settings for the programs of the AddressSanitizer build (LUMENFOLD_ASAN): the
// test executables and the host tool that the host-level tests start. The runtime asks for these
// options before main, so they hold for every run of these programs, the test discovery included;
// ASAN_OPTIONS, UBSAN_OPTIONS and LSAN_OPTIONS still add to them or override them.
//
// Any report ends the process with an error, so the test that caused it fails: AddressSanitizer
// stops at its first report, undefined behaviour stops the process too, and a leak found at exit
// gives an error exit code. The framework's known reports are in tests/ubsan.supp, each with the
// reason.
//
// intercept_tls_get_addr=0: this runtime sizes each thread's block of a loaded library's
// thread-local data by reading a header it expects in front of the block, as older glibc wrote
// one. This glibc writes none, so when the block (the plug-in's one thread-local flag, from the
// framework's VST3 wrapper) happens to start 16 bytes into a page, the runtime takes the allocator's
// own chunk header for it, and LeakSanitizer's scan at exit reads a made-up address and dies
// ("Tracer caught signal 11"), failing a test that passed. Without the interception those blocks
// are not scanned: the libraries loaded at start keep their data in the static blocks, which are,
// and memory held only from a loaded library's thread-local data would show as a leak, not hide.

#include <dlfcn.h>

extern "C" const char* __asan_default_options()
{
    return "external_symbolizer_path=" LUMENFOLD_LLVM_SYMBOLIZER ":halt_on_error=1:detect_leaks=1"
           ":intercept_tls_get_addr=0"
           ":check_initialization_order=1:strict_init_order=1";
}

extern "C" const char* __ubsan_default_options()
{
    return "halt_on_error=1:print_stacktrace=1:suppressions=" LUMENFOLD_SUPPRESSIONS_DIR "/ubsan.supp";
}

namespace
{
// The framework loads libXcursor for its mouse cursors and unloads it when it shuts down. The
// library's per-display cache is then still held by the library's own data, but LeakSanitizer no
// longer scans a library that is gone and reports that memory at exit as leaked from an unknown
// module. Holding the library here keeps it mapped to the end (the framework's own load and
// unload still run as usual), so LeakSanitizer sees who holds it and any real leak still shows.
[[maybe_unused]] void* const xcursorStaysMapped = dlopen ("libXcursor.so.1", RTLD_LAZY | RTLD_NODELETE);
} // namespace
