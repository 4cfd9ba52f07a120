// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/platform/form.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

#include "ui/platform/application.h"
#include "ui/platform/units.h"

namespace vessaro::forms {
namespace {

int ButtonArgument(Qt::MouseButtons buttons) {
    return (buttons & Qt::LeftButton ? 1 : 0) | (buttons & Qt::RightButton ? 2 : 0) |
           (buttons & Qt::MiddleButton ? 4 : 0);
}

int ShiftArgument(Qt::KeyboardModifiers modifiers) {
    return (modifiers & Qt::ShiftModifier ? 1 : 0) | (modifiers & Qt::ControlModifier ? 2 : 0) |
           (modifiers & Qt::AltModifier ? 4 : 0);
}

} // namespace

Form::Form(const QString& caption, int clientWidthTwips, int clientHeightTwips, BorderStyle border,
           Placement placement)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      border_(border), placement_(placement) {
    Initialise();
    setWindowTitle(caption);
    setFixedSize(TwipsSize(clientWidthTwips, clientHeightTwips));
    setFont(DefaultFormFont());
    setMouseTracking(true);
}

void Form::Show() {
    if (!loaded_) {
        loaded_ = true;
        Load();
    }
    if (!placed_) {
        placed_ = true;
        if (placement_ == Placement::CentreScreen) {
            if (const QScreen* screen = QGuiApplication::primaryScreen())
                move(screen->availableGeometry().center() - rect().center());
        }
    }
    if (isVisible()) {
        if (isMinimized())
            setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        raise();
        activateWindow();
        return;
    }
    show();
}

void Form::mouseMoveEvent(QMouseEvent* event) {
    const QPointF position = event->position();
    if (childAt(position.toPoint()) != nullptr)
        return; // over a control: the move is the control's
    MouseMove({ButtonArgument(event->buttons()), ShiftArgument(event->modifiers()),
               static_cast<float>(position.x() * kTwipsPerPixel),
               static_cast<float>(position.y() * kTwipsPerPixel)});
}

void SetFocusOrder(std::initializer_list<QWidget*> controls) {
    QWidget* previous = nullptr;
    for (QWidget* control : controls) {
        if (previous)
            QWidget::setTabOrder(previous, control);
        previous = control;
    }
}

} // namespace vessaro::forms
