#include "shell/qt/TfMain.h"

#include "shell/core/ControlTable.h"
#include "shell/qt/AutoSizeLabel.h"
#include "shell/qt/Controls.h"
#include "shell/qt/ErrorBoxes.h"
#include "shell/qt/EventHandler.h"
#include "shell/qt/QtText.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <utility>

namespace tavelin {

template <typename Control> Control* TfMain::control(const char* name) const {
    return findChild<Control*>(name, Qt::FindDirectChildrenOnly);
}

TfMain::TfMain(CommandLine commandLine, std::string logFolder)
    : ToolWindow(Kind::Main, QSize(kMainWindow.clientWidth, kMainWindow.clientHeight)),
      m_core(*this, std::move(commandLine), std::move(logFolder)) {
    setObjectName(qText(kMainWindow.name));
    SetCaption(kMainWindow.caption);
    MakeControls(this, kMainWindow);
    lStatus = control<AutoSizeLabel>("lStatus");
    ePath = control<QLineEdit>("ePath");
    bGo = control<QPushButton>("bGo");
    eDays = control<QLineEdit>("eDays");
    cDoDecompress = control<QCheckBox>("cDoDecompress");
    bHelp = control<QPushButton>("bHelp");
    cDoDefrag = control<QCheckBox>("cDoDefrag");
    cDoCompress = control<QCheckBox>("cDoCompress");
    bViewLog = control<QPushButton>("bViewLog");
    lPercentCompressed = control<AutoSizeLabel>("lPercentCompressed");
    pProgress = control<QProgressBar>("pProgress");

    connect(bGo, &QPushButton::clicked, this, Guarded(&m_core, &MainWindowCore::bGoClick));
    connect(bHelp, &QPushButton::clicked, this, Guarded(&m_core, &MainWindowCore::bHelpClick));
    connect(bViewLog, &QPushButton::clicked, this,
            Guarded(&m_core, &MainWindowCore::bViewLogClick));

    m_core.FormCreate();
}

TfMain::~TfMain() {
    m_core.FormDestroy();
}

bool TfMain::event(QEvent* event) {
    const bool handled = ToolWindow::event(event);
    if (event->type() == QEvent::WindowActivate)
        RunEventHandler([this] { m_core.FormActivate(); });
    return handled;
}

void TfMain::closeEvent(QCloseEvent* event) {
    event->ignore();
    m_core.CloseBoxClicked();
}

std::string TfMain::Caption() const {
    return m_caption;
}

void TfMain::SetCaption(std::string_view text) {
    m_caption = text;
    // Qt reads "[*]" in a title as the modified mark; doubled, it is shown as typed.
    setWindowTitle(qText(text).replace("[*]", "[*][*]"));
}

std::string TfMain::StatusText() const {
    return lStatus->text().toStdString();
}

void TfMain::SetStatusText(std::string_view text) {
    lStatus->setAutoSizedText(qText(text));
}

std::string TfMain::PercentText() const {
    return lPercentCompressed->text().toStdString();
}

void TfMain::SetPercentText(std::string_view text) {
    lPercentCompressed->setAutoSizedText(qText(text));
}

int TfMain::Progress() const {
    return pProgress->value();
}

void TfMain::SetProgress(int position) {
    pProgress->setValue(position);
}

std::string TfMain::GoCaption() const {
    return bGo->text().toStdString();
}

void TfMain::SetGoCaption(std::string_view text) {
    bGo->setText(qText(text));
}

void TfMain::SetControlEnabled(RunControlId control, bool enabled) {
    QWidget* widget = nullptr;
    switch (control) {
    case RunControlId::bViewLog:
        widget = bViewLog;
        break;
    case RunControlId::bHelp:
        widget = bHelp;
        break;
    case RunControlId::bGo:
        widget = bGo;
        break;
    case RunControlId::cDoCompress:
        widget = cDoCompress;
        break;
    case RunControlId::cDoDecompress:
        widget = cDoDecompress;
        break;
    case RunControlId::cDoDefrag:
        widget = cDoDefrag;
        break;
    case RunControlId::ePath:
        widget = ePath;
        break;
    case RunControlId::eDays:
        widget = eDays;
        break;
    }
    widget->setEnabled(enabled);
}

std::string TfMain::PathText() const {
    return ePath->text().toStdString();
}

std::string TfMain::DaysText() const {
    return eDays->text().toStdString();
}

bool TfMain::DoCompress() const {
    return cDoCompress->isChecked();
}

bool TfMain::DoDecompress() const {
    return cDoDecompress->isChecked();
}

bool TfMain::DoDefrag() const {
    return cDoDefrag->isChecked();
}

void TfMain::ShowErrorBox(std::string_view message, std::string_view caption) {
    tavelin::ShowErrorBox(this, message, caption);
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
