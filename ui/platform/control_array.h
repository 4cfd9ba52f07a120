// SPDX-License-Identifier: GPL-3.0-or-later
// Several controls sharing one name, told apart by an index from 0, with one Click handler for
// the whole array that receives the index of the control that fired.
#pragma once

#include <functional>
#include <vector>

namespace vessaro::forms {

template <typename Control> class ControlArray {
public:
    Control* operator[](int index) const { return controls_.at(static_cast<std::size_t>(index)); }

    Control* Add(int index, Control* control) {
        if (static_cast<std::size_t>(index) >= controls_.size())
            controls_.resize(static_cast<std::size_t>(index) + 1, nullptr);
        controls_[static_cast<std::size_t>(index)] = control;
        return control;
    }

    int Count() const { return static_cast<int>(controls_.size()); }

    void OnClick(const std::function<void(int index)>& handler) {
        for (int index = 0; index < Count(); ++index) {
            if (Control* control = controls_[static_cast<std::size_t>(index)])
                control->OnClick([handler, index] { handler(index); });
        }
    }

private:
    std::vector<Control*> controls_;
};

} // namespace vessaro::forms
