/* GetTransDir called on several threads at once, through the shipped library: every call gives
 * the folder's name in English months. Built with ThreadSanitizer (the linux-tsan preset), the
 * run also shows that the calls share nothing they write. Ends with the count of passed and
 * failed checks. */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "tessel/tessel.h"

enum { kThreads = 8, kCalls = 200 };

static char base[64];

static void* work(void* arg) {
  long bad = 0;
  char expect[128];
  TesselText folder = tessel_text_new(base, (int32_t)strlen(base));
  TesselText out = NULL;
  (void)arg;
  snprintf(expect, sizeof expect, "%s\\Mar05", base);
  for (int i = 0; i < kCalls; ++i) {
    GetTransDir(folder, 38426.0 + (i % 7) * 0.1, &out); /* 2005-03-15, times of day */
    if (tessel_text_len(out) != (int32_t)strlen(expect) || memcmp(out, expect, strlen(expect)) != 0) ++bad;
  }
  tessel_text_release(&out);
  tessel_text_release(&folder);
  return (void*)bad;
}

int main(void) {
  pthread_t threads[kThreads];
  long bad = 0;
  char made[96];
  snprintf(base, sizeof base, "/tmp/tessel-transdir-XXXXXX");
  if (!mkdtemp(base)) {
    perror("mkdtemp");
    return 2;
  }
  for (int i = 0; i < kThreads; ++i) pthread_create(&threads[i], NULL, work, NULL);
  for (int i = 0; i < kThreads; ++i) {
    void* r;
    pthread_join(threads[i], &r);
    bad += (long)r;
  }
  /* The folder is made under the base ("\" separates folders on every system). */
  snprintf(made, sizeof made, "%s/Mar05", base);
  int made_it = rmdir(made) == 0;
  rmdir(base);
  printf("%ld wrong names of %d\n", bad, kThreads * kCalls);
  printf("%d passed, %d failed\n", (bad == 0) + made_it, (bad != 0) + !made_it);
  return bad == 0 && made_it ? 0 : 1;
}
