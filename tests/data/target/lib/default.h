/*
 * default.h: the library every program reads first. Its first module's
 * header (no names) declares what every program sees: the costatement data
 * block and NULL. The modules after it are pulled in by name: a few small C
 * functions, then the run-time routines generated code calls, each of which
 * only returns. That is enough for programs to link and for their outputs to
 * be judged by their formats and addresses, not by running them.
 */

/*** BeginHeader */
/* The data block of a costatement; the compiled code touches bytes 0 to 5 and 10. */
typedef struct {
	char state;
	int resume;
	char page;
	char check;
	char waiting;
	char reserved[4];
	char result;
	char runtime[2];
} FuncBlk;

#define NULL ((void*)0)
/*** EndHeader */

/*** BeginHeader WrPortI */
void WrPortI(int port, char* shadow, int value);
/*** EndHeader */

/* Writes a byte to an internal I/O port and keeps a copy in its shadow
 * variable, when one is given. The test board has no ports: only the
 * shadow is written. The IX frame lets the Z180 reach the parameters. */
useix void WrPortI(int port, char* shadow, int value)
{
	if (shadow)
		*shadow = (char)value;
}

/*** BeginHeader rt_start */
/*** EndHeader */
#asm
rt_start::
	ret
#endasm

/*** BeginHeader rt_stack_check */
/*** EndHeader */
#asm
rt_stack_check::
	ret
#endasm

/*
 * The run-time routines generated code calls by name. Each module here holds
 * one routine, a label in root code that only returns, so that a program
 * links only the ones it calls.
 */

/* Integer arithmetic and shifts. */
/*** BeginHeader c_mult */
/*** EndHeader */
#asm
c_mult::
	ret
#endasm

/*** BeginHeader c_div */
/*** EndHeader */
#asm
c_div::
	ret
#endasm

/*** BeginHeader c_udv */
/*** EndHeader */
#asm
c_udv::
	ret
#endasm

/*** BeginHeader c_asl */
/*** EndHeader */
#asm
c_asl::
	ret
#endasm

/*** BeginHeader c_asr */
/*** EndHeader */
#asm
c_asr::
	ret
#endasm

/*** BeginHeader c_usr */
/*** EndHeader */
#asm
c_usr::
	ret
#endasm

/*** BeginHeader c_divt */
/*** EndHeader */
#asm
c_divt::
	ret
#endasm


/* Integer comparisons and logic. */
/*** BeginHeader e_ */
/*** EndHeader */
#asm
e_::
	ret
#endasm

/*** BeginHeader n_ */
/*** EndHeader */
#asm
n_::
	ret
#endasm

/*** BeginHeader o_ */
/*** EndHeader */
#asm
o_::
	ret
#endasm

/*** BeginHeader x_ */
/*** EndHeader */
#asm
x_::
	ret
#endasm

/*** BeginHeader a_ */
/*** EndHeader */
#asm
a_::
	ret
#endasm


/* Long arithmetic and logic. */
/*** BeginHeader L_add */
/*** EndHeader */
#asm
L_add::
	ret
#endasm

/*** BeginHeader L_sub */
/*** EndHeader */
#asm
L_sub::
	ret
#endasm

/*** BeginHeader G_mul */
/*** EndHeader */
#asm
G_mul::
	ret
#endasm

/*** BeginHeader L_div */
/*** EndHeader */
#asm
L_div::
	ret
#endasm

/*** BeginHeader G_div */
/*** EndHeader */
#asm
G_div::
	ret
#endasm

/*** BeginHeader L_mod */
/*** EndHeader */
#asm
L_mod::
	ret
#endasm

/*** BeginHeader G_mod */
/*** EndHeader */
#asm
G_mod::
	ret
#endasm

/*** BeginHeader L_asl */
/*** EndHeader */
#asm
L_asl::
	ret
#endasm

/*** BeginHeader L_asr */
/*** EndHeader */
#asm
L_asr::
	ret
