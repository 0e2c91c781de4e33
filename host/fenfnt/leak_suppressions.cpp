// Under the leak checker: fontconfig leaks a few bytes while it parses its
// own configuration files, which is not the stand-in's to mend, and would
// fail every sanitized program that maps a font.
#if defined(__SANITIZE_ADDRESS__)
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
#endif
