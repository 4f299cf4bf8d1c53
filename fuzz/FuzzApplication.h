// The application object a fuzz target that makes widgets needs: made once, on the offscreen
// platform, when the program has none (libFuzzer programs; the replay program makes its own).
#pragma once

#include <QApplication>

inline void ensureFuzzApplication()
{
    if (QApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}
