// Answering a shown multiple choice with the mouse, as a student does.
#pragma once
#include "objects/RIRMultChoice.h"
#include "objects/RIRMultChoiceControl.h"

#include <QTest>

namespace rirtest {

// The panel position that shows the answer with this text (-1: none).
inline int positionOf(rir::TTDXMultChoice& choice, const QString& text)
{
    for (int p = 0; p < choice.AnswerCount(); ++p)
        if (choice.AnswerAt(p)->Text.contains(u'>' + text + u'<'))
            return p;
    return -1;
}

// A click on the button of the answer at this position.
inline void click(rir::TTDXMCControl* panel, int position)
{
    rir::TTDXMCGlyphButton* button = panel->GetPanel(position)->Button();
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, button->height() / 2));
}

} // namespace rirtest
