// SPDX-License-Identifier: GPL-3.0-or-later
// The intrinsic controls the windows are built from: drop-down list, button, frame, label and
// text box. Each is placed in twips relative to its container (the form or a frame).
#pragma once

#include "ui/platform/combo_box.h"
#include "ui/platform/command_button.h"
#include "ui/platform/frame.h"
#include "ui/platform/label.h"
#include "ui/platform/text_box.h"
