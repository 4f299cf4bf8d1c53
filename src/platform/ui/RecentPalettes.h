#pragma once

#include <QColor>
#include <QPalette>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <optional>
#include <vector>

namespace rir::ui {

// Palettes made from another by giving some roles one colour, in every group. Controls made
// alike start from one palette and most take one colour, so a palette made lately is handed
// out again when it was made from the same palette (a shared copy compares at once) for the
// same colour: the controls then share it instead of each building its own copy. A few are
// kept, as controls of different kinds take turns; the one used last goes first.
class RecentPalettes {
public:
    explicit RecentPalettes(std::initializer_list<QPalette::ColorRole> roles) : m_roles(roles) {}

    // Whether `pal` gives every role of these the colour in every group already, set as its own
    // (a palette given it so changes nothing: setting it again would only cost a resolution).
    bool holds(const QPalette& pal, const QColor& color) const
    {
        for (const QPalette::ColorRole role : m_roles)
            for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
                if (!pal.isBrushSet(group, role))
                    return false;
                const QBrush& brush = pal.brush(group, role);
                if (brush.style() != Qt::SolidPattern || brush.color() != color || !brush.transform().isIdentity())
                    return false;
            }
        return true;
    }

    const QPalette& with(const QPalette& from, const QColor& color)
    {
        auto found = std::find_if(m_made.begin(), m_made.end(), [&](const std::optional<Made>& m) {
            return m && m->color == color && m->from.resolveMask() == from.resolveMask() && m->from == from;
        });
        if (found == m_made.end()) {
            QPalette pal = from;
            for (const QPalette::ColorRole role : m_roles)
                pal.setColor(role, color);
            found = m_made.end() - 1;
            *found = Made{from, color, pal};
        }
        std::rotate(m_made.begin(), found, found + 1);
        return m_made.front()->made;
    }

private:
    struct Made {
        QPalette from;
        QColor color;
        QPalette made;
    };
    std::vector<QPalette::ColorRole> m_roles;
    std::array<std::optional<Made>, 4> m_made;
};

} // namespace rir::ui
