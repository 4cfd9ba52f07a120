// The application around the forms: one-time set-up, the event loop, and DoEvents.
#pragma once

#include <QApplication>

namespace vessaro::forms {

// Style, palette, font substitution and window icon, once per process. Every Form calls it.
void Initialise();

// Processes the pending window events, repaints included, and returns.
void DoEvents();

// Creates the start-up form, shows it (raising its Load first) and runs the event loop.
template <typename StartupForm> int Run(int argc, char** argv) {
    QApplication application(argc, argv);
    Initialise();
    StartupForm startup;
    startup.Show();
    return QApplication::exec();
}

} // namespace vessaro::forms
