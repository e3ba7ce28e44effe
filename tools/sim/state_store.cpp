/*
 * Keeps the controllers' state in a JSON file, as an object whose "controllers" array has an entry
 * for each controller in bus order. A state change on the bus starts a timer, and its timeout
 * writes all controllers together through save(). load() hands the entries back by position, so a
 * different order of controllers would give them each other's state.
 */
#include "state_store.h"

#include "controller_bus.h"
#include "sim_log.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

namespace {
constexpr int SaveDelayMs = 200;
}

StateStore::StateStore(const QString &path, ControllerBus &bus, QObject *parent)
    : QObject(parent), m_path(path), m_bus(bus) {
    m_pending.setSingleShot(true);
    m_pending.setInterval(SaveDelayMs);
    connect(&m_pending, &QTimer::timeout, this, &StateStore::save);
    // Starting a running timer restarts it, so a burst of changes is written once, 200 ms after
    // the last.
    connect(&bus, &ControllerBus::stateChanged, &m_pending, qOverload<>(&QTimer::start));
}

bool StateStore::load(bool keepAddresses, QString *error) {
    QFile file(m_path);
    if (!file.exists()) return true;
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the state file %1: %2").arg(m_path, file.errorString());
        return false;
    }
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parse);
    if (!doc.isObject()) {
        *error = QStringLiteral("the state file %1 is not valid: %2").arg(m_path, parse.errorString());
        return false;
    }
    // A missing or non-array "controllers" gives an empty array: nothing is restored and the load
    // still succeeds.
    const QJsonArray all = doc.object().value(QStringLiteral("controllers")).toArray();
    const auto &controllers = m_bus.controllers();
    // Surplus entries are skipped and controllers without an entry keep their state.
    for (qsizetype i = 0; i < all.size() && size_t(i) < controllers.size(); ++i)
        controllers[size_t(i)]->loadState(all.at(i).toObject(), keepAddresses);
    return true;
}

void StateStore::save() {
    // This write covers the pending change too.
    m_pending.stop();
    QJsonArray all;
    for (const Controller *c : m_bus.controllers()) all.append(c->saveState());
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        simlog::note(QStringLiteral("cannot write the state file %1: %2").arg(m_path, file.errorString()));
        return;
    }
    file.write(QJsonDocument(QJsonObject{{QStringLiteral("controllers"), all}}).toJson());
    // The old file stays until commit() replaces it. An earlier failed write() also makes commit()
    // fail, so this check covers both.
    if (!file.commit()) simlog::note(QStringLiteral("cannot write the state file %1: %2").arg(m_path, file.errorString()));
}
