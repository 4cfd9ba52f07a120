// SPDX-License-Identifier: GPL-3.0-or-later
// The start most tests of the main window share: each test gets a fresh window, shown, with the
// pointer on the bits side's background, and drops it afterwards. A test class inherits the
// slots; QtTest finds them by name, so a class with a start of its own declares its own.
#pragma once

#include <QObject>
#include <memory>

#include "form1_driver.h"

namespace vessaro::testing {

class Form1Fixture : public QObject {
    Q_OBJECT

protected:
    std::unique_ptr<Form1> form;
    std::unique_ptr<Form1Driver> driver;

private slots:
    // Short: the driver waits it out between clicks that must not count as a double-click.
    void initTestCase() { QApplication::setDoubleClickInterval(60); }
    void init() {
        QVERIFY(ShowForm1(form, driver));
        driver->PointerTo(Side::Bits);
    }
    // The driver holds the window, so it goes first.
    void cleanup() {
        driver.reset();
        form.reset();
    }
};

} // namespace vessaro::testing
