/* The two differences from the Linux kernel that wine_under_qemu.c mends, in a program of its
 * own (no libc). On Linux it prints "its own" and "trap 0000000e"; under qemu-user 7.2 it
 * prints "THE OTHER THREAD'S" and "trap ffffffff":
 *
 *   gcc -m32 -static -nostdlib -ffreestanding -fno-pic -fno-stack-protector -O1 \
 *       -o tls_and_traps tls_and_traps.c && qemu-i386-static ./tls_and_traps
 *
 * 1. The main thread sets a TLS descriptor with set_thread_area and loads it into %fs; a second
 *    thread sets the same entry to its own base; the main thread loads its selector again and
 *    reads through it.
 * 2. A write to page 0 with a SIGSEGV handler: the handler prints the trap number and error
 *    code of the signal frame (14 and 6 on Linux: a page fault, a user-mode write). */
typedef unsigned int u32;

struct UserDesc {
  u32 entry;
  u32 base;
  u32 limit;
  u32 flags;
};

static long Sys(long number, long a, long b, long c, long d) {
  long result;
  __asm__ volatile("int $0x80"
                   : "=a"(result)
                   : "a"(number), "b"(a), "c"(b), "d"(c), "S"(d)
                   : "memory");
  return result;
}
static void Print(const char* text) {
  u32 length = 0;
  while (text[length]) ++length;
  Sys(4, 1, (long)text, length, 0);
}
static void PrintHex(u32 value) {
  char digits[9];
  for (int i = 0; i < 8; ++i) digits[i] = "0123456789abcdef"[(value >> (28 - 4 * i)) & 15];
  digits[8] = 0;
  Print(digits);
}
static void ExitGroup(int status) { Sys(252, status, 0, 0, 0); }

static u32 mainData[4] = {0x11111111};
static u32 otherData[4] = {0x22222222};
static struct UserDesc mainDesc;
static volatile u32 otherDone;
static char otherStack[16384] __attribute__((aligned(16)));

static u32 ReadThroughFs(u32 selector) {
  u32 value;
  __asm__ volatile("mov %1, %%fs\n\tmov %%fs:0, %0" : "=r"(value) : "r"(selector));
  return value;
}

static void OtherThread(void) {
  struct UserDesc desc = {mainDesc.entry, (u32)otherData, 0xfff, 0x51};
  Sys(243, (long)&desc, 0, 0, 0); /* set_thread_area: the same entry, its own base */
  otherDone = 1;
  for (;;) Sys(158, 0, 0, 0, 0); /* sched_yield */
}

static void OnSegv(int signal, void* info, void* context) {
  const u32* gregs = (const u32*)context + 5;
  (void)signal;
  (void)info;
  Print("page fault: trap ");
  PrintHex(gregs[12]);
  Print(", error code ");
  PrintHex(gregs[13]);
  Print("\n");
  ExitGroup(0);
}
void Restorer(void);
__asm__(".text\nRestorer:\n\tmovl $173, %eax\n\tint $0x80\n");

void _start(void) {
  mainDesc = (struct UserDesc){(u32)-1, (u32)mainData, 0xfff, 0x51};
  if (Sys(243, (long)&mainDesc, 0, 0, 0) != 0) ExitGroup(1);
  const u32 selector = mainDesc.entry * 8 + 3;
  Print("main thread reads ");
  PrintHex(ReadThroughFs(selector));
  Print("\n");

  /* clone(CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND | CLONE_THREAD | CLONE_SYSVSEM) */
  u32* stack = (u32*)(otherStack + sizeof otherStack);
  *--stack = (u32)OtherThread;
  long child;
  __asm__ volatile("int $0x80\n\ttest %%eax, %%eax\n\tjnz 1f\n\tret\n1:"
                   : "=a"(child)
                   : "a"(120), "b"(0x00050f00), "c"(stack), "d"(0), "S"(0), "D"(0)
                   : "memory");
  if (child < 0) ExitGroup(1);
  while (!otherDone) Sys(158, 0, 0, 0, 0);
  const u32 after = ReadThroughFs(selector);
  Print("after the other thread's set_thread_area it reads ");
  PrintHex(after);
  Print(after == mainData[0] ? ": its own\n" : ": THE OTHER THREAD'S\n");

  const u32 action[5] = {(u32)OnSegv, 0x04000004 /* SA_SIGINFO | SA_RESTORER */, (u32)Restorer};
  Sys(174, 11, (long)action, 0, 8); /* rt_sigaction(SIGSEGV) */
  *(volatile u32*)0 = 1;
  ExitGroup(2);
}
