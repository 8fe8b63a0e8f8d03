#include "platform/signalpipe.h"

// Elsewhere the close requests of the system reach the windows directly.
SignalPipe::SignalPipe(QObject *parent)
    : QObject(parent)
{
}

SignalPipe::~SignalPipe() = default;

void SignalPipe::readSignal() {}
