// The one process-wide maker of the style sheet every problem panel gives its problems, so
// that all panels and problems share the same numbered text and paragraph styles.
#pragma once

#include "platform/richview/RVStyle.h"

#include <QString>
#include <memory>

namespace rir {

class TTDXFactory {
public:
    virtual ~TTDXFactory() = default;

    QString BaseFontName = QStringLiteral("Times New Roman");
    int BaseFontSize = 11; // points

    // A new sheet with the standard styles: text styles Normal, Monospaced, Superscript,
    // Subscript, Symbol, HintHeader, Instructions, _Hyperlink, Bold; paragraph styles
    // Normal, HintHeader, Center (in that order: the position is the style number).
    virtual std::unique_ptr<TRVStyle> CreateStyleSheet() const;

    // The instance of the process.
    static TTDXFactory& instance();
};

} // namespace rir
