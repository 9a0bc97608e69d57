/* Loads one module by path and says whether it loaded: exit 0 loaded, 1 refused. Built without
 * any link to our modules, so nothing of ours is in the process beforehand. */
#include <stdio.h>
#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: loadcheck MODULE\n");
    return 2;
  }
#if defined(_WIN32)
  HMODULE h = LoadLibraryExA(argv[1], NULL, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  printf("%s\n", h ? "loaded" : "refused");
  return h ? 0 : 1;
#else
  void* h = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  printf("%s\n", h ? "loaded" : dlerror());
  return h ? 0 : 1;
#endif
}
