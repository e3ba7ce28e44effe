#pragma once
#include <QString>

#include "link/mbap_frame.h"

class TIniFile;

// The option record of Cfg.ini. Its AT values are only carried from the file at
// start back into it at exit; the other sections feed the process-wide state
// (device address, analog options, product kind, TCP server port) and the saved
// cloud user name.
class TIniOpt {
public:
    int ATUartSendIntervalMs() const { return FATUartSendIntervalMs; }
    void setATUartSendIntervalMs(int v) { FATUartSendIntervalMs = v; }
    int ATUdpSendIntervalMs() const { return FATUdpSendIntervalMs; }
    void setATUdpSendIntervalMs(int v) { FATUdpSendIntervalMs = v; }
    int ATMaxReSendNum() const { return FATMaxReSendNum; }
    void setATMaxReSendNum(int v) { FATMaxReSendNum = v; }
    bool ATWaitModuleRespond() const { return FATWaitModuleRespond; }
    void setATWaitModuleRespond(bool v) { FATWaitModuleRespond = v; }
    // As read; the stream switch starts on whatever this says.
    bool ATShowStream() const { return FATShowStream; }
    void setATShowStream(bool v) { FATShowStream = v; }

    QString CloudUserName() const { return FCloudUserName; }
    void setCloudUserName(const QString &v) { FCloudUserName = v; }

    // How requests travel on the network link ([NET] Framing: rtu or mbap).
    TTcpFraming NetFraming() const { return FNetFraming; }
    void setNetFraming(TTcpFraming v) { FNetFraming = v; }

    // Nothing happens without a file.
    void LoadSettings(const TIniFile *ini);
    void SaveSettings(TIniFile *ini) const;
    void LoadFromFile(const QString &fileName);
    bool SaveToFile(const QString &fileName, QString *error = nullptr) const;

private:
    int FATUartSendIntervalMs = 1200;
    int FATUdpSendIntervalMs = 1000;
    int FATMaxReSendNum = 3;
    bool FATWaitModuleRespond = true;
    bool FATShowStream = true;
    QString FCloudUserName;
    TTcpFraming FNetFraming = TTcpFraming::Rtu;
};

// The system record of Cfg.ini: interface language and log visibility.
class TIniSys {
public:
    // Locale number of the interface language; -1 asks for the system's default.
    int SystemLocale() const { return FSystemLocale; }
    void setSystemLocale(int v) { FSystemLocale = v; }
    // 1 = the log area is hidden, 0 = shown.
    int SystemLogShow() const { return FSystemLogShow; }
    void setSystemLogShow(int v) { FSystemLogShow = v; }

    void LoadSettings(const TIniFile *ini);
    void SaveSettings(TIniFile *ini) const;
    void LoadFromFile(const QString &fileName);
    bool SaveToFile(const QString &fileName, QString *error = nullptr) const;

private:
    int FSystemLocale = -1;
    int FSystemLogShow = 0;
};

// The one option record and the one system record of the run.
TIniOpt &iniOpt();
TIniSys &iniSys();

// Program entry: load the option record, then the system record, from Cfg.ini.
void loadStartupSettings();
// Exit: save the system record, then the option record, to Cfg.ini. Each save
// writes the whole file or leaves the old one.
bool saveExitSettings(QString *error = nullptr);
