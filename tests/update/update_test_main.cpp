/*
 * Runs the update tests in one offscreen Qt application.
 */
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // QApplication reads this variable in its constructor.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral("1.9.9"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
