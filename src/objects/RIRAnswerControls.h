// What the answer controls share: the equation font of a rich view's first text style, the
// lowered one-pixel frame with the red corner mark of a finished wrong answer, and Enter, which
// checks when every input holds an answer and else moves on to the next input.
#pragma once

#include "platform/fonts/Font.h"

#include <QColor>
#include <QFont>

class QPainter;
class QRect;
class QWidget;

namespace rir {

class TCustomRichView;
class TTDXProblem;

// The font of the view's first text style (the application font without a style sheet).
QFont AnswerQFont(TCustomRichView* view);
// A font as an equation font (size in points).
Font EquationFontOf(const QFont& font);
// The same as an equation font, in the style's colour.
Font AnswerEqFont(TCustomRichView* view);
// Fills the control and draws its lowered frame.
void PaintAnswerFrame(QPainter& painter, const QRect& rect, const QColor& fill, const QColor& shadow,
                      const QColor& light);
// The red mark in the top right corner of a control of that width.
void PaintWrongMark(QPainter& painter, int width);
// The colour of the wrong-answer corner mark.
QColor WrongMarkColor();
// Enter in an answer control: the problem checks when every input holds an answer, else the
// focus goes to the next input.
void AnswerEnterPressed(TTDXProblem* problem, QWidget* control);

} // namespace rir
