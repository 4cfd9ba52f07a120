// SPDX-License-Identifier: GPL-3.0-or-later
// The application around the forms: one-time set-up, the event loop, and DoEvents.
#pragma once

#include <QApplication>

namespace vessaro::forms {

// Style, palette, font substitution, window icon and Qt's own texts, once per process. Every
// Form calls it.
void Initialise();

// The menus and dialogs Qt draws itself, and its command-line help, speak the interface's
// language whatever the locale: Qt's Simplified Chinese translations, where installed.
void InstallQtTranslations();

// Processes the pending window events, repaints included, and returns. Inside a Click raised
// by writing a list's ListIndex it leaves them to the handler that wrote it: the events then
// run once, when the whole change is made, so the window never paints a half-synchronised row
// and a pointer move cannot reverse the direction in the middle of one. An object whose deletion
// was asked for (a menu closed by the entry being served, a dialog closed by its own button)
// stays until the event loop gets back control, so that the code that started the handler
// returns into a live object.
void DoEvents();

// Held while a programmatic selection raises its Click.
class ProgrammaticClick {
public:
    ProgrammaticClick() { ++depth_; }
    ~ProgrammaticClick() { --depth_; }
    ProgrammaticClick(const ProgrammaticClick&) = delete;
    ProgrammaticClick& operator=(const ProgrammaticClick&) = delete;
    static bool Active() { return depth_ > 0; }

private:
    static inline int depth_ = 0;
};

// Creates the start-up form, shows it (raising its Load first) and runs the event loop.
template <typename StartupForm> int Run(int argc, char** argv) {
    QApplication application(argc, argv);
    Initialise();
    StartupForm startup;
    startup.Show();
    return QApplication::exec();
}

} // namespace vessaro::forms
