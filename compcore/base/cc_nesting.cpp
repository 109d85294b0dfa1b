#include "cc_nesting.h"

#include "cc_report.h"
#include "stack_room.h"
#include "xerr.h"

void CheckNestingRoom(MessageReporter& reporter, MessageId tooDeep) {
    if (vl::StackLeft() >= kNestingStackReserve) return;
    reporter.ReportFatalError(tooDeep);
    // A fatal stop made before lists nothing more, but this level must not
    // go deeper either.
    THROW_AT(xCCErrOvflo);
}
