/*
 * Holds the calls behind the table and turns them into cell text, font and colour by column and
 * role. SetCalls replaces the whole list, while Put changes a single call found by its id or adds
 * it at the top. Two roles of its own hand out the missed flag and the store id, so the filter and
 * the window need not read them from the cell text.
 */
#include "ui/call_table_model.h"

#include "ui/windows1252.h"

#include <QColor>
#include <QFont>

namespace rubricon::ui {

namespace {

QString DirectionText(const Call& call)
{
    if (call.direction == Call::Direction::outgoing) {
        return QStringLiteral("Uscita");
    }
    // Tested before the state, so a missed call never reads as a plain incoming one.
    if (call.Missed()) {
        return QStringLiteral("Persa");
    }
    return call.state == Call::State::ringing ? QStringLiteral("Squilla") : QStringLiteral("Entrata");
}

// Empty until an answered call has ended. Minutes are not split into hours: 125 seconds give
// "2:05" and 3725 give "62:05".
QString DurationText(const Call& call)
{
    if (call.state != Call::State::ended || !call.answered) {
        return {};
    }
    return QStringLiteral("%1:%2").arg(call.durationSeconds / 60).arg(call.durationSeconds % 60, 2, 10, QChar('0'));
}

QString Text(const StoredCall& stored, int column)
{
    const Call& call = stored.call;
    switch (column) {
    case CallTableModel::time: return FromWindows1252(call.time);
    case CallTableModel::direction: return DirectionText(call);
    case CallTableModel::number:
        return call.Withheld() ? QString::fromLatin1(kWithheldCaller) : FromWindows1252(call.number);
    case CallTableModel::name: return FromWindows1252(stored.holder.name);
    case CallTableModel::town: return FromWindows1252(stored.holder.town);
    case CallTableModel::duration: return DurationText(call);
    default: return {};
    }
}

} // namespace

CallTableModel::CallTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void CallTableModel::SetCalls(std::vector<StoredCall> calls)
{
    beginResetModel();
    m_calls = std::move(calls);
    endResetModel();
}

void CallTableModel::Put(const StoredCall& call)
{
    for (std::size_t row = 0; row < m_calls.size(); ++row) {
        if (m_calls[row].id == call.id) {
            m_calls[row] = call;
            // Names the row's whole width, because a changed call can alter the font and colour of
            // every cell, not just one text.
            emit dataChanged(index(static_cast<int>(row), 0), index(static_cast<int>(row), kColumns - 1));
            return;
        }
    }
    beginInsertRows({}, 0, 0);
    m_calls.insert(m_calls.begin(), call);
    endInsertRows();
}

// Searches by id and returns nullptr when the call is not listed. The pointer leads into m_calls
// and holds only until the next Put or SetCalls, which may move or overwrite the entry.
const StoredCall* CallTableModel::Find(std::int64_t id) const
{
    for (const auto& call : m_calls) {
        if (call.id == id) {
            return &call;
        }
    }
    return nullptr;
}

int CallTableModel::rowCount(const QModelIndex& parent) const
{
    // A table's cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : static_cast<int>(m_calls.size());
}

int CallTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

QVariant CallTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const StoredCall& stored = m_calls[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: return Text(stored, index.column());
    // The direction column gets no addition, as its own text already reads "Persa" for a missed
    // incoming call.
    case Qt::AccessibleTextRole:
        // A screen reader hears the missed mark on every cell of the row.
        return stored.call.Missed() && index.column() != direction
                   ? Text(stored, index.column()) + QStringLiteral(" (persa)")
                   : Text(stored, index.column());
    case Qt::FontRole: {
        if (!stored.call.Missed()) {
            return {};
        }
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    // An empty value leaves the view's usual text colour in place.
    case Qt::ForegroundRole: return stored.call.Missed() ? QVariant(QColor(0xB0, 0x00, 0x20)) : QVariant();
    case kCallIdRole: return QVariant::fromValue<qint64>(stored.id);
    case kMissedRole: return stored.call.Missed();
    default: return {};
    }
}

QVariant CallTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    switch (section) {
    case time: return QStringLiteral("Ora");
    case direction: return QStringLiteral("Tipo");
    case number: return QStringLiteral("Numero");
    case name: return QStringLiteral("Nominativo");
    case town: return QStringLiteral("Comune");
    case duration: return QStringLiteral("Durata");
    default: return {};
    }
}

} // namespace rubricon::ui
