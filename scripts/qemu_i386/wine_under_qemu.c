/* Loaded into the i386 Wine loader when it runs under qemu-user (scripts/run-i686.sh, through
 * QEMU_SET_ENV=LD_PRELOAD=...): mends for Wine two things qemu-user 7.2 does otherwise than the
 * Linux kernel. tls_and_traps.c shows both in a program of its own.
 *
 * 1. Descriptors set with set_thread_area belong to one table for all threads, not to each
 *    thread. Wine points %fs at each thread's TEB through such a descriptor, so once a second
 *    thread exists (DirectSound's mixer and the ALSA timer thread are the first), any thread
 *    that reloads %fs (signal return, exception dispatch) runs on the newest thread's TEB:
 *    "Exception frame is not in stack limits", then deaths that differ from run to run. Taking
 *    the free descriptors here, before Wine asks, makes Wine give every thread an LDT selector
 *    of its own instead (its fall-back where set_thread_area fails). The C library's %gs has
 *    no such fall-back: every thread sets the same entry, and a signal return reloads %gs from
 *    it. Each handler the program installs is wrapped: on entry (%gs is still the thread's
 *    own then) and before returning, the entry is set to this thread's base again.
 * 2. A page fault reaches the SIGSEGV handler with trap number -1 rather than 14, so Wine does
 *    not handle the faults it should (guard pages, write watches) and reports every access
 *    violation as an illegal instruction (C000001D). The wrapper writes 14 where qemu left -1
 *    on a SIGSEGV with a page-fault si_code.
 *
 * Not mended: with sound, the emulated simulator still stops at shut-down, in DirectSound's
 * release of the device, which waits for its mixer thread to end (the first thread to end in
 * these runs; a thread's end loads libgcc_s.so.1 for pthread_exit, and one run ended with
 * "libgcc_s.so.1: cannot close file descriptor: Bad file descriptor", another printed "wine
 * client error:108: write: Bad file descriptor" there and waited for ever). Loading that library
 * beforehand (dlopen at the SIGUSR1 handler) made both runs tried end in a SIGSEGV at the
 * sound step of start-up instead.
 *
 * Built with `gcc -m32 -shared -nostdlib`: no libc, plain system calls. */
typedef unsigned int u32;

struct UserDesc {
  u32 entry;
  u32 base;
  u32 limit;
  u32 flags;
};
/* The C library's struct sigaction on i386, and the kernel's. */
struct LibcSigaction {
  void* handler;
  u32 mask[32];
  int flags;
  void* restorer;
};
struct KernelSigaction {
  void* handler;
  u32 flags;
  void* restorer;
  u32 mask[2];
};
typedef void (*FaultHandler)(int, void*, void*);

enum {
  kSysSetThreadArea = 243,
  kSysRtSigaction = 174,
  kAnyEntry = -1,
  kDataSegment32 = 0x51, /* 32-bit, limit in pages, usable */
  kEnoughTries = 8,
  kSigSegv = 11,
  kSignals = 65,
  kTlsFirstEntry = 6, /* qemu's and Linux's three TLS entries of the GDT */
  kTlsLastEntry = 8,
  kSaSiginfo = 4,
  kSaRestorer = 0x04000000,
  kKernelMaskBytes = 8,
  kUcontextGregs = 5, /* uc_flags, uc_link and the three words of uc_stack come first */
  kRegTrapNumber = 12,
  kTrapPageFault = 14,
  kSiCode = 2,
  kSegvMapErr = 1,
  kSegvAccErr = 2,
};

static long SystemCall(long number, long a, long b, long c, long d) {
  long result;
  __asm__ volatile("int $0x80"
                   : "=a"(result)
                   : "a"(number), "b"(a), "c"(b), "d"(c), "S"(d)
                   : "memory");
  return result;
}

__attribute__((constructor)) static void TakeFreeTlsDescriptors(void) {
  static u32 unused[4];
  for (int i = 0; i < kEnoughTries; ++i) {
    struct UserDesc desc = {(u32)kAnyEntry, (u32)unused, 0xfff, kDataSegment32};
    if (SystemCall(kSysSetThreadArea, (long)&desc, 0, 0, 0) != 0) break;
  }
}

/* The C library's own restorer is out of reach: the same two instructions. */
void ShimRestorer(void);
__asm__(
    ".text\n.local ShimRestorer\n.type ShimRestorer,@function\nShimRestorer:\n"
    "\tmovl $173, %eax\n" /* rt_sigreturn */
    "\tint $0x80\n");

static FaultHandler programHandlers[kSignals];

/* Sets the TLS entry behind %gs to this thread's base: the C library's thread block, which
 * starts with its own address. */
static void ClaimGsEntry(u32 selector, u32 base) {
  const u32 entry = selector >> 3;
  if ((selector & 7) != 3 || entry < kTlsFirstEntry || entry > kTlsLastEntry) return;
  struct UserDesc desc = {entry, base, 0xfffff, kDataSegment32};
  SystemCall(kSysSetThreadArea, (long)&desc, 0, 0, 0);
}

static void OnSignal(int signal, void* info, void* context) {
  u32 selector = 0;
  u32 base = 0;
  __asm__ volatile("movl %%gs, %0" : "=r"(selector));
  if ((selector & 7) == 3 && (selector >> 3) >= kTlsFirstEntry)
    __asm__ volatile("movl %%gs:0, %0" : "=r"(base));
  ClaimGsEntry(selector, base);
  u32* gregs = (u32*)context + kUcontextGregs;
  const int code = ((int*)info)[kSiCode];
  if (signal == kSigSegv && gregs[kRegTrapNumber] == (u32)-1 &&
      (code == kSegvMapErr || code == kSegvAccErr))
    gregs[kRegTrapNumber] = kTrapPageFault;
  programHandlers[signal](signal, info, context);
  ClaimGsEntry(selector, base);
}

/* Takes the C library's place for the program; errno is left as it was on failure. */
int sigaction(int signal, const struct LibcSigaction* act, struct LibcSigaction* old) {
  struct KernelSigaction wanted;
  struct KernelSigaction previous;
  if (act) {
    wanted.handler = act->handler;
    wanted.flags = (u32)act->flags | kSaRestorer;
    wanted.restorer = (void*)ShimRestorer;
    wanted.mask[0] = act->mask[0];
    wanted.mask[1] = act->mask[1];
    if (signal > 0 && signal < kSignals && (act->flags & kSaSiginfo) && (u32)act->handler > 1) {
      programHandlers[signal] = (FaultHandler)act->handler;
      wanted.handler = (void*)OnSignal;
    }
  }
  if (SystemCall(kSysRtSigaction, signal, act ? (long)&wanted : 0, old ? (long)&previous : 0,
                 kKernelMaskBytes) != 0)
    return -1;
  if (old) {
    for (int i = 0; i < 32; ++i) old->mask[i] = 0;
    old->handler = previous.handler == (void*)OnSignal ? (void*)programHandlers[signal]
                                                       : previous.handler;
    old->flags = (int)previous.flags;
    old->restorer = previous.restorer;
    old->mask[0] = previous.mask[0];
    old->mask[1] = previous.mask[1];
  }
  return 0;
}
