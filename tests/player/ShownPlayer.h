// The player's window in-process, shown and active: the control library loaded as the player
// loads it, every line the player prints kept.
#pragma once

#include "PlayerHost.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollArea>
#include <QTest>

#include <optional>

namespace rirtest {

struct ShownPlayer {
    rir::player::PlayerHost host;
    QStringList lines;

    // At `size`; none: at the size the player opens at on this screen.
    explicit ShownPlayer(std::optional<QSize> size = QSize(1052, 800))
    {
        host.OnLine = [this](const QString& line) { lines.append(line); };
        EXPECT_TRUE(host.loadControl(QStringLiteral(RIR_CONTROL_LIBRARY), QString())) << host.error().toStdString();
        if (size)
            host.resize(*size);
        host.show();
        host.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&host));
    }
    ~ShownPlayer() { host.shutDown(); }
    ShownPlayer(const ShownPlayer&) = delete;
    ShownPlayer& operator=(const ShownPlayer&) = delete;

    // Hands the control its parameters (with `assignment`, a navigation list served from its
    // folder, as the player serves one) and waits for the first problem; false when none showed.
    bool open(rir::com::ParamList params, const QString& assignment = QString())
    {
        if (!assignment.isEmpty() && !host.serveAssignment(assignment, params))
            return false;
        if (!host.start(params))
            return false;
        if (!assignment.isEmpty())
            host.runLine(QStringLiteral("EventModeInitPlayer()")); // as the player does for an assignment
        return QTest::qWaitFor([&] { return host.problemLoaded(); }, 20000);
    }
    qsizetype count(const QString& line) const { return lines.count(line); }
    // The control's window, inside the player's.
    QWidget* control() const
    {
        const auto* area = host.findChild<QScrollArea*>();
        return area ? area->widget() : nullptr;
    }
    bool inControl(const QWidget* w) const { return w && control() && control()->isAncestorOf(w); }
};

} // namespace rirtest
