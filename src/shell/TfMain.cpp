/*
 * Builds the main window with fixed geometry and implements RunWindow over its controls, so m_run
 * reads its inputs and shows progress through this window. Clicks on Go and View Log go to m_run,
 * and Help shows the help window. Each click handler is wrapped by Guarded, so an exception shows
 * an error box. On the first activation, a first parameter containing "/autorun" starts a run
 * without a click. Closing the window is turned into a queued exit of the application.
 */
#include "shell/TfMain.h"

#include "shell/AutoSizeLabel.h"
#include "shell/ErrorBoxes.h"
#include "shell/EventHandler.h"
#include "shell/QtText.h"
#include "shell/TfHelp.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <limits>
#include <utility>

namespace tavelin {

namespace {

constexpr int kLabelHeight = 13;

// Every label gets the same 13-pixel height and is placed by its top-left corner.
AutoSizeLabel* makeLabel(QWidget* window, const char* name, const char* text, int left, int top) {
    auto* label = new AutoSizeLabel(text, QPoint(left, top), kLabelHeight, window);
    label->setObjectName(name);
    // Labels paint the window's colour behind their text.
    label->setAutoFillBackground(true);
    return label;
}

QLineEdit* makeEdit(QWidget* window, const char* name, const char* text, QRect geometry) {
    auto* edit = new QLineEdit(text, window);
    edit->setObjectName(name);
    edit->setGeometry(geometry);
    // Any text of any length can be typed; the run checks it.
    edit->setMaxLength(std::numeric_limits<int>::max());
    return edit;
}

QPushButton* makeButton(QWidget* window, const char* name, const char* text, QRect geometry) {
    auto* button = new QPushButton(text, window);
    button->setObjectName(name);
    button->setGeometry(geometry);
    // No default button: Enter presses nothing.
    button->setAutoDefault(false);
    return button;
}

QCheckBox* makeCheckBox(QWidget* window, const char* name, const char* text, QRect geometry) {
    auto* checkBox = new QCheckBox(text, window);
    checkBox->setObjectName(name);
    checkBox->setGeometry(geometry);
    // Every check box starts checked, so compress, decompress and defragment are all on by
    // default.
    checkBox->setChecked(true);
    return checkBox;
}

} // namespace

// A fixed 362 by 230 window; every control below is placed at absolute coordinates, with no
// layout.
TfMain::TfMain(CommandLine commandLine, std::string logFolder)
    : ToolWindow(Kind::Main, QSize(362, 230)), m_commandLine(std::move(commandLine)),
      m_run(*this, std::move(logFolder)) {
    setObjectName("fMain");
    // Goes through SetCaption, so m_caption and the shown title agree from the start.
    SetCaption("Quorvel - Tavelin v1.04");

    lPath = makeLabel(this, "lPath", "Path:", 8, 31);
    ePath = makeEdit(this, "ePath", "C:\\*", QRect(40, 27, 317, 21));
    bGo = makeButton(this, "bGo", "Go", QRect(279, 58, 78, 20));
    lStatus = makeLabel(this, "lStatus", "Waiting...", 8, 8);
    lCompressFilesModified =
        makeLabel(this, "lCompressFilesModified", "Compress Files Modified More Than...", 8, 56);
    eDays = makeEdit(this, "eDays", "90", QRect(8, 75, 41, 21));
    lDays = makeLabel(this, "lDays", "Days Ago", 55, 78);
    cDoDecompress = makeCheckBox(this, "cDoDecompress",
                                 "Decompress files that were modified after specified date.",
                                 QRect(8, 120, 361, 17));
    lRecommend1 =
        makeLabel(this, "lRecommend1",
                  "It is strongly recommended that you defragment your drive after ", 8, 160);
    lRecommend2 = makeLabel(this, "lRecommend2", "running this program...", 8, 173);
    bHelp = makeButton(this, "bHelp", "Help", QRect(279, 81, 78, 20));
    cDoDefrag = makeCheckBox(this, "cDoDefrag", "Defragment After Running", QRect(8, 137, 154, 17));
    lWildCard = makeLabel(this, "lWildCard",
                          "NOTE: You must include a wild card in the path such as C:\\* or C:\\*.*",
                          8, 188);
    cDoCompress = makeCheckBox(this, "cDoCompress",
                               "Compress files that were modified before specified date.",
                               QRect(8, 103, 349, 17));
    bViewLog = makeButton(this, "bViewLog", "View Log", QRect(198, 58, 75, 20));
    lPercentCompressed =
        makeLabel(this, "lPercentCompressed", "Percent of Files Compressed: ?", 180, 138);
    // Unlike the other labels, this one leaves its background unpainted.
    lPercentCompressed->setAutoFillBackground(false);
    pProgress = new QProgressBar(this);
    pProgress->setObjectName("pProgress");
    pProgress->setGeometry(8, 205, 349, 17);
    // The 0 to 100 range is the one RunWindow's Progress and SetProgress use.
    pProgress->setRange(0, 100);
    pProgress->setValue(0);
    pProgress->setTextVisible(false);
    // The bar takes no focus, so the tab chain below covers only the edits, buttons and check
    // boxes.
    pProgress->setFocusPolicy(Qt::NoFocus);

    setTabOrder(ePath, bGo);
    setTabOrder(bGo, eDays);
    setTabOrder(eDays, cDoDecompress);
    setTabOrder(cDoDecompress, bHelp);
    setTabOrder(bHelp, cDoDefrag);
    setTabOrder(cDoDefrag, cDoCompress);
    setTabOrder(cDoCompress, bViewLog);
    // The first tab stop has the focus when the window is first activated.
    ePath->setFocus();

    // All three slots go through Guarded, so an exception from a handler shows a box and the
    // program goes on.
    connect(bGo, &QPushButton::clicked, this, Guarded(this, &TfMain::bGoClick));
    connect(bHelp, &QPushButton::clicked, this, Guarded(this, &TfMain::bHelpClick));
    connect(bViewLog, &QPushButton::clicked, this, Guarded(this, &TfMain::bViewLogClick));

    // Called last, once every control exists.
    FormCreate();
}

TfMain::~TfMain() {
    FormDestroy();
}

void TfMain::FormCreate() {
    // Lets FormActivate act on the first activation only.
    FFirstActivation = true;
    m_run.FAutoRun = false;
    m_run.FLog.clear();
}

void TfMain::FormDestroy() {
    m_run.FLog = {};
}

void TfMain::FormActivate() {
    if (!FFirstActivation)
        return;
    // Uses find, not equality: any first parameter containing "/autorun" counts. Without it,
    // FFirstActivation stays true, so each later activation checks again and returns here.
    if (m_commandLine.CommandLineParameter(1).find("/autorun") == std::string::npos)
        return;
    // Both before the pump: an activation delivered by it, or by the run's
    // own pumps, must not start a second run.
    m_run.FAutoRun = true;
    FFirstActivation = false;
    // Pending events are handled before the run starts. The two flags above keep any activation
    // handled here from starting a second run.
    PumpMessages();
    bGoClick();
}

void TfMain::bGoClick() {
    m_run.bGoClick();
}

void TfMain::bHelpClick() {
    // Show, raise and activate, so a help window that was hidden, or lies behind other windows,
    // comes to the front.
    fHelp->show();
    fHelp->raise();
    fHelp->activateWindow();
}

void TfMain::bViewLogClick() {
    m_run.bViewLogClick();
}

bool TfMain::event(QEvent* event) {
    // The base class handles the event first, and its result is returned unchanged. The activation
    // hook has no Guarded slot, so it is wrapped by RunEventHandler here.
    const bool handled = ToolWindow::event(event);
    if (event->type() == QEvent::WindowActivate)
        RunEventHandler([this] { FormActivate(); });
    return handled;
}

void TfMain::closeEvent(QCloseEvent* event) {
    // Ignored, so the window does not close on its own. Terminate queues the exit, and the message
    // loop ends once control gets back to it.
    event->ignore();
    Terminate();
}

std::string TfMain::Caption() const {
    // Returns the stored text, not the window title, in which "[*]" is doubled.
    return m_caption;
}

void TfMain::SetCaption(std::string_view text) {
    m_caption = text;
    // Qt reads "[*]" in a title as the modified mark; doubled, it is shown as typed.
    setWindowTitle(qText(text).replace("[*]", "[*][*]"));
}

std::string TfMain::StatusText() const {
    // Read back from the label, as UTF-8 from its QString.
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
    // Maps each of the eight RunControlId values to its widget.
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
    // Qualified, so the call reaches the free function in ErrorBoxes rather than this member.
    tavelin::ShowErrorBox(this, message, caption);
}

void TfMain::PumpMessages() {
    // Handles the events already pending and returns without waiting for more.
    QCoreApplication::processEvents();
}

void TfMain::Terminate() {
    // Like a quit message: taken by whichever loop or pump runs next, it ends
    // the program's message loop once control gets back there.
    QMetaObject::invokeMethod(
        qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

} // namespace tavelin
