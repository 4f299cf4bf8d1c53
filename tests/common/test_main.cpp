// Entry of the test programs of the layers below the problem (platform, expressions, rich
// text, equations, graphs, ...): they make no problems, so they register no object kinds.
#include "common/TestEntry.h"

int main(int argc, char** argv)
{
    return rirtest::RunTestProgram(argc, argv);
}
