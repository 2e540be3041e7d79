#include "shell/qt/Controls.h"

#include "shell/qt/AutoSizeLabel.h"
#include "shell/qt/ClassicLook.h"
#include "shell/qt/QtText.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <limits>
#include <vector>

namespace tavelin::qt {

namespace {

QRect geometryOf(const ControlEntry& entry) {
    return QRect(entry.left, entry.top, entry.width, entry.height);
}

QWidget* makeWidget(QWidget* window, const ControlEntry& entry) {
    switch (entry.kind) {
    case ControlKind::Label: {
        auto* label = new AutoSizeLabel(qText(entry.text), QPoint(entry.left, entry.top),
                                        entry.height, window);
        label->setAutoFillBackground(!entry.transparent);
        return label;
    }
    case ControlKind::Edit: {
        auto* edit = new QLineEdit(qText(entry.text), window);
        // Any text of any length can be typed; the run checks it.
        edit->setMaxLength(std::numeric_limits<int>::max());
        return edit;
    }
    case ControlKind::Button: {
        auto* button = new QPushButton(qText(entry.text), window);
        // No default button: Enter presses nothing.
        button->setAutoDefault(false);
        return button;
    }
    case ControlKind::CheckBox: {
        auto* checkBox = new QCheckBox(qText(entry.text), window);
        checkBox->setChecked(entry.checked);
        return checkBox;
    }
    case ControlKind::ProgressBar: {
        auto* progress = new QProgressBar(window);
        progress->setRange(0, 100);
        progress->setValue(0);
        progress->setTextVisible(false);
        return progress;
    }
    case ControlKind::Memo:
        return new QPlainTextEdit(qText(entry.text), window);
    }
    return nullptr;
}

// Creates the control in window as its table entry describes it, named after
// it, in the window's font unless the entry gives its own.
QWidget* makeControl(QWidget* window, const ControlEntry& entry) {
    QWidget* control = makeWidget(window, entry);
    control->setObjectName(qText(entry.name));
    if (entry.kind != ControlKind::Label)
        control->setGeometry(geometryOf(entry));
    if (entry.fontPixels != 0)
        control->setFont(TahomaFont(entry.fontPixels));
    if (!entry.tabStop)
        control->setFocusPolicy(Qt::NoFocus);
    return control;
}

} // namespace

void MakeControls(QWidget* window, const WindowTable& table) {
    std::vector<std::pair<int, QWidget*>> tabOrder;
    for (const ControlEntry& entry : table.controls) {
        QWidget* control = makeControl(window, entry);
        if (entry.tabOrder >= 0 && entry.tabStop)
            tabOrder.emplace_back(entry.tabOrder, control);
    }
    std::sort(tabOrder.begin(), tabOrder.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 1; i < tabOrder.size(); ++i)
        QWidget::setTabOrder(tabOrder[i - 1].second, tabOrder[i].second);
    // The first tab stop has the focus when the window is first activated.
    if (!tabOrder.empty())
        tabOrder.front().second->setFocus();
}

} // namespace tavelin::qt
