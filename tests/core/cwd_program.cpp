// Writes the folder it was started in to the file named by its argument: what the shell made
// its working directory.
#include <windows.h>

#include <stdio.h>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  char folder[MAX_PATH];
  if (GetCurrentDirectoryA(sizeof folder, folder) == 0) return 1;
  FILE* out = fopen(argv[1], "w");
  if (!out) return 1;
  fputs(folder, out);
  return fclose(out) == 0 ? 0 : 1;
}
