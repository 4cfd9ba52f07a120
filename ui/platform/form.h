// SPDX-License-Identifier: GPL-3.0-or-later
// A top-level window of fixed size, in twips, with the two events the windows handle: Load,
// once before the window is first displayed, and MouseMove over the window's background.
#pragma once

#include <QMenuBar>
#include <QWidget>

namespace vessaro::forms {

enum class BorderStyle {
    FixedDialog, // not resizable, no minimise or maximise button
    FixedSingle, // the same on this desktop; kept apart for what each window asks for
};

enum class Placement { WindowSystem, CentreScreen };

// A menu bar stands above the client area; the client area keeps its size, and its controls
// and pointer coordinates are measured from its own top-left corner.
enum class Menus { None, MenuBar };

// VB-style mouse arguments: Button 1 left, 2 right, 4 middle; Shift 1 Shift, 2 Ctrl, 4 Alt.
struct MouseArgs {
    int button;
    int shift;
    float x; // twips, in the form's client coordinates
    float y;
};

class Form : public QWidget {
    Q_OBJECT

public:
    Form(const QString& caption, int clientWidthTwips, int clientHeightTwips, BorderStyle border,
         Placement placement, Menus menus = Menus::None);

    // Modeless, no owner. Raises Load before the first display; brings a shown window to the
    // front, restoring it first if it was minimised.
    void Show();

    BorderStyle Border() const { return border_; }

    // Where the controls go: the form itself, or the area under its menu bar (which scrolls
    // when the screen is smaller than the window).
    QWidget* Client() const { return client_; }
    QMenuBar* MenuBar() const { return menuBar_; } // nullptr without one
    bool IsLoaded() const { return loaded_; }

protected:
    virtual void Load() {}
    virtual void MouseMove(const MouseArgs& args) { (void)args; }

    void mouseMoveEvent(QMouseEvent* event) override;

private:
    friend class ClientArea;
    void ClientMouseMove(QWidget* surface, QMouseEvent* event);
    void ArrangeMenuBar();
    QSize FrameReserve() const;
    void ScrollClientArea(const QSize& shown);

    BorderStyle border_;
    Placement placement_;
    bool loaded_ = false;
    bool placed_ = false;
    QWidget* client_ = this;
    QMenuBar* menuBar_ = nullptr;
    QSize clientSize_;
};

// Where a window of this frame size is centred on the available area; one larger than the area
// keeps its top-left corner, and so its title and menu bar, on the screen.
QPoint CentredOnScreen(const QSize& frame, const QRect& available);

// Shows a top-level window, or brings it back from minimised, raises and activates it.
void BringToFront(QWidget* window);

// Sets the keyboard focus order to the order given.
void SetFocusOrder(std::initializer_list<QWidget*> controls);

} // namespace vessaro::forms
