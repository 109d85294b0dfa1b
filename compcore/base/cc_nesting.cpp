#include "cc_nesting.h"

#include "cc_report.h"
#include "message_ids.h"
#include "stack_room.h"
#include "xerr.h"

void CheckNestingRoom(MessageReporter& reporter) {
    if (vl::StackLeft() >= kNestingStackReserve) return;
    reporter.ReportFatalError(kMsgExpressionTooDeep);
    // A fatal stop made before lists nothing more, but this level must not
    // go deeper either.
    THROW_AT(xCCErrOvflo);
}
