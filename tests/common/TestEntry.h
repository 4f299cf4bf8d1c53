// The start every test program shares: a QApplication on the offscreen platform, the
// random generator seeded, then the tests. Each layer has an entry of its own
// (test_main.cpp, problem_test_main.cpp) that adds what its programs need.
#pragma once

namespace rirtest {

// Runs the program's tests; `prepare` (when given) runs once the application is made.
int RunTestProgram(int argc, char** argv, void (*prepare)() = nullptr);

} // namespace rirtest
