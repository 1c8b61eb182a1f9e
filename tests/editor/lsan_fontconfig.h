// The font library keeps a cache for the life of the process that the leak
// checker reports at exit; it is the system's, not ours. Include once per
// test program that draws text.
#pragma once

extern "C" __attribute__((used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
