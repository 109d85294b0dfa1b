/*
 * Builds the ring pane; Setup runs here, not in the base constructor, because Core() needs the
 * finished core_.
 */
#include "text_circular.h"

cTextCircular::cTextCircular(int rows, int columns, int minimumRows, TextWindowsState& shared,
                             const TextLookSource& look, Beeper& beeper, FunctionLookup& lookup,
                             vl::MessageBoxes& boxes, QWidget* parent)
    : cTextDisplay(shared, look, beeper, lookup, parent),
      core_(*this, shared, DefaultWordClasses(), boxes, rows, columns, minimumRows) {
    Setup();
}
