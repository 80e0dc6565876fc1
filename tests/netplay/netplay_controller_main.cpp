#include <QApplication>

#include <gtest/gtest.h>

// The controller's lobby is a window: the tests need a widget application.
int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
