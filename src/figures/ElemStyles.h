// The words and units of the figure text form: colour names, fill patterns, line styles,
// arc quadrants, and the coordinate scale (x as it is, y times 0.78125).
#pragma once

#include "figures/AbsElem.h"

#include <QString>

namespace rir {

// An unknown name gives white (255, 255, 255).
TColor TdlColorByName(const QString& name);
// An unknown word shows a message and gives a solid fill.
TElementFillStyle TdlFillStyle(const QString& word);
// An unknown word raises "Unexpected line style in Figure TDL <word>".
TLineStyle TdlLineStyle(const QString& word);
// "0", "90", "180", "270" and "360" (as 0); anything else raises.
int TdlArcAngle(const QString& text);

double TdlXFloat(double x);
double TdlYFloat(double y);
// Rounded to the nearest integer, halves to even.
int TdlX(double x);
int TdlY(double y);

} // namespace rir