#endasm

/*** BeginHeader G_asr */
/*** EndHeader */
#asm
G_asr::
	ret
#endasm

/*** BeginHeader L_or */
/*** EndHeader */
#asm
L_or::
	ret
#endasm

/*** BeginHeader L_xor */
/*** EndHeader */
#asm
L_xor::
	ret
#endasm

/*** BeginHeader L_and */
/*** EndHeader */
#asm
L_and::
	ret
#endasm


/* Long comparisons. */
/*** BeginHeader eq_4 */
/*** EndHeader */
#asm
eq_4::
	ret
#endasm

/*** BeginHeader neq_4 */
/*** EndHeader */
#asm
neq_4::
	ret
#endasm

/*** BeginHeader cl_lt */
/*** EndHeader */
#asm
cl_lt::
	ret
#endasm

/*** BeginHeader cl_le */
/*** EndHeader */
#asm
cl_le::
	ret
#endasm

/*** BeginHeader cl_gt */
/*** EndHeader */
#asm
cl_gt::
	ret
#endasm

/*** BeginHeader cl_ge */
/*** EndHeader */
#asm
cl_ge::
	ret
#endasm

/*** BeginHeader cg_lt */
/*** EndHeader */
#asm
cg_lt::
	ret
#endasm

/*** BeginHeader cg_le */
/*** EndHeader */
#asm
cg_le::
	ret
#endasm

/*** BeginHeader cg_gt */
/*** EndHeader */
#asm
cg_gt::
	ret
#endasm

/*** BeginHeader cg_ge */
/*** EndHeader */
#asm
cg_ge::
	ret
#endasm


/* Float arithmetic and comparisons. */
/*** BeginHeader F_add */
/*** EndHeader */
#asm
F_add::
	ret
#endasm

/*** BeginHeader F_sub */
/*** EndHeader */
#asm
F_sub::
	ret
#endasm

/*** BeginHeader F_mul */
/*** EndHeader */
#asm
F_mul::
	ret
#endasm

/*** BeginHeader F_div */
/*** EndHeader */
#asm
F_div::
	ret
#endasm

/*** BeginHeader cf_eq */
/*** EndHeader */
#asm
cf_eq::
	ret
#endasm

/*** BeginHeader cf_ne */
/*** EndHeader */
#asm
cf_ne::
	ret
#endasm

/*** BeginHeader cf_lt */
/*** EndHeader */
#asm
cf_lt::
	ret
#endasm

/*** BeginHeader cf_le */
/*** EndHeader */
#asm
cf_le::
	ret
#endasm

/*** BeginHeader cf_gt */
/*** EndHeader */
#asm
cf_gt::
	ret
#endasm

/*** BeginHeader cf_ge */
/*** EndHeader */
#asm
cf_ge::
	ret
#endasm

/*** BeginHeader swap4_ */
/*** EndHeader */
#asm
swap4_::
	ret
#endasm


/* Conversions of a value on the stack. */
/*** BeginHeader C__L */
/*** EndHeader */
#asm
C__L::
	ret
#endasm

/*** BeginHeader C__G */
/*** EndHeader */
#asm
C__G::
	ret
#endasm

/*** BeginHeader C__F */
/*** EndHeader */
#asm
C__F::
	ret
#endasm

/*** BeginHeader I__L */
/*** EndHeader */
#asm
I__L::
	ret
#endasm

/*** BeginHeader I__G */
/*** EndHeader */
#asm
I__G::
	ret
#endasm

/*** BeginHeader I__F */
/*** EndHeader */
#asm
I__F::
	ret
#endasm

/*** BeginHeader U__L */
/*** EndHeader */
#asm
U__L::
	ret
#endasm

/*** BeginHeader U__G */
/*** EndHeader */
#asm
U__G::
	ret
#endasm

/*** BeginHeader U__F */
/*** EndHeader */
#asm
U__F::
	ret
