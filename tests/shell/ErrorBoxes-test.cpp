/*
 * Tests how error text reaches the user. EscapedErrorText adds a full stop only when the last
 * character sorts after it. ShowErrorBox shows exactly the given text and caption, with one OK
 * button and no icon. An error thrown inside RunEventHandler, or from any receiver's event, ends
 * as a box titled Tavelin while the program goes on. BoxCloser collects the boxes shown while it
 * lives, so each test creates it before the code that shows a box.
 */
#include "ShellTesting.h"
#include "platform/Errors.h"
#include "shell/core/EscapedError.h"
#include "shell/core/EventHandler.h"
#include "shell/qt/ErrorBoxes.h"

#include <QPushButton>
#include <QtTest>

using namespace tavelin;
using namespace tavelin::test;

namespace {

// Throws only for user events, so every other event keeps QObject's handling and only the test's
// own sent event reaches the application object's catch.
class ThrowingReceiver : public QObject {
public:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User)
            throw EConvertError("Not a valid integer");
        return QObject::event(event);
    }
};

} // namespace

class ErrorBoxesTest : public QObject {
    Q_OBJECT

private slots:
    // The rule goes by character order: '.' is 0x2E, so a comma (0x2C), hyphen (0x2D), '!' (0x21)
    // or ')' (0x29) keeps the text as it is, while '/' (0x2F), digits, letters and é get the stop.
    void addsAFullStopOnlyAfterCharactersSortingAfterIt_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");

        QTest::newRow("letter") << "Access denied"
                                << "Access denied.";
        QTest::newRow("digit") << "Code: 5"
                               << "Code: 5.";
        QTest::newRow("full stop") << "Done."
                                   << "Done.";
        QTest::newRow("exclamation mark") << "Failed!"
                                          << "Failed!";
        QTest::newRow("closing parenthesis") << "(none)"
                                             << "(none)";
        QTest::newRow("comma") << "a,"
                               << "a,";
        QTest::newRow("hyphen") << "a-"
                                << "a-";
        QTest::newRow("slash sorts after the full stop") << "a/"
                                                         << "a/.";
        // Only the last character counts: a full stop before a line break does not stop one being
        // added at the end.
        QTest::newRow("line break") << "System Error.  Code: 5.\nAccess denied"
                                    << "System Error.  Code: 5.\nAccess denied.";
        QTest::newRow("character above 127") << "caf\u00e9"
                                             << "caf\u00e9.";
        // Empty text has no last character and stays empty.
        QTest::newRow("empty") << ""
                               << "";
    }

    void addsAFullStopOnlyAfterCharactersSortingAfterIt() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(QString::fromStdString(EscapedErrorText(message.toStdString())), shown);
    }

    void errorBoxShowsMessageAndCaptionWithOneOkAndNoIcon() {
        BoxCloser closer;
        qt::ShowErrorBox(nullptr, "Please enter a valid number of days.  For example, 90.",
                         "Tavelin - Error");
        QCOMPARE(closer.boxes().size(), 1u);
        const SeenBox& box = closer.boxes().front();
        QCOMPARE(box.caption, "Tavelin - Error");
        QCOMPARE(box.text, "Please enter a valid number of days.  For example, 90.");
        QCOMPARE(box.icon, QMessageBox::NoIcon);
        QCOMPARE(box.buttonCount, 1);
        QCOMPARE(box.buttonText, "OK");
    }

    void errorBoxShowsMarkupAsTyped() {
        BoxCloser closer;
        // The markup must appear as typed, tags and all, not as bold text.
        qt::ShowErrorBox(nullptr, "<b>C:\\x</b>", "Tavelin - Error");
        QCOMPARE(closer.boxes().size(), 1u);
        QCOMPARE(closer.boxes().front().text, "<b>C:\\x</b>");
    }

    // An error escaping one of the program's handlers is shown with the
    // title "Tavelin", and the program goes on.
    void errorEscapingAHandlerIsShownAndTheProgramGoesOn() {
        QWidget window;
        auto* button = new QPushButton("Throw", &window);
        button->setGeometry(0, 0, 80, 20);
        int clicks = 0;
        connect(button, &QPushButton::clicked, [&clicks] {
            RunEventHandler([&clicks] {
                ++clicks;
                throw EOSError(5);
            });
        });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        BoxCloser closer;
        // The second click shows that the first error left the handler working: both clicks run,
        // and each gives its own box.
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::mouseClick(button, Qt::LeftButton);

        QCOMPARE(clicks, 2);
        QCOMPARE(closer.boxes().size(), 2u);
        const SeenBox& box = closer.boxes().front();
        QCOMPARE(box.caption, "Tavelin");
        // The box text is the escaped error text, so the full-stop rule applies here too.
        QCOMPARE(box.text, QString::fromStdString(EscapedErrorText(EOSError(5).what())));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttonCount, 1);
    }

    // Any other receiver's error is caught by the application object.
    void applicationObjectCatchesWhatElseEscapes() {
        ThrowingReceiver receiver;
        BoxCloser closer;
        QEvent event(QEvent::User);
        // The result is false because the throw is caught instead of the event being handled, and
        // the text has gained a full stop on the way.
        QCOMPARE(QCoreApplication::sendEvent(&receiver, &event), false);
        QCOMPARE(closer.boxes().size(), 1u);
        QCOMPARE(closer.boxes().front().caption, "Tavelin");
        QCOMPARE(closer.boxes().front().text, "Not a valid integer.");
    }
};

TAVELIN_QTEST_MAIN(ErrorBoxesTest)
#include "ErrorBoxes-test.moc"
