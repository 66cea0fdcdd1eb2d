// Message-send entry points of the stand-in runtime (x86-64 System V).
// Each saves the argument registers, asks the runtime for the method's
// implementation, restores the registers and jumps to it, so the method sees
// exactly the arguments (registers and stack) its caller passed.
#if defined(__x86_64__)
asm(R"(
	.text

	.macro SAVE_ARGS
	pushq	%rbp
	movq	%rsp, %rbp
	subq	$208, %rsp
	movq	%rdi, 0(%rsp)
	movq	%rsi, 8(%rsp)
	movq	%rdx, 16(%rsp)
	movq	%rcx, 24(%rsp)
	movq	%r8, 32(%rsp)
	movq	%r9, 40(%rsp)
	movq	%rax, 48(%rsp)
	movdqu	%xmm0, 64(%rsp)
	movdqu	%xmm1, 80(%rsp)
	movdqu	%xmm2, 96(%rsp)
	movdqu	%xmm3, 112(%rsp)
	movdqu	%xmm4, 128(%rsp)
	movdqu	%xmm5, 144(%rsp)
	movdqu	%xmm6, 160(%rsp)
	movdqu	%xmm7, 176(%rsp)
	.endm

	.macro RESTORE_ARGS
	movq	0(%rsp), %rdi
	movq	8(%rsp), %rsi
	movq	16(%rsp), %rdx
	movq	24(%rsp), %rcx
	movq	32(%rsp), %r8
	movq	40(%rsp), %r9
	movq	48(%rsp), %rax
	movdqu	64(%rsp), %xmm0
	movdqu	80(%rsp), %xmm1
	movdqu	96(%rsp), %xmm2
	movdqu	112(%rsp), %xmm3
	movdqu	128(%rsp), %xmm4
	movdqu	144(%rsp), %xmm5
	movdqu	160(%rsp), %xmm6
	movdqu	176(%rsp), %xmm7
	leave
	.endm

	.globl	objc_msgSend
	.type	objc_msgSend, @function
objc_msgSend:
	testq	%rdi, %rdi
	jz	1f
	SAVE_ARGS
	call	standinLookup
	movq	%rax, %r11
	RESTORE_ARGS
	jmp	*%r11
1:	xorl	%eax, %eax
	xorl	%edx, %edx
	pxor	%xmm0, %xmm0
	pxor	%xmm1, %xmm1
	ret
	.size	objc_msgSend, .-objc_msgSend

	.globl	objc_msgSend_stret
	.type	objc_msgSend_stret, @function
objc_msgSend_stret:
	testq	%rsi, %rsi
	jz	2f
	SAVE_ARGS
	movq	%rsi, %rdi
	movq	%rdx, %rsi
	call	standinLookup
	movq	%rax, %r11
	RESTORE_ARGS
	jmp	*%r11
2:	movq	%rdi, %rax
	ret
	.size	objc_msgSend_stret, .-objc_msgSend_stret

	.globl	objc_msgSendSuper
	.type	objc_msgSendSuper, @function
objc_msgSendSuper:
	SAVE_ARGS
	call	standinLookupSuper
	movq	%rax, %r11
	movq	0(%rsp), %rdi
	movq	(%rdi), %rdi
	movq	%rdi, 0(%rsp)
	RESTORE_ARGS
	jmp	*%r11
	.size	objc_msgSendSuper, .-objc_msgSendSuper

)");
#endif
