// Message-send entry points of the stand-in runtime (AArch64 procedure call
// standard). Each saves the argument registers (x0-x7, the indirect-result
// register x8 and v0-v7), asks the runtime for the method's implementation,
// restores the registers and branches to it, so the method sees exactly the
// arguments (registers and stack) its caller passed. Structures come back in
// registers or through x8 here, so there is no separate structure-return
// entry point as on x86-64.
#if defined(__aarch64__)
asm(R"(
	.text

	.macro SAVE_ARGS
	stp	x29, x30, [sp, #-224]!
	mov	x29, sp
	stp	x0, x1, [sp, #16]
	stp	x2, x3, [sp, #32]
	stp	x4, x5, [sp, #48]
	stp	x6, x7, [sp, #64]
	str	x8, [sp, #80]
	stp	q0, q1, [sp, #96]
	stp	q2, q3, [sp, #128]
	stp	q4, q5, [sp, #160]
	stp	q6, q7, [sp, #192]
	.endm

	.macro RESTORE_ARGS
	ldp	x0, x1, [sp, #16]
	ldp	x2, x3, [sp, #32]
	ldp	x4, x5, [sp, #48]
	ldp	x6, x7, [sp, #64]
	ldr	x8, [sp, #80]
	ldp	q0, q1, [sp, #96]
	ldp	q2, q3, [sp, #128]
	ldp	q4, q5, [sp, #160]
	ldp	q6, q7, [sp, #192]
	ldp	x29, x30, [sp], #224
	.endm

	.globl	objc_msgSend
	.type	objc_msgSend, %function
	.p2align	2
objc_msgSend:
	cbz	x0, 1f
	SAVE_ARGS
	bl	standinLookup
	mov	x16, x0
	RESTORE_ARGS
	br	x16
	// A message to nil answers zero in every result register.
1:	mov	x1, #0
	movi	d0, #0
	movi	d1, #0
	movi	d2, #0
	movi	d3, #0
	ret
	.size	objc_msgSend, .-objc_msgSend

	// x0 is the address of a {receiver, class} record; the method gets the
	// receiver as its first argument.
	.globl	objc_msgSendSuper
	.type	objc_msgSendSuper, %function
	.p2align	2
objc_msgSendSuper:
	SAVE_ARGS
	bl	standinLookupSuper
	mov	x16, x0
	ldr	x0, [sp, #16]
	ldr	x0, [x0]
	str	x0, [sp, #16]
	RESTORE_ARGS
	br	x16
	.size	objc_msgSendSuper, .-objc_msgSendSuper
)");
#endif
