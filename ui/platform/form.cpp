// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/platform/form.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <algorithm>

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

QPoint CentredOnScreen(const QSize& frame, const QRect& available) {
    const QPoint centred = available.center() - QPoint(frame.width() / 2, frame.height() / 2);
    const auto clamp = [](int start, int length, int low, int room) {
        return std::max(low, std::min(start, low + room - length));
    };
    return {clamp(centred.x(), frame.width(), available.left(), available.width()),
            clamp(centred.y(), frame.height(), available.top(), available.height())};
}

// The area under a form's menu bar: its background is the form's, and so are pointer moves
// over it.
class ClientArea : public QWidget {
public:
    explicit ClientArea(Form* form) : QWidget(form), form_(form) { setMouseTracking(true); }

protected:
    void mouseMoveEvent(QMouseEvent* event) override { form_->ClientMouseMove(this, event); }

private:
    Form* form_;
};

Form::Form(const QString& caption, int clientWidthTwips, int clientHeightTwips, BorderStyle border,
           Placement placement, Menus menus)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      border_(border), placement_(placement),
      clientSize_(TwipsSize(clientWidthTwips, clientHeightTwips)) {
    Initialise();
    setWindowTitle(caption);
    setFixedSize(clientSize_);
    setFont(DefaultFormFont());
    setMouseTracking(true);
    if (menus == Menus::MenuBar) {
        menuBar_ = new QMenuBar(this);
        client_ = new ClientArea(this);
        client_->resize(clientSize_);
    }
}

// The menu bar's height is known once its menus are in; the window grows by it.
void Form::ArrangeMenuBar() {
    if (!menuBar_)
        return;
    const int height = menuBar_->sizeHint().height();
    QSize whole(clientSize_.width(), clientSize_.height() + height);
    menuBar_->setGeometry(0, 0, clientSize_.width(), height);
    client_->setGeometry(0, height, clientSize_.width(), clientSize_.height());
    if (const QScreen* shown = screen()) {
        const QSize room = shown->availableGeometry().size() - FrameReserve();
        if (whole.width() > room.width() || whole.height() > room.height()) {
            ScrollClientArea(whole.boundedTo(room) - QSize(0, height));
            whole = whole.boundedTo(room);
            menuBar_->setGeometry(0, 0, whole.width(), height);
        }
    }
    setFixedSize(whole);
}

// What the window system adds around a window: its title bar and borders, which are not
// there to measure before the window is first shown.
QSize Form::FrameReserve() const {
    const int border = 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    return {border, style()->pixelMetric(QStyle::PM_TitleBarHeight) + border};
}

// On a screen smaller than the window, the client area scrolls within the room there is, its
// controls where they always are inside it; the control the keyboard moves to is scrolled
// into view.
void Form::ScrollClientArea(const QSize& shown) {
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus); // Tab goes from control to control, as without it
    scroll->setWidgetResizable(false);
    scroll->setWidget(client_);
    scroll->setGeometry(0, menuBar_->sizeHint().height(), shown.width(), shown.height());
    connect(qApp, &QApplication::focusChanged, scroll, [scroll, this](QWidget*, QWidget* now) {
        if (now && client_->isAncestorOf(now))
            scroll->ensureWidgetVisible(now);
    });
}

void Form::Show() {
    if (!loaded_) {
        loaded_ = true;
        Load();
    }
    if (!placed_) {
        placed_ = true;
        ArrangeMenuBar();
        if (placement_ == Placement::CentreScreen) {
            if (const QScreen* screen = QGuiApplication::primaryScreen())
                move(CentredOnScreen(frameGeometry().size(), screen->availableGeometry()));
        }
    }
    BringToFront(this);
}

void BringToFront(QWidget* window) {
    if (!window->isVisible()) {
        window->show();
        return;
    }
    if (window->isMinimized())
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->raise();
    window->activateWindow();
}

void Form::mouseMoveEvent(QMouseEvent* event) {
    if (client_ == this)
        ClientMouseMove(this, event);
}

void Form::ClientMouseMove(QWidget* surface, QMouseEvent* event) {
    const QPointF position = event->position();
    if (surface->childAt(position.toPoint()) != nullptr)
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
