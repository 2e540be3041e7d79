/*
 * Checks the application object that TAVELIN_QTEST_MAIN builds: its name, style, palette, font,
 * icon and quit behaviour. A data-driven test also checks how UseOffscreenWithoutDisplay sets
 * QT_QPA_PLATFORM from DISPLAY, WAYLAND_DISPLAY and any platform the user already chose.
 */
#include "ShellTesting.h"
#include "shell/qt/TavelinApplication.h"

#include <QApplication>
#include <QProxyStyle>
#include <QtTest>

#include <cstdlib>

using namespace tavelin;

namespace {

// A null QString unsets the variable, while an empty one sets it to empty; the "empty display" row
// relies on that difference.
void setOrUnset(const char* name, const QString& value) {
    if (value.isNull())
        unsetenv(name);
    else
        setenv(name, value.toUtf8().constData(), 1);
}

} // namespace

class TavelinApplicationTest : public QObject {
    Q_OBJECT

private slots:
    void hasTheTitleTheClassicLookAndTheIcon() {
        QCOMPARE(QApplication::applicationName(), "Tavelin");
        // A display name would be appended to every window caption.
        QVERIFY(QGuiApplication::applicationDisplayName() == "Tavelin");
        // The application style is a proxy, and its base style is compared by name.
        auto* style = qobject_cast<QProxyStyle*>(QApplication::style());
        QVERIFY(style);
        QCOMPARE(style->baseStyle()->name(), "windows");
        QCOMPARE(QApplication::palette().color(QPalette::Button), QColor(0xd4, 0xd0, 0xc8));
        QCOMPARE(QApplication::font().family(), "Tahoma");
        QCOMPARE(QApplication::font().pixelSize(), 11);
        const QIcon icon = QApplication::windowIcon();
        QVERIFY(!icon.isNull());
        // value(0) yields an invalid QSize when the icon has no sizes, so the comparison fails
        // without indexing an empty list.
        QCOMPARE(icon.availableSizes().value(0), QSize(32, 32));
        QVERIFY(!QApplication::quitOnLastWindowClosed());
    }

    void choosesOffscreenOnlyWithoutAnyDisplay_data() {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("waylandDisplay");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("chosen");

        // In every column, a null string means the variable is unset. A null "chosen" means the
        // call must leave QT_QPA_PLATFORM unset, as in the X and Wayland rows.
        QTest::newRow("no display") << QString() << QString() << QString() << "offscreen";
        QTest::newRow("empty display") << "" << QString() << QString() << "offscreen";
        QTest::newRow("X display") << ":0" << QString() << QString() << QString();
        QTest::newRow("Wayland display") << QString() << "wayland-0" << QString() << QString();
        QTest::newRow("platform chosen by the user") << QString() << QString() << "vnc"
                                                     << "vnc";
    }

    void choosesOffscreenOnlyWithoutAnyDisplay() {
        QFETCH(QString, display);
        QFETCH(QString, waylandDisplay);
        QFETCH(QString, platform);
        QFETCH(QString, chosen);
        // The test process's own setting is saved here and put back before QCOMPARE, because a
        // failed QCOMPARE returns at once.
        const QByteArray savedPlatform = qgetenv("QT_QPA_PLATFORM");
        setOrUnset("DISPLAY", display);
        setOrUnset("WAYLAND_DISPLAY", waylandDisplay);
        setOrUnset("QT_QPA_PLATFORM", platform);

        qt::UseOffscreenWithoutDisplay();

        // An unset variable is read as a null QString, so that it equals a null "chosen".
        const QString result = qEnvironmentVariableIsSet("QT_QPA_PLATFORM")
                                   ? qEnvironmentVariable("QT_QPA_PLATFORM")
                                   : QString();
        qputenv("QT_QPA_PLATFORM", savedPlatform);
        QCOMPARE(result, chosen);
    }
};

TAVELIN_QTEST_MAIN(TavelinApplicationTest)
#include "TavelinApplication-test.moc"
