/*
 * Checks that CommandLine gives parameter n as the n-th argument after the program's path,
 * unchanged even with blanks inside, and an empty string for any index past the last.
 */
#include "ShellTesting.h"
#include "shell/core/CommandLine.h"

#include <QtTest>

using tavelin::CommandLine;

class CommandLineTest : public QObject {
    Q_OBJECT

private slots:
    void givesTheArgumentsAsHandedOver() {
        const CommandLine commandLine({"/usr/bin/Tavelin", "/autorun now", "x"});
        QCOMPARE(commandLine.CommandLineParameter(1), std::string("/autorun now"));
        QCOMPARE(commandLine.CommandLineParameter(2), std::string("x"));
        QCOMPARE(commandLine.CommandLineParameter(3), std::string());
        QCOMPARE(CommandLine({"/usr/bin/Tavelin"}).CommandLineParameter(1), std::string());
    }
};

TAVELIN_QTEST_MAIN(CommandLineTest)
#include "CommandLine-test.moc"
