#pragma once
#include <QByteArray>

class Controller;

// The controller's answer to one request frame addressed to it (CRC already checked and
// removed): the answer without its CRC. Function codes 1, 2, 3, 5, 6 and 16 are served;
// anything else gets an exception response.
QByteArray answerRequest(Controller &controller, const QByteArray &request);
