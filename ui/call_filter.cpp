/*
 * Lets a row through when it passes both the missed test and the text search; the setters store
 * their value and make Qt test the rows again.
 */
#include "ui/call_filter.h"

#include "ui/call_table_model.h"

namespace rubricon::ui {

void CallFilter::SetMissedOnly(bool missedOnly)
{
    m_missedOnly = missedOnly;
    invalidateFilter();
}

void CallFilter::SetSearch(const QString& text)
{
    // Trimmed, so that blanks alone count as no search.
    m_search = text.trimmed();
    invalidateFilter();
}

bool CallFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    const QAbstractItemModel* model = sourceModel();
    // Column 0 will do: the model answers this role alike for every column.
    if (m_missedOnly && !model->index(sourceRow, 0, sourceParent).data(CallTableModel::kMissedRole).toBool()) {
        return false;
    }
    if (m_search.isEmpty()) {
        return true;
    }
    for (const int column : {CallTableModel::number, CallTableModel::name, CallTableModel::town}) {
        if (model->index(sourceRow, column, sourceParent).data().toString().contains(m_search, Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

} // namespace rubricon::ui
