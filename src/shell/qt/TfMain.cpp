/*
 * Builds the main window from its control table and ties it to the window core: button clicks,
 * activation and the close box are passed on to the core, and the core reads and sets controls by
 * name through the accessors here. Controls are looked up each time by object name among the
 * window's direct children, so the names in the table are what connects the two sides.
 */
#include "shell/qt/TfMain.h"

#include "shell/core/ControlTable.h"
#include "shell/qt/AutoSizeLabel.h"
#include "shell/qt/Controls.h"
#include "shell/qt/ErrorBoxes.h"
#include "shell/qt/GuardedSlot.h"
#include "shell/qt/QtText.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <utility>

namespace tavelin {

// Searches direct children only; a name with no child of that type gives null.
template <typename Control> Control* TfMain::control(std::string_view name) const {
    return findChild<Control*>(qt::qText(name), Qt::FindDirectChildrenOnly);
}

TfMain::TfMain(CommandLine commandLine, std::string logFolder)
    : ToolWindow(Kind::Main, QSize(kMainWindow.clientWidth, kMainWindow.clientHeight)),
      MainWindow(std::move(commandLine), std::move(logFolder)) {
    setObjectName(qt::qText(kMainWindow.name));
    ShowCaption(kMainWindow.caption);
    qt::MakeControls(this, kMainWindow);

    // Every slot runs through Guarded, so an exception from a core handler is shown in the
    // escaped-error box instead of unwinding through Qt.
    MainWindowCore* core = &Core();
    connect(control<QPushButton>("bGo"), &QPushButton::clicked, this,
            qt::Guarded(core, &MainWindowCore::bGoClick));
    connect(control<QPushButton>("bHelp"), &QPushButton::clicked, this,
            qt::Guarded(core, &MainWindowCore::bHelpClick));
    connect(control<QPushButton>("bViewLog"), &QPushButton::clicked, this,
            qt::Guarded(core, &MainWindowCore::bViewLogClick));

    // FormCreate runs only once every control exists and is connected.
    core->FormCreate();
}

TfMain::~TfMain() {
    Core().FormDestroy();
}

bool TfMain::event(QEvent* event) {
    // The base handles the event first; FormActivate then runs after it on every activation,
    // guarded like the slots.
    const bool handled = ToolWindow::event(event);
    if (event->type() == QEvent::WindowActivate)
        RunEventHandler([this] { Core().FormActivate(); });
    return handled;
}

void TfMain::closeEvent(QCloseEvent* event) {
    // The close is refused here; the core decides whether and when the window goes.
    event->ignore();
    Core().CloseBoxClicked();
}

void TfMain::ShowCaption(std::string_view text) {
    // Qt reads "[*]" in a title as the modified mark; doubled, it is shown as typed.
    setWindowTitle(qt::qText(text).replace("[*]", "[*][*]"));
}

std::string TfMain::ControlText(std::string_view name) const {
    // The kind comes from the table, not from the widget: labels and edits read their own text,
    // and every other control is read as a button.
    const ControlKind kind = ControlNamed(kMainWindow, name).kind;
    if (kind == ControlKind::Label)
        return control<QLabel>(name)->text().toStdString();
    if (kind == ControlKind::Edit)
        return control<QLineEdit>(name)->text().toStdString();
    return control<QAbstractButton>(name)->text().toStdString();
}

void TfMain::SetControlText(std::string_view name, std::string_view text) {
    // Labels resize to fit their new text; every other named control is set as a button.
    if (ControlNamed(kMainWindow, name).kind == ControlKind::Label)
        control<qt::AutoSizeLabel>(name)->setAutoSizedText(qt::qText(text));
    else
        control<QAbstractButton>(name)->setText(qt::qText(text));
}

bool TfMain::IsControlChecked(std::string_view name) const {
    return control<QCheckBox>(name)->isChecked();
}

void TfMain::EnableControl(std::string_view name, bool enabled) {
    control<QWidget>(name)->setEnabled(enabled);
}

int TfMain::Progress() const {
    return control<QProgressBar>("pProgress")->value();
}

void TfMain::SetProgress(int position) {
    control<QProgressBar>("pProgress")->setValue(position);
}

void TfMain::ShowErrorBox(std::string_view message, std::string_view caption) {
    qt::ShowErrorBox(this, message, caption);
}

void TfMain::PumpMessages() {
    QCoreApplication::processEvents();
}

void TfMain::Terminate() {
    // Like a quit message: taken by whichever loop or pump runs next, it ends
    // the program's message loop once control gets back there.
    QMetaObject::invokeMethod(
        qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

} // namespace tavelin
