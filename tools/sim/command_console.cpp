/*
 * Interprets text commands that operate the simulated controllers. A line is split into words, its
 * arguments are checked, and it acts on the currently chosen controller or on the whole bus;
 * errors become replies and do not stop a script. The value returned by execute is a pause in
 * milliseconds, nonzero only for a wait command. CommandRunner keeps the queue of lines and turns
 * that pause into a timer, so the event loop goes on running meanwhile.
 */
#include "command_console.h"

#include "controller_bus.h"

#include <QTimer>
#include <QVector>
#include <algorithm>

namespace {

const QString HelpText = QStringLiteral(
    "commands: di N on|off | button N | do N on|off | ai BLOCK CH RAW|auto | get hr ADDR COUNT | get coils | "
    "get di | set hr ADDR V... | quiet on|off | restart | defaults | dev ADDR | echo TEXT | wait MS | "
    "unplug MS [faulty]");

// Decimal, or hexadecimal with 0x.
bool toNumber(const QString &text, long long min, long long max, long long *out) {
    // Without the prefix the base is 10, so 010 is ten. out is written only on success, and both
    // limits are inclusive.
    bool ok = false;
    const long long v = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? text.mid(2).toLongLong(&ok, 16)
                                                                                   : text.toLongLong(&ok, 10);
    if (!ok || v < min || v > max) return false;
    *out = v;
    return true;
}

bool toSwitch(const QString &text, bool *on) {
    if (text == QLatin1String("on") || text == QLatin1String("1")) *on = true;
    else if (text == QLatin1String("off") || text == QLatin1String("0")) *on = false;
    else return false;
    return true;
}

QString bits(const Controller &c, bool inputs) {
    QStringList out;
    for (int i = 0; i < c.profile().points(); ++i)
        out << QString::number(inputs ? c.input(i) : c.coil(i));
    return out.join(QLatin1Char(' '));
}

}  // namespace

CommandConsole::CommandConsole(ControllerBus &bus, Output output, QObject *parent)
    : QObject(parent), m_bus(bus), m_output(std::move(output)) {}

// The choice is kept as a position in the bus's list, not as an address, so giving a controller a
// new address does not change which one is meant.
Controller *CommandConsole::target() const { return m_bus.controllers().at(size_t(m_target)); }

