#pragma once
#include <QByteArray>
#include <QtGlobal>
#include <memory>

class TParamGridRow;

// How the registers of a binding are encoded.
enum class TDtaType : quint8 {
    Tstring = 0,       // UTF-8 text in 2 x Len bytes, zero padded
    Tdata = 1,         // unsigned 16-bit number in the first register
    Tip = 2,           // IPv4 address a.b.c.d in 2 registers
    Tswitch = 3,       // unused
    TRversion = 4,     // software version: major in the high byte, two hex digits in the low byte
    TYversion = 5,     // hardware version: major in the high byte, first hex digit of the low byte
    Tbcd = 6,          // clock in 4 registers, BCD, day of the week in byte 7
    Tchoice = 7,       // choice number in the low byte of 1 register
    Tlogic = 8,        // one logic command in 4 registers
    TRFC2217 = 9,      // RS-485 baud rate (24 bits) and line control in 2 registers
    TAI = 10,          // unused
    TPanelDI = 11,     // input states, one bit per input
    TPanelDO = 12,     // output states, one bit per output
    TPanelAI = 13,     // block of 8 analog registers, the first two shown
    TLabel3 = 14,      // device name for the IO panel's label
    TLabel4 = 15,      // unused
    TLabel5 = 16,      // unused
    TButtons = 17,     // the command register
    TCalibration = 18, // slope and offset
    TTCPPort = 19,     // TCP port number in the first register
};

enum class TOpera : quint8 { Tread = 0, TWrite = 1, TFwUp = 2 };

// Requests use only osUnExecuted, osSuccess and osWaitResult.
enum class TOrderStatus : quint8 {
    osUnExecuted = 0,
    osFailure = 1,
    osSuccess = 2,
    osWaitResult = 3,
    osRequestTimedOut = 4,
};

// One binding of a shown value to Modbus registers, and, as a copy made by
// makeRequest(), one queued request.
class TDataBind {
public:
    quint8 DevId = 0;       // 0 in templates, except search templates
    quint8 FunCodeR = 0;    // 1, 2 or 3
    quint8 FunCodeW = 0;    // 5, 6 or 16; 0 when not writable
    quint16 StartAddr = 0;
    quint16 Len = 0;        // registers, or coils / inputs for function codes 1 and 2
    TOrderStatus Status = TOrderStatus::osUnExecuted;
    QByteArray ToSendBuf;   // the request frame without its CRC
    TParamGridRow *Row = nullptr;  // not owned; none for dictionary entries
    TDtaType DataType = TDtaType::Tstring;
    TOpera Opera = TOpera::Tread;
    bool IsRefresh = false; // re-read by auto refresh
    qint32 FailCount = 0;   // send-timer ticks spent waiting for the answer
};

// A fresh request made from a binding template: function codes, start, count and
// type copied, Row copied only when `copyRow`, DevId the low 8 bits of `devId`,
// Status osUnExecuted, FailCount 0. A read gets its 6-byte frame (device
// address, FunCodeR, StartAddr, Len; no CRC); a write leaves ToSendBuf empty
// for its producer to fill.
std::unique_ptr<TDataBind> makeRequest(const TDataBind &tmpl, int devId, TOpera opera, bool isRefresh,
                                       bool copyRow);
