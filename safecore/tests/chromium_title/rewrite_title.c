/* Loaded into a real Chromium by the browser-gate tests (LD_PRELOAD): the
 * browser's main process gets its title rewritten as Chromium does on many
 * systems, its arguments joined with spaces into one text, while the
 * browser itself keeps reading its own copies of them. Only Chromium's
 * program is touched; the preload is dropped from its environment, so its
 * helpers and the native hosts it starts never load it. */
#define _GNU_SOURCE
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void rewrite_title(int argc, char** argv, char** envp) {
  (void)envp;
  char program[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
  if (length <= 0) return;
  program[length] = '\0';
  if (strcmp(program, "/usr/lib/chromium/chromium") != 0) return;
  unsetenv("LD_PRELOAD");
  if (argc < 2) return;
  /* The arguments lie one after the other in one block; the browser reads
   * copies from here on, and the block becomes the title. */
  char** ends = malloc(sizeof(char*) * (size_t)argc);
  if (ends == NULL) return;
  for (int i = 0; i < argc; ++i) {
    ends[i] = argv[i] + strlen(argv[i]);
    if (i > 0 && argv[i] != ends[i - 1] + 1) {
      free(ends);
      return;
    }
  }
  for (int i = 0; i < argc; ++i) {
    char* copy = strdup(argv[i]);
    if (copy == NULL) abort();
    argv[i] = copy;
  }
  for (int i = 0; i + 1 < argc; ++i) *ends[i] = ' ';
  free(ends);
}

__attribute__((section(".init_array"), used)) static void (*const rewrite_title_entry)(int, char**,
                                                                                       char**) = rewrite_title;
