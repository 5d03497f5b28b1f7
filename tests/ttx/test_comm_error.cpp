// Texts of the command clients' codes, family by family and at the edges of
// every range.
#include <gtest/gtest.h>

#include "ttx/ttxcommclient.h"

namespace {

// Codes 1 to 12 and the ranges starting at 1000, 2000 and 3000 have texts of their own. Other
// codes, negatives included, give "Unknown error", except 0, which gives an empty text. Inside
// 3000 to 3299, codes without a text of their own say "IO/Net: Unknown error", while 3209 reads as
// an unknown Net code.
TEST(TTXCommErrorText, EveryFamilyAndItsEdges) {
  struct Case {
    int16_t code;
    const char* text;
  } cases[] = {
      {0, ""},
      {1, "Busy"},
      {2, "No page"},
      {3, "Not supported"},
      {4, "Could not log on"},
      {5, "Could not log off"},
      {6, "Not logged on"},
      {7, "Could not write page"},
      {8, "Could not read page"},
      {9, "Could not include page"},
      {10, "Could not exclude page"},
      {11, "Could not delete page"},
      {12, "Time-out while waiting for reply"},
      {13, "Unknown error"},
      {14, "Unknown error"},
      {-1, "Unknown error"},
      {INT16_MIN, "Unknown error"},
      {999, "Unknown error"},
      {1000, "No port"},
      {1001, "Too many NAKS"},
      {1002, "Syncronisation error"},
      {1003, "Unknown error"},
      {1999, "Unknown error"},
      {2000, "Bad row 0 received"},
      {2001, "Time-out while receiving packet"},
      {2002, "Parity check failed"},
      {2003, "Bad packet received"},
      {2004, "Packet with invalid row ID received"},
      {2005, "Unknown error"},
      {2999, "Unknown error"},
      {3000, "IO/Net: Ok"},
      {3001, "IO/Net: Invalid object"},
      {3002, "IO/Net: Unexpected object"},
      {3003, "IO/Net: Network terminated"},
      {3004, "IO/Net: Unknown error"},
      {3009, "IO/Net: Unknown error"},
      {3010, "Net: Ok"},
      {3012, "Net: Buffer deadlock"},
      {3018, "Net: Net reset or remote client hard close"},
      {3209, "Net: Unknown error code"},
      {3210, "IO/Net: Unknown error"},
      {3299, "IO/Net: Unknown error"},
      {3300, "Unknown error"},
      {INT16_MAX, "Unknown error"},
  };
  // STREQ compares the characters, so the test does not care where the returned text is stored.
  for (const auto& c : cases) EXPECT_STREQ(TTXCommErrorText(c.code), c.text) << c.code;
}

// A notify that supplies only the two required slots is complete.
struct MinimalNotify : TTXCommClient::TTXCommNotify {
  // Counts how often each required slot is reached.
  int done = 0, errors = 0;
  void OnDone() override { ++done; }
  void OnError(int16_t) override { ++errors; }
};

// Calls go through the base reference, so they dispatch virtually. Those with default bodies do
// nothing, and only OnDone and OnError reach MinimalNotify, once each.
TEST(TTXCommNotify, DefaultsIgnoreEverythingElse) {
  MinimalNotify n;
  TTXCommClient::TTXCommNotify& base = n;
  base.OnReply("x");
  base.OnMessage(TTXMsgSent, "x");
  base.OnWarning(2000);
  base.OnConnectionLost(3000);
  base.OnDone();
  base.OnError(4);
  EXPECT_EQ(n.done, 1);
  EXPECT_EQ(n.errors, 1);
}

}  // namespace
