// The sanitizers' run-time options of every program of the sanitizer build.
//
// GCC 12's run-time takes a block of glibc's dynamic thread-local storage
// whose address lies 16 bytes past a page boundary for one that carries the
// header of glibc 2.19, reads a range from the two words before it, and
// LeakSanitizer then crashes at the program's end ("Tracer caught signal
// 11"). Libraries that the LDAP module loads hold such blocks, and where
// one lands depends on the program's other allocations: the run-time
// leaves __tls_get_addr alone.
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
