#include "ShellTesting.h"
#include "shell/core/CommandLine.h"

#include <QtTest>

using tavelin::CommandLine;
using tavelin::ParameterOfCommandLine;

class CommandLineTest : public QObject {
    Q_OBJECT

private slots:
    void cutsParametersByTheWindowsRule_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("parameter");

        QTest::newRow("program alone") << "Tavelin.exe" << 1 << "";
        QTest::newRow("program") << "Tavelin.exe /autorun" << 0 << "Tavelin.exe";
        QTest::newRow("first parameter") << "Tavelin.exe /autorun" << 1 << "/autorun";
        QTest::newRow("second parameter") << "Tavelin.exe x /autorun" << 2 << "/autorun";
        QTest::newRow("beyond the last") << "Tavelin.exe /autorun" << 2 << "";
        QTest::newRow("quoted program path with blanks")
            << "\"C:\\Program Files\\Tavelin.exe\" /autorun" << 1 << "/autorun";
        QTest::newRow("quoted switch") << "Tavelin.exe \"/autorun\"" << 1 << "/autorun";
        QTest::newRow("blanks inside a quoted stretch")
            << "Tavelin.exe \"now /autorun please\"" << 1 << "now /autorun please";
        QTest::newRow("quoted stretch inside a parameter")
            << "Tavelin.exe x\"a b\"y z" << 1 << "xa by";
        QTest::newRow("quote open to the end of the line")
            << "Tavelin.exe \"/auto run" << 1 << "/auto run";
        QTest::newRow("tabs and control characters separate")
            << "Tavelin.exe\t\x01/autorun\x1f" << 1 << "/autorun";
        QTest::newRow("empty quoted pair counts as a blank")
            << "Tavelin.exe \"\" /autorun" << 1 << "/autorun";
        QTest::newRow("several empty pairs") << "Tavelin.exe \"\"\"\" x" << 1 << "x";
        QTest::newRow("leading blanks") << "   Tavelin.exe   a  " << 1 << "a";
        QTest::newRow("a zero character ends the line")
            << QString::fromLatin1("Tavelin.exe \0 /autorun", 22) << 1 << "";
        QTest::newRow("a quote open at the end gives nothing") << "Tavelin.exe \"" << 1 << "";
        QTest::newRow("characters above 127 are ordinary")
            << "T.exe \u00e9t\u00e9 x" << 1 << "\u00e9t\u00e9";
        QTest::newRow("empty line") << "" << 0 << "";
    }

    void cutsParametersByTheWindowsRule() {
        QFETCH(QString, line);
        QFETCH(int, n);
        QFETCH(QString, parameter);
        const QByteArray bytes = line.toUtf8();
        QCOMPARE(
            QString::fromStdString(ParameterOfCommandLine(
                std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), n)),
            parameter);
    }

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
