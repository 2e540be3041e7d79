/*
 * Builds the help window: a read-only, word-wrapped view of kHelpLines joined by newlines, above a
 * Close button that hides the window.
 */
#include "shell/TfHelp.h"

#include "shell/ClassicLook.h"
#include "shell/EventHandler.h"
#include "shell/HelpText.h"
#include "shell/QtText.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>

namespace tavelin {

namespace {

QString helpText() {
    QStringList lines;
    for (std::string_view line : kHelpLines)
        lines << qText(line);
    return lines.join('\n');
}

} // namespace

// A fixed 631 by 336 utility window; its two controls are placed at absolute coordinates, with no
// layout.
TfHelp::TfHelp()
    : ToolWindow(Kind::Utility, QSize(631, 336)), mHelp(new QPlainTextEdit(this)),
      bClose(new QPushButton("Close", this)) {
    setObjectName("fHelp");
    setWindowTitle("Tavelin - Help");

    mHelp->setObjectName("mHelp");
    // The left border lies outside the window and is cut off by its frame.
    mHelp->setGeometry(-4, 0, 627, 305);
    mHelp->setFont(TahomaFont(kHelpFontPixels));
    mHelp->setPlainText(helpText());
    mHelp->setReadOnly(true);
    // With read-only set, the text can still be selected and copied by mouse or keyboard, but not
    // edited.
    mHelp->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    mHelp->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // No horizontal bar is needed: lines wrap at the view's width.
    mHelp->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mHelp->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    mHelp->setWordWrapMode(QTextOption::WordWrap);

    bClose->setObjectName("bClose");
    bClose->setGeometry(552, 311, 75, 20);
    // Guarded, so an exception in the handler shows an error box instead of unwinding through Qt.
    connect(bClose, &QPushButton::clicked, this, Guarded(this, &TfHelp::bCloseClick));

    setTabOrder(mHelp, bClose);
    // The text view has the focus first, so the keyboard scrolls it as soon as the window is
    // shown.
    mHelp->setFocus();
}

void TfHelp::bCloseClick() {
    hide();
}

} // namespace tavelin