#endasm

/*** BeginHeader L__C */
/*** EndHeader */
#asm
L__C::
	ret
#endasm

/*** BeginHeader L__I */
/*** EndHeader */
#asm
L__I::
	ret
#endasm

/*** BeginHeader L__U */
/*** EndHeader */
#asm
L__U::
	ret
#endasm

/*** BeginHeader L__F */
/*** EndHeader */
#asm
L__F::
	ret
#endasm

/*** BeginHeader G__C */
/*** EndHeader */
#asm
G__C::
	ret
#endasm

/*** BeginHeader G__I */
/*** EndHeader */
#asm
G__I::
	ret
#endasm

/*** BeginHeader G__U */
/*** EndHeader */
#asm
G__U::
	ret
#endasm

/*** BeginHeader G__F */
/*** EndHeader */
#asm
G__F::
	ret
#endasm

/*** BeginHeader F__C */
/*** EndHeader */
#asm
F__C::
	ret
#endasm

/*** BeginHeader F__I */
/*** EndHeader */
#asm
F__I::
	ret
#endasm

/*** BeginHeader F__U */
/*** EndHeader */
#asm
F__U::
	ret
#endasm

/*** BeginHeader F__L */
/*** EndHeader */
#asm
F__L::
	ret
#endasm

/*** BeginHeader F__G */
/*** EndHeader */
#asm
F__G::
	ret
#endasm


/* Conversions of a value in registers. */
/*** BeginHeader Hc_Bl */
/*** EndHeader */
#asm
Hc_Bl::
	ret
#endasm

/*** BeginHeader Hc_Bg */
/*** EndHeader */
#asm
Hc_Bg::
	ret
#endasm

/*** BeginHeader Hc_Bf */
/*** EndHeader */
#asm
Hc_Bf::
	ret
#endasm

/*** BeginHeader Hi_Bl */
/*** EndHeader */
#asm
Hi_Bl::
	ret
#endasm

/*** BeginHeader Hi_Bg */
/*** EndHeader */
#asm
Hi_Bg::
	ret
#endasm

/*** BeginHeader Hi_Bf */
/*** EndHeader */
#asm
Hi_Bf::
	ret
#endasm

/*** BeginHeader Hu_Bl */
/*** EndHeader */
#asm
Hu_Bl::
	ret
#endasm

/*** BeginHeader Hu_Bg */
/*** EndHeader */
#asm
Hu_Bg::
	ret
#endasm

/*** BeginHeader Hu_Bf */
/*** EndHeader */
#asm
Hu_Bf::
	ret
#endasm

/*** BeginHeader Bl_Bf */
/*** EndHeader */
#asm
Bl_Bf::
	ret
#endasm

/*** BeginHeader Bg_Bf */
/*** EndHeader */
#asm
Bg_Bf::
	ret
#endasm

/*** BeginHeader Bf_Hc */
/*** EndHeader */
#asm
Bf_Hc::
	ret
#endasm

/*** BeginHeader Bf_Hi */
/*** EndHeader */
#asm
Bf_Hi::
	ret
#endasm

/*** BeginHeader Bf_Hu */
/*** EndHeader */
#asm
Bf_Hu::
	ret
#endasm

/*** BeginHeader Bf_Bl */
/*** EndHeader */
#asm
Bf_Bl::
	ret
#endasm

/*** BeginHeader Bf_Bg */
/*** EndHeader */
#asm
Bf_Bg::
	ret
#endasm


/* Unary operators. */
/*** BeginHeader c_neg */
/*** EndHeader */
#asm
c_neg::
	ret
#endasm

/*** BeginHeader c_not */
/*** EndHeader */
#asm
c_not::
	ret
#endasm

/*** BeginHeader c_com */
/*** EndHeader */
#asm
c_com::
	ret
#endasm

/*** BeginHeader L_neg */
/*** EndHeader */
#asm
L_neg::
	ret
