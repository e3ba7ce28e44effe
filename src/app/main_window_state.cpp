#include "app/main_window_state.h"

TMainWindowState::TMainWindowState(QObject *parent) : QObject(parent) {}
