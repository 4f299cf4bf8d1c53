/*
 * Both descent() overrides return the widget's own Descent and give no value instead when
 * measuring it throws an exception of any type.
 */
#include "equation/RIREqLabel.h"

namespace rir {

std::optional<int> TTDXEqLabel::descent() const
{
    try {
        return const_cast<TTDXEqLabel*>(this)->Descent();
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<int> TTDXEqEditor::descent() const
{
    try {
        return Descent();
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace rir
