// What the host's tests share: a course server on the loopback that records what it gets, the
// host's main loop run through steps, and the page created in its host's window.
#pragma once

#include "PageHost.h"
#include "TestServer.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class QDialog;
class QWidget;

namespace otherhost {

// A problem with one answer box whose answer is 2.
QByteArray problemXml(const QString& text);

// The course server: a test of three items, its items, a single problem, and the posts.
struct CourseServer {
    rirtest::TestServer server;
    // Posts to /flaky so far: the first one fails late (a 500 after a while), the others pass.
    std::atomic<int> flakyPosts{0};
    CourseServer();
    QString url(const char* path) const { return server.url(QString::fromLatin1(path)); }
    // A page's parameters that open the test at its first item.
    ParamList testPage() const;
    // The same for a homework of two items.
    ParamList homeworkPage() const;
    size_t posts() const;
    // The bodies of the posts to `path` (a test's answers unscrambled), in the order they came.
    std::vector<QString> postBodies(const char* path = "/submit") const;
};

// One step of the host: it runs, from a timer of the host, once `when` holds, from the main loop
// itself or (Inside) from a loop an earlier step is waiting in (a check's popup, a dialog).
struct Step {
    const char* what;
    std::function<bool()> when; // none: at once
    std::function<void()> act;
    enum Where { MainLoop, Inside } where = MainLoop;
};

// Runs the application's event loop, the host's own main loop, through the steps in their
// order, and ends after the last one; a step that never comes fails the test by its name. A
// step may run a loop of its own (a check's popup, a dialog): the next steps that say so run
// inside it.
void runMainLoop(const std::vector<Step>& steps, int limitMs = 30000);

// The window the control opened and waits on (a popup, a dialog, a box), if any.
QDialog* openDialog();

// A window of the host's own around the part that holds the control's window: the control's
// windows (a print's progress) belong to it, and the host deletes it with the control inside.
QWidget* windowAround(PageHost& page);

// A top-level window shown now whose title is `title`, or whose class is `className`.
bool windowShown(const char* title, const char* className = nullptr);

// The page created in its host's window and, when given, handed its parameters.
testing::AssertionResult opened(PageHost& page, const std::optional<ParamList>& params = std::nullopt);

std::string text(const Answer& a);

// The host as a program of its own, run by a test (an application object is made once per
// process): `--host-road=NAME SERVER` ends its application by that road; see ClosingRoadsTest.
int runHostRoad(int argc, char** argv);

} // namespace otherhost
