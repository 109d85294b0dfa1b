// The link room's statement line table behind the compile driver's seam.
// The driver has already made a source's start 1-based; whatever is still
// pending when the table is written belongs to the finished compile and is
// committed first. The seam is the driver's, so the adapter is made here and
// handed out as that seam alone.
#pragma once
#include <memory>

class CompileLineTable;
class LineTable;

std::unique_ptr<CompileLineTable> MakeSessionLineTable(LineTable& table);
