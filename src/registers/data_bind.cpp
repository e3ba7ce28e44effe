/*
 * Builds a request from a binding template, copying what addresses the registers and starting its
 * send state afresh.
 */
#include "registers/data_bind.h"

#include "link/modbus_frame.h"

std::unique_ptr<TDataBind> makeRequest(const TDataBind &tmpl, int devId, TOpera opera, bool isRefresh,
                                       bool copyRow) {
    auto req = std::make_unique<TDataBind>();
    req->DevId = quint8(devId & 0xFF);
    req->FunCodeR = tmpl.FunCodeR;
    req->FunCodeW = tmpl.FunCodeW;
    req->StartAddr = tmpl.StartAddr;
    req->Len = tmpl.Len;
    req->Status = TOrderStatus::osUnExecuted;
    req->Row = copyRow ? tmpl.Row : nullptr;
    req->DataType = tmpl.DataType;
    req->Opera = opera;
    req->IsRefresh = isRefresh;
    req->FailCount = 0;
    // The frame is built from the fields set above; a later change of DevId, as queueRead() makes,
    // does not reach it.
    if (opera == TOpera::Tread) req->ToSendBuf = readFrame(req->DevId, req->FunCodeR, req->StartAddr, req->Len);
    return req;
}
