// The font of a text window that draws its text on a grid of equal cells.
// A font is taken only when measuring shows that it keeps the cells: the
// fixed-pitch flag a font carries, and the desktop's fixed font, are not
// always right (a monospace face with zero-width marks counts as
// proportional, and the desktop's choice may be any face at all).
#pragma once
#include <QFont>
#include <QStringList>
#include <string>

class QPaintDevice;

// True when every printable ASCII character advances by the same width in
// `font` measured on `device`.
bool KeepsCells(const QFont& font, const QPaintDevice* device);

// The families to try for a stored face, in order: the face itself (not for
// "System"), the desktop's fixed font, the generic "monospace", then every
// installed family listed as fixed pitch.
QStringList CellFontCandidates(const std::string& faceName);

// `base` in the first of `families` that keeps the cells on `device`, with
// the size and weight of `base`; `base` itself when none does.
QFont FirstCellFont(const QFont& base, const QStringList& families, const QPaintDevice* device);

// The width of a cell of `font` on `device`: its advance when the font keeps
// the cells, else the widest advance of the printable ASCII characters.
int CellWidthOf(const QFont& font, const QPaintDevice* device);

// The widest advance of the printable ASCII characters of `font` in its own
// units, from the font's design (no hinting): what a printer or a PDF file
// gives each character.
qreal WidestDesignAdvance(const QFont& font, const QPaintDevice* device);

// Only characters whose advance is checked may be drawn as one run.
bool CellSafeRun(const std::string& text);