#endasm

/*** BeginHeader L_com */
/*** EndHeader */
#asm
L_com::
	ret
#endasm

/*** BeginHeader L_not */
/*** EndHeader */
#asm
L_not::
	ret
#endasm

/*** BeginHeader F_neg */
/*** EndHeader */
#asm
F_neg::
	ret
#endasm

/*** BeginHeader F_not */
/*** EndHeader */
#asm
F_not::
	ret
#endasm


/* Loads and stores of four bytes. */
/*** BeginHeader llong_ */
/*** EndHeader */
#asm
llong_::
	ret
#endasm

/*** BeginHeader llong_s */
/*** EndHeader */
#asm
llong_s::
	ret
#endasm

/*** BeginHeader slong_ */
/*** EndHeader */
#asm
slong_::
	ret
#endasm

/*** BeginHeader slong_s */
/*** EndHeader */
#asm
slong_s::
	ret
#endasm

/*** BeginHeader slong_ss */
/*** EndHeader */
#asm
slong_ss::
	ret
#endasm

/*** BeginHeader st4_ */
/*** EndHeader */
#asm
st4_::
	ret
#endasm

/*** BeginHeader st4_s */
/*** EndHeader */
#asm
st4_s::
	ret
#endasm

/*** BeginHeader st4_ss */
/*** EndHeader */
#asm
st4_ss::
	ret
#endasm


/* Block moves. */
/*** BeginHeader doldir_s */
/*** EndHeader */
#asm
doldir_s::
	ret
#endasm

/*** BeginHeader ldir_func */
/*** EndHeader */
#asm
ldir_func::
	ret
#endasm

/*** BeginHeader lddr_func */
/*** EndHeader */
#asm
lddr_func::
	ret
#endasm


/* Switch tables and constant zeros. */
/*** BeginHeader _switch */
/*** EndHeader */
#asm
_switch::
	ret
#endasm

/*** BeginHeader long_0 */
/*** EndHeader */
#asm
long_0::
	ret
#endasm

/*** BeginHeader flt_0 */
/*** EndHeader */
#asm
flt_0::
	ret
#endasm


/* Function entry and exit. */
/*** BeginHeader sspixffn_ */
/*** EndHeader */
#asm
sspixffn_::
	ret
#endasm

/*** BeginHeader sspixff_ */
/*** EndHeader */
#asm
sspixff_::
	ret
#endasm

/*** BeginHeader sspixfn_ */
/*** EndHeader */
#asm
sspixfn_::
	ret
#endasm

/*** BeginHeader sspixf_ */
/*** EndHeader */
#asm
sspixf_::
	ret
#endasm

/*** BeginHeader sspixrffw_ */
/*** EndHeader */
#asm
sspixrffw_::
	ret
#endasm

/*** BeginHeader sspixrf_ */
/*** EndHeader */
#asm
sspixrf_::
	ret
#endasm

/*** BeginHeader sspixrff_ */
/*** EndHeader */
#asm
sspixrff_::
	ret
#endasm

/*** BeginHeader rspixffn_ */
/*** EndHeader */
#asm
rspixffn_::
	ret
#endasm

/*** BeginHeader rspixff_ */
/*** EndHeader */
#asm
rspixff_::
	ret
#endasm

/*** BeginHeader rspixfn_ */
/*** EndHeader */
#asm
rspixfn_::
	ret
#endasm

/*** BeginHeader rspixf_ */
/*** EndHeader */
#asm
rspixf_::
	ret
#endasm

/*** BeginHeader rspixrff_ */
/*** EndHeader */
#asm
rspixrff_::
	ret
#endasm

/*** BeginHeader rspixrf_ */
/*** EndHeader */
#asm
rspixrf_::
	ret
#endasm

/*** BeginHeader entint_ */
/*** EndHeader */
#asm
entint_::
	ret
#endasm

