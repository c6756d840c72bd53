#pragma once

#include "engine/calls/call_store.h"

#include <QAbstractTableModel>

#include <vector>

namespace rubricon::ui {

// The calls of the call list, newest first, one row each.
class CallTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { time, direction, number, name, town, duration, kColumns };
    // The stored call of a row, for the actions on it.
    static constexpr int kCallIdRole = Qt::UserRole;
    static constexpr int kMissedRole = Qt::UserRole + 1;

    explicit CallTableModel(QObject* parent = nullptr);

    void SetCalls(std::vector<StoredCall> calls);
    // A new call goes on top; a known one is changed where it stands.
    void Put(const StoredCall& call);
    const StoredCall* Find(std::int64_t id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<StoredCall> m_calls;
};

// How a withheld caller reads everywhere.
inline constexpr const char* kWithheldCaller = "Numero nascosto";

} // namespace rubricon::ui
