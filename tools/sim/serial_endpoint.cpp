#include "serial_endpoint.h"

#include "bootloader.h"
#include "controller_bus.h"
#include "pty_line.h"
#include "sim_log.h"

SerialEndpoint::SerialEndpoint(PtyLine &line, ControllerBus &bus, FaultInjector &faults, Bootloader &bootloader,
                               int baud, QObject *parent)
    : QObject(parent),
      m_line(line),
      m_bus(bus),
      m_bootloader(bootloader),
      m_channel(QStringLiteral("serial"), bus, faults, [&line](const QByteArray &b) { line.write(b); }, baud) {
    connect(&line, &PtyLine::received, this, &SerialEndpoint::onReceived);
    connect(&bootloader, &Bootloader::send, this, [this](const QByteArray &b) {
        simlog::traffic(QStringLiteral("boot"), "->", b);
        m_channel.output().send(b);
    });
    connect(&bootloader, &Bootloader::dropUnread, &line, &PtyLine::dropUnread);
    // A restarting controller runs its bootloader again once it is back.
    connect(&bus, &ControllerBus::restartBegun, this, [this] {
        m_bootloader.abort();
        m_bootloader.closeWindow();
    });
    connect(&bus, &ControllerBus::restarted, this, [this] { m_bootloader.openWindow(); });
    // A lone "H" to a controller at address 0x48 looks like the start of a frame until the
    // line falls silent.
    connect(&m_channel.assembler(), &RtuAssembler::dropped, this, [this](const QByteArray &bytes) {
        if (m_bootloader.windowOpen() && !m_bootloader.isActive() && bytes.count('H') == bytes.size())
            m_bootloader.prompt();
    });
}

bool SerialEndpoint::isPromptByte(char b) const { return b == 'H' && !m_bus.byAddress('H'); }

void SerialEndpoint::onReceived(const QByteArray &bytes) {
    QByteArray rest = bytes;
    if (!m_bootloader.isActive() && m_bootloader.windowOpen() && m_channel.assembler().isEmpty() &&
        isPromptByte(rest[0])) {
        qsizetype i = 0;
        while (i < rest.size() && rest[i] == 'H') ++i;
        simlog::traffic(QStringLiteral("boot"), "<-", rest.left(i));
        rest.remove(0, i);
        m_bootloader.prompt();
    }
    if (m_bootloader.isActive() && !rest.isEmpty()) {
        simlog::traffic(QStringLiteral("boot"), "<-", rest);
        // What follows the bootloader's handing the line back is for the controllers.
        rest = m_bootloader.feed(rest);
    }
    if (!rest.isEmpty()) m_channel.feed(rest);
}
