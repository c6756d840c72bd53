#pragma once

#include <QSortFilterProxyModel>

namespace rubricon::ui {

// The rows the filter and the search box let through: only the missed
// calls when asked, and those whose number, name or town hold the searched text.
class CallFilter : public QSortFilterProxyModel {
    Q_OBJECT

public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    void SetMissedOnly(bool missedOnly);
    void SetSearch(const QString& text);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    bool m_missedOnly = false;
    QString m_search;
};

} // namespace rubricon::ui
