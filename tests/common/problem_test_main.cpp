// Entry of the test programs that make problems: the object kinds of every layer are
// registered, as the player registers them, and every walk that places controls checks that a
// control it passes over has not changed unreported (a check that only tests turn on).
#include "common/TestEntry.h"

#include "host/BuiltinObjectKinds.h"
#include "problem/RIRObjectManager.h"

int main(int argc, char** argv)
{
    return rirtest::RunTestProgram(argc, argv, [] {
        rir::RegisterBuiltinObjectKinds();
        rir::TTDXObjectManager::SetPlacingReportsChecked(true);
    });
}
