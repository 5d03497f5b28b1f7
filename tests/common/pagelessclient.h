// Base of the generator-client doubles in the application tests: a client that
// logs on and off, takes every command line and is always ready, refusing every
// page and transaction; it answers nothing. A double overrides what it records.
#pragma once

#include <cstdint>

#include "ttx/ttxcommclient.h"

class PagelessClient : public TTXCommClient {
public:
    using TTXCommClient::TTXCommClient;

    TTXCommErrorCode Logon(const char*, const char*) override { return 0; }
    TTXCommErrorCode Logoff() override { return 0; }
    TTXCommErrorCode Generic(const char*) override { return 0; }
    int16_t IsReady() override { return 1; }
    void Poll() override {}
    TTXCommErrorCode WritePage(TTXTransmitPage&, int32_t, int16_t, int16_t) override { return TTXCommNotSupported; }
    TTXCommErrorCode WritePageSet(MultiTTXTransmitPage&, int32_t, int16_t) override { return TTXCommNotSupported; }
    TTXCommErrorCode ReadPage(int32_t, int16_t) override { return TTXCommNotSupported; }
    TTXCommErrorCode ReadPageSet(int32_t) override { return TTXCommNotSupported; }
    TTXCommErrorCode DeletePage(int32_t, int16_t, bool) override { return TTXCommNotSupported; }
    TTXCommErrorCode DeletePageSet(int32_t) override { return TTXCommNotSupported; }
    TTXCommErrorCode IncludePageSet(int32_t) override { return TTXCommNotSupported; }
    TTXCommErrorCode ExcludePageSet(int32_t) override { return TTXCommNotSupported; }
    TTXCommErrorCode BeginTransaction() override { return TTXCommNotSupported; }
    TTXCommErrorCode CancelTransaction() override { return TTXCommNotSupported; }
    TTXCommErrorCode CommitTransaction() override { return TTXCommNotSupported; }
    void Abort() override {}
};
