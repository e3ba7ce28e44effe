#pragma once
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>

class Controller;
class ControllerBus;

// The operator's commands, one a line, from stdin or a script:
//   di N on|off        button N          do N on|off        ai BLOCK CH RAW|auto
//   get hr ADDR COUNT  get coils         get di             set hr ADDR V...
//   quiet on|off       restart           defaults           dev ADDR
//   echo TEXT          wait MS           help
// Answers go out as lines ("hr 177 1", "ERR unknown command").
class CommandConsole : public QObject {
    Q_OBJECT
public:
    using Output = std::function<void(const QString &line)>;
    CommandConsole(ControllerBus &bus, Output output, QObject *parent = nullptr);

    // Runs one command; returns the milliseconds to wait before the next one of the same source.
    int execute(const QString &line);

private:
    Controller *target() const;
    void reply(const QString &line) { m_output(line); }

    ControllerBus &m_bus;
    Output m_output;
    int m_target = 0;  // index of the controller the commands act on
};

// Feeds lines to the console in order, honouring "wait".
class CommandRunner : public QObject {
    Q_OBJECT
public:
    CommandRunner(CommandConsole &console, QObject *parent = nullptr);
    void append(const QStringList &lines);

private:
    void run();

    CommandConsole &m_console;
    std::deque<QString> m_lines;
    QTimer m_wait;
};
