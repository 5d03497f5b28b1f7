// A generator connection whose client is a test double made when it opens, and
// a communication that takes such a connection as Connect would leave it.
#pragma once

#include <functional>

#include "app/brivelcommunication.h"
#include "app/brivelconnection.h"

class DoubleConnection : public BrivelConnection {
public:
    using MakeClient = std::function<TTXCommClient*(TTXCommClient::TTXCommNotify&)>;
    explicit DoubleConnection(MakeClient make) : make(std::move(make)) {}
    ~DoubleConnection() override {
        if (client) Close();
    }
    int16_t Open(sv::Window* parent, BrivelCommunication* n) override {
        if (!BrivelConnection::Open(parent, n)) return 0;
        client = make(*n);
        return 1;
    }
    int16_t Setup(sv::Window*, const BrivelList*) override { return 0; }
    int16_t IsOpen() override { return client != nullptr; }

private:
    MakeClient make;
};

class AttachedCommunication : public BrivelCommunication {
public:
    using BrivelCommunication::BrivelCommunication;
    // The connection is chosen and opened, and idle as after the logon's OnDone.
    void Attach(BrivelConnection* c) {
        connection = c;
        c->Open(window, this);
        c->state = BrivelConnection::StateIdle;
    }
};
