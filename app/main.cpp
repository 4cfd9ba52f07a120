// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main_window/form1.h"
#include "ui/platform/application.h"

int main(int argc, char** argv) {
    return vessaro::forms::Run<vessaro::Form1>(argc, argv);
}
