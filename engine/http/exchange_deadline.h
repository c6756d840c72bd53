#pragma once

#include <chrono>
#include <optional>

namespace rubricon::http {

// While one lives, every Get on its thread ends by the given time, so that
// a caller can bound an operation of several exchanges (the update check
// and the lookup after it) without the operation knowing. Nested deadlines
// keep the earlier one.
class ExchangeDeadline {
public:
    explicit ExchangeDeadline(std::chrono::steady_clock::time_point until);
    ExchangeDeadline(const ExchangeDeadline&) = delete;
    ExchangeDeadline& operator=(const ExchangeDeadline&) = delete;
    ~ExchangeDeadline();

    // The deadline in force on this thread, if any.
    static std::optional<std::chrono::steady_clock::time_point> Current();

private:
    std::optional<std::chrono::steady_clock::time_point> m_outer;
};

} // namespace rubricon::http
