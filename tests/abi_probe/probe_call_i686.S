/* uint32_t ProbeCall(const void* entry, const uint32_t* words, uint32_t count, int32_t* moved)
 *
 * cdecl. Pushes words[count - 1] ... words[0], calls entry and returns its result. *moved
 * receives how far the call moved the stack pointer: 0 when the callee removed exactly its
 * arguments (stdcall), -4 * count when it left them to the caller (cdecl), anything else when
 * caller and callee disagree about the argument bytes. The stack pointer is restored from
 * %edi, which every callee preserves, so a disagreement cannot break the probe itself. */
        .text
        .globl  _ProbeCall
_ProbeCall:
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %esi
        pushl   %edi
        movl    12(%ebp), %esi
        movl    16(%ebp), %ecx
        movl    %esp, %edi
1:      testl   %ecx, %ecx
        jz      2f
        decl    %ecx
        pushl   (%esi,%ecx,4)
        jmp     1b
2:      call    *8(%ebp)
        movl    %esp, %ecx
        subl    %edi, %ecx
        movl    %edi, %esp
        movl    20(%ebp), %edx
        movl    %ecx, (%edx)
        popl    %edi
        popl    %esi
        popl    %ebp
        ret
