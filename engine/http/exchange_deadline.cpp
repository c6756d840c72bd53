/*
 * Keeps one deadline per thread: each constructor saves the value it replaces in m_outer and its
 * destructor puts it back, so nested objects must end in reverse order.
 */
#include "engine/http/exchange_deadline.h"

#include <algorithm>

namespace rubricon::http {

namespace {

thread_local std::optional<std::chrono::steady_clock::time_point> t_deadline;

} // namespace

ExchangeDeadline::ExchangeDeadline(std::chrono::steady_clock::time_point until) : m_outer(t_deadline)
{
    t_deadline = m_outer ? std::min(*m_outer, until) : until;
}

ExchangeDeadline::~ExchangeDeadline()
{
    t_deadline = m_outer;
}

std::optional<std::chrono::steady_clock::time_point> ExchangeDeadline::Current()
{
    return t_deadline;
}

} // namespace rubricon::http
