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

namespace tavelin {

namespace {

QRect geometryOf(const ControlSpec& spec) {
    return QRect(spec.left, spec.top, spec.width, spec.height);
}

QWidget* makeWidget(QWidget* window, const ControlSpec& spec) {
    switch (spec.kind) {
    case ControlKind::Label: {
        auto* label =
            new AutoSizeLabel(qText(spec.text), QPoint(spec.left, spec.top), spec.height, window);
        label->setAutoFillBackground(!spec.transparent);
        return label;
    }
    case ControlKind::Edit: {
        auto* edit = new QLineEdit(qText(spec.text), window);
        // Any text of any length can be typed; the run checks it.
        edit->setMaxLength(std::numeric_limits<int>::max());
        return edit;
    }
    case ControlKind::Button: {
        auto* button = new QPushButton(qText(spec.text), window);
        // No default button: Enter presses nothing.
        button->setAutoDefault(false);
        return button;
    }
    case ControlKind::CheckBox: {
        auto* checkBox = new QCheckBox(qText(spec.text), window);
        checkBox->setChecked(spec.checked);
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
        return new QPlainTextEdit(qText(spec.text), window);
    }
    return nullptr;
}

} // namespace

QWidget* MakeControl(QWidget* window, const ControlSpec& spec) {
    QWidget* control = makeWidget(window, spec);
    control->setObjectName(qText(spec.name));
    if (spec.kind != ControlKind::Label)
        control->setGeometry(geometryOf(spec));
    if (spec.fontPixels != 0)
        control->setFont(TahomaFont(spec.fontPixels));
    if (!spec.tabStop)
        control->setFocusPolicy(Qt::NoFocus);
    return control;
}

void MakeControls(QWidget* window, const WindowSpec& table) {
    std::vector<std::pair<int, QWidget*>> tabOrder;
    for (const ControlSpec& spec : table.controls) {
        QWidget* control = MakeControl(window, spec);
        if (spec.tabOrder >= 0 && spec.tabStop)
            tabOrder.emplace_back(spec.tabOrder, control);
    }
    std::sort(tabOrder.begin(), tabOrder.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 1; i < tabOrder.size(); ++i)
        QWidget::setTabOrder(tabOrder[i - 1].second, tabOrder[i].second);
    // The first tab stop has the focus when the window is first activated.
    if (!tabOrder.empty())
        tabOrder.front().second->setFocus();
}

} // namespace tavelin
