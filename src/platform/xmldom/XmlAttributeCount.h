// Finds start tags with more attributes than a bound, before libxml2 reads them: its check for
// duplicate attributes is quadratic in their number (50,000 attributes take seconds).
#pragma once

#include <QByteArray>

namespace rir::xml {

// The 1-based line of the first start tag (or markup declaration) in ASCII-compatible text
// (UTF-8 or a single-byte encoding) with more than maxAttributes attributes; 0 when there is none.
// Counts each "=" outside quoted values from the "<" to the tag's ">"; comments, CDATA sections
// and processing instructions are skipped, quoted literals of declarations too (entity texts
// are checked when the parser uses them).
int crowdedTagLine(const char* text, qsizetype size, int maxAttributes);
// The same answer found by reading the text tag by tag. crowdedTagLine first passes over text
// whose markup starts no further than maxAttributes bytes apart (no tag there can be crowded),
// and reads tag by tag only where that does not settle it.
int crowdedTagLineByTags(const char* text, qsizetype size, int maxAttributes);

// The same for a whole document as the parser will decode it: the bytes themselves, and the
// text decoded from the encoding its first bytes show (UTF-16, UCS-4, EBCDIC) and from the one
// its declaration names. A decoding error ends that reading, as it ends the parse.
int crowdedTagLineInDocument(const QByteArray& bytes, int maxAttributes);

} // namespace rir::xml