/*** BeginHeader intr1 */
/*** EndHeader */
#asm
intr1::
	ret
#endasm

/*** BeginHeader intr2 */
/*** EndHeader */
#asm
intr2::
	ret
#endasm

/*** BeginHeader intr3 */
/*** EndHeader */
#asm
intr3::
	ret
#endasm


/* Bit operations in I/O space. */
/*** BeginHeader IBIT */
/*** EndHeader */
#asm
IBIT::
	ret
#endasm

/*** BeginHeader EBIT */
/*** EndHeader */
#asm
EBIT::
	ret
#endasm

/*** BeginHeader IRES */
/*** EndHeader */
#asm
IRES::
	ret
#endasm

/*** BeginHeader ERES */
/*** EndHeader */
#asm
ERES::
	ret
#endasm

/*** BeginHeader ISET */
/*** EndHeader */
#asm
ISET::
	ret
#endasm

/*** BeginHeader ESET */
/*** EndHeader */
#asm
ESET::
	ret
#endasm


/* Bounds checks. */
/*** BeginHeader abound_e */
/*** EndHeader */
#asm
abound_e::
	ret
#endasm

/*** BeginHeader bound_e */
/*** EndHeader */
#asm
bound_e::
	ret
#endasm


/* Cofunction entry and exit. */
/*** BeginHeader cofprolog_ */
/*** EndHeader */
#asm
cofprolog_::
	ret
#endasm

/*** BeginHeader scofprolog_ */
/*** EndHeader */
#asm
scofprolog_::
	ret
#endasm

/*** BeginHeader cofepilog_ */
/*** EndHeader */
#asm
cofepilog_::
	ret
#endasm

/*** BeginHeader scofepilog_ */
/*** EndHeader */
#asm
scofepilog_::
	ret
#endasm

/*** BeginHeader __scofabandon */
/*** EndHeader */
#asm
__scofabandon::
	ret
#endasm


/* Costatement and slice support. Every costatement and every slice calls
 * funcblk_entry or __slice_entry, so their modules are compiled exactly when
 * the program has function blocks: there they declare the initialisation
 * chain, whose end holds the table of the blocks after a call of
 * funcblk_init. */
/*** BeginHeader funcblk_entry */
/*** EndHeader */
#makechain _GLOBAL_INIT
#asm
funcblk_entry::
	ret
#endasm

/*** BeginHeader funcblk_exit */
/*** EndHeader */
#asm
funcblk_exit::
	ret
#endasm

/*** BeginHeader funcblk_init */
/*** EndHeader */
#asm
funcblk_init::
	ret
#endasm

/*** BeginHeader __slice_entry */
/*** EndHeader */
#makechain _GLOBAL_INIT
#asm
__slice_entry::
	ret
#endasm

/*** BeginHeader __slice_exit */
/*** EndHeader */
#asm
__slice_exit::
	ret
#endasm

/*** BeginHeader __slice_waitfor */
/*** EndHeader */
#asm
__slice_waitfor::
	ret
#endasm

/*** BeginHeader __slice_yield */
/*** EndHeader */
#asm
__slice_yield::
	ret
#endasm

/*** BeginHeader __slice_abort */
/*** EndHeader */
#asm
__slice_abort::
	ret
#endasm


/* Waiting for cofunctions. */
/*** BeginHeader __wfdheader */
/*** EndHeader */
#asm
__wfdheader::
	ret
#endasm

/* Bit operations in memory; declared as functions so that a call of them
 * is taken for the built-in. */
/*** BeginHeader BIT */
unsigned int BIT(void* address, int bit);
/*** EndHeader */
#asm
BIT::
	ret
#endasm

/*** BeginHeader RES */
void RES(void* address, int bit);
/*** EndHeader */
#asm
RES::
	ret
#endasm

/*** BeginHeader SET */
void SET(void* address, int bit);
/*** EndHeader */
#asm
SET::
	ret
#endasm
