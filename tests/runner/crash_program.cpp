// Crashes on purpose: the Wine runner must report this as a failure, never as a pass.
#include <stdio.h>

int main() {
  puts("writing through a null pointer");
  fflush(stdout);
  volatile int* nowhere = nullptr;
  *nowhere = 1;
  return 0;
}
