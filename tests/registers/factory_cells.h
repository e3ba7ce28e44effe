/*
 * Builds a lookup from a grid row's object name to the texts of its editor cells, listed in editor
 * order. Most rows have one cell, while the serial settings have four and the calibration rows
 * two. The caller passes in the two things that vary: the name, which appears both as device name
 * and as Wi-Fi network name, and the TCP port. The hash keeps no order, so look rows up by their
 * exact object name.
 */
#pragma once
#include <QHash>
#include <QString>
#include <QStringList>

// What the simulator's factory settings show in the grid, by row.
inline QHash<QString, QStringList> factoryCells(const QString &name, quint16 tcpPort) {
    // Shared by the five calibration rows, one for temperature, two for V and two for A, so a
    // change here alters the expectation for all of them.
    const QStringList calibration{"1000", "0"};
    return {
        {"cxMultiEditorRowDevname", {name}},
        {"cxMultiEditorRow485Param", {"9600", "NONE", "8", "1"}},
        {"cxMultiEditorRow485mode", {"2"}},
        {"cxMultiEditorRowOutStick", {"2"}},
        {"cxMultiEditorRowmodbusaddr", {"1"}},
        {"cxMultiEditorRowCloudRegister", {"4"}},
        {"cxMultiEditorRowRegisterSend", {"1"}},
        {"cxMultiEditorRowRegisterUser", {"ZEQ"}},
        {"cxMultiEditorRowtcpcIP", {"192.168.1.100"}},
        {"cxMultiEditorRowtcpcPort", {"8234"}},
        {"cxMultiEditorRowusername", {"admin"}},
        {"cxMultiEditorRowpassword", {"admin"}},
        {"cxMultiEditorRowwifiSta", {"1"}},
        {"cxMultiEditorRowwifissid", {name}},
        {"cxMultiEditorRowwifipwd", {"12345678"}},
        {"cxMultiEditorRowstassid", {""}},
        {"cxMultiEditorRowstapwd", {""}},
        {"cxMultiEditorRowtcpMonitor", {QString::number(tcpPort)}},
        {"cxMultiEditorRowWanLan", {"1"}},
        {"cxMultiEditorRowWanIPMode", {"1"}},
        {"cxMultiEditorRowWanIP", {"192.168.1.50"}},
        {"cxMultiEditorRowWanN", {"255.255.255.0"}},
        {"cxMultiEditorRowWanG", {"192.168.1.1"}},
        {"cxMultiEditorRowLanIP", {"192.168.4.1"}},
        {"cxMultiEditorLannetmask", {"255.255.255.0"}},
        {"cxMultiEditorRowDns1", {"114.114.114.114"}},
        {"cxMultiEditorRowAPNaddr", {"CMNET"}},
        {"cxMultiEditorRowAPNuser", {""}},
        {"cxMultiEditorRowAPNcode", {""}},
        {"cxMultiEditorRowtemperatureCalibration", calibration},
        {"cxMultiEditorRowCalibrationV1", calibration},
        {"cxMultiEditorRowCalibrationV2", calibration},
        {"cxMultiEditorRowCalibrationA1", calibration},
        {"cxMultiEditorRowCalibrationA2", calibration},
        {"cxMultiEditorRowworkmodem", {"1"}},
    };
}
