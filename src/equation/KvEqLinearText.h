// Helpers of the linear-text writer: the forms of number runs, and keeping a written text from
// reading back as the quoted-number keyword.
#pragma once

#include <QString>

namespace rir {

class TKvEqNode;
class TKvEqDocument;

// A written "num(" (any case) would read back as the quoted-number keyword: an empty group
// is put between "nu" and "m", which reads back to the same nodes.
void BreakQuotedNumberKeyword(QString& text);

// The linear text of a number run of the document: its CNUM, CURR or NEGP form when the
// document's settings call for one and that form reads back to the same run (or to a run
// that is written the same way), else the run's escaped text.
QString WriteNumberRun(const TKvEqDocument& doc, const QString& run);

} // namespace rir
