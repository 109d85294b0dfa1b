/*
 * Writes a function's exit: the first exit inside a body records its address in the function
 * context, and later exits read it back to jump there.
 */
#include "cc_return.h"

#include "cc_decl.h"  // CofunctionInstanceCount
#include "cc_parsestate.h"
#include "cc_parseutil.h"

void ReturnExit::EmitExit(bool returnsValue) {
    if (function_.epilogDone) {
        emission_.EmitJump(function_.epilogAddress);
        return;
    }
    function_.epilogDone = function_.inBody;
    // Taken before the epilog is emitted, so the recorded address is that of its first byte.
    function_.epilogAddress = emission_.CurrentCodeAddress();
    const DeclarationAttributes& attributes = parse_.FunctionAttributes;
    if (CofunctionInstanceCount(attributes) == 0) {
        emission_.EmitEpilog(returnsValue);
        return;
    }
    emission_.EmitCofunctionEpilog(attributes.third & kCodeSingleUser);
    util_.MarkStatementAtCursor(0);
}
