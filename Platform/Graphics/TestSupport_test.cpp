// The font configuration library loses a few bytes while parsing its own configuration files
// (once per process, on the text shaper's start-up thread); it is not ours to fix.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
