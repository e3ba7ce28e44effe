/*
 * Moves the program's settings between an INI file and memory. Loading fills a record, with a
 * default for a missing key, and the option record also passes some values straight into the state
 * that processState() returns. Saving works on a freshly read copy of the file, so keys these
 * records do not know stay in it. At exit the two records are saved one after the other to the
 * same path, the second on top of the first's result.
 */
#include "app/ini_settings.h"

#include "app/app_paths.h"
#include "app/ini_file.h"
#include "base/process_state.h"
#include "base/rich_edit_ctrl.h"

namespace {
const QString kAT = QStringLiteral("AT");
const QString kDevice = QStringLiteral("Device");
const QString kCloud = QStringLiteral("Cloud");
const QString kSelect = QStringLiteral("Select");
const QString kNET = QStringLiteral("NET");
const QString kSystem = QStringLiteral("System");
}  // namespace

void TIniOpt::LoadSettings(const TIniFile *ini) {
    if (!ini) return;
    FATUartSendIntervalMs = ini->readInteger(kAT, QStringLiteral("ATUartSendIntervalMs"), 1200);
    FATUdpSendIntervalMs = ini->readInteger(kAT, QStringLiteral("ATUdpSendIntervalMs"), 1000);
    FATMaxReSendNum = ini->readInteger(kAT, QStringLiteral("ATMaxReSendNum"), 3);
    FATWaitModuleRespond = ini->readBool(kAT, QStringLiteral("WaitModuleRespond"), true);
    FATShowStream = ini->readBool(kAT, QStringLiteral("ShowStream"), true);

    // These values live in the process-wide state and not in the record, so loading any other
    // TIniOpt would overwrite them too.
    TProcessState &ps = processState();
    ps.setCurrentDevId(ini->readInteger(kDevice, QStringLiteral("DevId"), 0));
    ps.IsEletric1 = ini->readBool(kDevice, QStringLiteral("IsEletric1"), false);
    ps.IsEletric2 = ini->readBool(kDevice, QStringLiteral("IsEletric2"), false);
    ps.IsVoltage1 = ini->readBool(kDevice, QStringLiteral("IsVoltage1"), true);
    ps.IsVoltage2 = ini->readBool(kDevice, QStringLiteral("IsVoltage2"), true);
    FCloudUserName = ini->readString(kCloud, QStringLiteral("UserName"));
    ps.setProductKind(ini->readInteger(kSelect, QStringLiteral("SelectType"), 0));
    // The port is a 16-bit value; a larger number keeps its low 16 bits.
    ps.setTcpServerPort(quint16(ini->readInteger(kNET, QStringLiteral("NETPort"), 28899)));
    // Anything but a known name is our controllers' own RTU over TCP.
    FNetFraming = tcpFramingFromName(ini->readString(kNET, QStringLiteral("Framing"))).value_or(TTcpFraming::Rtu);
}

void TIniOpt::SaveSettings(TIniFile *ini) const {
    if (!ini) return;
    const TProcessState &ps = processState();
    ini->writeInteger(kAT, QStringLiteral("ATUartSendIntervalMs"), FATUartSendIntervalMs);
    ini->writeInteger(kAT, QStringLiteral("ATUdpSendIntervalMs"), FATUdpSendIntervalMs);
    ini->writeInteger(kAT, QStringLiteral("ATMaxReSendNum"), FATMaxReSendNum);
    // What streamSwitch() returns is saved, not FATShowStream, so setATShowStream() alone changes
    // nothing in the file.
    ini->writeBool(kAT, QStringLiteral("ShowStream"), streamSwitch());
    ini->writeInteger(kDevice, QStringLiteral("DevId"), ps.currentDevId());
    ini->writeBool(kDevice, QStringLiteral("IsEletric1"), ps.IsEletric1);
    ini->writeBool(kDevice, QStringLiteral("IsEletric2"), ps.IsEletric2);
    ini->writeBool(kDevice, QStringLiteral("IsVoltage1"), ps.IsVoltage1);
    ini->writeBool(kDevice, QStringLiteral("IsVoltage2"), ps.IsVoltage2);
    ini->writeString(kCloud, QStringLiteral("UserName"), FCloudUserName);
    ini->writeInteger(kSelect, QStringLiteral("SelectType"), ps.productKind());
    ini->writeInteger(kNET, QStringLiteral("NETPort"), ps.tcpServerPort());
    // Our controllers' own framing is the file's default: a file that never
    // named a framing stays as it was.
    if (FNetFraming != TTcpFraming::Rtu || ini->hasKey(kNET, QStringLiteral("Framing")))
        ini->writeString(kNET, QStringLiteral("Framing"), tcpFramingName(FNetFraming));
}

// A missing or unreadable file acts as an empty one: the values LoadSettings() reads fall back to
// their defaults, the process-wide ones included, and the caller is not told.
void TIniOpt::LoadFromFile(const QString &fileName) {
    const TIniFile ini(fileName);
    LoadSettings(&ini);
}

bool TIniOpt::SaveToFile(const QString &fileName, QString *error) const {
    // The file is read first, so the sections of the other record survive the rewrite. If it was
    // there but could not be read, updateFile() writes nothing.
    TIniFile ini(fileName);
    SaveSettings(&ini);
    return ini.updateFile(error);
}

void TIniSys::LoadSettings(const TIniFile *ini) {
    if (!ini) return;
    FSystemLocale = ini->readInteger(kSystem, QStringLiteral("Locale"), -1);
    FSystemLogShow = ini->readInteger(kSystem, QStringLiteral("LogShow"), 0);
}

void TIniSys::SaveSettings(TIniFile *ini) const {
    if (!ini) return;
    // TIniFile itself looks at this key: it picks the ANSI code page for lines that are not UTF-8.
    ini->writeInteger(kSystem, QStringLiteral("Locale"), FSystemLocale);
    ini->writeInteger(kSystem, QStringLiteral("LogShow"), FSystemLogShow);
}

void TIniSys::LoadFromFile(const QString &fileName) {
    const TIniFile ini(fileName);
    LoadSettings(&ini);
}

bool TIniSys::SaveToFile(const QString &fileName, QString *error) const {
    TIniFile ini(fileName);
    SaveSettings(&ini);
    return ini.updateFile(error);
}

// Built on the first call; later calls return the same object, so a change made through one
// reference is seen through the others.
TIniOpt &iniOpt() {
    static TIniOpt opt;
    return opt;
}

TIniSys &iniSys() {
    static TIniSys sys;
    return sys;
}

void loadStartupSettings() {
    const QString path = TAppPaths::cfgIniPath();
    iniOpt().LoadFromFile(path);
    iniSys().LoadFromFile(path);
}

bool saveExitSettings(QString *error) {
    const QString path = TAppPaths::cfgIniPath();
    // This save must be finished before the next one begins: the next reads the file again and
    // would otherwise write back the old System values.
    const bool sysOk = iniSys().SaveToFile(path, error);
    // Tried even when the first save failed. It gets the error pointer only after a good first
    // save, so a second failure cannot replace the first message.
    const bool optOk = iniOpt().SaveToFile(path, sysOk ? error : nullptr);
    return sysOk && optOk;
}
