// The expanded line the front end leaves for the parser, with its two
// position maps, and the directive numbers read from it: the role the
// parser's utilities and the memory classes reach through their links.
#pragma once
#include <cstdint>

#include "cc_frontend.h"
#include "cc_parseglue.h"
#include "cc_parseutil.h"

class ExpandedLineAccess final : public LogicalLineAccess, public DirectiveLongReader {
public:
    explicit ExpandedLineAccess(CompilerFrontEnd& frontEnd) : frontEnd_(frontEnd) {}

    ExpandableBuffer<char>& Text() override { return *frontEnd_.expander.ExpandedLine; }
    PositionMap& LineMap() override { return *frontEnd_.expander.ExpandedLineMap; }
    PositionMap& ColumnMap() override { return *frontEnd_.expander.ExpandedColumnMap; }
    int32_t ParseDirectiveLong(int offset) override { return frontEnd_.dispatch.ParseDirectiveLong(offset); }

private:
    CompilerFrontEnd& frontEnd_;
};