int CommandConsole::execute(const QString &line) {
    const QStringList w = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (w.isEmpty() || w[0].startsWith(QLatin1Char('#'))) return 0;
    const QString &cmd = w[0];
    Controller *c = target();
    const int points = c->profile().points();
    long long n = 0, m = 0;
    bool on = false;
    // Returning 0 lets a script go on with its next line at once after a usage error.
    const auto bad = [this](const QString &usage) {
        reply(QStringLiteral("ERR usage: ") + usage);
        return 0;
    };

    if (cmd == QLatin1String("di") || cmd == QLatin1String("do")) {
        // The word count is tested first, because the other tests index into w. Points are
        // numbered from 1 here and from 0 in the controller, hence n - 1 below.
        if (w.size() != 3 || !toNumber(w[1], 1, points, &n) || !toSwitch(w[2], &on))
            return bad(cmd + QStringLiteral(" N on|off (N 1..%1)").arg(points));
        if (cmd == QLatin1String("di")) c->setInput(int(n - 1), on);
        else c->writeCoil(int(n - 1), on);
    } else if (cmd == QLatin1String("button")) {
        if (w.size() != 2 || !toNumber(w[1], 1, points, &n)) return bad(QStringLiteral("button N"));
        // Press and release follow each other without a return to the event loop, and the input
        // ends off even if it was on before.
        c->setInput(int(n - 1), true);
        c->setInput(int(n - 1), false);
    } else if (cmd == QLatin1String("ai")) {
        long long block = 0;
        const bool blockOk = w.size() == 4 && toNumber(w[1], 0, 0xFFFF, &block) &&
                             (block == 80 || block == 88 || block == 96);
        if (!blockOk || !toNumber(w[2], 1, 8, &n)) return bad(QStringLiteral("ai 80|88|96 CH(1..8) RAW|auto"));
        // Channels count from 1: "ai 88 3" addresses register 88 + 3 - 1 = 90. The blocks lie 8
        // apart, so channel 8 of block 80 is 87 and does not reach into the next one.
        const auto reg = quint16(block + n - 1);
        if (w[3] == QLatin1String("auto")) c->releaseAnalog(reg);
        else if (toNumber(w[3], 0, 0xFFFF, &m)) c->setAnalog(reg, quint16(m));
        else return bad(QStringLiteral("ai 80|88|96 CH RAW(0..65535)|auto"));
    } else if (cmd == QLatin1String("get")) {
        // The limit on COUNT depends on n, which the test before it has just filled in. It keeps
        // the range within 65535: from 65530 at most 6 registers can be read.
        if (w.size() == 4 && w[1] == QLatin1String("hr") && toNumber(w[2], 0, 0xFFFF, &n) &&
            toNumber(w[3], 1, 0x10000 - n, &m)) {
            QStringList out{QStringLiteral("hr"), QString::number(n)};
            for (long long i = 0; i < m; ++i) out << QString::number(c->holding(quint16(n + i)));
            reply(out.join(QLatin1Char(' ')));
        } else if (w.size() == 2 && w[1] == QLatin1String("coils")) {
            reply(QStringLiteral("coils ") + bits(*c, false));
        } else if (w.size() == 2 && w[1] == QLatin1String("di")) {
            reply(QStringLiteral("di ") + bits(*c, true));
        } else {
            return bad(QStringLiteral("get hr ADDR COUNT | get coils | get di"));
        }
    } else if (cmd == QLatin1String("set")) {
        if (w.size() < 4 || w[1] != QLatin1String("hr") || !toNumber(w[2], 0, 0xFFFF, &n))
            return bad(QStringLiteral("set hr ADDR V..."));
        // All values are parsed before poke is called, so one bad value leaves the registers
        // unchanged.
        QVector<quint16> values;
        for (int i = 3; i < w.size(); ++i) {
            if (!toNumber(w[i], 0, 0xFFFF, &m)) return bad(QStringLiteral("set hr ADDR V... (V 0..65535)"));
            values << quint16(m);
        }
        QString error;
        if (!c->poke(quint16(n), values, &error)) reply(QStringLiteral("ERR ") + error);
    } else if (cmd == QLatin1String("quiet")) {
        if (w.size() != 2 || !toSwitch(w[1], &on)) return bad(QStringLiteral("quiet on|off"));
        m_bus.setMuted(on);
    } else if (cmd == QLatin1String("restart") && w.size() == 1) {
        c->restart();
    } else if (cmd == QLatin1String("defaults") && w.size() == 1) {
        c->restoreDefaults();
    } else if (cmd == QLatin1String("dev")) {
        const auto &all = m_bus.controllers();
        // A malformed address and one that no controller has both end as null and get the same
        // usage reply, with the target unchanged.
        Controller *found = w.size() == 2 && toNumber(w[1], 1, 253, &n) ? m_bus.byAddress(int(n)) : nullptr;
        if (!found) return bad(QStringLiteral("dev ADDR (the address of a simulated controller)"));
        m_target = int(std::find(all.begin(), all.end(), found) - all.begin());
    } else if (cmd == QLatin1String("unplug")) {
        // A production line: the whole line goes silent for MS, as when the
        // controller is unplugged, then the next one answers at its place.
        const bool faulty = w.size() == 3 && w[2] == QLatin1String("faulty");
        if ((w.size() != 2 && !faulty) || !toNumber(w[1], 0, 3600000, &n)) return bad(QStringLiteral("unplug MS [faulty]"));
        m_bus.setMuted(true);
        // The controller is captured, so a later dev command does not redirect the replug. It is
        // also the timer's context: if it is destroyed first, the call is dropped. replug comes
        // before the unmuting, so the line is still silent while the controller changes. Lines
        // after this one run during the silence unless a wait holds them back.
        QTimer::singleShot(int(n), c, [this, c, faulty] {
            c->replug(faulty);
            m_bus.setMuted(false);
        });
    } else if (cmd == QLatin1String("echo")) {
        // Taken from the line itself and not from w, where runs of spaces have been collapsed; 4
        // is the length of "echo".
        reply(line.trimmed().mid(4).trimmed());
    } else if (cmd == QLatin1String("wait")) {
        // The upper limit of a day is 86400000 ms, which fits the int returned.
        if (w.size() != 2 || !toNumber(w[1], 0, 24LL * 3600 * 1000, &n)) return bad(QStringLiteral("wait MS"));
        return int(n);
    } else if (cmd == QLatin1String("help")) {
        reply(HelpText);
    } else {
        reply(QStringLiteral("ERR unknown command"));
    }
    return 0;
}

CommandRunner::CommandRunner(CommandConsole &console, QObject *parent) : QObject(parent), m_console(console) {
    m_wait.setSingleShot(true);
    connect(&m_wait, &QTimer::timeout, this, &CommandRunner::run);
}

// During a wait the new lines only join the queue, and the timer's call to run reaches them in
// order.
void CommandRunner::append(const QStringList &lines) {
    for (const QString &l : lines) m_lines.push_back(l);
    if (!m_wait.isActive()) run();
}

// Executes lines one after another until the queue is empty or one asks for a pause. A line is
// removed before it is executed, so the run after the pause starts with the next line and does not
// repeat the wait.
void CommandRunner::run() {
    while (!m_lines.empty()) {
        const QString line = m_lines.front();
        m_lines.pop_front();
        const int waitMs = m_console.execute(line);
        if (waitMs > 0) {
            m_wait.start(waitMs);
            return;
        }
    }
}
