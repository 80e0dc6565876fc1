#include "tests/netplay/program_guest.h"
#include "tests/netplay/program_guest_step.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstring>

// The controller's lobby is a window: the tests need a widget application.
// Run as "--program-guest <invite> <game> <folder>", the binary is the
// program's own guest of a test instead.
int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc == 5 && std::strcmp(argv[1], ProgramGuest::kStepArgument) == 0)
        return runProgramGuestStep(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                                   QString::fromLocal8Bit(argv[4]));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
