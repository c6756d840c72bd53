#pragma once

#include <memory>

namespace rubricon::ui {

// A window that another one shows now and then: the one attached to it, or
// else one of its own, made on first use so that the program's start does not wait for it.
template <class Window>
class WindowOnDemand {
public:
    void Attach(Window* window) { m_window = window; }

    Window* operator->()
    {
        if (m_window == nullptr) {
            m_own = std::make_unique<Window>();
            m_window = m_own.get();
        }
        return m_window;
    }

private:
    std::unique_ptr<Window> m_own;
    Window* m_window = nullptr;
};

} // namespace rubricon::ui
